/*
 * Builds the pages of the control panel and keeps their controls in step with the panel's state.
 * The constructors create the controls, lay them out and connect them, so that clicks and edits go
 * to the panel's own objects; the Show methods carry the state the other way. Controls that stand
 * for a setting are registered with the bindings, some with a function that redraws them. The base
 * page keeps a list of controls to lock and of pictures to redraw when the server's state changes.
 * Where filling a control would send its own change back to the panel, its signals are blocked
 * meanwhile.
 */
#include "ui/ctrlPanelPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/ctrlServer.h"
#include "interfaces/ctrlShortString.h"
#include "modulehost/ctrlPlugins.h"
#include "panel/ctrlPanel.h"
#include "tools/ctrlFileSystem.h"
#include "tools/ctrlShell.h"
#include "ui/URLLabel.h"
#include "ui/ctrlBindings.h"
#include "ui/ctrlIcons.h"
#include "ui/ctrlPanelDelegates.h"
#include "ui/ctrlQrCode.h"
#include "ui/ctrlStatsModel.h"

namespace {

// fromStdString decodes UTF-8, which is what keeps the Polish letters whole.
QString Q(const std::string& Text) { return QString::fromStdString(Text); }

QLabel* NewLabel(const QString& Text, bool Wrap = false) {
  // Made without a parent: the label gets one when its layout is installed on a widget, so a
  // caller has to put it into a layout for it to be shown and freed with the page.
  auto* l = new QLabel(Text);
  l->setWordWrap(Wrap);
  return l;
}

QToolButton* NewSpeedButton(const QString& Hint, const QIcon& Icon) {
  auto* b = new QToolButton;
  b->setToolTip(Hint);
  b->setIcon(WithFadedDisabled(Icon));
  b->setAutoRaise(true);
  return b;
}

// The position in this table is the event level itself: row i is drawn with LevelIcon(i), and the
// chosen index goes to SetEventLevel unchanged. Reordering the texts would change what a choice
// means.
const char* const LEVEL_ENTRIES[4] = {"Loguj wszystkie zdarzenia", "Loguj błędy oraz zdarzenia programu",
                                      "Loguj wszystkie błędy", "Loguj tylko błędy krytyczne"};

}  // namespace

// ---- Every page ----

TPanelPage::TPanelPage(TPanel& Panel, const QString& Caption) : FPanel(Panel) {
  // Passing the page installs this as the page's layout, which Layout() later hands to the derived
  // constructors. They add their controls below the caption and the line.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 0, 0, 0);
  auto* caption = new QLabel(Caption);
  QFont f = caption->font();
  f.setBold(true);
  f.setPointSize(f.pointSize() + 1);
  caption->setFont(f);
  layout->addWidget(caption);
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  layout->addWidget(line);
}

// findChildren searches the whole tree, so controls inside nested containers, such as the module
// information, are cut off as well. The derived page's members are already destroyed at this
// point.
TPanelPage::~TPanelPage() {
  // The controls go after this object's own part: none of their signals may
  // reach it then.
  for (QObject* c : findChildren<QObject*>()) c->disconnect(this);
}

// The unchecked cast holds because the constructor installs a QVBoxLayout; a page that put another
// kind of layout in its place would break it.
QVBoxLayout* TPanelPage::Layout() const { return static_cast<QVBoxLayout*>(layout()); }

QHBoxLayout* TPanelPage::InfoRow(TSymbol Symbol, QLabel* Text) {
  auto* picture = new QLabel;
  picture->setFixedSize(16, 16);
  // The picture stays blank here and gets its pixmap in ShowServerState. The text is kept beside
  // it because the picture takes its enabled state from that label.
  FPictures.push_back({picture, Text, Symbol});
  auto* row = new QHBoxLayout;
  row->addWidget(picture, 0, Qt::AlignTop);
  row->addWidget(Text, 1);
  return row;
}

// Appends, so a page may call it more than once. The pointers are used on each state change, so
// the controls must live as long as the page.
void TPanelPage::Lock(std::initializer_list<QWidget*> Controls) { FLocked.insert(FLocked.end(), Controls); }

void TPanelPage::ShowServerState(const TServerState& S) {
  // The locked controls come first, because the pictures below copy the state of their texts. In
  // the other order a picture would lag one change behind its text.
  for (QWidget* w : FLocked) w->setEnabled(S.SettingsEnabled);
  for (const TPicture& p : FPictures) {
    p.Picture->setEnabled(p.Text->isEnabled());
    const QIcon icon = p.Symbol == TSymbol::Information ? InfoIcon() : WarningIcon();
    // The pixmap is made anew each time, in the mode that matches the text: with SettingsEnabled
    // false, a locked note and its icon turn grey together.
    p.Picture->setPixmap(icon.pixmap(16, p.Picture->isEnabled() ? QIcon::Normal : QIcon::Disabled));
  }
}

// ---- Kontrola ----

