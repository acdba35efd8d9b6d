#include "ui/ctrlMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "interfaces/ctrlShortString.h"
#include "modulehost/ctrlPlugins.h"
#include "panel/ctrlPanel.h"
#include "tools/ctrlFileSystem.h"
#include "tools/ctrlShell.h"
#include "ui/URLLabel.h"
#include "ui/ctrlIcons.h"
#include "ui/ctrlPanelDelegates.h"
#include "ui/ctrlStatsModel.h"

namespace {

const QColor INVALID_COLOUR(255, 187, 187);

QString Q(const std::string& Text) { return QString::fromStdString(Text); }

QLabel* NewLabel(const QString& Text, bool Wrap = false) {
  auto* l = new QLabel(Text);
  l->setWordWrap(Wrap);
  return l;
}

QToolButton* NewSpeedButton(const QString& Hint, const QIcon& Icon) {
  auto* b = new QToolButton;
  b->setToolTip(Hint);
  b->setIcon(Icon);
  b->setAutoRaise(true);
  return b;
}

// An information picture beside its text, the text wrapping.
QHBoxLayout* InfoRow(QLabel* Picture, QLabel* Text) {
  auto* row = new QHBoxLayout;
  row->addWidget(Picture, 0, Qt::AlignTop);
  row->addWidget(Text, 1);
  return row;
}

// The window colour, the invalid colour, or the button face of a disabled edit.
void SetEditState(QWidget* Edit, bool Invalid) {
  QPalette p = Edit->palette();
  const QPalette plain = QApplication::palette(Edit);
  p.setColor(QPalette::Active, QPalette::Base,
             Invalid ? INVALID_COLOUR : plain.color(QPalette::Active, QPalette::Base));
  p.setColor(QPalette::Inactive, QPalette::Base,
             Invalid ? INVALID_COLOUR : plain.color(QPalette::Inactive, QPalette::Base));
  p.setColor(QPalette::Disabled, QPalette::Base, plain.color(QPalette::Disabled, QPalette::Button));
  Edit->setPalette(p);
}

const char* const MENU_ENTRIES[TfrmOstrel::PAGE_COUNT] = {
    "Kontrola", "Ustawienia", "Połączenia", "Serwer",     "Zabezpieczenia",
    "Ścieżki",  "Moduły",     "Program",    "Statystyki", "Zdarzenia"};

const char* const LEVEL_ENTRIES[4] = {"Loguj wszystkie zdarzenia", "Loguj błędy oraz zdarzenia programu",
                                      "Loguj wszystkie błędy", "Loguj tylko błędy krytyczne"};

}  // namespace

const char* TfrmOstrel::HelpTopic(int Page) {
  static const char* const kTopics[PAGE_COUNT] = {
      "panel.htm#_panel",          "panel.htm#_ustawienia", "panel.htm#_polaczenia", "panel.htm#_serwer",
      "panel.htm#_zabezpieczenia", "panel.htm#_sciezki",    "panel.htm#_moduly",     "panel.htm#_program",
      "panel.htm#_statystyki",     "panel.htm#_zdarzenia"};
  return Page >= 0 && Page < PAGE_COUNT ? kTopics[Page] : "panel.htm";
}

