/*
 * Keeps the program's icon and menu in the system tray and brings notices to the user. The
 * constructor builds the menu before it subscribes, because the state handlers touch the menu's
 * actions. Menu clicks pass through Act, which puts the handler off while a reactor round is
 * running. A notice takes the first way open to it: a tray balloon, a desktop notification over
 * D-Bus, or the program's own banner window.
 */
#include "ui/ctrlTray.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "interfaces/ctrlVersion.h"
#include "panel/ctrlPanel.h"
#include "platform/ctrlReactor.h"
#include "tools/ctrlShell.h"
#include "ui/ctrlArtwork.h"
#include "ui/ctrlMain.h"

namespace {

// The callers' texts break lines with CR LF.
QString Shown(const std::string& Text) { return QString::fromStdString(Text).replace("\r\n", "\n"); }

QSystemTrayIcon::MessageIcon TrayKind(TNoticeIcon Icon) {
  switch (Icon) {
    case TNoticeIcon::Information:
      return QSystemTrayIcon::Information;
    case TNoticeIcon::Warning:
      return QSystemTrayIcon::Warning;
    case TNoticeIcon::Error:
      return QSystemTrayIcon::Critical;
    case TNoticeIcon::None:
      break;
  }
  return QSystemTrayIcon::NoIcon;
}

// None also gets the information picture, but the banner hides its icon label for that kind.
QStyle::StandardPixmap KindPixmap(TNoticeIcon Icon) {
  switch (Icon) {
    case TNoticeIcon::Warning:
      return QStyle::SP_MessageBoxWarning;
    case TNoticeIcon::Error:
      return QStyle::SP_MessageBoxCritical;
    default:
      return QStyle::SP_MessageBoxInformation;
  }
}

// The menu's banner: 160 × 32 on white, the program's picture and name, a
// shadow line at the bottom. The item is disabled, but drawn in full colour.
class TBannerItem : public QWidget {
 public:
  TBannerItem() { setFixedHeight(32); }
  QSize sizeHint() const override { return {160, 32}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    // The picture is made in device pixels so that it stays sharp: at a scale of 2, a 52-pixel
    // image fills the 26-unit square.
    p.drawImage(QRectF(4, 3, 26, 26), PaintProgramImage(int(26 * devicePixelRatioF())));
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(15);
    p.setFont(f);
    p.setPen(QColor(18, 74, 150));
    p.drawText(QRectF(38, 0, width() - 42, 31), Qt::AlignVCenter | Qt::AlignLeft, PROGRAM_TITLE);
    // The Active group is named because the disabled item would otherwise draw with the disabled
    // colours.
    p.setPen(palette().color(QPalette::Active, QPalette::Dark));
    // A one-unit line centred on 31.5 covers exactly the last row, from 31 to 32.
    p.drawLine(QPointF(0, 31.5), QPointF(width(), 31.5));
  }
};

}  // namespace

TTrayIcon::TTrayIcon(TPanel& Panel, TReactor& Reactor, TfrmOstrel& Window, bool TrayAvailable)
    : FPanel(Panel), FReactor(Reactor), FWindow(Window), FTrayAvailable(TrayAvailable) {
  // ShowNotice tests this member before calling it; left empty, it sends notices straight to the
  // banner when there is no tray.
  SendDesktopNotice = SendFreedesktopNotice;
  BuildMenu();
  FIcon.setContextMenu(&FMenu);
  QObject::connect(&FIcon, &QSystemTrayIcon::activated, &FIcon, [this](QSystemTrayIcon::ActivationReason R) {
    if (R == QSystemTrayIcon::Trigger) TrayIconClick();
    if (R == QSystemTrayIcon::DoubleClick) TrayIconDblClick();
  });

  FTraySub = Panel.Control().TrayChanged.Subscribe([this](const TTrayState& T) {
    SetTrayIcon(T.Icon);
    miStart->setEnabled(T.StartEnabled);
    miStop->setEnabled(T.StopEnabled);
  });
  FStateSub =
      Panel.Control().ServerStateChanged.Subscribe([this](const TServerState& S) { ShowServerState(S); });
  // Balloons may come inside a reactor round: showing one is not modal.
  FNoticeSub = Panel.Notices().Subscribe([this](const TNotice& N) { ShowNotice(N); });

  // Listeners read the current state first: nothing is repeated for late comers.
  const TTrayState& tray = Panel.Control().Tray();
  SetTrayIcon(tray.Icon);
  miStart->setEnabled(tray.StartEnabled);
  miStop->setEnabled(tray.StopEnabled);
  ShowServerState(Panel.Control().State());
  // Shown also without a tray: the icon docks when a tray comes later.
  FIcon.show();
}

