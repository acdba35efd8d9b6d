/*
 * Lets the user edit a TInterpreterConfig through Qt controls. ShowInterpreterConfig loads the
 * settings from the file, and the TfrmConfig constructor copies them into the controls. Edits stay
 * in the controls until Apply copies them back, which happens only after OK. The final Save then
 * writes whatever the settings object holds. Nothing typed is refused: the path field merely
 * changes colour.
 */
#include "modules/cgi/ctrlInterpreterDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "tools/ctrlShell.h"

namespace {
const QColor kHintColor(255, 183, 183);
}  // namespace

// Layout must already belong to a widget, because parentWidget() supplies the parent that owns the
// new labels and boxes. The boxes are handed back through Workers and Timeout so that the caller
// can read them later.
void AddRunSettings(QBoxLayout* Layout, const TCgiRunSettings& Run, QSpinBox*& Workers, QSpinBox*& Timeout) {
  auto* parent = Layout->parentWidget();
  auto row = [&](const char* Caption, int Min, int Max, int Value) {
    auto* line = new QHBoxLayout;
    line->addWidget(new QLabel(QString::fromUtf8(Caption), parent));
    auto* box = new QSpinBox(parent);
    // The range has to be set before the value: a new QSpinBox allows 0 to 99, so a timeout of 300
    // would be cut to 99.
    box->setRange(Min, Max);
    box->setValue(Value);
    line->addWidget(box);
    Layout->addLayout(line);
    return box;
  };
  Workers = row("Liczba programów uruchomionych jednocześnie:", 1, MAX_WORKERS, Run.Workers);
  Timeout = row("Maksymalny czas działania programu (s, 0 - bez limitu):", 0, MAX_TIMEOUT_SECONDS,
                Run.TimeoutSeconds);
}

