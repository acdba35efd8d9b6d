/*
 * Edits the virtual host list directly in a TSitesConfig, one alias at a time. Row i of the list
 * always stands for FAliases[i], and the row numbers are the only link between them. Selecting a
 * row loads its alias into the fields, and StoreAlias writes the fields back to the selected
 * alias. RefreshNames rebuilds the rows after a change without touching the fields. There is no
 * Cancel: ShowModuleDialog saves the list however the dialog was closed.
 */
#include "modules/sites/sitesDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "moduleapi/ctrlDialogLibrary.h"
#include "tools/ctrlFileSystem.h"
#include "tools/ctrlShell.h"

namespace {

const QColor kInvalid(255, 187, 187);

QToolButton* ToolButton(QWidget* Parent, const char* Name, QStyle::StandardPixmap Icon, const char* Hint) {
  auto* b = new QToolButton(Parent);
  b->setObjectName(Name);
  b->setIcon(Parent->style()->standardIcon(Icon));
  b->setToolTip(Hint);
  b->setAutoRaise(true);
  return b;
}

// Light red while the text is not usable; grey while the control is disabled.
void Paint(QLineEdit* Edit, bool Valid) {
  QPalette p = Edit->palette();
  // The normal colour comes from a fresh QPalette, because the field's own palette may still hold
  // the red or grey of an earlier call.
  QColor base = !Edit->isEnabled() ? p.color(QPalette::Window)
                : Valid            ? QPalette().color(QPalette::Base)
                                   : kInvalid;
  // All three groups are set so that the colour stays the same when the window loses focus or the
  // field is disabled.
  p.setColor(QPalette::Active, QPalette::Base, base);
  p.setColor(QPalette::Inactive, QPalette::Base, base);
  p.setColor(QPalette::Disabled, QPalette::Base, base);
  Edit->setPalette(p);
}

}  // namespace