TControlPage::TControlPage(TPanel& Panel) : TPanelPage(Panel, "Kontrola serwera") {
  auto* grid = new QGridLayout;
  btStart = new QPushButton("Uruchom");
  btStop = new QPushButton("Zatrzymaj");
  btClose = new QPushButton("Zamknij");
  const char* texts[] = {"Kliknij przycisk Uruchom, aby uruchomić serwer.",
                         "Aby zatrzymać pracę serwera kliknij przycisk Zatrzymaj.",
                         "Jeśli chcesz zakończyć pracę programu, kliknij przycisk Zamknij."};
  QPushButton* buttons[] = {btStart, btStop, btClose};
  // Text i explains button i, so the two arrays must keep the same order.
  for (int i = 0; i < 3; ++i) {
    grid->addWidget(NewLabel(QString::fromUtf8(texts[i]), true), i, 0);
    grid->addWidget(buttons[i], i, 1, Qt::AlignVCenter);
  }
  grid->setColumnStretch(0, 1);
  grid->setVerticalSpacing(12);
  // The page is the context object of these connections, and that is what lets the base
  // destructor's disconnect(this) reach the lambdas.
  QObject::connect(btStart, &QPushButton::clicked, this, [this] { FPanel.Control().btStartClick(); });
  QObject::connect(btStop, &QPushButton::clicked, this, [this] { FPanel.Control().btStopClick(); });
  QObject::connect(btClose, &QPushButton::clicked, this, [this] { FPanel.CloseProgram(); });
  Layout()->addLayout(grid);
  Layout()->addStretch(1);
  // Only the start button follows SettingsEnabled. The stop button has a flag of its own in
  // ShowServerState, and the close button is left enabled.
  Lock({btStart});
}

void TControlPage::ShowServerState(const TServerState& S) {
  // An override has to call the base, or the page's locked controls and pictures would stop
  // following the server.
  TPanelPage::ShowServerState(S);
  btStop->setEnabled(S.StopEnabled);
}

// ---- Ustawienia ----

TSettingsPage::TSettingsPage(TPanel& Panel, TBindings& Bindings) : TPanelPage(Panel, "Ustawienia") {
  QVBoxLayout* layout = Layout();
  struct TLink {
    // The address of a member pointer, so that the loop below can store the label it makes in
    // URLLabel1 to URLLabel4.
    TURLLabel** Label;
    const char* Caption;
    TPageIndex Page;
    const char* Text;
  };
  const TLink links[] = {
      {&URLLabel1, "Ustawienia połączeń", TPageIndex::Connections,
       "Umożliwiają skonfigurowanie takich parametrów serwera WWW jak adres czy port http."},
      {&URLLabel2, "Ustawienia zabezpieczeń", TPageIndex::Security,
       "Umożliwiają ustawienie parametrów serwera odpowiedzialnych za bezpieczeństwo."},
      {&URLLabel3, "Ustawienia ścieżek", TPageIndex::Paths,
       "Umożliwiają ustawienie ścieżek używanych przez serwer."},
      {&URLLabel4, "Ustawienia modułów", TPageIndex::Modules,
       "Umożliwiają skonfigurowanie zewnętrznych modułów rozszerzających możliwości serwera."},
  };
  for (const TLink& l : links) {
    auto* label = new TURLLabel(QString::fromUtf8(l.Caption));
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->UseHighlightColour();
    // The page number is copied into the capture because the table is local to this constructor.
    // OnLinkClick is looked up at the click, so the window may set it after the page is built.
    label->OnClick = [this, page = l.Page] {
      if (OnLinkClick) OnLinkClick(page);
    };
    *l.Label = label;
    layout->addWidget(label, 0, Qt::AlignLeft);
    QLabel* text = NewLabel(QString::fromUtf8(l.Text), true);
    text->setIndent(12);
    layout->addWidget(text);
    layout->addSpacing(4);
  }
  layout->addStretch(1);

  lbPresets = NewLabel("Profil konfiguracji:");
  layout->addWidget(lbPresets);
  auto* row = new QHBoxLayout;
  cbPreset = new QComboBox;
  // A view does not take ownership of its delegate, so the combo box is given as its parent and
  // frees it.
  cbPreset->setItemDelegate(
      new TIconListDelegate([](int) { return MenuIcon(int(TPageIndex::Settings)); }, 18, cbPreset));
  // The activated signal comes from a choice by the user, not from setCurrentIndex. ShowPresets
  // can therefore select the current profile without loading it again.
  QObject::connect(cbPreset, &QComboBox::activated, this,
                   [this](int Index) { FPanel.Profiles().cbPresetClick(Index); });
  Bindings.Bind(TControl::cbPreset, cbPreset, [this] { ShowPresets(); });
  btLoadPreset = NewSpeedButton("Zapisz aktualne ustawienia jako profil...",
                                ThemedIcon("document-save-as", QStyle::SP_DialogSaveButton));
  btDeletePreset = NewSpeedButton("Usuń zaznaczony profil", ThemedIcon("edit-delete", QStyle::SP_TrashIcon));
  QObject::connect(btLoadPreset, &QToolButton::clicked, this,
                   [this] { FPanel.Profiles().btLoadPresetClick(); });
  QObject::connect(btDeletePreset, &QToolButton::clicked, this,
                   [this] { FPanel.Profiles().btDeletePresetClick(); });
  row->addWidget(cbPreset, 1);
  row->addWidget(btLoadPreset);
  row->addWidget(btDeletePreset);
  layout->addLayout(row);
  // The bound cbPreset is not in this list; the label and the two buttons beside it are.
  Lock({lbPresets, btLoadPreset, btDeletePreset});
}