TTrayIcon::~TTrayIcon() {
  FIcon.hide();
  // The banner has no parent to delete it. The pointer is null when no notice ever needed one, and
  // deleting null does nothing.
  delete FBanner.data();
}

// The handlers read the server's state when they are clicked, not when the menu is built, so they
// use the address of that moment.
void TTrayIcon::BuildMenu() {
  auto* header = new QWidgetAction(&FMenu);
  // The action takes ownership of the banner widget.
  header->setDefaultWidget(new TBannerItem);
  header->setEnabled(false);
  FMenu.addAction(header);
  miHeader = header;

  miStart = AddItem("Uruchom", "media-playback-start", QStyle::SP_MediaPlay,
                    [this] { FPanel.Control().btStartClick(); });
  miStop = AddItem("Zatrzymaj", "media-playback-stop", QStyle::SP_MediaStop,
                   [this] { FPanel.Control().btStopClick(); });
  FMenu.addSeparator();
  miOpenBrowser = AddItem("Otwórz w przeglądarce", "web-browser", QStyle::SP_DirOpenIcon,
                          [this] { ShellOpen(FPanel.Control().State().LocalUrl); });
  miCopyAddress = AddItem("Kopiuj adres", "edit-copy", QStyle::SP_FileLinkIcon, [this] {
    // The network's address when there is one; this computer's otherwise.
    const TServerState& state = FPanel.Control().State();
    QGuiApplication::clipboard()->setText(
        QString::fromStdString(state.LanUrl.empty() ? state.LocalUrl : state.LanUrl));
  });
  miQrCode = AddItem("Kod QR adresu...", "view-barcode-qr", QStyle::SP_FileDialogContentsView, [this] {
    if (OnQrCode) OnQrCode();
  });
  FMenu.addSeparator();
  miControlPanel = AddItem("Panel sterowania", "preferences-system", QStyle::SP_ComputerIcon,
                           [this] { FWindow.ShowPanel(); });
  QFont bold = miControlPanel->font();
  bold.setBold(true);
  miControlPanel->setFont(bold);
  FMenu.setDefaultAction(miControlPanel);
  Pomoc1 = AddItem("Pomoc", "help-contents", QStyle::SP_DialogHelpButton, [] { ShowHelp(nullptr, ""); });
  miInfo = AddItem("Informacje...", "help-about", QStyle::SP_MessageBoxInformation, [this] {
    if (OnAbout) OnAbout();
  });
  FMenu.addSeparator();
  miClose = AddItem("&Zamknij", "application-exit", QStyle::SP_DialogCloseButton,
                    [this] { FPanel.CloseProgram(); });
}

// The desktop theme's icon is preferred, with the style's own picture as the fallback where the
// theme lacks that name. The connection keeps its own copy of Handler, so the caller's may go.
QAction* TTrayIcon::AddItem(const char* Caption, const char* ThemeIcon, int Fallback,
                            std::function<void()> Handler) {
  QIcon icon =
      QIcon::fromTheme(ThemeIcon, QApplication::style()->standardIcon(QStyle::StandardPixmap(Fallback)));
  QAction* a = FMenu.addAction(icon, Caption);
  QObject::connect(a, &QAction::triggered, &FMenu, [this, Handler] { Act(Handler); });
  return a;
}

void TTrayIcon::Act(const std::function<void()>& Handler) {
  if (!FReactor.InRound()) {
    Handler();
    return;
  }
  // A menu reached from inside a round (a nested loop there) must not ask its
  // questions in it.
  QPointer<QMenu> alive(&FMenu);
  // The handlers use this object, and FMenu is its member: once the menu is gone, so is what they
  // would touch. Watching the menu therefore guards the deferred call.
  FReactor.Defer([alive, Handler] {
    if (alive) Handler();
  });
}

// The tooltip says where the server is reached; the address items work only
// while it runs.
void TTrayIcon::ShowServerState(const TServerState& S) {
  QString tip = QString(PROGRAM_TITLE) + "\n" + Shown(S.State);
  if (!S.LanUrl.empty()) tip += "\n" + QString::fromStdString(S.LanUrl);
  FIcon.setToolTip(tip);
  // Enabled by Active rather than by LanUrl: a server heard only on this computer still has a
  // local address to open and copy, and the QR code window explains why it shows no code.
  for (QAction* a : {miOpenBrowser, miCopyAddress, miQrCode}) a->setEnabled(S.Active);
}

// A single click acts only on a panel that is already visible; opening a hidden one takes a double
// click or the menu.
void TTrayIcon::TrayIconClick() {
  if (FWindow.isVisible()) FWindow.ShowPanel();
}

