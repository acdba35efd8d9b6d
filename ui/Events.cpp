/*
 * Shows the event list as a table window with filter, export, refresh and clear controls and a
 * status bar of counters. The filter, refresh, clear and close controls pass their action to
 * TEventList, and its Changed notice comes back through ListChanged, which brings the model, the
 * filter boxes and the counters into line. TEventModel holds its own row count, changed only
 * between Qt's begin and end calls, and fetches texts from the list on demand. A record whose
 * level is out of range stops the drawing and leads, by a delayed call, to a message and the
 * closing of the list.
 */
#include "ui/Events.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "interfaces/ctrlUserInterface.h"
#include "panel/ctrlEventExport.h"
#include "panel/ctrlEventList.h"
#include "tools/ctrlDateTime.h"
#include "tools/ctrlShell.h"
#include "ui/ctrlIcons.h"

namespace {

constexpr const char* DAMAGED =
    "Wystąpił błąd podczas wczytywania danych, prawdopodobnie plik został uszkodzony.";

// Reads the bytes as UTF-8, as toStdString writes them, so Polish letters survive the way to the
// list and back.
QString Q(const std::string& Text) { return QString::fromStdString(Text); }

// The hourglass while the list is rebuilt.
class TWaitCursor {
 public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  // Qt stacks override cursors, so a copy would restore twice for one set and take off a cursor
  // pushed by someone else.
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// "Pliki HTML|*.htm;*.html" as a Qt name filter.
QString QtNameFilter(const std::string& Filter) {
  // The example above becomes "Pliki HTML (*.htm *.html)". Text without exactly one bar is
  // returned unchanged.
  QStringList parts = Q(Filter).split('|');
  if (parts.size() != 2) return Q(Filter);
  return parts[0] + " (" + parts[1].split(';').join(' ') + ")";
}

// Rows with a horizontal grid line under each.
class TGridDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    // The cell is painted first, since its background would otherwise cover the line.
    QStyledItemDelegate::paint(Painter, Option, Index);
    Painter->save();
    Painter->setPen(Option.palette.color(QPalette::Mid).lighter(140));
    Painter->drawLine(Option.rect.bottomLeft(), Option.rect.bottomRight());
    Painter->restore();
  }
};

// The level box's items: the icon alone, three pixels from the left, on the
// window colour.
class TLevelDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    Painter->fillRect(Option.rect, Option.palette.color(QPalette::Base));
    const QSize size = Option.decorationSize;
    // Centred in height: a 16 pixel icon in a 24 pixel row starts 4 pixels below the top.
    const QRect icon(Option.rect.left() + 3, Option.rect.top() + (Option.rect.height() - size.height()) / 2,
                     size.width(), size.height());
    // The row number serves as the level, so the box's items must stay in level order with none
    // left out.
    LevelIcon(Index.row()).paint(Painter, icon);
  }
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex&) const override {
    return {Option.decorationSize.width() + 6, Option.decorationSize.height() + 4};
  }
};

}  // namespace

// The rows of the list, asked for only when painted. It reports the row count
// it last announced, so a change the list made is told to the view as one step.
class TEventModel : public QAbstractTableModel {
 public:
  TEventModel(TEventList& List, std::function<void()> OnBadLevel)
      : FList(List), FOnBadLevel(std::move(OnBadLevel)) {}