TfrmConfig::TfrmConfig(TSitesConfig& Config, std::string ModulePath, QWidget* Parent)
    : QDialog(Parent), FConfig(Config), FModulePath(std::move(ModulePath)) {
  setObjectName("frmConfig");
  setWindowTitle("Wirtualne hosty - Konfiguracja");

  auto* btNew = ToolButton(this, "btNew", QStyle::SP_FileDialogNewFolder, "Dodaj alias");
  btDel = ToolButton(this, "btDel", QStyle::SP_TrashIcon, "Usuń zaznaczony alias");
  btUp = ToolButton(this, "btUp", QStyle::SP_ArrowUp, "Przesuń zaznaczony alias do góry");
  btDown = ToolButton(this, "btDown", QStyle::SP_ArrowDown, "Przesuń zaznaczony alias w dół");
  auto* btHelp = ToolButton(this, "btHelp", QStyle::SP_DialogHelpButton, "Pomoc");
  connect(btNew, &QToolButton::clicked, this, [this] { btNewClick(); });
  connect(btDel, &QToolButton::clicked, this, [this] { btDelClick(); });
  connect(btUp, &QToolButton::clicked, this, [this] { MoveSelected(-1); });
  connect(btDown, &QToolButton::clicked, this, [this] { MoveSelected(1); });
  connect(btHelp, &QToolButton::clicked, this, [this] { ShellOpen(HelpUrl(FModulePath, "")); });

  lbUser = new QListWidget(this);
  lbUser->setObjectName("lbUser");
  lbUser->setSelectionMode(QAbstractItemView::SingleSelection);
  connect(lbUser, &QListWidget::itemSelectionChanged, this, [this] { lbUserSelect(); });

  // Created without a parent; addTab below puts it into the tab control, which then owns it.
  auto* page = new QWidget;
  edHost = new QLineEdit(page);
  edHost->setObjectName("edHost");
  edPath = new QLineEdit(page);
  edPath->setObjectName("edPath");
  sbBrowse = new QToolButton(page);
  sbBrowse->setObjectName("sbBrowse");
  sbBrowse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  sbBrowse->setToolTip("Przeglądaj...");
  sbBrowse->setAutoRaise(true);
  cbState = new QComboBox(page);
  cbState->setObjectName("cbState");
  // The order matters: index 0 and 1 are the values of THostAlias::State.
  cbState->addItems({"Alias zablokowany", "Alias aktywny"});
  // Enter or leaving a field stores it; so does choosing a state.
  connect(edHost, &QLineEdit::editingFinished, this, [this] { StoreAlias(); });
  connect(edPath, &QLineEdit::editingFinished, this, [this] { StoreAlias(); });
  connect(cbState, &QComboBox::currentIndexChanged, this, [this] { StoreAlias(); });
  connect(edHost, &QLineEdit::textChanged, this, [this] { UpdateColors(); });
  connect(edPath, &QLineEdit::textChanged, this, [this] { UpdateColors(); });
  connect(sbBrowse, &QToolButton::clicked, this, [this] { sbBrowseClick(); });

  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(edPath);
  pathRow->addWidget(sbBrowse);
  auto* form = new QFormLayout(page);
  form->addRow("Http host:", edHost);
  form->addRow("Folder rzeczywisty:", pathRow);
  form->addRow(new QLabel("Możesz wprowadzić ścieżkę względną lub bezwzględną,", page));
  form->addRow(new QLabel("np. /host1/ (w folderze głównym serwera)", page));
  form->addRow(new QLabel("lub file:///srv/strony/host1/", page));
  form->addRow(cbState);
  auto* TabControl = new QTabWidget(this);
  TabControl->setObjectName("TabControl");
  TabControl->addTab(page, "Właściwości");

  auto* btOK = new QPushButton("OK", this);
  btOK->setObjectName("btOK");
  // Enter belongs to the host field (it stores the alias), not to "OK".
  btOK->setAutoDefault(false);
  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);

  auto* tools = new QHBoxLayout;
  for (QToolButton* b : {btNew, btDel, btUp, btDown, btHelp}) tools->addWidget(b);
  tools->addStretch();
  auto* body = new QHBoxLayout;
  body->addWidget(lbUser, 2);
  body->addWidget(TabControl, 3);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(btOK);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(tools);
  layout->addLayout(body);
  layout->addLayout(bottom);

  RefreshNames();
  // RefreshNames fills the list with its signals blocked and nothing is selected yet, so this call
  // is what empties and disables the fields at the start.
  lbUserSelect();
  setFixedSize(sizeHint().expandedTo(QSize(337, 277)));
}

// OK, Escape and the close box all end here, which makes it the one place to store an unfinished
// edit.
void TfrmConfig::done(int Result) {
  // The close box keeps what was typed, as "OK" does.
  StoreAlias();
  QDialog::done(Result);
}

int TfrmConfig::Selected() const {
  // Asks for the selection and not the current row, since Qt can keep a current row after
  // clearSelection.
  const QList<QListWidgetItem*> items = lbUser->selectedItems();
  return items.isEmpty() ? -1 : lbUser->row(items.first());
}

void TfrmConfig::btNewClick() {
  // Appending moves no existing index, so the selected row and any text still being typed for it
  // stay valid. The new alias is not selected.
  FConfig.FAliases.push_back(MakeAlias("localhost", "/", 1));
  RefreshNames();
}

void TfrmConfig::btDelClick() {
  int i = Selected();
  if (i < 0) return;
  FConfig.FAliases.erase(FConfig.FAliases.begin() + i);
  // Must come before RefreshNames, which would otherwise select the same row number again. That
  // row is now the next alias, while the fields would still show the deleted one, and the next
  // StoreAlias would write them over it. Clearing the selection also runs lbUserSelect, which
  // empties the fields.
  lbUser->clearSelection();
  RefreshNames();
}

