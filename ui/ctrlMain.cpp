/*
 * Builds and runs the control panel window: a banner with the server's state, a menu beside a
 * stack of pages, and a bottom line with the OK button. A menu row and its page share one index,
 * so choosing a row switches the stack, and the stack's change is passed to the panel's statistics
 * and to the page shown. The other way round, the panel's events refresh the banner, the bound
 * controls and the pages. A request to close the window hides or minimises it.
 */
#include "ui/ctrlMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "interfaces/ctrlVersion.h"
#include "modulehost/ctrlPlugins.h"
#include "panel/ctrlPanel.h"
#include "tools/ctrlFileSystem.h"
#include "tools/ctrlShell.h"
#include "ui/URLLabel.h"
#include "ui/ctrlIcons.h"
#include "ui/ctrlPanelDelegates.h"

namespace {

// The menu, in page order: each entry's text and its page's help topic.
struct TMenuEntry {
  const char* Text;
  const char* Topic;
};
// The position here is the page's index in nbPanels, so a new page needs its entry at the place
// where CreatePages adds it. An entry left out at the end would leave null texts.
const TMenuEntry MENU_ENTRIES[PAGE_COUNT] = {{"Kontrola", "panel.htm#_panel"},
                                             {"Ustawienia", "panel.htm#_ustawienia"},
                                             {"Połączenia", "panel.htm#_polaczenia"},
                                             {"Serwer", "panel.htm#_serwer"},
                                             {"Zabezpieczenia", "panel.htm#_zabezpieczenia"},
                                             {"Ścieżki", "panel.htm#_sciezki"},
                                             {"Moduły", "panel.htm#_moduly"},
                                             {"Program", "panel.htm#_program"},
                                             {"Statystyki", "panel.htm#_statystyki"},
                                             {"Zdarzenia", "panel.htm#_zdarzenia"}};

}  // namespace

const char* TfrmOstrel::HelpTopic(int Page) {
  // An index outside the pages, such as the -1 of an empty stack, gets the help page without a
  // section.
  return Page >= 0 && Page < PAGE_COUNT ? MENU_ENTRIES[Page].Topic : "panel.htm";
}

TfrmOstrel::TfrmOstrel(TPanel& Panel, QWidget* Parent)
    : QWidget(Parent), FPanel(Panel), FBindings(Panel.Settings()) {
  setWindowTitle(QString::fromStdString(TPanel::Caption()));
  // With CustomizeWindowHint the title bar has only the parts named here, so there is no minimise
  // button until SetTrayAvailable adds one.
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
  // setItemDelegate does not take ownership; the list as parent does.
  lbMenu->setItemDelegate(new TMenuDelegate(MENU_INDENT_MASK, int(TPageIndex::Settings), lbMenu));
  for (const TMenuEntry& entry : MENU_ENTRIES) lbMenu->addItem(QString::fromUtf8(entry.Text));
  lbMenu->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lbMenu->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  const int frame = 2 * lbMenu->frameWidth();
  // Both scroll bars are off, so the list must be wide enough for its longest entry and high
  // enough for all its rows. The hints are right only once the delegate and the items are in
  // place.
  lbMenu->setFixedWidth(lbMenu->sizeHintForColumn(0) + frame + 4);
  lbMenu->setMinimumHeight(lbMenu->sizeHintForRow(0) * PAGE_COUNT + frame);
  middle->addWidget(lbMenu);
  nbPanels = new QStackedWidget;
  middle->addWidget(nbPanels, 1);
  root->addLayout(middle, 1);
  CreatePages();
  root->addWidget(CreateBottomLine());

  // Row and page are set before the signals are connected, so building the window does not count
  // as a page change.
  lbMenu->setCurrentRow(0);
  nbPanels->setCurrentIndex(0);
  QObject::connect(lbMenu, &QListWidget::currentRowChanged, this, [this] { lbMenuClick(); });
  QObject::connect(nbPanels, &QStackedWidget::currentChanged, this,
                   [this](int Page) { nbPanelsPageChanged(Page); });

  // A first estimate; showEvent repeats it when the window is first shown.
  FitMinimumSize();
  resize(minimumSize());

  // F1 anywhere in the window, whichever control has the focus.
  qApp->installEventFilter(this);

  // The handlers use the pages and labels, so these must exist by now. The calls that follow put
  // the present state on the window without waiting for the next change.
  Subscribe();
  FBindings.ShowAll();
  ShowServerState(FPanel.Control().State());
  pgModules->ShowModulePage(FPanel.Control().ModulePage());
  ShowStatistics();
}