TfrmOstrel::TfrmOstrel(TPanel& Panel, QWidget* Parent) : QWidget(Parent), FPanel(Panel) {
  setWindowTitle(Q(TPanel::Caption()));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setWindowIcon(ThemedIcon("network-server", QStyle::SP_ComputerIcon));
  FPanel.Statistics().SetDecimalSeparator(QLocale().decimalPoint().toStdString());
  FPanel.Modules().SetParentWindow(this);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->addWidget(CreateBanner());
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  root->addWidget(line);

  auto* middle = new QHBoxLayout;
  middle->setContentsMargins(6, 6, 6, 0);
  lbMenu = new QListWidget;
  lbMenu->setToolTip("Menu Panelu sterowania");
  lbMenu->setItemDelegate(new TMenuDelegate(MENU_INDENT_MASK, lbMenu));
  for (const char* entry : MENU_ENTRIES) lbMenu->addItem(QString::fromUtf8(entry));
  lbMenu->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lbMenu->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  const int frame = 2 * lbMenu->frameWidth();
  lbMenu->setFixedWidth(lbMenu->sizeHintForColumn(0) + frame + 4);
  lbMenu->setMinimumHeight(lbMenu->sizeHintForRow(0) * PAGE_COUNT + frame);
  middle->addWidget(lbMenu);
  nbPanels = new QStackedWidget;
  middle->addWidget(nbPanels, 1);
  root->addLayout(middle, 1);
  CreatePages();
  root->addWidget(CreateBottomLine());

  lbMenu->setCurrentRow(0);
  nbPanels->setCurrentIndex(0);
  QObject::connect(lbMenu, &QListWidget::currentRowChanged, this, [this] { lbMenuClick(); });
  QObject::connect(nbPanels, &QStackedWidget::currentChanged, this,
                   [this](int Page) { nbPanelsPageChanged(Page); });

  FitMinimumSize();
  resize(minimumSize());

  // F1 anywhere in the window, whichever control has the focus.
  qApp->installEventFilter(this);

  Subscribe();
  ShowAllControls();
  ShowServerState(FPanel.Control().State());
  ShowModulePage(FPanel.Control().ModulePage());
  ShowStatistics();
}

TfrmOstrel::~TfrmOstrel() {
  // The controls go after this object's own part: none of their signals may
  // reach it then.
  for (QObject* c : findChildren<QObject*>()) c->disconnect(this);
  if (qApp) qApp->removeEventFilter(this);
  FPanel.Modules().SetParentWindow(nullptr);
}

// ---- Building the window ----

QWidget* TfrmOstrel::CreateBanner() {
  auto* banner = new QWidget;
  banner->setAutoFillBackground(true);
  QPalette p = banner->palette();
  p.setColor(QPalette::Window, Qt::white);
  p.setColor(QPalette::WindowText, Qt::black);
  banner->setPalette(p);
  banner->setMinimumHeight(51);
  auto* row = new QHBoxLayout(banner);
  row->setContentsMargins(8, 4, 10, 4);
  auto* logo = new QLabel;
  logo->setPixmap(ProductLogo(40));
  row->addWidget(logo);
  row->addStretch(1);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  lbState = new QLabel;
  QFont bold = lbState->font();
  bold.setBold(true);
  lbState->setFont(bold);
  lbState->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lbStatus = new QLabel;
  lbStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  texts->addStretch(1);
  texts->addWidget(lbState);
  texts->addWidget(lbStatus);
  texts->addStretch(1);
  row->addLayout(texts);
  return banner;
}

QWidget* TfrmOstrel::CreateBottomLine() {
  auto* bottom = new QWidget;
  auto* row = new QHBoxLayout(bottom);
  row->setContentsMargins(8, 6, 6, 6);
  auto* maker = new TURLLabel;
  maker->setPixmap(MakerLogo(18));
  maker->Address = MAKER_SITE;
  maker->setToolTip(MAKER_SITE);
  imNQXSoftware = maker;
  row->addWidget(imNQXSoftware);
  row->addStretch(1);
  btOK = new QPushButton("OK");
  btOK->setToolTip("OK - kliknij, aby ukryś Panel sterowania.");
  QObject::connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
  row->addWidget(btOK);
  return bottom;
}

QWidget* TfrmOstrel::NewPage(const QString& Caption) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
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
  return page;
}

void TfrmOstrel::CreatePages() {
  nbPanels->addWidget(CreateControlPage());
  nbPanels->addWidget(CreateSettingsPage());
  nbPanels->addWidget(CreateConnectionsPage());
  nbPanels->addWidget(CreateServerPage());
  nbPanels->addWidget(CreateSecurityPage());
  nbPanels->addWidget(CreatePathsPage());
  nbPanels->addWidget(CreateModulesPage());
  nbPanels->addWidget(CreateProgramPage());
  nbPanels->addWidget(CreateStatisticsPage());
  nbPanels->addWidget(CreateEventsPage());
}

QLabel* TfrmOstrel::NewPicture(int Tag, bool Locked) {
  auto* picture = new QLabel;
  picture->setFixedSize(16, 16);
  FPictures.push_back({picture, Tag});
  if (Locked) FStateLabels.push_back(picture);
  return picture;
}

