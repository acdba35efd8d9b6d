/*
 * Edits the user accounts in a modal dialog, with the names in a list and the current account's
 * properties and statistics on two tabs. ShowModuleDialog loads a TUsersConfig, lends it to the
 * dialog by reference and saves it afterwards. Edits go straight into that object: ShowAccount
 * fills the fields and notes the row in FShown, and StoreEdits copies the fields back to that row.
 * Adding or moving an account therefore stores the fields first, then changes the accounts, calls
 * RefreshNames and ends in ShowAccount, directly or through Select.
 */
#include "modules/users/usersDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "moduleapi/ctrlDialogLibrary.h"
#include "tools/ctrlDateTime.h"
#include "tools/ctrlShell.h"

namespace {

// Background of the path field while FolderToStore refuses the text in it.
const QColor kBadFolder(255, 187, 187);
const QString kFolderRefused = QString::fromUtf8(
    "Nie zapisano folderu: żadne żądanie do niego nie prowadzi. Podaj ścieżkę w folderze głównym serwera, "
    "np. /prywatne/.");

// The explicit size keeps zero bytes inside the string, where a bare char pointer would end it.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

// The picture beside every account: a head over shoulders.
QIcon UserIcon() {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(70, 110, 170));
  p.drawEllipse(QRectF(5, 1, 6, 6));
  p.drawRoundedRect(QRectF(2, 8, 12, 8), 4, 4);
  return QIcon(pm);
}

// Parent owns the button and lends its style for the icon. Hint is read as UTF-8.
QToolButton* ToolButton(QWidget* Parent, const char* Name, QStyle::StandardPixmap Icon, const char* Hint) {
  auto* b = new QToolButton(Parent);
  b->setObjectName(Name);
  b->setIcon(Parent->style()->standardIcon(Icon));
  b->setToolTip(QString::fromUtf8(Hint));
  b->setAutoRaise(true);
  return b;
}

// "%.2f" with the user's decimal separator.
QString Fixed2(double V) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", V);
  // With a decimal comma, 12.5 is printed as "12.50" and returned as "12,50".
  return QString::fromLatin1(buf).replace('.', QLocale().decimalPoint());
}

// The user's short date and long time, without the zone Qt's long time adds.
QString DateTimeText(TDateTime X) {
  int y, mo, d, h, mi, s;
  DecodeDateTime(X, y, mo, d, h, mi, s);
  QLocale l;
  // A format such as "HH:mm:ss t" becomes "HH:mm:ss": the zone letter goes first, then the space
  // it leaves.
  QString time = l.timeFormat(QLocale::LongFormat).remove('t').trimmed();
  return l.toString(QDateTime(QDate(y, mo, d), QTime(h, mi, s)),
                    l.dateFormat(QLocale::ShortFormat) + ' ' + time);
}

}  // namespace