void TSettingsPage::ShowPresets() {
  const TPanelSettings& s = FPanel.Settings();
  QStringList entries;
  for (const std::string& p : s.Presets()) entries << Q(p);
  QStringList shown;
  for (int i = 0; i < cbPreset->count(); ++i) shown << cbPreset->itemText(i);
  // The list is rebuilt when the names or their order differ. Otherwise only the selected index is
  // set, and an open drop-down list is not emptied under the user.
  if (entries != shown) {
    cbPreset->clear();
    // This icon is for the closed box, which the delegate does not paint; in the open list the
    // delegate draws its own.
    for (const QString& e : entries) cbPreset->addItem(MenuIcon(int(TPageIndex::Settings)), e);
  }
  // Set after the rebuild, since clear() drops the selection and the first item added takes it. An
  // index of -1 leaves no profile selected.
  cbPreset->setCurrentIndex(s.PresetIndex());
  SetEditState(cbPreset, false);
}

// ---- Połączenia ----

TConnectionsPage::TConnectionsPage(TPanel& Panel, TBindings& Bindings)
    : TPanelPage(Panel, "Ustawienia połączeń") {
  QVBoxLayout* layout = Layout();
  lbInterface = NewLabel("Adres serwera:");
  lbHttp = NewLabel("http://");
  cbAddress = new QComboBox;
  cbAddress->setEditable(true);
  // Without this, pressing Enter would add the typed text to the list of offered addresses.
  cbAddress->setInsertPolicy(QComboBox::NoInsert);
  QObject::connect(cbAddress, &QComboBox::editTextChanged, this, [this](const QString& Text) {
    // Text that already equals the setting is not written again, so showing the stored value does
    // not come back as an edit.
    if (Text.toStdString() != FPanel.Settings().Text(TControl::cbAddress))
      FPanel.Settings().SetText(TControl::cbAddress, Text.toStdString());
  });
  Bindings.Bind(TControl::cbAddress, cbAddress, [this] { ShowAddress(); });
  layout->addWidget(lbInterface);
  auto* address = new QHBoxLayout;
  address->addWidget(lbHttp);
  address->addWidget(cbAddress, 1);
  layout->addLayout(address);
  lbAddressInfo = NewLabel("Nazwa serwera na jego stronach; nie wybiera, gdzie serwer nasłuchuje.", true);
  layout->addLayout(InfoRow(TSymbol::Information, lbAddressInfo));

  lbListen = NewLabel("Nasłuchuj na:");
  cbListen = new QComboBox;
  QObject::connect(cbListen, &QComboBox::activated, this, [this](int Index) {
    // The item's data is stored, not its caption: the first two entries show a description, while
    // their data holds the value for the setting.
    FPanel.Settings().SetText(TControl::cbListen, cbListen->itemData(Index).toString().toStdString());
  });
  Bindings.Bind(TControl::cbListen, cbListen, [this] { ShowListen(); });
  layout->addSpacing(6);
  layout->addWidget(lbListen);
  layout->addWidget(cbListen);

  lbPort = NewLabel("Port: (8080)");
  edPort = Bindings.Edit(TControl::edPort);
  // Room for ten digits in the current font, plus 12 pixels for the frame and margins.
  edPort->setMaximumWidth(edPort->fontMetrics().horizontalAdvance("0000000000") + 12);
  layout->addWidget(lbPort);
  layout->addWidget(edPort, 0, Qt::AlignLeft);
  lbPortInfo = NewLabel("Porty poniżej 1024 może otwierać tylko administrator systemu.", true);
  layout->addLayout(InfoRow(TSymbol::Warning, lbPortInfo));

  lbMaxClient = NewLabel("Maksymalna liczba połączeń:");
  edMaxClient = Bindings.Edit(TControl::edMaxClient);
  // Takes the width worked out for the port, so the port's field must be set up first.
  edMaxClient->setMaximumWidth(edPort->maximumWidth());
  auto* max = new QHBoxLayout;
  max->addWidget(lbMaxClient);
  max->addWidget(edMaxClient);
  max->addStretch(1);
  layout->addLayout(max);
  cbMaxClient = Bindings.Check(TControl::cbMaxClient, "Tylko jedno połączenie z jednego adresu IP");
  layout->addWidget(cbMaxClient);
  layout->addStretch(1);
  Lock({lbInterface, lbHttp, lbAddressInfo, lbListen, lbPort, lbPortInfo, lbMaxClient});
  // Needs cbListen to exist already. Shown() fills the list again later, as the computer's
  // addresses may change while the program runs.
  FillListen();

  // The address for a phone, at the page's foot; its code in a window of its
  // own, as the page has no room for one a camera reads well.
  lbQrCode = NewLabel("");
  // This row is not locked: it follows the server's address and activity in ShowServerState, and
  // is of use while the server runs.
  lbLanUrl = new TURLLabel;
  lbLanUrl->UseHighlightColour();
  btQrCode = new QPushButton("Kod QR...");
  QObject::connect(btQrCode, &QPushButton::clicked, this, [this] { btQrCodeClick(); });
  auto* qr = new QHBoxLayout;
  qr->addWidget(lbQrCode);
  qr->addWidget(lbLanUrl);
  qr->addStretch(1);
  qr->addWidget(btQrCode);
  layout->addLayout(qr);
}