QLineEdit* TfrmOstrel::BindEdit(TControl C) {
  auto* edit = new QLineEdit;
  QObject::connect(edit, &QLineEdit::textEdited, this,
                   [this, C](const QString& Text) { FPanel.Settings().SetText(C, Text.toStdString()); });
  return edit;
}

QCheckBox* TfrmOstrel::BindCheck(TControl C, const QString& Caption) {
  auto* box = new QCheckBox(Caption);
  QObject::connect(box, &QCheckBox::clicked, this,
                   [this, C](bool Checked) { FPanel.Settings().SetChecked(C, Checked); });
  return box;
}

QWidget* TfrmOstrel::CreateControlPage() {
  QWidget* page = NewPage("Kontrola serwera");
  auto* grid = new QGridLayout;
  btStart = new QPushButton("Uruchom");
  btStop = new QPushButton("Zatrzymaj");
  btClose = new QPushButton("Zamknij");
  const char* texts[] = {"Kliknij przycisk Uruchom, aby uruchomić serwer.",
                         "Aby zatrzymać pracę serwera kliknij przycisk Zatrzymaj.",
                         "Jeśli chcesz zakończyć pracę programu, kliknij przycisk Zamknij."};
  QPushButton* buttons[] = {btStart, btStop, btClose};
  for (int i = 0; i < 3; ++i) {
    grid->addWidget(NewLabel(QString::fromUtf8(texts[i]), true), i, 0);
    grid->addWidget(buttons[i], i, 1, Qt::AlignVCenter);
  }
  grid->setColumnStretch(0, 1);
  grid->setVerticalSpacing(12);
  QObject::connect(btStart, &QPushButton::clicked, this, [this] { FPanel.Control().btStartClick(); });
  QObject::connect(btStop, &QPushButton::clicked, this, [this] { FPanel.Control().btStopClick(); });
  QObject::connect(btClose, &QPushButton::clicked, this, [this] { FPanel.CloseProgram(); });
  auto* layout = static_cast<QVBoxLayout*>(page->layout());
  layout->addLayout(grid);
  layout->addStretch(1);
  return page;
}

QWidget* TfrmOstrel::CreateSettingsPage() {
  QWidget* page = NewPage("Ustawienia");
  auto* layout = static_cast<QVBoxLayout*>(page->layout());
  struct TLink {
    TURLLabel** Label;
    const char* Caption;
    int Tag;
    const char* Text;
  };
  const TLink links[] = {
      {&URLLabel1, "Ustawiania połączeń", 2,
       "Umożliwiają skonfigurowanie takich parametrów serwera WWW jak adres czy port http."},
      {&URLLabel2, "Ustawiania zabezpieczeń", 4,
       "Umożliwiją ustawienie parametrów serwera odpowiedzialnych za bezpieczeństwo."},
      {&URLLabel3, "Ustawiania ścieżek", 5, "Umożliwiają ustawienie ścieżek używanych przez serwer."},
      {&URLLabel4, "Ustawiania modułów", 6,
       "Umożliwiają skonfigurowanie zewnętrznych modułów rozszerzających możliwości serwera."},
  };
  for (const TLink& l : links) {
    auto* label = new TURLLabel(QString::fromUtf8(l.Caption));
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->UseHighlightColour();
    label->OnClick = [this, tag = l.Tag] { SelectEntry(tag); };
    *l.Label = label;
    layout->addWidget(label, 0, Qt::AlignLeft);
    QLabel* text = NewLabel(QString::fromUtf8(l.Text), true);
    text->setIndent(12);
    layout->addWidget(text);
    layout->addSpacing(4);
  }
  layout->addStretch(1);

  lbPresets = NewLabel("Profil konfiguracji:");
  FStateLabels.push_back(lbPresets);
  layout->addWidget(lbPresets);
  auto* row = new QHBoxLayout;
  cbPreset = new QComboBox;
  cbPreset->setItemDelegate(new TIconListDelegate([](int) { return MenuIcon(1); }, 18, cbPreset));
  QObject::connect(cbPreset, &QComboBox::activated, this,
                   [this](int Index) { FPanel.Profiles().cbPresetClick(Index); });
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
  return page;
}