TfrmOstrel::~TfrmOstrel() {
  // The controls go after this object's own part: none of their signals may
  // reach it then.
  for (QObject* c : findChildren<QObject*>()) c->disconnect(this);
  // The application object may already be gone when the window is destroyed; qApp is null then.
  if (qApp) qApp->removeEventFilter(this);
  // Takes back the pointer given in the constructor, so the modules are not left with a window
  // that no longer exists.
  FPanel.Modules().SetParentWindow(nullptr);
}

// ---- Building the window ----

QWidget* TfrmOstrel::CreateBanner() {
  auto* banner = new QWidget;
  // A plain child widget does not fill its background by itself; without this the white would not
  // show.
  banner->setAutoFillBackground(true);
  QPalette p = banner->palette();
  p.setColor(QPalette::Window, Qt::white);
  // Set along with the background, so a dark theme cannot put light text on the white.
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
  btOK->setToolTip("OK - kliknij, aby ukryć Panel sterowania.");
  QObject::connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
  row->addWidget(btOK);
  return bottom;
}

// Adds the page at the next free index and hands its ownership to the stack, returning the pointer
// with its own type.
template <class T>
T* TfrmOstrel::AddPage(T* Page) {
  nbPanels->addWidget(Page);
  return Page;
}

// The order of the calls fixes the page indexes and must match MENU_ENTRIES and TPageIndex.
void TfrmOstrel::CreatePages() {
  pgControl = AddPage(new TControlPage(FPanel));
  pgSettings = AddPage(new TSettingsPage(FPanel, FBindings));
  // Links go through the menu, so the marked entry and the page shown stay together.
  pgSettings->OnLinkClick = [this](TPageIndex Page) { SelectEntry(Page); };
  pgConnections = AddPage(new TConnectionsPage(FPanel, FBindings));
  pgServer = AddPage(new TServerPage(FPanel, FBindings));
  pgSecurity = AddPage(new TSecurityPage(FPanel, FBindings));
  pgPaths = AddPage(new TPathsPage(FPanel, FBindings));
  pgModules = AddPage(new TModulesPage(FPanel));
  pgProgram = AddPage(new TProgramPage(FPanel, FBindings));
  pgStatistics = AddPage(new TStatisticsPage(FPanel));
  pgEvents = AddPage(new TEventsPage(FPanel, FBindings));
}

// The cast holds because AddPage is given nothing but pages. An index out of range gives null.
TPanelPage* TfrmOstrel::PageAt(int Index) const { return static_cast<TPanelPage*>(nbPanels->widget(Index)); }

void TfrmOstrel::Subscribe() {
  FSubscriptions.push_back(FPanel.ControlChanged.Subscribe([this](TControl C) { FBindings.Show(C); }));
  FSubscriptions.push_back(
      FPanel.Control().ServerStateChanged.Subscribe([this](const TServerState& S) { ShowServerState(S); }));
  FSubscriptions.push_back(FPanel.Control().ModulePageChanged.Subscribe(
      [this](const TModulePageState& S) { pgModules->ShowModulePage(S); }));
  FSubscriptions.push_back(FPanel.Statistics().Changed.Subscribe([this] { ShowStatistics(); }));
  FSubscriptions.push_back(FPanel.ShowPanelRequested.Subscribe([this] { ShowPanel(); }));
  // Goes through close(), and so takes the same way out as the close box: hidden with a tray,
  // minimised without.
  FSubscriptions.push_back(FPanel.HidePanelRequested.Subscribe([this] { close(); }));
}

// ---- Navigation ----

void TfrmOstrel::lbMenuClick() {
  // The list reports -1 when no row is current; the menu then falls back to the first entry.
  if (lbMenu->currentRow() < 0) lbMenu->setCurrentRow(0);
  nbPanels->setCurrentIndex(lbMenu->currentRow());
}

void TfrmOstrel::SelectEntry(TPageIndex Entry) {
  lbMenu->setCurrentRow(int(Entry));
  // setCurrentRow emits nothing when the row is already current, so the page is set here as well;
  // if the signal did run, this second call changes nothing.
  lbMenuClick();
}