void TConnectionsPage::ShowServerState(const TServerState& S) {
  TPanelPage::ShowServerState(S);
  const QString url = Q(S.LanUrl);
  lbLanUrl->setText(url);
  // The label's text and its Address are separate fields and have to be set together, or the link
  // would show one address and hold another.
  lbLanUrl->Address = url;
  lbLanUrl->setVisible(!url.isEmpty());
  // Depends on the server being active, not on the address, so the button stays enabled while the
  // server listens on this computer alone.
  btQrCode->setEnabled(S.Active);
  lbQrCode->setText(url.isEmpty() ? "W sieci lokalnej: brak adresu" : "W sieci lokalnej:");
  // There are three cases. With an address there is no hint; without one, the hint tells a running
  // server that listens on this computer only from a server that has not been started.
  lbQrCode->setToolTip(!url.isEmpty() ? ""
                       : S.Active     ? "Serwer słucha tylko na tym komputerze."
                                      : "Adres pojawi się po uruchomieniu serwera.");
}

void TConnectionsPage::btQrCodeClick() {
  // The window deletes itself when closed, and this test counts on FQrCode being null again by
  // then. While the window is open, another click brings the same one to the front instead of
  // making a second.
  if (!FQrCode) {
    FQrCode = new TfrmQrCode(FPanel, window());
    FQrCode->setAttribute(Qt::WA_DeleteOnClose);
  }
  FQrCode->show();
  FQrCode->raise();
  FQrCode->activateWindow();
}

void TConnectionsPage::FillListen() {
  // ShowListen puts a blocker of its own on the same combo box. Each blocker restores the state it
  // found, so the signals stay blocked until this method returns.
  QSignalBlocker quiet(cbListen);
  cbListen->clear();
  cbListen->addItem("Wszystkie adresy", QString());
  cbListen->addItem("Tylko ten komputer", Q(std::string(LISTEN_THIS_COMPUTER)));
  // These come after the two fixed entries, so the first address is row 2. Here the caption and
  // the stored value are the same text.
  for (const std::string& a : FPanel.Control().ListenChoices()) cbListen->addItem(Q(a), Q(a));
  // Clearing the list lost the selection, so it is taken from the setting again.
  ShowListen();
}

void TConnectionsPage::ShowListen() {
  const QString value = Q(FPanel.Settings().Text(TControl::cbListen));
  int index = cbListen->findData(value);
  // A stored address this machine no longer has stays shown as it is.
  if (index < 0) {
    // With two fixed entries and three addresses, the unknown one becomes row 5. It stays in the
    // list until FillListen builds it again.
    cbListen->addItem(value, value);
    index = cbListen->count() - 1;
  }
  QSignalBlocker quiet(cbListen);
  cbListen->setCurrentIndex(index);
}

void TConnectionsPage::ShowAddress() {
  const TPanelSettings& s = FPanel.Settings();
  // Writing the same text again would move the cursor to the end while the user is typing in the
  // middle of the address.
  if (cbAddress->currentText().toStdString() != s.Text(TControl::cbAddress)) {
    // The blocker sits on the inner line edit because that is where the combo box learns of a
    // changed text and emits editTextChanged.
    QSignalBlocker quietEdit(cbAddress->lineEdit());
    cbAddress->setEditText(Q(s.Text(TControl::cbAddress)));
  }
  SetEditState(cbAddress, s.Invalid(TControl::cbAddress));
}

void TConnectionsPage::Shown() {
  // The drop-down entries are offered anew; the text being edited stays.
  const QString text = cbAddress->currentText();
  // clear() empties the edit field too, and the first item added puts its own text there.
  // Unblocked, both would go through editTextChanged into the settings before the saved text is
  // put back.
  QSignalBlocker quiet(cbAddress);
  cbAddress->clear();
  for (const std::string& a : FPanel.Control().AddressChoices()) cbAddress->addItem(Q(a));
  cbAddress->setEditText(text);
  FillListen();
}

// ---- Serwer ----