// Config and Texts are kept by reference and must live as long as the dialog. The controls are
// children of the dialog, which deletes them.
TfrmConfig::TfrmConfig(TInterpreterConfig& Config, const TInterpreterDialogTexts& Texts, QWidget* Parent)
    : QDialog(Parent), FConfig(Config), FTexts(Texts) {
  setWindowTitle(QString::fromUtf8(Texts.Caption));
  auto* layout = new QVBoxLayout(this);

  layout->addWidget(new QLabel(QString::fromUtf8(Texts.PathLabel), this));
  auto* pathRow = new QHBoxLayout;
  edPath = new QLineEdit(QString::fromStdString(Config.InterpreterPath), this);
  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setText("...");
  pathRow->addWidget(edPath);
  pathRow->addWidget(SpeedButton1);
  layout->addLayout(pathRow);

  layout->addWidget(new QLabel(QString::fromUtf8(Texts.ExtensionsLabel), this));
  edExt = new QLineEdit(QString::fromStdString(Config.Extensions), this);
  layout->addWidget(edExt);

  auto* idleRow = new QHBoxLayout;
  idleRow->addWidget(
      new QLabel(QString::fromUtf8("Maksymalny czas bez odpowiedzi interpretatora (s):"), this));
  seIdle = new QSpinBox(this);
  seIdle->setRange(1, MAX_IDLE_SECONDS);
  seIdle->setValue(Config.IdleSeconds);
  idleRow->addWidget(seIdle);
  layout->addLayout(idleRow);
  AddRunSettings(layout, Config.Run, seWorkers, seTimeout);

  auto* notice = new QGridLayout;
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  auto* label3 = new QLabel(QString::fromUtf8("Uwaga"), this);
  QFont bold = label3->font();
  bold.setBold(true);
  label3->setFont(bold);
  auto* label4 = new QLabel(QString::fromUtf8(Texts.Notice), this);
  label4->setWordWrap(true);
  URLLabel1 = new TURLLabel(QString::fromUtf8(Texts.LinkText), this);
  // The icon spans the three rows of column 0, beside the heading, the notice and the link in
  // column 1.
  notice->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
  notice->addWidget(label3, 0, 1);
  notice->addWidget(label4, 1, 1);
  notice->addWidget(URLLabel1, 2, 1);
  // Column 1 takes all the spare width, so the wrapped notice gets the room and the icon column
  // stays narrow.
  notice->setColumnStretch(1, 1);
  layout->addLayout(notice);

  auto* buttons = new QHBoxLayout;
  btOK = new QPushButton("OK", this);
  btOK->setDefault(true);
  btCancel = new QPushButton("Anuluj", this);
  buttons->addStretch();
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  layout->addLayout(buttons);

  edPath->setObjectName("edPath");
  SpeedButton1->setObjectName("SpeedButton1");
  edExt->setObjectName("edExt");
  seIdle->setObjectName("seIdle");
  seWorkers->setObjectName("seWorkers");
  seTimeout->setObjectName("seTimeout");
  URLLabel1->setObjectName("URLLabel1");
  btOK->setObjectName("btOK");
  btCancel->setObjectName("btCancel");
  // The normal colour must be read before the first edPathChange, which may already paint the
  // field with the hint colour.
  FNormalBase = edPath->palette().color(QPalette::Base);
  connect(edPath, &QLineEdit::textChanged, this, [this] { edPathChange(); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  URLLabel1->OnClick = [this] { URLLabel1Click(); };
  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  // The loaded path was set before textChanged was connected, so its colour has to be worked out
  // once by hand.
  edPathChange();
  // The layout sizes the dialog: fonts differ from desktop to desktop.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  setMinimumWidth(380);
}

// Changes the settings in memory only; the caller saves them. MaxOutputMiB has no control here and
// keeps its loaded value, so the later Save writes it back.
void TfrmConfig::Apply() {
  FConfig.InterpreterPath = edPath->text().toStdString();
  FConfig.Extensions = edExt->text().toStdString();
  FConfig.IdleSeconds = seIdle->value();
  FConfig.Run.Workers = seWorkers->value();
  FConfig.Run.TimeoutSeconds = seTimeout->value();
}

void TfrmConfig::edPathChange() {
  // Only a hint: OK takes any text.
  QPalette p = edPath->palette();
  bool found = IsInterpreterFile(edPath->text().toStdString(), FTexts.InterpreterFile);
  // Going back to the saved colour, and not to the palette's current one, clears the hint once the
  // path matches.
  p.setColor(QPalette::Base, found ? FNormalBase : kHintColor);
  edPath->setPalette(p);
}

void TfrmConfig::SpeedButton1Click() {
  QFileDialog dlg(this, QString(), QString(), QString::fromUtf8(FTexts.FileFilter));
  dlg.setFileMode(QFileDialog::ExistingFile);
  dlg.setOption(QFileDialog::ReadOnly, false);
  dlg.selectFile(QString::fromUtf8(FTexts.InterpreterFile));
  // setText fires textChanged, so a chosen file updates the hint as typing does. Cancelling leaves
  // the path as it was.
  if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
    edPath->setText(dlg.selectedFiles().first());
}

void TfrmConfig::URLLabel1Click() { ShellOpen(FTexts.LinkUrl); }

void ShowInterpreterConfig(const char* ModulePath, void* ParentWnd, const TInterpreterDefaults& Defaults,
                           const TInterpreterDialogTexts& Texts) {
  // Headless: no widgets can exist, and the file is left as it is.
  if (!ModulePath || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  // Declared before the dialog, which holds a reference to it, and so destroyed after it.
  TInterpreterConfig config(Defaults);
  config.SetModulePath(ModulePath);
  config.Load();
  // ParentWnd must have started out as a QWidget pointer, since the cast from void* cannot check
  // or adjust it.
  TfrmConfig dlg(config, Texts, static_cast<QWidget*>(ParentWnd));
  if (dlg.exec() == QDialog::Accepted) dlg.Apply();
  // Even after Cancel this can change the file: a loaded "Workers=500" was replaced by the
  // default, and the default is what gets written.
  config.Save();
}