// Config is kept by reference and must outlive the dialog. RefreshNames blocks the list's signals,
// so the closing ShowAccount call is what gives the fields their first state.
TfrmConfig::TfrmConfig(TUsersConfig& Config, const std::string& ModulePath, QWidget* Parent)
    : QDialog(Parent), FConfig(Config), FModulePath(ModulePath) {
  setObjectName("frmConfig");
  setWindowTitle(QString::fromUtf8("Użytkownicy - Konfiguracja"));

  btNew = ToolButton(this, "btNew", QStyle::SP_FileDialogNewFolder, "Dodaj użytkownika");
  btDel = ToolButton(this, "btDel", QStyle::SP_TrashIcon, "Usuń zaznaczonego użytkownika");
  btUp = ToolButton(this, "btUp", QStyle::SP_ArrowUp, "Przesuń zaznaczonego użytkownika do góry");
  btDown = ToolButton(this, "btDown", QStyle::SP_ArrowDown, "Przesuń zaznaczonego użytkownika w dół");
  btHelp = ToolButton(this, "btHelp", QStyle::SP_DialogHelpButton, "Pomoc");
  auto* tools = new QHBoxLayout;
  for (QToolButton* b : {btNew, btDel, btUp, btDown}) tools->addWidget(b);
  tools->addStretch();
  tools->addWidget(btHelp);

  lbUser = new QListWidget(this);
  lbUser->setObjectName("lbUser");
  lbUser->setIconSize(QSize(16, 16));

  // Made without a parent: addTab below gives the page to TabControl, which then owns it.
  auto* props = new QWidget;
  auto* form = new QVBoxLayout(props);
  // Each call appends a label and its field, so the order of the calls is the order on the page.
  auto addEdit = [&](const char* Name, const char* Label) {
    auto* e = new QLineEdit(props);
    e->setObjectName(Name);
    form->addWidget(new QLabel(QString::fromUtf8(Label), props));
    form->addWidget(e);
    return e;
  };
  edName = addEdit("edName", "Nazwa:");
  edPass = addEdit("edPass", "Hasło:");
  edPass->setEchoMode(QLineEdit::Password);
  edPath = addEdit("edPath", "Folder (obszar chroniony):");
  lbPathError = new QLabel(kFolderRefused, props);
  lbPathError->setObjectName("lbPathError");
  lbPathError->setWordWrap(true);
  lbPathError->setStyleSheet("color: #b00000");
  form->addWidget(lbPathError);
  edRealm = addEdit("edRealm", "Opis chronionego obszaru:");
  cbState = new QComboBox(props);
  cbState->setObjectName("cbState");
  cbState->addItems({QString::fromUtf8("Użytkownik zablokowany"), QString::fromUtf8("Użytkownik aktywny")});
  form->addWidget(cbState);
  form->addStretch();

  lbInfo = new QListWidget;
  lbInfo->setObjectName("lbInfo");
  lbInfo->setSelectionMode(QAbstractItemView::NoSelection);

  TabControl = new QTabWidget(this);
  TabControl->setObjectName("TabControl");
  TabControl->addTab(props, QString::fromUtf8("Właściwości"));
  TabControl->addTab(lbInfo, QString::fromUtf8("Informacje"));

  btOK = new QPushButton("OK", this);
  btOK->setObjectName("btOK");
  // Enter in an edit stores it; it must not close the dialog.
  btOK->setAutoDefault(false);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(btOK);

  auto* body = new QHBoxLayout;
  body->addWidget(lbUser, 2);
  body->addWidget(TabControl, 3);
  auto* main = new QVBoxLayout(this);
  main->addLayout(tools);
  main->addLayout(body);
  main->addLayout(bottom);
  // Sized with the message shown, so that it fits whole when it comes.
  setFixedSize(sizeHint().expandedTo(QSize(315, 290)));
  lbPathError->clear();

  connect(btNew, &QToolButton::clicked, this, &TfrmConfig::btNewClick);
  connect(btDel, &QToolButton::clicked, this, &TfrmConfig::btDelClick);
  connect(btUp, &QToolButton::clicked, this, &TfrmConfig::btUpClick);
  connect(btDown, &QToolButton::clicked, this, &TfrmConfig::btDownClick);
  connect(btHelp, &QToolButton::clicked, this, [this] { ShellOpen(HelpUrl(FModulePath, "")); });
  connect(lbUser, &QListWidget::currentRowChanged, this, &TfrmConfig::lbUserClick);
  // editingFinished and activated follow the user's actions, not setText or setCurrentIndex, so
  // ShowAccount can fill the controls without storing them back. textChanged does follow setText,
  // so the path's colour is updated either way.
  for (QLineEdit* e : {edName, edPass, edPath, edRealm})
    connect(e, &QLineEdit::editingFinished, this, &TfrmConfig::StoreEdits);
  connect(cbState, &QComboBox::activated, this, &TfrmConfig::StoreEdits);
  connect(edPath, &QLineEdit::textChanged, this, &TfrmConfig::edPathChange);
  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);

  RefreshNames();
  ShowAccount();
}