void TTrayIcon::TrayIconDblClick() { FWindow.ShowPanel(); }

void TTrayIcon::SetTrayIcon(int Index) {
  // Indexes 0 and 2 are the stopped server, 1 and 3 the running one; the
  // pairs differ only for old systems, which this one is not.
  FRunning = Index % 2 == 1;
  FIcon.setIcon(TrayIcon(FRunning));
}

void TTrayIcon::ShowNotice(const TNotice& N) {
  if (FTrayAvailable) {
    FIcon.showMessage(Shown(N.Title), Shown(N.Text), TrayKind(N.Icon), N.TimeoutMs);
    return;
  }
  // False means the notice was not handed over, so the banner has to show it.
  if (SendDesktopNotice && SendDesktopNotice(N)) return;
  // Made at first need and then reused: a later notice replaces the text of the one still showing.
  if (!FBanner) FBanner = new TNoticeBanner;
  FBanner->ShowNotice(N);
}

// The banner.

TNoticeBanner::TNoticeBanner()
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      FIcon(new QLabel),
      FTitle(new QLabel),
      FText(new QLabel),
      FTimer(new QTimer(this)) {
  setObjectName("NoticeBanner");
  // Together with the window flag that refuses focus, this keeps a notice from taking the keyboard
  // away from the window the user is typing in.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAutoFillBackground(true);
  QPalette p = palette();
  // Tooltip colours are put into the window roles, which the child labels inherit.
  p.setColor(QPalette::Window, p.color(QPalette::ToolTipBase));
  p.setColor(QPalette::WindowText, p.color(QPalette::ToolTipText));
  setPalette(p);
  QFont bold = FTitle->font();
  bold.setBold(true);
  FTitle->setFont(bold);
  FText->setWordWrap(true);
  FText->setTextFormat(Qt::PlainText);
  FTitle->setTextFormat(Qt::PlainText);
  // A wrapping label has no natural width; without a minimum the text could fold into a narrow
  // column.
  FText->setMinimumWidth(320);
  auto* texts = new QVBoxLayout;
  texts->addWidget(FTitle);
  texts->addWidget(FText);
  auto* row = new QHBoxLayout(this);
  row->addWidget(FIcon, 0, Qt::AlignTop);
  row->addLayout(texts, 1);
  FTimer->setSingleShot(true);
  // The timer only hides the window, which stays ready for the next notice.
  QObject::connect(FTimer, &QTimer::timeout, this, &QWidget::hide);
}

void TNoticeBanner::ShowNotice(const TNotice& N) {
  FIcon->setPixmap(QApplication::style()->standardIcon(KindPixmap(N.Icon)).pixmap(32, 32));
  FIcon->setVisible(N.Icon != TNoticeIcon::None);
  FTitle->setText(Shown(N.Title));
  FText->setText(Shown(N.Text));
  // Must come before the move, which places the window by its width. With a right edge of 1919 and
  // a width of 400, x is 1919 - 400 - 12 = 1507, the top right corner less a margin.
  adjustSize();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    move(area.right() - width() - 12, area.top() + 12);
  }
  show();
  raise();
  // Starting a running timer begins it anew, so a notice that replaces another gets its full time.
  FTimer->start(N.TimeoutMs);
}

QString TNoticeBanner::Title() const { return FTitle->text(); }
QString TNoticeBanner::Text() const { return FText->text(); }

// A click dismisses the notice early; the timer's later hide then changes nothing.
void TNoticeBanner::mousePressEvent(QMouseEvent*) { hide(); }

// True means that the message was queued on the session bus, not that anyone has seen it.
bool SendFreedesktopNotice(const TNotice& N) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QString service = "org.freedesktop.Notifications";
  // Only a service that is running now counts; without one the caller falls back to the banner.
  if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service)) return false;
  QDBusMessage call =
      QDBusMessage::createMethodCall(service, "/org/freedesktop/Notifications", service, "Notify");
  const char* icon = N.Icon == TNoticeIcon::Error     ? "dialog-error"
                     : N.Icon == TNoticeIcon::Warning ? "dialog-warning"
                     : N.Icon == TNoticeIcon::None    ? ""
                                                      : "dialog-information";
  // The text is plain: "&" and "<" must not start markup in servers that read it.
  QString body = Shown(N.Text).toHtmlEscaped();
  // The argument types form the call's D-Bus signature, hence the explicit uint and int. The 0
  // asks for a new notification instead of replacing an earlier one.
  call << QString(PROGRAM_NAME) << uint(0) << QString(icon) << Shown(N.Title) << body << QStringList()
       << QVariantMap() << int(N.TimeoutMs);
  // Not waited for: error notices come while requests are served.
  return bus.send(call);
}