void TfrmConfig::MoveSelected(int Step) {
  int i = Selected();
  int j = i + Step;
  // The test of i is needed besides that of j: with nothing selected i is -1, and a step of 1
  // gives j = 0, which looks valid.
  if (i < 0 || j < 0 || j >= int(FConfig.FAliases.size())) return;
  // The tool buttons take no focus, so the fields have not been left yet.
  StoreAlias();
  std::swap(FConfig.FAliases[i], FConfig.FAliases[j]);
  RefreshNames();
  // RefreshNames has selected the old row i again. Selecting j replaces it and, as signals are on
  // again, reloads the fields from the moved alias.
  lbUser->item(j)->setSelected(true);
}

void TfrmConfig::sbBrowseClick() {
  QString caption = "Wybierz folder dla hosta \"" + edHost->text() + "\"";
  QString folder = QFileDialog::getExistingDirectory(this, caption);
  if (folder.isEmpty()) return;
  edPath->setText("file://" + folder);
  // Text set by code does not raise editingFinished, so the alias has to be stored explicitly.
  StoreAlias();
}

void TfrmConfig::lbUserSelect() {
  int i = Selected();
  bool selected = i >= 0;
  {
    // Without the blockers, setting the state would count as a user's choice: StoreAlias would run
    // and rebuild the list from within its own selection signal.
    const QSignalBlocker b1(edHost), b2(edPath), b3(cbState);
    edHost->setText(selected ? QString::fromStdString(GetShort(FConfig.FAliases[i].HostName)) : "");
    edPath->setText(selected ? QString::fromStdString(GetShort(FConfig.FAliases[i].Folder)) : "");
    // Any State other than 0 shows as active; -1 leaves the box blank when nothing is selected.
    cbState->setCurrentIndex(selected ? (FConfig.FAliases[i].State ? 1 : 0) : -1);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{edHost, edPath, cbState, sbBrowse, btDel, btUp, btDown})
    w->setEnabled(selected);
  // Needed because textChanged was blocked, and placed after setEnabled because Paint picks grey
  // by the enabled state.
  UpdateColors();
}

void TfrmConfig::StoreAlias() {
  int i = Selected();
  if (i < 0) return;
  // The stored texts may differ from the typed ones, being cut to their fields and the folder
  // ended with a slash; the fields show this only when the alias is next selected.
  FConfig.FAliases[i] = MakeAlias(edHost->text().toStdString(), edPath->text().toStdString(),
                                  uint8_t(cbState->currentIndex() == 1 ? 1 : 0));
  RefreshNames();
}

void TfrmConfig::RefreshNames() {
  // Selecting the row again below would otherwise run lbUserSelect and replace what is being typed
  // in the fields.
  const QSignalBlocker block(lbUser);
  // Has to be read before clear(), which removes the items and the selection with them.
  int selected = Selected();
  QIcon icon = style()->standardIcon(QStyle::SP_DriveNetIcon);
  lbUser->clear();
  for (const THostAlias& a : FConfig.FAliases)
    lbUser->addItem(new QListWidgetItem(icon, QString::fromStdString(GetShort(a.HostName))));
  // The row number may be past the end if the list has become shorter.
  if (selected >= 0 && selected < lbUser->count()) lbUser->item(selected)->setSelected(true);
}

void TfrmConfig::UpdateColors() {
  QString host = edHost->text();
  Paint(edHost, !host.isEmpty() && !host.contains("http://"));
  Paint(edPath, IsFolderUsable(edPath->text().toStdString()));
}

OSTREL_DIALOG_EXPORT void ShowModuleDialog(const char* ModulePath, void* ParentWnd) {
  // Headless: no widgets can exist, and the file is left as it is.
  if (!ModulePath || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  TSitesConfig config;
  // A file that cannot be read throws here, before the Save below could replace it with an empty
  // list.
  config.Load(ChangeFileExt(ModulePath, ".cfg"));
  TfrmConfig dialog(config, ModulePath, static_cast<QWidget*>(ParentWnd));
  dialog.exec();
  config.Save(ChangeFileExt(ModulePath, ".cfg"));
}
