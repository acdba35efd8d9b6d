/*
 * Edits the address blocking settings in a modal window. The export loads the file into a local
 * TBarrierConfig and lends it to the dialog by reference; the constructor fills the widgets from
 * it, and done() copies them back before exec() returns. Only then is the file saved, so the order
 * load, exec, save matters.
 */
#include "modules/barrier/barrierDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "moduleapi/ctrlDialogLibrary.h"
#include "tools/ctrlFileSystem.h"

TfrmConfig::TfrmConfig(TBarrierConfig& Config, QWidget* Parent) : QDialog(Parent), FConfig(Config) {
  setObjectName("frmConfig");
  setWindowTitle("Blokada IP - Konfiguracja");

  cbFunction = new QComboBox(this);
  cbFunction->setObjectName("cbFunction");
  cbFunction->addItems({"Blokuj poniższe adresy IP", "Zezwalaj tylko podanym adresom IP"});
  // The mode character read as a decimal digit; an index beyond the items
  // leaves no selection.
  char mode = FConfig.FMode;
  // Mode '1' selects the second item; 'x' falls back to 0, the blocking item; '7' is past the two
  // items and becomes -1.
  int index = mode >= '0' && mode <= '9' ? mode - '0' : 0;
  cbFunction->setCurrentIndex(index < cbFunction->count() ? index : -1);

  lbAddresses = new QListWidget(this);
  lbAddresses->setObjectName("lbAddresses");
  lbAddresses->setSelectionMode(QAbstractItemView::SingleSelection);
  // The list is shown sorted whatever the file's order, and duplicates already in the file are
  // kept.
  for (const std::string& a : FConfig.FAddresses) AddSorted(QString::fromStdString(a));

  auto* btAdd = new QPushButton("+", this);
  btAdd->setObjectName("btAdd");
  auto* btDel = new QPushButton("-", this);
  btDel->setObjectName("btDel");
  auto* Button1 = new QPushButton("OK", this);
  Button1->setObjectName("Button1");
  Button1->setDefault(true);
  connect(btAdd, &QPushButton::clicked, this, [this] { btAddClick(); });
  connect(btDel, &QPushButton::clicked, this, [this] { btDelClick(); });
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btAdd);
  buttons->addWidget(btDel);
  buttons->addStretch();
  buttons->addWidget(Button1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(cbFunction);
  layout->addWidget(lbAddresses);
  layout->addLayout(buttons);
  setFixedSize(sizeHint().expandedTo(QSize(241, 217)));
}

// QDialog sends accept and reject through here, so OK, Escape and the window's close button all
// store the widgets' state; Result is only passed on.
void TfrmConfig::done(int Result) {
  // '0' or '1' from the index; "-1" without a selection gives '-', block mode.
  FConfig.FMode = std::to_string(cbFunction->currentIndex())[0];
  FConfig.FAddresses.clear();
  for (int i = 0; i < lbAddresses->count(); ++i)
    FConfig.FAddresses.push_back(lbAddresses->item(i)->text().toStdString());
  QDialog::done(Result);
}

void TfrmConfig::btAddClick() {
  bool ok = false;
  QString address = QInputDialog::getText(this, "Blokada IP", "Dodaj adres IP:", QLineEdit::Normal, "", &ok);
  // An empty entry would match no client in Refuses.
  if (!ok || address.isEmpty()) return;
  for (int i = 0; i < lbAddresses->count(); ++i)
    if (lbAddresses->item(i)->text().compare(address, Qt::CaseInsensitive) == 0) return;
  AddSorted(address);
}

void TfrmConfig::btDelClick() {
  const QList<QListWidgetItem*> selected = lbAddresses->selectedItems();
  if (selected.isEmpty()) return;
  // Deleting a QListWidgetItem also takes it out of its list widget.
  delete selected.first();
}

void TfrmConfig::AddSorted(const QString& Address) {
  int row = 0;
  // Text order, not numeric: with "10.0." and "9." listed, "192." stops at row 1, between them. An
  // equal text goes after the one already there.
  while (row < lbAddresses->count() &&
         lbAddresses->item(row)->text().compare(Address, Qt::CaseInsensitive) <= 0)
    ++row;
  lbAddresses->insertItem(row, Address);
}

OSTREL_DIALOG_EXPORT void ShowModuleDialog(const char* ModulePath, void* ParentWnd) {
  // Headless: no widgets can exist, and the file is left as it is.
  if (!ModulePath || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  TBarrierConfig config;
  // A file that cannot be read throws here, before the save below could overwrite it.
  config.Load(ChangeFileExt(ModulePath, ".cfg"));
  TfrmConfig dialog(config, static_cast<QWidget*>(ParentWnd));
  dialog.exec();
  config.Save(ChangeFileExt(ModulePath, ".cfg"));
}