  // FRows, not the list's own count: until the change is announced the view must go on seeing the
  // old number. A valid parent has no rows, as a table has no children.
  int rowCount(const QModelIndex& Parent) const override { return Parent.isValid() ? 0 : FRows; }
  int columnCount(const QModelIndex& Parent) const override { return Parent.isValid() ? 0 : 3; }

  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override {
    static const char* const kCaptions[] = {"Zdarzenie", "Data (czas lokalny)", "Opis"};
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole || Section < 0 || Section > 2) return {};
    return QString::fromUtf8(kCaptions[Section]);
  }

  QVariant data(const QModelIndex& Index, int Role) const override {
    // Both bounds are needed because the list can shrink before the model hears of it. With FRows
    // still 100 and 40 rows left in the list, a request for row 70 gives an empty value instead of
    // reaching past the end.
    if (FStopped || !Index.isValid() || Index.row() >= FRows || Index.row() >= FList.RowCount()) return {};
    const TEventRecord& r = FList.Record(Index.row());
    if (Role == Qt::DecorationRole && Index.column() == 0) {
      if (r.Level > MAX_EVENT_LEVEL) {
        // A damaged record stops the drawing; the message comes after the paint.
        FStopped = true;
        FOnBadLevel();
        return {};
      }
      return LevelIcon(r.Level);
    }
    if (Role != Qt::DisplayRole) return {};
    switch (Index.column()) {
      case 0:
        return Q(GetShort(r.Source));
      case 1:
        return Q(EventDateText(r.Time));
      default:
        return Q(GetShort(r.Text));
    }
  }

  void Reset() {
    beginResetModel();
    FRows = FList.RowCount();
    FStopped = false;
    endResetModel();
  }
  // Expects new records at the top. With FRows at 100 and 103 rows in the list, it announces rows
  // 0 to 2 as inserted, and the view keeps its selection, which a reset would drop.
  void InsertTop() {
    // Without growth the last inserted row would come out below the first, which Qt does not
    // accept, so the whole model is reset instead.
    if (FList.RowCount() <= FRows) return Reset();
    beginInsertRows(QModelIndex(), 0, FList.RowCount() - FRows - 1);
    FRows = FList.RowCount();
    endInsertRows();
  }

 private:
  TEventList& FList;
  std::function<void()> FOnBadLevel;
  int FRows = 0;
  // Mutable because data() is const. Once set, it blanks every cell, so further bad records in the
  // same paint queue no second message; Reset clears it.
  mutable bool FStopped = false;
};

TfrmEvents::TfrmEvents(TEventList& List, TUserInterface& UI, QWidget* Parent)
    : QMainWindow(Parent), FList(List), FUI(UI) {
  setWindowTitle(QString::fromUtf8("Dziennik zdarzeń programu Ostrel"));
  resize(502, 375);

  FModel = std::make_unique<TEventModel>(List, [this] { LevelDamaged(); });
  FView = new QTableView(this);
  FView->setObjectName("stEvents");
  FView->setModel(FModel.get());
  // A table keeps no item per row (a tree view does), so a million rows cost
  // little at load; the rows all have one height.
  FView->verticalHeader()->hide();
  FView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  FView->verticalHeader()->setDefaultSectionSize(std::max(20, FView->fontMetrics().height() + 6));
  FView->setShowGrid(false);
  FView->setWordWrap(false);
  FView->setCornerButtonEnabled(false);
  FView->setSelectionBehavior(QAbstractItemView::SelectRows);
  FView->setSelectionMode(QAbstractItemView::SingleSelection);
  FView->horizontalHeader()->setHighlightSections(false);
  FView->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The view does not take ownership of a delegate; having the view as its parent is what gets it
  // deleted.
  FView->setItemDelegate(new TGridDelegate(FView));
  FView->horizontalHeader()->setSectionsMovable(true);
  FView->horizontalHeader()->setStretchLastSection(true);
  FView->setColumnWidth(0, 120);
  // The date column fits its longest text (the month names are the user's).
  int dateWidth = 150;
  // Day 28 exists in every month, and 23:59:59 gives two digits to each part of the time.
  for (int month = 1; month <= 12; ++month)
    dateWidth = std::max(dateWidth, FView->fontMetrics().horizontalAdvance(
                                        Q(EventDateText(EncodeDateTime(2024, month, 28, 23, 59, 59)))) +
                                        16);
  FView->setColumnWidth(1, dateWidth);
  FView->setColumnWidth(2, 220);
  setCentralWidget(FView);

  BuildToolBar();
  BuildStatusBar();
  UpdateCounters();

  // Keys go to the window before its controls.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);

  // Subscribed last, because ListChanged uses the model, the filter boxes and the status labels,
  // which must all exist by then.
  FChanged = FList.Changed.Subscribe([this](TEventListChange c) { ListChanged(int(c)); });
  FShow = FList.ShowRequested.Subscribe([this] { ShowViewer(); });
}