void TfrmOstrel::nbPanelsPageChanged(int Page) {
  FPanel.Statistics().SetMenuIndex(Page);
  // Page is a valid index here: the stack reports -1 when it is emptied, and by then the
  // destructor has cut this connection.
  PageAt(Page)->Shown();
}

// ---- The panel's state on the controls ----

void TfrmOstrel::ShowServerState(const TServerState& S) {
  lbState->setText(QString::fromStdString(S.State));
  lbStatus->setText(QString::fromStdString(S.Status));
  // Hidden pages are told too, so each is up to date when the user turns to it.
  for (int i = 0; i < PAGE_COUNT; ++i) PageAt(i)->ShowServerState(S);
  FBindings.ShowAll();
}

void TfrmOstrel::ShowStatistics() {
  pgStatistics->ShowStatistics();
  pgEvents->ShowStatistics();
}

// ---- Actions ----

void TfrmOstrel::btOKClick() { close(); }

void TfrmOstrel::SetTrayAvailable(bool Available) {
  FTrayAvailable = Available;
  // Changing a window flag makes Qt hide the window, so its visibility is noted first and restored
  // at the end.
  const bool shown = isVisible();
  setWindowFlag(Qt::WindowMinimizeButtonHint, !Available);
  // Without a tray OK minimises, as the close box does.
  btOK->setToolTip(Available ? "OK - kliknij, aby ukryć Panel sterowania."
                             : "OK - kliknij, aby zminimalizować Panel sterowania.");
  if (shown) show();
}

void TfrmOstrel::ShowPanel() {
  // Brings the window back from the minimised state as well as from the hidden one.
  showNormal();
  raise();
  activateWindow();
}

// Every page's longest text must fit: the window grows past the design size
// where the desktop's fonts need it, wrapped texts taking the height they need
// at that width.
void TfrmOstrel::FitMinimumSize() {
  // The width comes first because the height of wrapped text depends on it: a hint of 380 gives
  // 405, a hint of 450 stays 450 and the height is worked out for that.
  const int width = std::max(405, minimumSizeHint().width());
  // Nested box layouts share out a height-for-width a pixel or two short of
  // what they reported: a little room keeps the last wrapped line whole.
  const int wrapped = layout()->totalHeightForWidth(width) + 4;
  setMinimumSize(width, std::max({335, minimumSizeHint().height(), wrapped}));
}

void TfrmOstrel::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // Only the first showing centres the window; later ones leave it where the user put it.
  if (FCentred) return;
  FCentred = true;
  // Shown, the controls have their final fonts and style.
  FitMinimumSize();
  // Only ever grows the window: 405 × 335 against a minimum of 430 × 335 becomes 430 × 335.
  if (width() < minimumWidth() || height() < minimumHeight()) resize(size().expandedTo(minimumSize()));
  if (QScreen* screen = this->screen()) {
    // The frame, title bar included, is what gets centred, and move() takes the frame's corner
    // too.
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

// The close box, Alt+F4, btOK and command code 8 never end the program.
void TfrmOstrel::closeEvent(QCloseEvent* Event) {
  // An accepted close event would let Qt close the window; ignored, it leaves the hiding or
  // minimising to the code below.
  Event->ignore();
  if (FTrayAvailable) {
    hide();
    return;
  }
  showMinimized();
  // Once a run, whatever the balloon setting: a window gone to the task list
  // is easily taken for a program that ended.
  if (FToldMinimised) return;
  FToldMinimised = true;
  FPanel.Notices().Notify(TNotice{std::string(PROGRAM_TITLE) + " - Informacja", MINIMISED_TEXT,
                                  TNoticeIcon::Information, NOTICE_TIMEOUT_MS});
}

bool TfrmOstrel::eventFilter(QObject* Watched, QEvent* Event) {
  // Installed on the application, this filter sees the events of all its objects. The type is
  // tested first, as the cast is valid only for a key event.
  if (Event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(Event)->key() != Qt::Key_F1)
    return QWidget::eventFilter(Watched, Event);
  auto* w = qobject_cast<QWidget*>(Watched);
  // Keys for dialogs and other top-level windows pass on untouched, as do those sent to objects
  // that are not widgets.
  if (!w || w->window() != this) return QWidget::eventFilter(Watched, Event);
  ShowHelp(this, HelpTopic(nbPanels->currentIndex()));
  // Stops the key here, so the control with the focus does not get F1 as well.
  return true;
}