QWidget* TfrmOstrel::CreateConnectionsPage() {
  QWidget* page = NewPage("Ustawienia połączeń");
  auto* layout = static_cast<QVBoxLayout*>(page->layout());
  lbInterface = NewLabel("Adres serwera:");
  lbHttp = NewLabel("http://");
  cbAddress = new QComboBox;
  cbAddress->setEditable(true);
  cbAddress->setInsertPolicy(QComboBox::NoInsert);
  QObject::connect(cbAddress, &QComboBox::editTextChanged, this, [this](const QString& Text) {
    if (Text.toStdString() != FPanel.Settings().Text(TControl::cbAddress))
      FPanel.Settings().SetText(TControl::cbAddress, Text.toStdString());
  });
  layout->addWidget(lbInterface);
  auto* address = new QHBoxLayout;
  address->addWidget(lbHttp);
  address->addWidget(cbAddress, 1);
  layout->addLayout(address);

  lbPort = NewLabel("Port: (80)");
  edPort = BindEdit(TControl::edPort);
  edPort->setMaximumWidth(edPort->fontMetrics().horizontalAdvance("0000000000") + 12);
  layout->addWidget(lbPort);
  layout->addWidget(edPort, 0, Qt::AlignLeft);
  lbPortInfo = NewLabel("Zmiana portu na niestandardowy utrudni dostęp do zasobów serwera.", true);
  layout->addLayout(InfoRow(NewPicture(2, true), lbPortInfo));

  lbMaxClient = NewLabel("Maksymalna liczba połączeń:");
  edMaxClient = BindEdit(TControl::edMaxClient);
  edMaxClient->setMaximumWidth(edPort->maximumWidth());
  auto* max = new QHBoxLayout;
  max->addWidget(lbMaxClient);
  max->addWidget(edMaxClient);
  max->addStretch(1);
  layout->addSpacing(6);
  layout->addLayout(max);
  cbMaxClient = BindCheck(TControl::cbMaxClient, "Tylko jedno połączenie z jednego adresu IP");
  layout->addWidget(cbMaxClient);
  layout->addStretch(1);
  FStateLabels.insert(FStateLabels.end(), {lbInterface, lbHttp, lbPort, lbPortInfo, lbMaxClient});
  return page;
}

QWidget* TfrmOstrel::CreateServerPage() {
  QWidget* page = NewPage("Ustawienia serwera");
  auto* layout = static_cast<QVBoxLayout*>(page->layout());
  lbServerName = NewLabel("Nazwa serwera:");
  edServerName = BindEdit(TControl::edServerName);
  lbInfoName = NewLabel(
      "Jeżeli nazwa nie będzie podana, serwer przedstawiając się będzie podawał swój aktualny adres.", true);
  lbAdminMail = NewLabel("Adres e-mail administratora:");
  edAdminMail = BindEdit(TControl::edAdminMail);
  layout->addWidget(lbServerName);
  layout->addWidget(edServerName);
  layout->addLayout(InfoRow(NewPicture(1, true), lbInfoName));
  layout->addSpacing(6);
  layout->addWidget(lbAdminMail);
  layout->addWidget(edAdminMail);
  layout->addStretch(1);
  FStateLabels.insert(FStateLabels.end(), {lbServerName, lbInfoName, lbAdminMail});
  return page;
}

QWidget* TfrmOstrel::CreateSecurityPage() {
  QWidget* page = NewPage("Ustawienia zabezpieczeń");
  auto* layout = static_cast<QVBoxLayout*>(page->layout());
  cbOnlyRoot = BindCheck(TControl::cbOnlyRoot, "Pozwól na wyjście poza główny folder serwera");
  lbInfoRoot = NewLabel("Zaznaczenie powyższej opcji umożliwi dostęp do wszystkich zasobów komputera.", true);
  cbOnlyLocalhost = BindCheck(TControl::cbOnlyLocalhost, "Zezwól jedynie na połączenia lokalne");
  lbOnlyLocalhost = NewLabel(
      "Powyższa funkcja blokuje dostęp do zasobów serwera wszystkim zewnętrznym użytkownikom.", true);
  layout->addWidget(cbOnlyRoot);
  layout->addLayout(InfoRow(NewPicture(2, true), lbInfoRoot));
  layout->addSpacing(8);
  layout->addWidget(cbOnlyLocalhost);
  layout->addLayout(InfoRow(NewPicture(2, true), lbOnlyLocalhost));
  layout->addStretch(1);
  FStateLabels.insert(FStateLabels.end(), {lbInfoRoot, lbOnlyLocalhost});
  return page;
}