TServerPage::TServerPage(TPanel& Panel, TBindings& Bindings) : TPanelPage(Panel, "Ustawienia serwera") {
  QVBoxLayout* layout = Layout();
  lbServerName = NewLabel("Nazwa serwera:");
  edServerName = Bindings.Edit(TControl::edServerName);
  lbInfoName = NewLabel(
      "Jeżeli nazwa nie będzie podana, serwer przedstawiając się będzie podawał swój aktualny adres.", true);
  lbAdminMail = NewLabel("Adres e-mail administratora:");
  edAdminMail = Bindings.Edit(TControl::edAdminMail);
  layout->addWidget(lbServerName);
  layout->addWidget(edServerName);
  // The label goes into the row that pairs it with its picture. It is not also added to the layout
  // by itself.
  layout->addLayout(InfoRow(TSymbol::Information, lbInfoName));
  layout->addSpacing(6);
  layout->addWidget(lbAdminMail);
  layout->addWidget(edAdminMail);
  layout->addStretch(1);
  // Locking the note is enough to grey its picture too, since the base page copies the state from
  // the text.
  Lock({lbServerName, lbInfoName, lbAdminMail});
}

// ---- Zabezpieczenia ----

TSecurityPage::TSecurityPage(TPanel& Panel, TBindings& Bindings)
    : TPanelPage(Panel, "Ustawienia zabezpieczeń") {
  QVBoxLayout* layout = Layout();
  // By its caption, a ticked box permits leaving the server's main folder, the reverse of what the
  // control's name suggests. Keep this in mind when reading code that uses the setting.
  cbOnlyRoot = Bindings.Check(TControl::cbOnlyRoot, "Pozwól na wyjście poza główny folder serwera");
  lbInfoRoot = NewLabel("Zaznaczenie powyższej opcji umożliwi dostęp do wszystkich zasobów komputera.", true);
  cbOnlyLocalhost = Bindings.Check(TControl::cbOnlyLocalhost, "Zezwól jedynie na połączenia lokalne");
  lbOnlyLocalhost = NewLabel(
      "Powyższa funkcja blokuje dostęp do zasobów serwera wszystkim zewnętrznym użytkownikom.", true);
  layout->addWidget(cbOnlyRoot);
  layout->addLayout(InfoRow(TSymbol::Warning, lbInfoRoot));
  layout->addSpacing(8);
  layout->addWidget(cbOnlyLocalhost);
  layout->addLayout(InfoRow(TSymbol::Warning, lbOnlyLocalhost));
  layout->addStretch(1);
  // Both notes are locked, and their warning pictures follow them. The check boxes are bound
  // controls and are not listed.
  Lock({lbInfoRoot, lbOnlyLocalhost});
}

// ---- Ścieżki ----

TPathsPage::TPathsPage(TPanel& Panel, TBindings& Bindings) : TPanelPage(Panel, "Ustawienia ścieżki") {
  QVBoxLayout* layout = Layout();
  lbServerRoot = NewLabel("Główny folder serwera:");
  edServerRoot = Bindings.Edit(TControl::edServerRoot);
  sbBrowse = NewSpeedButton("Przeglądaj...", ThemedIcon("folder-open", QStyle::SP_DirOpenIcon));
  QObject::connect(sbBrowse, &QToolButton::clicked, this, [this] { sbBrowseClick(); });
  lbDefFileName = NewLabel("Domyślna nazwa dokumentu:");
  edDefFileName = Bindings.Edit(TControl::edDefFileName);
  lbDefFileNameInfo =
      NewLabel("Możesz podać więcej nazw oddzielając je od siebie znakiem średnika (;)", true);
  layout->addWidget(lbServerRoot);
  auto* root = new QHBoxLayout;
  root->addWidget(edServerRoot, 1);
  root->addWidget(sbBrowse);
  layout->addLayout(root);
  layout->addSpacing(6);
  layout->addWidget(lbDefFileName);
  layout->addWidget(edDefFileName);
  layout->addLayout(InfoRow(TSymbol::Information, lbDefFileNameInfo));
  layout->addStretch(1);
  // The browse button is locked along with the labels, as it writes the same setting as the field
  // beside it.
  Lock({sbBrowse, lbServerRoot, lbDefFileName, lbDefFileNameInfo});
}

void TPathsPage::sbBrowseClick() {
  // Opens at the folder now in the field and returns an empty string when the user cancels, in
  // which case the setting is left alone. A choice goes to the settings, not straight into the
  // field.
  const QString folder =
      QFileDialog::getExistingDirectory(window(), "Wybierz główny folder serwera www", edServerRoot->text());
  if (!folder.isEmpty()) FPanel.Settings().SetText(TControl::edServerRoot, folder.toStdString());
}

// ---- Moduły ----