// Members are destroyed before the base class deletes the child widgets, so FModel would otherwise
// go while FView still used it. Deleting the view here also takes it off the window's child list,
// so it is not deleted twice.
TfrmEvents::~TfrmEvents() {
  // The view goes before the model it shows.
  delete FView;
  FView = nullptr;
}

void TfrmEvents::BuildToolBar() {
  QToolBar* bar = addToolBar(QString());
  bar->setMovable(false);
  bar->setFloatable(false);
  // Hides the bar's entry in the window's context menu, through which the user could switch the
  // bar off.
  bar->toggleViewAction()->setVisible(false);
  QStyle* st = style();

  auto button = [&](const char* Name, QStyle::StandardPixmap Icon, const char* Hint) {
    auto* b = new QToolButton(bar);
    b->setObjectName(Name);
    b->setAutoRaise(true);
    b->setIcon(st->standardIcon(Icon));
    b->setToolTip(QString::fromUtf8(Hint));
    bar->addWidget(b);
    return b;
  };
  auto label = [&](const char* Text, bool Bold) {
    auto* l = new QLabel(QString::fromUtf8(Text), bar);
    if (Bold) {
      QFont f = l->font();
      f.setBold(true);
      l->setFont(f);
    }
    l->setContentsMargins(6, 0, 3, 0);
    bar->addWidget(l);
  };

  FExport = button("tbExport", QStyle::SP_DialogSaveButton, "Eksportuj widoczne zdarzenia...");
  bar->addSeparator();
  label("Filtr", true);
  label("Rodzaj:", false);
  FLevel = new QComboBox(bar);
  FLevel->setObjectName("cbLevel");
  FLevel->setItemDelegate(new TLevelDelegate(FLevel));
  // The bound is inclusive: the item at LEVEL_FILTER_ALL stands for no filtering. An item's index
  // is the filter value itself, so it passes to and from the list without conversion.
  for (int i = 0; i <= LEVEL_FILTER_ALL; ++i) FLevel->addItem(LevelIcon(i), QString());
  FLevel->setCurrentIndex(FList.LevelFilter());
  FLevel->setToolTip(QString::fromUtf8("Filtruj ze względu na rodzaj zdarzenia\n(Pusty - brak filtrowania)"));
  bar->addWidget(FLevel);
  label("Tekst:", false);
  FFilter = new QLineEdit(bar);
  FFilter->setObjectName("edFilter");
  FFilter->setText(Q(FList.TextFilter()));
  FFilter->setToolTip(
      QString::fromUtf8("Filtruj ze względu na występujący ciąg znaków\n(Pusty - brak filtrowania)"));
  FFilter->setMinimumWidth(100);
  bar->addWidget(FFilter);
  // Captioned: bare, the box read as part of tbApply's check mark beside it.
  FAuto = new QCheckBox("Auto", bar);
  FAuto->setObjectName("cbAuto");
  FAuto->setChecked(FList.AutoApply());
  FAuto->setToolTip(QString::fromUtf8("Automatycznie zastosuj filtr po jego zmianie"));
  FAuto->setContentsMargins(4, 0, 0, 0);
  bar->addWidget(FAuto);
  FApply = button("tbApply", QStyle::SP_DialogApplyButton, "Zastosuj filtr");
  FApply->setEnabled(FList.ApplyEnabled());
  bar->addSeparator();
  FRefresh = button("tbRefresh", QStyle::SP_BrowserReload, "Odśwież podgląd dziennika zdarzeń");
  FClear = button("tbClear", QStyle::SP_TrashIcon, "Wyczyść dziennik");
  FHelp = button("tbHelp", QStyle::SP_MessageBoxQuestion, "Wyświetl Pomoc dziennika zdarzeń");
  FClose = button("tbClose", QStyle::SP_DialogCloseButton, "Zamknij dziennik");

  // The handlers are connected after the controls got their first values from the list, so filling
  // them in does not set the filters again. The list decides whether there is anything to apply,
  // so tbApply's state is read again after each filter change.
  connect(FExport, &QToolButton::clicked, this, [this] { tbExportClick(); });
  connect(FLevel, &QComboBox::currentIndexChanged, this, [this](int Item) {
    TWaitCursor wait;
    FList.SetLevelFilter(Item);
    FApply->setEnabled(FList.ApplyEnabled());
  });
  connect(FFilter, &QLineEdit::textChanged, this, [this](const QString& Text) {
    TWaitCursor wait;
    FList.SetTextFilter(Text.toStdString());
    FApply->setEnabled(FList.ApplyEnabled());
  });
  connect(FAuto, &QCheckBox::toggled, this, [this](bool On) {
    FList.SetAutoApply(On);
    FApply->setEnabled(FList.ApplyEnabled());
  });
  connect(FApply, &QToolButton::clicked, this, [this] {
    TWaitCursor wait;
    FList.tbApplyClick();
    FApply->setEnabled(FList.ApplyEnabled());
  });
  connect(FRefresh, &QToolButton::clicked, this, [this] { tbRefreshClick(); });
  connect(FClear, &QToolButton::clicked, this, [this] { FList.tbClearClick(); });
  connect(FHelp, &QToolButton::clicked, this, [] { ShowHelp(nullptr, "events.htm"); });
  connect(FClose, &QToolButton::clicked, this, [this] { FList.tbCloseClick(); });
}