QWidget* TfrmOstrel::CreatePathsPage() {
  QWidget* page = NewPage("Ustawienia ścieżki");
  auto* layout = static_cast<QVBoxLayout*>(page->layout());
  lbServerRoot = NewLabel("Główny folder serwera:");
  edServerRoot = BindEdit(TControl::edServerRoot);
  sbBrowse = NewSpeedButton("Przeglądaj...", ThemedIcon("folder-open", QStyle::SP_DirOpenIcon));
  QObject::connect(sbBrowse, &QToolButton::clicked, this, [this] { sbBrowseClick(); });
  lbDefFileName = NewLabel("Domyślna nazwa dokumentu:");
  edDefFileName = BindEdit(TControl::edDefFileName);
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
  layout->addLayout(InfoRow(NewPicture(1, true), lbDefFileNameInfo));
  layout->addStretch(1);
  FStateLabels.insert(FStateLabels.end(), {lbServerRoot, lbDefFileName, lbDefFileNameInfo});
  return page;
}

QWidget* TfrmOstrel::CreateModulesPage() {
  QWidget* page = NewPage("Moduły");
  auto* layout = static_cast<QVBoxLayout*>(page->layout());
  auto* row = new QHBoxLayout;
  lbPlugins = new QListWidget;
  lbPlugins->setItemDelegate(new TModuleDelegate(lbPlugins));
  lbPlugins->setMinimumHeight(4 * 22);
  QObject::connect(lbPlugins, &QListWidget::currentRowChanged, this,
                   [this](int Row) { FPanel.Control().SetSelectedModule(Row); });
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
  lbPluginNotSel->setEnabled(false);
  FPluginFrame->addWidget(lbPluginNotSel);
  layout->addWidget(frame);
  return page;
}

QWidget* TfrmOstrel::CreateProgramPage() {
  QWidget* page = NewPage("Ustawienia program");
  auto* layout = static_cast<QVBoxLayout*>(page->layout());
  cbStartWithWindows = BindCheck(TControl::cbStartWithWindows, "Uruchom program przy starcie systemu.");
  cbAutoRun = BindCheck(TControl::cbAutoRun, "Uruchom serwer przy starcie programu. ");
  cbPreventClose = BindCheck(TControl::cbPreventClose, "Zablokuj zamykanie gdy serwer jest aktywny.");
  cbShowBaloons = BindCheck(TControl::cbShowBaloons, "Pokazuj wyskakujące dymki powiadamiania.");
  layout->addWidget(cbStartWithWindows);
  layout->addWidget(cbAutoRun);
  layout->addLayout(InfoRow(NewPicture(1, false),
                            NewLabel("Zaznaczenie obu powyższych opcji spowoduje, że serwer WWW będzie "
                                     "automatycznie uruchamiany podczas włączania komputera.",
                                     true)));
  layout->addSpacing(6);
  layout->addWidget(cbPreventClose);
  layout->addLayout(
      InfoRow(NewPicture(2, false),
              NewLabel("Wyłączenie tej funkcji może umożliwić przypadkowe wyłączenie serwera.", true)));
  layout->addSpacing(6);
  layout->addWidget(cbShowBaloons);
  layout->addStretch(1);
  return page;
}