TModulesPage::TModulesPage(TPanel& Panel) : TPanelPage(Panel, "Moduły") {
  QVBoxLayout* layout = Layout();
  auto* row = new QHBoxLayout;
  lbPlugins = new QListWidget;
  lbPlugins->setItemDelegate(new TModuleDelegate(lbPlugins));
  // 88 pixels: four rows at the delegate's least height of 20, with 8 to spare for the frame.
  lbPlugins->setMinimumHeight(4 * 22);
  // Unlike a combo box's activated signal, this one is also emitted when code changes the row.
  // That is why ShowRows blocks it. The row is -1 when nothing is selected.
  QObject::connect(lbPlugins, &QListWidget::currentRowChanged, this,
                   [this](int Row) { FPanel.Control().SetSelectedModule(Row); });
  // An item view gets its mouse events through the viewport, so a filter on the list itself would
  // miss the double click.
  lbPlugins->viewport()->installEventFilter(this);
  row->addWidget(lbPlugins, 1);
  auto* buttons = new QVBoxLayout;
  btPluginAdd = NewSpeedButton("Zainstaluj moduł...", ThemedIcon("list-add", QStyle::SP_DialogOpenButton));
  btPluginRemove = NewSpeedButton("Odinstaluj moduł", ThemedIcon("list-remove", QStyle::SP_TrashIcon));
  btPluginConfig = NewSpeedButton("Ustawienia modułu...",
                                  ThemedIcon("preferences-other", QStyle::SP_FileDialogDetailedView));
  btPluginInfo =
      NewSpeedButton("Wyświetla pomoc modułu...", ThemedIcon("help-contents", QStyle::SP_DialogHelpButton));
  QObject::connect(btPluginAdd, &QToolButton::clicked, this, [this] { btPluginAddClick(); });
  QObject::connect(btPluginRemove, &QToolButton::clicked, this,
                   [this] { FPanel.Control().btPluginRemoveClick(); });
  QObject::connect(btPluginConfig, &QToolButton::clicked, this,
                   [this] { FPanel.Control().btPluginConfigClick(); });
  QObject::connect(btPluginInfo, &QToolButton::clicked, this,
                   [this] { FPanel.Control().btPluginInfoClick(); });
  for (QToolButton* b : {btPluginAdd, btPluginRemove, btPluginConfig, btPluginInfo}) buttons->addWidget(b);
  buttons->addStretch(1);
  row->addLayout(buttons);
  layout->addLayout(row, 1);

  // The selected module's information, or the grey note that none is.
  auto* frame = new QFrame;
  frame->setFrameShape(QFrame::StyledPanel);
  // Holds two widgets of which one is visible at a time: the module's details and the note that
  // none is selected. ShowModulePage picks between them.
  FPluginFrame = new QStackedLayout(frame);
  auto* info = new QWidget;
  auto* grid = new QGridLayout(info);
  grid->setContentsMargins(6, 6, 6, 6);
  imPlugin = new QLabel;
  imPlugin->setFixedSize(32, 32);
  lbPluginName = NewLabel("");
  lbPluginVersion = NewLabel("");
  QFont bold = lbPluginName->font();
  bold.setBold(true);
  lbPluginName->setFont(bold);
  lbPluginVersion->setFont(bold);
  lbPluginVersion->setAlignment(Qt::AlignRight | Qt::AlignTop);
  lbPluginCopy = NewLabel("", true);
  lbPluginDsc = NewLabel("", true);
  lbPluginContact = NewLabel("", true);
  // The picture spans the four text rows on the left. The name and the version share the first
  // row, and the longer texts take both columns below.
  grid->addWidget(imPlugin, 0, 0, 4, 1, Qt::AlignTop);
  grid->addWidget(lbPluginName, 0, 1);
  grid->addWidget(lbPluginVersion, 0, 2);
  grid->addWidget(lbPluginCopy, 1, 1, 1, 2);
  grid->addWidget(lbPluginDsc, 2, 1, 1, 2);
  grid->addWidget(lbPluginContact, 3, 1, 1, 2);
  grid->setColumnStretch(1, 1);
  FPluginFrame->addWidget(info);
  lbPluginNotSel = NewLabel("Nie zaznaczono żadnego modułu");
  lbPluginNotSel->setAlignment(Qt::AlignCenter);
  // Disabled for good, merely to have the style draw it in grey.
  lbPluginNotSel->setEnabled(false);
  FPluginFrame->addWidget(lbPluginNotSel);
  layout->addWidget(frame);
  // The other three buttons are left out because they need a selected module; ShowModulePage sets
  // them from ButtonsEnabled.
  Lock({lbPlugins, btPluginAdd});
}

void TModulesPage::ShowModulePage(const TModulePageState& S) {
  ShowRows(S);
  lbPluginName->setText(Q(S.Name));
  lbPluginVersion->setText(Q(S.Version));
  lbPluginCopy->setText(Q(S.Copyright));
  lbPluginDsc->setText(Q(S.Description));
  lbPluginContact->setText(Q(S.Contact));
  for (QLabel* l : {lbPluginName, lbPluginVersion, lbPluginCopy, lbPluginDsc, lbPluginContact})
    l->setEnabled(S.ButtonsEnabled);
  for (QToolButton* b : {btPluginRemove, btPluginConfig, btPluginInfo}) b->setEnabled(S.ButtonsEnabled);
  // The picture's parent is the details widget, because the grid it was added to belongs to that
  // widget. The cast gives both branches of the choice one pointer type.
  FPluginFrame->setCurrentWidget(S.NotSelected ? static_cast<QWidget*>(lbPluginNotSel)
                                               : imPlugin->parentWidget());
  ShowPicture(S.Selected);
}