void TfrmEvents::BuildStatusBar() {
  struct TPanel {
    const char* Text;
    int Width;
    Qt::Alignment Align;
  };
  // Panels 0 and 2 are captions, 1 and 3 hold the numbers that UpdateCounters writes, and 4 shows
  // the progress of an export.
  const TPanel panels[] = {
      {"Wszystkich zdarzeń:", 102, Qt::AlignLeft},
      {"", 50, Qt::AlignRight},
      {"  Widocznych zdarzeń:", 115, Qt::AlignLeft},
      {"", 50, Qt::AlignRight},
      {"", 50, Qt::AlignCenter},
  };
  for (int i = 0; i < 5; ++i) {
    auto* l = new QLabel(QString::fromUtf8(panels[i].Text), this);
    l->setAlignment(panels[i].Align | Qt::AlignVCenter);
    // The given width, or the text's in a bigger desktop font.
    l->setMinimumWidth(std::max(panels[i].Width, l->sizeHint().width() + 4));
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    statusBar()->addWidget(l);
    FStatus[i] = l;
  }
  // Room for "100.00%".
  FStatus[4]->setMinimumWidth(std::max(50, FStatus[4]->fontMetrics().horizontalAdvance("100.00%") + 8));
}

void TfrmEvents::UpdateCounters() {
  FStatus[1]->setText(QString::number(FList.TotalCount()));
  FStatus[3]->setText(QString::number(FList.VisibleCount()));
}

void TfrmEvents::ListChanged(int Change) {
  switch (TEventListChange(Change)) {
    case TEventListChange::Inserted:
      FModel->InsertTop();
      break;
    case TEventListChange::Loaded: {
      // Refreshing and clearing empty the filter controls.
      const QSignalBlocker level(FLevel), text(FFilter);
      // Unblocked, these two calls would run the change handlers and set the filters again from
      // inside the list's own notice.
      FLevel->setCurrentIndex(FList.LevelFilter());
      FFilter->setText(Q(FList.TextFilter()));
      FModel->Reset();
      FView->scrollToTop();
      break;
    }
    case TEventListChange::Filtered:
      FModel->Reset();
      FView->scrollToTop();
      break;
    case TEventListChange::Closed:
      FModel->Reset();
      if (isVisible()) hide();
      break;
  }
  UpdateCounters();
  // Takes off the hourglass that ShowViewer put on, once. Inserted does not count, since a new
  // record says nothing about the load being finished.
  if (FWaitCursor && TEventListChange(Change) != TEventListChange::Inserted) {
    FWaitCursor = false;
    QApplication::restoreOverrideCursor();
  }
}

