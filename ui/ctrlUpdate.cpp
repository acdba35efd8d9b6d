/*
 * Builds the window that announces a new version and opens it when the update check reports one.
 * The constructor of TUpdater hooks the check's OnAnnounce; a call of CheckForUpdate may then
 * lead, on a later turn of Qt's loop, to a new TfrmUpdate filled from the parsed answer. The
 * window lays itself out in code, keeps its own copy of the download address and owns its widgets
 * as Qt children. FWindow only watches the window, which frees itself on closing.
 */
#include "ui/ctrlUpdate.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "interfaces/ctrlVersion.h"
#include "tools/ctrlAsciiText.h"
#include "tools/ctrlShell.h"
#include "ui/URLLabel.h"

namespace {

QIcon ProgramIcon() {
  const QIcon icon = QApplication::windowIcon();
  return icon.isNull() ? QApplication::style()->standardIcon(QStyle::SP_ComputerIcon) : icon;
}

}  // namespace

// The space after the title is the place of an edition name, which this program
// has none of.
QString TfrmUpdate::Caption() { return QString(PROGRAM_TITLE) + " "; }

TfrmUpdate::TfrmUpdate(const TUpdateAnswer& Answer, const std::string& DownloadUrl, QWidget* Parent)
    : QDialog(Parent),
      FAvailable(Answer.Available),
      FNewVersion(Answer.NewVersion),
      FDownloadUrl(DownloadUrl) {
  setWindowTitle(Caption());
  setWindowIcon(ProgramIcon());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 8);

  auto* top = new QFrame(this);
  top->setObjectName("pnTop");
  // Without a background of its own the frame would show the dialog's colour, and the white set
  // below would not be painted.
  top->setAutoFillBackground(true);
  QPalette white = top->palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::WindowText, Qt::black);
  top->setPalette(white);
  top->setMinimumHeight(41);
  auto* topRow = new QHBoxLayout(top);
  topRow->setContentsMargins(8, 4, 8, 4);
  imLogo = new QLabel(top);
  imLogo->setPixmap(ProgramIcon().pixmap(32, 32));
  imLogo->setFixedSize(32, 32);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  auto* heading = new QLabel(QString::fromUtf8("Nowa wersja"), top);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  // The division promotes the uint8_t to int, so arg() prints digits and not a character: 21 gives
  // 2 and 1, shown as 2.1.
  lbVersion = new QLabel(QString::fromUtf8("Dostępna jest wersja %1 %2.%3")
                             .arg(PROGRAM_NAME)
                             .arg(FNewVersion / 10)
                             .arg(FNewVersion % 10),
                         top);
  titles->addWidget(heading);
  titles->addWidget(lbVersion);
  topRow->addWidget(imLogo);
  topRow->addLayout(titles, 1);
  layout->addWidget(top);

  auto* body = new QVBoxLayout;
  body->setContentsMargins(8, 0, 8, 0);
  Label1 =
      new QLabel(QString::fromUtf8("Program wykrył, że na stronie dostępna jest nowsza wersja aplikacji. "
                                   "Najistotniejsze zmiany obejmują:"),
                 this);
  Label1->setWordWrap(true);
  body->addWidget(Label1);

  meInfo = new QPlainTextEdit(this);
  meInfo->setReadOnly(true);
  meInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QPalette face = meInfo->palette();
  // With the button colour as its base, the read-only text looks like part of the dialog and not
  // like an input field.
  face.setColor(QPalette::Base, face.color(QPalette::Button));
  meInfo->setPalette(face);
  std::string changes = Answer.Changes;
  StrReplaceAll(changes, "\r\n", "\n");
  meInfo->setPlainText(QString::fromUtf8(changes));
  body->addWidget(meInfo, 1);

  lbGetDownload = new TURLLabel(QString::fromUtf8("Kliknij, aby pobrać najnowszą wersję"), this);
  lbGetDownload->UseHighlightColour();
  lbGetDownload->Address = QString::fromStdString(FDownloadUrl);
  lbGetDownload->OnClick = [this] { lbGetDownloadClick(); };
  body->addWidget(lbGetDownload);

  auto* buttons = new QHBoxLayout;
  btClose = new QPushButton(QString::fromUtf8("Zamknij"), this);
  btClose->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(btClose);
  body->addLayout(buttons);
  layout->addLayout(body, 1);

  connect(btClose, &QPushButton::clicked, this, [this] { btCloseClick(); });

  imLogo->setObjectName("imLogo");
  lbVersion->setObjectName("lbVersion");
  Label1->setObjectName("Label1");
  meInfo->setObjectName("meInfo");
  lbGetDownload->setObjectName("lbGetDownload");
  btClose->setObjectName("btClose");
  // Comes last because the size hint needs the finished layout. The window is 286 by 236, or
  // larger where its contents need more, and cannot be resized.
  setFixedSize(minimumSizeHint().expandedTo(QSize(286, 236)));
}

void TfrmUpdate::lbGetDownloadClick() { ShellOpen(FDownloadUrl); }

void TfrmUpdate::btCloseClick() { close(); }

TUpdater::TUpdater(TRegistryStore& Store, TUpdateOptions Options) : FCheck(Store, std::move(Options)) {
  FCheck.OnAnnounce = [this](const TUpdateAnswer& Answer, const std::string& DownloadUrl) {
    // A second announcement replaces the first. If the user has already closed that one, the
    // QPointer is null and the delete does nothing.
    delete FWindow;
    FWindow = new TfrmUpdate(Answer, DownloadUrl);
    FWindow->setAttribute(Qt::WA_DeleteOnClose);
    // show() returns at once, so the check goes on to its OnFinished while the window is open.
    FWindow->show();
  };
}

TUpdater::~TUpdater() = default;

void TUpdater::CheckForUpdate() { FCheck.CheckForUpdate(); }