void TModulesPage::ShowRows(const TModulePageState& S) {
  // Clearing the list and setting the row would both emit currentRowChanged, and the panel would
  // take the passing row, such as -1 after clear(), for the user's choice.
  QSignalBlocker quiet(lbPlugins);
  bool same = lbPlugins->count() == int(S.Rows.size());
  // Stops at the first difference. The name and the file are both compared, so two modules of the
  // same name are still told apart. Unchanged rows are kept, and with them the scroll position.
  for (int i = 0; same && i < lbPlugins->count(); ++i)
    same =
        lbPlugins->item(i)->text() == Q(S.Rows[size_t(i)].Name) &&
        lbPlugins->item(i)->data(TModuleDelegate::MODULE_FILE_ROLE).toString() == Q(S.Rows[size_t(i)].File);
  if (!same) {
    lbPlugins->clear();
    for (const TModuleRow& r : S.Rows) {
      auto* item = new QListWidgetItem(Q(r.Name));
      item->setData(TModuleDelegate::MODULE_FILE_ROLE, Q(r.File));
      lbPlugins->addItem(item);
    }
  }
  // Runs after a rebuild as well as without one, so the list follows the panel's selection; -1
  // selects nothing.
  lbPlugins->setCurrentRow(S.Selected);
  lbPlugins->viewport()->update();
}

void TModulesPage::ShowPicture(int Selected) {
  if (Selected < 0) {
    imPlugin->clear();
    return;
  }
  const TPluginEntry* entry = FPanel.Modules().Entry(Selected);
  // Without an entry for this index the picture is left as it was.
  if (!entry) return;
  // Modules carry no pictures inside them here: <module>.png beside the file.
  const QFileInfo file(Q(GetShort(entry->ModulePath)));
  // completeBaseName drops only the last suffix: "stat.kvd" leads to "stat.png", and "a.b.kvd" to
  // "a.b.png".
  const QString picture = file.absolutePath() + "/" + file.completeBaseName() + ".png";
  QPixmap pm;
  // The file must both exist and load; a damaged picture falls back to the common module icon.
  // Scaling keeps the proportions, so a picture of 64 by 32 becomes 32 by 16.
  if (QFileInfo::exists(picture) && pm.load(picture))
    imPlugin->setPixmap(pm.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  else
    imPlugin->setPixmap(ModuleIcon().pixmap(32));
}

void TModulesPage::btPluginAddClick() {
  QFileDialog dialog(window());
  dialog.setNameFilter("Moduły programu Ostrel (*.kvd)");
  dialog.setDefaultSuffix("kvd");
  // Allows one file, and it must exist, so the first of the selected files is the whole choice.
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDirectory(Q(GetPluginsDir()));
  // A cancelled dialog or an empty selection ends here and the panel is not called.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  FPanel.Control().btPluginAddClick(dialog.selectedFiles().first().toStdString());
}

bool TModulesPage::eventFilter(QObject* Watched, QEvent* Event) {
  // Anywhere in the list, on a row or not (the button says so when no module
  // is selected). A filter sees a disabled list's clicks too, and the list is
  // locked while the server runs.
  if (Watched == lbPlugins->viewport() && Event->type() == QEvent::MouseButtonDblClick &&
      lbPlugins->isEnabled()) {
    FPanel.Control().btPluginConfigClick();
    // The double click is used up here, so the list does not act on it as well. Other events go on
    // to the base class.
    return true;
  }
  return TPanelPage::eventFilter(Watched, Event);
}

// ---- Program ----

TProgramPage::TProgramPage(TPanel& Panel, TBindings& Bindings) : TPanelPage(Panel, "Ustawienia programu") {
  QVBoxLayout* layout = Layout();
  cbStartWithWindows = Bindings.Check(TControl::cbStartWithWindows, "Uruchom program przy starcie systemu.");
  cbAutoRun = Bindings.Check(TControl::cbAutoRun, "Uruchom serwer przy starcie programu. ");
  cbPreventClose = Bindings.Check(TControl::cbPreventClose, "Zablokuj zamykanie gdy serwer jest aktywny.");
  cbShowBaloons = Bindings.Check(TControl::cbShowBaloons, "Pokazuj wyskakujące dymki powiadamiania.");
  layout->addWidget(cbStartWithWindows);
  layout->addWidget(cbAutoRun);
  // The notes on this page are not kept in members because nothing locks them, so SettingsEnabled
  // does not grey them or their pictures.
  layout->addLayout(InfoRow(TSymbol::Information,
                            NewLabel("Zaznaczenie obu powyższych opcji spowoduje, że serwer WWW będzie "
                                     "automatycznie uruchamiany podczas włączania komputera.",
                                     true)));
  layout->addSpacing(6);
  layout->addWidget(cbPreventClose);
  layout->addLayout(
      InfoRow(TSymbol::Warning,
              NewLabel("Wyłączenie tej funkcji może umożliwić przypadkowe wyłączenie serwera.", true)));
  layout->addSpacing(6);
  layout->addWidget(cbShowBaloons);
  layout->addStretch(1);
}

// ---- Statystyki ----

TStatisticsPage::TStatisticsPage(TPanel& Panel) : TPanelPage(Panel, "Statystyki pracy") {
  QVBoxLayout* layout = Layout();
  QLabel* title = NewLabel("Statystyki pracy serwera");
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  layout->addWidget(title);
  stStats = new QTreeView;
  // A view does not own its model, so the view is given as the parent. The model reads the panel's
  // statistics object, which has to outlive it.
  FStatsModel = new TStatsModel(FPanel.Statistics(), stStats);
  stStats->setModel(FStatsModel);
  stStats->setSelectionBehavior(QAbstractItemView::SelectRows);
  stStats->setAllColumnsShowFocus(true);
  stStats->setUniformRowHeights(true);
  // By default the last column would take the spare width. With this off and the first column set
  // to stretch, the values stay 108 pixels wide and the names get the rest.
  stStats->header()->setStretchLastSection(false);
  stStats->header()->setMinimumSectionSize(40);
  stStats->header()->resizeSection(0, 150);
  stStats->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  stStats->header()->resizeSection(1, 108);
  // 282 pixels: the two columns' starting widths and 24 more.
  stStats->setMinimumWidth(150 + 108 + 24);
  // The second and third top-level rows start open. This has to come after setModel, since the
  // indexes belong to the model being shown.
  stStats->expand(FStatsModel->index(1, 0));
  stStats->expand(FStatsModel->index(2, 0));
  pmStats = new QMenu(stStats);
  pmStats->addAction("&Wyczyść statystyki", this, [this] { FPanel.Statistics().ClearStats(); });
  pmStats->addAction("Eksportuj statystyki...")->setEnabled(false);
  // Without this policy the view would not emit customContextMenuRequested and the menu would not
  // open.
  stStats->setContextMenuPolicy(Qt::CustomContextMenu);
  // For a scrolling view the position is given in the viewport's coordinates, so it is the
  // viewport that must map it. Mapping from the view itself would be off by the header and frame.
  QObject::connect(stStats, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint& At) { pmStats->popup(stStats->viewport()->mapToGlobal(At)); });
  layout->addWidget(stStats, 1);
}