// OK, Escape and the window's close button all end here, so Escape does not discard the edits.
void TfrmConfig::done(int Result) {
  StoreEdits();
  QDialog::done(Result);
}

// The row is checked against the accounts, not the list, because the two differ between a removal
// and RefreshNames. With the last of three accounts removed, row 2 is no longer below the size 2
// and the result is -1.
int TfrmConfig::Selected() const {
  int row = lbUser->currentRow();
  return row >= 0 && size_t(row) < FConfig.FAccounts.size() ? row : -1;
}

// Setting the row it already has emits no currentRowChanged, though another account may now stand
// there; hence the direct call to ShowAccount.
void TfrmConfig::Select(int Row) {
  if (Row < 0)
    lbUser->setCurrentRow(-1);
  else
    lbUser->setCurrentRow(Row, QItemSelectionModel::ClearAndSelect);
  ShowAccount();
}

void TfrmConfig::RefreshNames() {
  // Clearing and refilling the list would otherwise emit currentRowChanged and make ShowAccount
  // overwrite the fields halfway through.
  QSignalBlocker block(lbUser);
  const auto& accounts = FConfig.FAccounts;
  // Texts change in place when the count stays, so a click being handled on the
  // list still finds its row.
  if (size_t(lbUser->count()) != accounts.size()) {
    // Read before clear(), which loses the current row.
    const int keep = Selected();
    const QIcon icon = UserIcon();
    lbUser->clear();
    for (size_t i = 0; i < accounts.size(); ++i) lbUser->addItem(new QListWidgetItem(icon, QString()));
    if (keep >= 0 && size_t(keep) < accounts.size())
      lbUser->setCurrentRow(keep, QItemSelectionModel::ClearAndSelect);
  }
  for (size_t i = 0; i < accounts.size(); ++i)
    lbUser->item(int(i))->setText(Q(GetShort(accounts[i].UserName)));
}

// The tool buttons take no focus, so a field being edited is stored first.
void TfrmConfig::btNewClick() {
  StoreEdits();
  FConfig.Append(NewAccount());
  RefreshNames();
  ShowAccount();
}

void TfrmConfig::btDelClick() {
  int i = Selected();
  if (i < 0) return;
  // The fields are not stored, as their account is going. FShown keeps the old row until
  // Select(-1), so StoreEdits must not run in between: it would write them over the account that
  // took the place.
  FConfig.Remove(size_t(i));
  RefreshNames();
  Select(-1);
}

void TfrmConfig::btUpClick() {
  StoreEdits();
  int i = Selected();
  // Stops on no selection (-1) and on the first row (0). From row 2, the pair starting at 1 is
  // swapped and row 1 selected, so the selection follows the account.
  if (i <= 0) return;
  FConfig.SwapWithNext(size_t(i - 1));
  RefreshNames();
  Select(i - 1);
}

void TfrmConfig::btDownClick() {
  StoreEdits();
  int i = Selected();
  // Also stops on the last row, which has no next account to swap with.
  if (i < 0 || size_t(i) + 1 >= FConfig.FAccounts.size()) return;
  FConfig.SwapWithNext(size_t(i));
  RefreshNames();
  Select(i + 1);
}

void TfrmConfig::lbUserClick() { ShowAccount(); }

void TfrmConfig::edPathChange() {
  QPalette pal = edPath->palette();
  // A disabled field, with no account shown, is never marked bad. Otherwise the colour warns while
  // typing, before StoreEdits decides.
  bool bad = edPath->isEnabled() && !FolderToStore(S(edPath->text()));
  pal.setColor(QPalette::Base, bad ? kBadFolder : palette().color(QPalette::Base));
  edPath->setPalette(pal);
}