void TfrmEvents::ShowViewer() {
  if (!FPlaced) {
    // Only the first showing sets size and place; later ones leave the window where the user put
    // it. The resize must precede the move, which uses the new rect(): on a free area of 1920 by
    // 1040 at the origin, the centres (959, 519) and (299, 199) put the corner at (660, 320).
    FPlaced = true;
    resize(600, 400);
    if (QScreen* screen = QApplication::primaryScreen())
      move(screen->availableGeometry().center() - rect().center());
  }
  show();
  raise();
  activateWindow();
  // The list loads right after this; Loaded restores the cursor.
  if (!FWaitCursor) {
    // The flag allows one pushed cursor at a time, so a second request before the list has loaded
    // does not leave an hourglass behind.
    FWaitCursor = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
}

void TfrmEvents::tbRefreshClick() {
  TWaitCursor wait;
  FList.tbRefreshClick();
}

void TfrmEvents::tbExportClick() {
  FList.ProcessMessages();
  QFileDialog dialog(this, QString::fromUtf8(EXPORT_TITLE));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(QtNameFilter(EXPORT_FILTER));
  // Added by the dialog when the user types a name without an extension.
  dialog.setDefaultSuffix(EXPORT_DEFAULT_EXT);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const std::string file = dialog.selectedFiles().first().toStdString();

  // Declared outside the block so that the hourglass is gone before the message box opens. An
  // empty text means success.
  std::string error;
  {
    TWaitCursor wait;
    // A disabled window takes no mouse or key input, so the user cannot filter, clear or start a
    // second export from it while the exporter works on the list.
    setEnabled(false);
    TEventExport exporter(FList);
    exporter.Progress = [this](const std::string& Text) { FStatus[4]->setText(Q(Text)); };
    error = exporter.Run(file);
    FList.ProcessMessages();
    setEnabled(true);
  }
  FStatus[4]->clear();
  if (!error.empty()) FUI.MessageBox(error, "Ostrel", TMsgIcon::Error);
}

void TfrmEvents::LevelDamaged() {
  // Not from inside the paint: the box and the closing come right after it.
  QTimer::singleShot(0, this, [this] {
    // The box blocks until it is answered, and the cells stay blank meanwhile. The Closed notice
    // then resets the model, which lets the next load draw again. With this window as the timer's
    // context, the call is dropped if the window is destroyed first.
    FUI.MessageBox(DAMAGED, "Ostrel", TMsgIcon::Error);
    FList.Close();
  });
}

bool TfrmEvents::WindowKey(int Key) {
  switch (Key) {
    case Qt::Key_F1:
      ShowHelp(nullptr, "events.htm");
      return true;
    case Qt::Key_F8:
      FList.VerifyEventLog();
      return true;
    default:
      return false;
  }
}

// Returning true keeps the key from the control that has the focus, so F1 in the filter box opens
// the help and goes no further. Other keys reach their control as usual.
bool TfrmEvents::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress && WindowKey(static_cast<QKeyEvent*>(Event)->key())) return true;
  return QMainWindow::eventFilter(Watched, Event);
}

// The filter is installed on the child widgets, not on the window, so keys sent to the window
// itself are handled here.
void TfrmEvents::keyPressEvent(QKeyEvent* Event) {
  if (!WindowKey(Event->key())) QMainWindow::keyPressEvent(Event);
}

void TfrmEvents::closeEvent(QCloseEvent* Event) {
  // Closing by the window frame must close the list as well. The check skips a list that is closed
  // already.
  if (FList.Visible()) FList.Close();
  Event->accept();
}
