/*
 * Shows the two settings in a modal form and carries them between the file and the edits.
 * ShowModuleDialog loads a local config, lends it to the dialog by reference and saves it only
 * after an accepted close. The config must therefore outlive the dialog, which it does by being
 * declared first.
 */
#include "modules/skeleton/skeletonDialog.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include "moduleapi/ctrlDialogLibrary.h"
#include "modules/skeleton/skeletonConfig.h"
#include "tools/ctrlFileSystem.h"

namespace {

// A thin view over the settings: the edits reach them only on OK.
class TfrmConfig : public QDialog {
 public:
  TfrmConfig(TSkeletonConfig& Config, QWidget* Parent) : QDialog(Parent), FConfig(Config) {
    setObjectName("frmConfig");
    setWindowTitle("Szkielet - Konfiguracja");
    edPath = new QLineEdit(QString::fromStdString(FConfig.FPath), this);
    edPath->setObjectName("edPath");
    edPath->setPlaceholderText("/witaj.htm");
    edAnswer = new QLineEdit(QString::fromStdString(FConfig.FAnswer), this);
    edAnswer->setObjectName("edAnswer");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("btButtons");
    buttons->button(QDialogButtonBox::Cancel)->setText("Anuluj");
    // accept is virtual, so this connection reaches the override below, which stores the edits
    // before the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QFormLayout(this);
    layout->addRow("Ścieżka żądania:", edPath);
    layout->addRow("Odpowiedź (HTML):", edAnswer);
    layout->addRow(buttons);
  }

  void accept() override {
    // Blanks around the path are dropped, so " /witaj.htm " is stored as "/witaj.htm"; the answer
    // is kept as typed.
    FConfig.FPath = edPath->text().trimmed().toStdString();
    FConfig.FAnswer = edAnswer->text().toStdString();
    QDialog::accept();
  }

 private:
  TSkeletonConfig& FConfig;
  QLineEdit* edPath;
  QLineEdit* edAnswer;
};

}  // namespace

OSTREL_DIALOG_EXPORT void ShowModuleDialog(const char* ModulePath, void* ParentWnd) {
  // Headless: no widgets can exist, and the file is left as it is.
  if (!ModulePath || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  const std::string file = ChangeFileExt(ModulePath, ".cfg");
  TSkeletonConfig config;
  config.Load(file);
  TfrmConfig dialog(config, static_cast<QWidget*>(ParentWnd));
  // Cancel, Esc and the close box all give Rejected, which leaves the file unwritten.
  if (dialog.exec() == QDialog::Accepted) config.Save(file);
}