void TStatisticsPage::ShowStatistics() { FStatsModel->Refresh(); }

// ---- Zdarzenia ----

TEventsPage::TEventsPage(TPanel& Panel, TBindings& Bindings) : TPanelPage(Panel, "Zdarzenia") {
  QVBoxLayout* layout = Layout();
  auto* grid = new QGridLayout;
  btStatsShow = new QPushButton("Pokaż");
  btClearEvents = new QPushButton("Wyczyść");
  grid->addWidget(NewLabel("Aby wyświetlić dziennik zdarzeń, kliknij Pokaż.", true), 0, 0);
  grid->addWidget(btStatsShow, 0, 1);
  grid->addWidget(NewLabel("Kliknij Wyczyść by usunąć wszystkie zdarzenia z dziennika.", true), 1, 0);
  grid->addWidget(btClearEvents, 1, 1);
  grid->setColumnStretch(0, 1);
  grid->setVerticalSpacing(10);
  QObject::connect(btStatsShow, &QPushButton::clicked, this, [this] { FPanel.btStatsShowClick(); });
  QObject::connect(btClearEvents, &QPushButton::clicked, this, [this] { FPanel.btClearEventsClick(); });
  layout->addLayout(grid);
  layout->addSpacing(6);
  layout->addWidget(NewLabel("Aktualnie dziennik:"));
  // Both labels stay empty until ShowStatistics puts the log's size and number of events into
  // them.
  lbEventCount = NewLabel("");
  lbEventSize = NewLabel("");
  lbEventCount->setContentsMargins(12, 0, 0, 0);
  lbEventSize->setContentsMargins(12, 0, 0, 0);
  layout->addWidget(lbEventCount);
  layout->addWidget(lbEventSize);
  layout->addSpacing(6);
  cbEventLevel = new QComboBox;
  // The icon given here appears in the closed box, while the delegate draws the icons in the open
  // list. Both ask LevelIcon for the same row, so they agree.
  for (int i = 0; i < 4; ++i) cbEventLevel->addItem(LevelIcon(i), QString::fromUtf8(LEVEL_ENTRIES[i]));
  cbEventLevel->setItemDelegate(
      new TIconListDelegate([](int Row) { return LevelIcon(Row); }, 18, cbEventLevel));
  // Only a choice by the user gets here. The function bound below sets the index from the
  // settings, and that does not emit activated, so the level is not written back.
  QObject::connect(cbEventLevel, &QComboBox::activated, this,
                   [this](int Index) { FPanel.Settings().SetEventLevel(Index); });
  Bindings.Bind(TControl::cbEventLevel, cbEventLevel,
                [this] { cbEventLevel->setCurrentIndex(FPanel.Settings().EventLevel()); });
  layout->addWidget(cbEventLevel);
  layout->addStretch(1);
}

void TEventsPage::ShowStatistics() {
  // The statistics object returns the whole text, so the wording of these two lines is changed
  // there and not on this page.
  lbEventCount->setText(Q(FPanel.Statistics().EventCountLabel()));
  lbEventSize->setText(Q(FPanel.Statistics().EventSizeLabel()));
}