QWidget* TfrmOstrel::CreateStatisticsPage() {
  QWidget* page = NewPage("Statystyki pracy");
  auto* layout = static_cast<QVBoxLayout*>(page->layout());
  QLabel* title = NewLabel("Statystyki pracy serwera");
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  layout->addWidget(title);
  stStats = new QTreeView;
  FStatsModel = new TStatsModel(FPanel.Statistics(), stStats);
  stStats->setModel(FStatsModel);
  stStats->setSelectionBehavior(QAbstractItemView::SelectRows);
  stStats->setAllColumnsShowFocus(true);
  stStats->setUniformRowHeights(true);
  stStats->header()->setStretchLastSection(false);
  stStats->header()->setMinimumSectionSize(40);
  stStats->header()->resizeSection(0, 150);
  stStats->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  stStats->header()->resizeSection(1, 108);
  stStats->setMinimumWidth(150 + 108 + 24);
  stStats->expand(FStatsModel->index(1, 0));
  stStats->expand(FStatsModel->index(2, 0));
  pmStats = new QMenu(stStats);
  pmStats->addAction("&Wyczyść statystyki", this, [this] { FPanel.Statistics().ClearStats(); });
  pmStats->addAction("Eksportuj statystyki...")->setEnabled(false);
  stStats->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(stStats, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint& At) { pmStats->popup(stStats->viewport()->mapToGlobal(At)); });
  layout->addWidget(stStats, 1);
  return page;
}

QWidget* TfrmOstrel::CreateEventsPage() {
  QWidget* page = NewPage("Zdarzenia");
  auto* layout = static_cast<QVBoxLayout*>(page->layout());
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
  lbEventCount = NewLabel("");
  lbEventSize = NewLabel("");
  lbEventCount->setContentsMargins(12, 0, 0, 0);
  lbEventSize->setContentsMargins(12, 0, 0, 0);
  layout->addWidget(lbEventCount);
  layout->addWidget(lbEventSize);
  layout->addSpacing(6);
  cbEventLevel = new QComboBox;
  for (int i = 0; i < 4; ++i) cbEventLevel->addItem(LevelIcon(i), QString::fromUtf8(LEVEL_ENTRIES[i]));
  cbEventLevel->setItemDelegate(
      new TIconListDelegate([](int Row) { return LevelIcon(Row); }, 18, cbEventLevel));
  QObject::connect(cbEventLevel, &QComboBox::activated, this,
                   [this](int Index) { FPanel.Settings().SetEventLevel(Index); });
  layout->addWidget(cbEventLevel);
  layout->addStretch(1);
  return page;
}

void TfrmOstrel::Subscribe() {
  FSubscriptions.push_back(FPanel.ControlChanged.Subscribe([this](TControl C) { ShowControl(C); }));
  FSubscriptions.push_back(
      FPanel.Control().ServerStateChanged.Subscribe([this](const TServerState& S) { ShowServerState(S); }));
  FSubscriptions.push_back(
      FPanel.Control().ModulePageChanged.Subscribe([this](const TModulePageState& S) { ShowModulePage(S); }));
  FSubscriptions.push_back(FPanel.Statistics().Changed.Subscribe([this] { ShowStatistics(); }));
  FSubscriptions.push_back(FPanel.ShowPanelRequested.Subscribe([this] { ShowPanel(); }));
  FSubscriptions.push_back(FPanel.HidePanelRequested.Subscribe([this] { close(); }));
}

// ---- Navigation ----

void TfrmOstrel::lbMenuClick() {
  if (lbMenu->currentRow() < 0) lbMenu->setCurrentRow(0);
  nbPanels->setCurrentIndex(lbMenu->currentRow());
}

void TfrmOstrel::SelectEntry(int Entry) {
  lbMenu->setCurrentRow(Entry);
  lbMenuClick();
}

void TfrmOstrel::nbPanelsPageChanged(int Page) {
  FPanel.Statistics().SetMenuIndex(Page);
  if (Page != 2) return;
  // The drop-down entries are offered anew; the text being edited stays.
  const QString text = cbAddress->currentText();
  QSignalBlocker quiet(cbAddress);
  cbAddress->clear();
  for (const std::string& a : FPanel.Control().AddressChoices()) cbAddress->addItem(Q(a));
  cbAddress->setEditText(text);
}

// ---- The panel's state on the controls ----