void TfrmConfig::StoreEdits() {
  // FShown rather than Selected(): once another row becomes current, the fields still hold the
  // previous account's text until ShowAccount runs.
  const int i = FShown;
  if (i < 0 || size_t(i) >= FConfig.FAccounts.size()) return;
  TUserAccount& a = FConfig.FAccounts[size_t(i)];
  SetShort(a.UserName, S(edName->text()));
  SetShort(a.Password, S(edPass->text()));
  // Stored as the module compares it; a folder no request can reach is not
  // stored at all. An unchanged one is not decoded a second time.
  const std::string typed = S(edPath->text());
  if (typed != GetShort(a.Folder)) {
    // On refusal the account keeps its former folder, while the typed text stays in the field to
    // be corrected.
    if (std::optional<std::string> folder = FolderToStore(typed)) {
      SetShort(a.Folder, *folder);
      edPath->setText(Q(*folder));
      lbPathError->clear();
    } else {
      lbPathError->setText(kFolderRefused);
    }
  }
  SetShort(a.Realm, S(edRealm->text()));
  a.State = uint8_t(cbState->currentIndex() == 0 ? 0 : 1);
  RefreshNames();
}

void TfrmConfig::ShowAccount() {
  const int i = Selected();
  const bool on = i >= 0;
  // Set before the controls are disabled: a focused field that gets disabled loses focus and may
  // emit editingFinished, and StoreEdits must then find -1 and do nothing.
  FShown = i;
  for (QWidget* w :
       std::initializer_list<QWidget*>{edName, edPass, edPath, edRealm, cbState, btDel, btUp, btDown})
    w->setEnabled(on);
  lbInfo->clear();
  lbPathError->clear();
  if (!on) {
    for (QLineEdit* e : {edName, edPass, edPath, edRealm}) e->clear();
    cbState->setCurrentIndex(-1);
    // Needed even if the text did not change, since the colour also depends on whether the field
    // is enabled.
    edPathChange();
    return;
  }
  const TUserAccount& a = FConfig.FAccounts[size_t(i)];
  edName->setText(Q(GetShort(a.UserName)));
  edPass->setText(Q(GetShort(a.Password)));
  edPath->setText(Q(GetShort(a.Folder)));
  edRealm->setText(Q(GetShort(a.Realm)));
  cbState->setCurrentIndex(a.State == 0 ? 0 : 1);
  edPathChange();

  int64_t total = 0;
  // Summed in 64 bits, so that many 32-bit counts cannot overflow.
  for (const TUserAccount& x : FConfig.FAccounts) total += int32_t(x.Visits);
  const QString none = QStringLiteral("  Brak");
  const int32_t visits = a.Visits;
  const double last = a.LastVisit;
  const std::string address = GetShort(a.LastAddress);
  // The activity is this account's share of all visits: 3 of 12 gives 25.00% [3] with a decimal
  // point. A total of zero shows "Brak" and avoids dividing by it.
  lbInfo->addItems({
      QString::fromUtf8("Aktywność:"),
      total <= 0
          ? none
          : "  " + Fixed2(double(visits) * 100.0 / double(total)) + "% [" + QString::number(visits) + "]",
      QString::fromUtf8("Ostatnie wejście:"),
      last == 0 ? none : "  " + DateTimeText(last),
      QString::fromUtf8("Ostatni adres IP:"),
      address.empty() ? none : "  " + Q(address),
  });
}

OSTREL_DIALOG_EXPORT void ShowModuleDialog(const char* ModulePath, void* ParentWnd) {
  // Headless: no widgets can exist, and the file is left as it is.
  if (!ModulePath || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  // Declared before the dialog, so it is destroyed after the dialog that refers to it.
  TUsersConfig config;
  config.SetModulePath(ModulePath);
  config.Load();
  // The cast from void* adjusts nothing, so the caller must have passed a QWidget* converted to
  // void*, or null for no parent.
  TfrmConfig dialog(config, ModulePath, static_cast<QWidget*>(ParentWnd));
  dialog.exec();
  // Saved whatever exec() returned, in keeping with done(), which stores the fields on every way
  // of closing.
  config.Save();
}
