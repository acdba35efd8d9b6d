/*
 * Builds the about dialog entirely in its constructor: the icon on the left, the name, version,
 * description and two links beside it, an OK button below. Each link shows a shortened address and
 * keeps the full one in its Address. The texts are set once, from the arguments and the version
 * constants.
 */
#include "ui/ctrlAbout.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "interfaces/ctrlVersion.h"
#include "moduleapi/ctrlModuleInfo.h"
#include "ui/URLLabel.h"
#include "ui/ctrlArtwork.h"

namespace {
// An address as it is shown: without the scheme and the final slash.
QString Bare(QString Address) {
  // The pattern is anchored, so a "://" further on in the address stays.
  Address.remove(QRegularExpression("^[a-z]+://"));
  if (Address.endsWith('/')) Address.chop(1);
  return Address;
}
}  // namespace

TfrmAbout::TfrmAbout(const QString& AppName, const QString& HomePage, const QString& MakerPage,
                     QWidget* Parent)
    : QDialog(Parent) {
  setObjectName("frmAbout");
  setWindowTitle("O programie " + AppName);
  setWindowIcon(ProgramIcon());

  auto* picture = new QLabel;
  picture->setPixmap(ProgramIcon().pixmap(64, 64));
  picture->setAlignment(Qt::AlignTop);

  lbName = new QLabel(AppName);
  QFont big = lbName->font();
  big.setBold(true);
  // Scaled from the label's own font, so the name keeps its proportion to the rest: 10 points
  // become 16.
  big.setPointSizeF(big.pointSizeF() * 1.6);
  lbName->setFont(big);
  lbVersion = new QLabel(QString("Wersja %1.%2").arg(PROGRAM_VERSION_MAJOR).arg(PROGRAM_VERSION_MINOR));
  auto* about = new QLabel(QString("Serwer WWW dla Twojego komputera.\n") + MODULE_COPYRIGHT);

  lbHomePage = new TURLLabel(Bare(HomePage));
  lbHomePage->Address = HomePage;
  lbHomePage->UseHighlightColour();
  lbMaker = new TURLLabel(Bare(MakerPage));
  lbMaker->Address = MakerPage;
  lbMaker->UseHighlightColour();

  auto* texts = new QVBoxLayout;
  texts->addWidget(lbName);
  texts->addWidget(lbVersion);
  texts->addSpacing(8);
  texts->addWidget(about);
  texts->addSpacing(8);
  texts->addWidget(lbHomePage);
  texts->addWidget(lbMaker);
  texts->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(picture);
  top->addSpacing(12);
  top->addLayout(texts, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  buttons->button(QDialogButtonBox::Ok)->setText("OK");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  // Installing this layout on the dialog makes the dialog the parent, and so the owner, of the
  // labels made above without one.
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addWidget(buttons);
  // Keeps the dialog at its size hint, so the user cannot resize it.
  all->setSizeConstraint(QLayout::SetFixedSize);
}