QWidget* TfrmOstrel::Widget(TControl C) const {
  switch (C) {
    case TControl::edPort:
      return edPort;
    case TControl::edServerRoot:
      return edServerRoot;
    case TControl::edDefFileName:
      return edDefFileName;
    case TControl::edMaxClient:
      return edMaxClient;
    case TControl::cbAddress:
      return cbAddress;
    case TControl::edAdminMail:
      return edAdminMail;
    case TControl::edServerName:
      return edServerName;
    case TControl::cbOnlyRoot:
      return cbOnlyRoot;
    case TControl::cbAutoRun:
      return cbAutoRun;
    case TControl::cbStartWithWindows:
      return cbStartWithWindows;
    case TControl::cbPreventClose:
      return cbPreventClose;
    case TControl::cbShowBaloons:
      return cbShowBaloons;
    case TControl::cbMaxClient:
      return cbMaxClient;
    case TControl::cbOnlyLocalhost:
      return cbOnlyLocalhost;
    case TControl::cbEventLevel:
      return cbEventLevel;
    case TControl::cbPreset:
      return cbPreset;
  }
  return nullptr;
}

void TfrmOstrel::ShowControl(TControl C) {
  const TPanelSettings& s = FPanel.Settings();
  QWidget* w = Widget(C);
  if (!w) return;
  w->setEnabled(s.Enabled(C));
  QSignalBlocker quiet(w);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    // Only a real change: rewriting the text would move the cursor under the user.
    if (edit->text().toStdString() != s.Text(C)) edit->setText(Q(s.Text(C)));
    SetEditState(edit, s.Invalid(C));
  } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
    box->setChecked(s.Checked(C));
  } else if (C == TControl::cbAddress) {
    if (cbAddress->currentText().toStdString() != s.Text(C)) {
      QSignalBlocker quietEdit(cbAddress->lineEdit());
      cbAddress->setEditText(Q(s.Text(C)));
    }
    SetEditState(cbAddress, s.Invalid(C));
  } else if (C == TControl::cbEventLevel) {
    cbEventLevel->setCurrentIndex(s.EventLevel());
  } else if (C == TControl::cbPreset) {
    QStringList entries;
    for (const std::string& p : s.Presets()) entries << Q(p);
    QStringList shown;
    for (int i = 0; i < cbPreset->count(); ++i) shown << cbPreset->itemText(i);
    if (entries != shown) {
      cbPreset->clear();
      for (const QString& e : entries) cbPreset->addItem(MenuIcon(1), e);
    }
    cbPreset->setCurrentIndex(s.PresetIndex());
    SetEditState(cbPreset, false);
  }
}

void TfrmOstrel::ShowAllControls() {
  for (int i = 0; i < CONTROL_COUNT; ++i) ShowControl(TControl(i));
}

void TfrmOstrel::ShowServerState(const TServerState& S) {
  lbState->setText(Q(S.State));
  lbStatus->setText(Q(S.Status));
  btStart->setEnabled(S.SettingsEnabled);
  btStop->setEnabled(S.StopEnabled);
  for (QWidget* w :
       std::initializer_list<QWidget*>{sbBrowse, btLoadPreset, btDeletePreset, lbPlugins, btPluginAdd})
    w->setEnabled(S.SettingsEnabled);
  // Disabled labels take the grey text colour.
  for (QLabel* l : FStateLabels) l->setEnabled(S.SettingsEnabled);
  UpdateImages();
  ShowAllControls();
}

void TfrmOstrel::UpdateImages() {
  for (const TPicture& p : FPictures) {
    const QIcon icon = p.Tag == 1 ? InfoIcon() : p.Tag == 2 ? WarningIcon() : QIcon();
    if (icon.isNull()) continue;
    p.Label->setPixmap(icon.pixmap(16, p.Label->isEnabled() ? QIcon::Normal : QIcon::Disabled));
  }
}

void TfrmOstrel::ShowModulePage(const TModulePageState& S) {
  {
    QSignalBlocker quiet(lbPlugins);
    bool same = lbPlugins->count() == int(S.Rows.size());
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
    lbPlugins->setCurrentRow(S.Selected);
    lbPlugins->viewport()->update();
  }
  lbPluginName->setText(Q(S.Name));
  lbPluginVersion->setText(Q(S.Version));
  lbPluginCopy->setText(Q(S.Copyright));
  lbPluginDsc->setText(Q(S.Description));
  lbPluginContact->setText(Q(S.Contact));
  for (QLabel* l : {lbPluginName, lbPluginVersion, lbPluginCopy, lbPluginDsc, lbPluginContact})
    l->setEnabled(S.ButtonsEnabled);
  for (QToolButton* b : {btPluginRemove, btPluginConfig, btPluginInfo}) b->setEnabled(S.ButtonsEnabled);
  FPluginFrame->setCurrentWidget(S.NotSelected ? static_cast<QWidget*>(lbPluginNotSel)
                                               : imPlugin->parentWidget());

  if (S.Selected < 0) {
    imPlugin->clear();
    return;
  }
  const TPluginEntry* entry = FPanel.Modules().Entry(S.Selected);
  if (!entry) return;
  // Modules carry no pictures inside them here: <module>.png beside the file.
  const QFileInfo file(Q(GetShort(entry->ModulePath)));
  const QString picture = file.absolutePath() + "/" + file.completeBaseName() + ".png";
  QPixmap pm;
  if (QFileInfo::exists(picture) && pm.load(picture))
    imPlugin->setPixmap(pm.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  else
    imPlugin->setPixmap(ModuleIcon().pixmap(32));
}

void TfrmOstrel::ShowStatistics() {
  FStatsModel->Refresh();
  lbEventCount->setText(Q(FPanel.Statistics().EventCountLabel()));
  lbEventSize->setText(Q(FPanel.Statistics().EventSizeLabel()));
}

// ---- Actions ----

void TfrmOstrel::btOKClick() { close(); }

void TfrmOstrel::btPluginAddClick() {
  QFileDialog dialog(this);
  dialog.setNameFilter("Moduły programu Ostrel (*.kvd)");
  dialog.setDefaultSuffix("kvd");
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDirectory(Q(GetPluginsDir()));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  FPanel.Control().btPluginAddClick(dialog.selectedFiles().first().toStdString());
}

void TfrmOstrel::sbBrowseClick() {
  const QString folder =
      QFileDialog::getExistingDirectory(this, "Wybierz główny folder serwera www", edServerRoot->text());
  if (!folder.isEmpty()) FPanel.Settings().SetText(TControl::edServerRoot, folder.toStdString());
}

void TfrmOstrel::SetTrayAvailable(bool Available) {
  FTrayAvailable = Available;
  const bool shown = isVisible();
  setWindowFlag(Qt::WindowMinimizeButtonHint, !Available);
  if (shown) show();
}

void TfrmOstrel::ShowPanel() {
  showNormal();
  raise();
  activateWindow();
}

// Every page's longest text must fit: the window grows past the design size
// where the desktop's fonts need it, wrapped texts taking the height they need
// at that width.
void TfrmOstrel::FitMinimumSize() {
  const int width = std::max(405, minimumSizeHint().width());
  // Nested box layouts share out a height-for-width a pixel or two short of
  // what they reported: a little room keeps the last wrapped line whole.
  const int wrapped = layout()->totalHeightForWidth(width) + 4;
  setMinimumSize(width, std::max({335, minimumSizeHint().height(), wrapped}));
}

void TfrmOstrel::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  if (FCentred) return;
  FCentred = true;
  // Shown, the controls have their final fonts and style.
  FitMinimumSize();
  if (width() < minimumWidth() || height() < minimumHeight()) resize(size().expandedTo(minimumSize()));
  if (QScreen* screen = this->screen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

// The close box, Alt+F4, btOK and command code 8 never end the program.
void TfrmOstrel::closeEvent(QCloseEvent* Event) {
  Event->ignore();
  if (FTrayAvailable)
    hide();
  else
    showMinimized();
}

bool TfrmOstrel::eventFilter(QObject* Watched, QEvent* Event) {
  // A double click anywhere in the module list, on a row or not, is the
  // configure button (which says so when no module is selected).
  if (Watched == lbPlugins->viewport() && Event->type() == QEvent::MouseButtonDblClick) {
    FPanel.Control().btPluginConfigClick();
    return true;
  }
  if (Event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(Event)->key() != Qt::Key_F1)
    return QWidget::eventFilter(Watched, Event);
  auto* w = qobject_cast<QWidget*>(Watched);
  if (!w || w->window() != this) return QWidget::eventFilter(Watched, Event);
  ShowHelp(this, HelpTopic(nbPanels->currentIndex()));
  return true;
}
