#include "list_binding.h"

#include <QAccessible>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <algorithm>
#include <optional>

#include "log_view.h"
#include "control_table.h"
#include "list_model.h"
#include "text.h"

namespace qlx {

namespace {

// The list's table view. While the program puts its highlights into the
// selection, the view does not work out which cells each of thousands of
// ranges covers: it is repainted once afterwards instead. Marks that change
// alone repaint their column only: every cell the view paints asks the
// selection about itself, which takes long with thousands of highlights.
class ListTableView final : public QTableView {
 public:
  using QTableView::QTableView;
  bool quietSelection = false;

 protected:
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles) override {
    const bool marksOnly = roles == QList<int>{Qt::CheckStateRole} && topLeft.column() == 0 &&
                           bottomRight.column() == 0 && topLeft != bottomRight;
    if (!marksOnly || QAccessible::isActive()) {
      QTableView::dataChanged(topLeft, bottomRight, roles);
      return;
    }
    if (isVisible())
      viewport()->update(QRect(columnViewportPosition(0), 0, columnWidth(0), viewport()->height()));
  }

  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override {
    // Screen readers still hear of every change.
    if (quietSelection && !QAccessible::isActive()) return;
    QTableView::selectionChanged(selected, deselected);
  }
};

}  // namespace

ListBinding::ListBinding(ListState& state, const QStringList& titles,
                         const std::vector<int>& widths, double scale,
                         std::vector<NumberColumn> numberColumns, QWidget* parent)
    : QObject(parent), numberColumns_(std::move(numberColumns)) {
  view_ = new ListTableView(parent);
  model_ = new ListModel(state, titles, this);
  view_->setModel(model_);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setWordWrap(false);
  view_->setShowGrid(false);
  view_->verticalHeader()->setVisible(false);
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->verticalHeader()->setDefaultSectionSize(scaled(18, scale));
  QHeaderView* header = view_->horizontalHeader();
  header->setHighlightSections(false);
  for (int c = 0; c < static_cast<int>(widths.size()); ++c) {
    QStyleOptionHeader title;
    title.initFrom(header);
    title.section = c;
    title.text = titles.value(c);
    const int titleWidth = header->style()
                               ->sizeFromContents(QStyle::CT_HeaderSection, &title, QSize(), header)
                               .width();
    view_->setColumnWidth(c, std::max(scaled(widths[static_cast<size_t>(c)], scale), titleWidth));
  }
  longestNumber_.assign(numberColumns_.size(), 0);
  for (size_t k = 0; k < numberColumns_.size(); ++k)
    longestNumber_[k] = static_cast<size_t>(numberColumns_[k].minDigits);
  fitNumbers(0, -1);
  connect(model_, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int last) { fitNumbers(first, last); });
  connect(model_, &QAbstractItemModel::modelReset, this,
          [this] { fitNumbers(0, model_->rowCount() - 1); });
  connect(model_, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
            if (roles != QList<int>{Qt::CheckStateRole}) fitNumbers(from.row(), to.row());
          });

  connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (!rendering_) model_->takeHighlights(view_->selectionModel());
  });
  connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (rendering_ || !current.isValid()) return;
            Q_EMIT userCurrentRow(current.row());
          });
  connect(view_, &QTableView::doubleClicked, this, &ListBinding::doubleClicked);
}

int ListBinding::cellWidth(int c, const QString& text) const {
  // As the view's own item delegate measures a cell: the text with its
  // margins, and in column 0 the check box beside it.
  QStyleOptionViewItem opt;
  opt.initFrom(view_);
  opt.widget = view_;
  opt.features = QStyleOptionViewItem::HasDisplay;
  if (c == 0) opt.features |= QStyleOptionViewItem::HasCheckIndicator;
  opt.text = text;
  opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  opt.textElideMode = view_->textElideMode();
  return view_->style()->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), view_).width();
}

void ListBinding::fitNumbers(int first, int last) {
  const ListState& state = model_->state();
  // One pass over the rows for all number columns, each row's texts asked
  // for a few rows ahead of their reading.
  std::vector<size_t> longestSeen = longestNumber_;
  const int end = std::min(last, state.rowCount() - 1);
  for (int r = std::max(first, 0); r <= end; ++r) {
    state.prefetchRow(r + 8);
    for (size_t k = 0; k < numberColumns_.size(); ++k)
      longestSeen[k] = std::max(longestSeen[k], state.cell(r, numberColumns_[k].column).size());
  }
  for (size_t k = 0; k < numberColumns_.size(); ++k) {
    const int c = numberColumns_[k].column;
    const size_t longest = longestSeen[k];
    if (longest == longestNumber_[k] && first <= last) continue;
    longestNumber_[k] = longest;
    // Digits are equally wide in the fonts that matter: zeros stand for any.
    const int need = cellWidth(c, QString(static_cast<qsizetype>(longest), QLatin1Char('0')));
    if (view_->columnWidth(c) < need) view_->setColumnWidth(c, need);
  }
}

void ListBinding::render() {
  rendering_ = true;
  if (model_->syncRows()) {
    auto* view = static_cast<ListTableView*>(view_);
    view->quietSelection = true;
    bool changed = false;
    {
      // Nobody else hears of the program's own highlights either (screen
      // readers aside): the header shows nothing of the selection, as its
      // sections are never highlighted, and would only repaint itself.
      std::optional<QSignalBlocker> quiet;
      if (!QAccessible::isActive()) quiet.emplace(view_->selectionModel());
      changed = model_->renderHighlights(view_->selectionModel());
    }
    view->quietSelection = false;
    if (changed) view_->viewport()->update();
  }
  rendering_ = false;
  applyPendingScrolls();
}

void ListBinding::ensureRowVisible(int row, bool deferred) {
  if (deferred) {
    pendingScrolls_.push_back(row);
    return;
  }
  render();
  if (row >= 0 && row < model_->rowCount()) scrollRowIntoView(row);
}

void ListBinding::scrollRowIntoView(int row) {
  // Only up or down: a user who scrolled right to read the long columns
  // keeps that place.
  QScrollBar* across = view_->horizontalScrollBar();
  const int x = across->value();
  view_->scrollTo(model_->index(row, 0), QAbstractItemView::EnsureVisible);
  across->setValue(x);
}

int ListBinding::topRowAfter(const std::vector<int>& rows) const {
  // Rows are all equally high and the view scrolls by whole rows, so
  // "visible by the least scrolling" moves the top row just far enough:
  // up to a row above the top, or down until a row below the screen is the
  // last one that fits whole. A row higher than the screen goes to the top.
  const QScrollBar* down = view_->verticalScrollBar();
  const int rowHeight = view_->verticalHeader()->defaultSectionSize();
  const int fit = rowHeight > 0 ? view_->viewport()->height() / rowHeight : 0;
  const int count = model_->rowCount();
  const int lowest = down->minimum();
  const int highest = std::max(lowest, down->maximum());
  int top = down->value();
  for (int row : rows) {
    if (row < 0 || row >= count) continue;
    if (fit < 1 || row < top) top = row;
    else if (row > top + fit - 1) top = row - fit + 1;
    top = std::clamp(top, lowest, highest);
  }
  return top;
}

void ListBinding::applyPendingScrolls() {
  if (pendingScrolls_.empty()) return;
  if (view_->verticalScrollMode() == QAbstractItemView::ScrollPerItem) {
    // A search asks for every hit; where the view ends up is worked out
    // first and the view scrolled once. The list of requests keeps its
    // room for the next search.
    const int top = topRowAfter(pendingScrolls_);
    pendingScrolls_.clear();
    view_->verticalScrollBar()->setValue(top);
    return;
  }
  std::vector<int> rows;
  rows.swap(pendingScrolls_);
  // With its updates off the view only moves its scroll bars; it is painted
  // once when they are back on.
  QWidget* viewport = view_->viewport();
  const bool updates = viewport->updatesEnabled();
  viewport->setUpdatesEnabled(false);
  for (int row : rows)
    if (row >= 0 && row < model_->rowCount()) scrollRowIntoView(row);
  viewport->setUpdatesEnabled(updates);
}

void ListBinding::focus() {
  render();
  if (!view_->currentIndex().isValid()) {
    // A list view that gets the focus without a current row makes its first
    // row current, and the handler would show that MOD. Setting "no current
    // row" explicitly (without touching the highlights) keeps it so.
    const auto mode = view_->selectionMode();
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    rendering_ = true;
    view_->setCurrentIndex(QModelIndex());
    rendering_ = false;
    view_->setSelectionMode(mode);
  }
  view_->setFocus(Qt::OtherFocusReason);
}

void ListBinding::selectCurrentRow(int row) {
  render();
  if (row < 0 || row >= model_->rowCount()) return;
  rendering_ = true;
  view_->selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::NoUpdate);
  rendering_ = false;
  scrollRowIntoView(row);
  view_->viewport()->update();
}

int ListBinding::currentRow() const {
  const QModelIndex i = view_->currentIndex();
  return i.isValid() ? i.row() : -1;
}

void renderLog(LogView* box, const std::string& log, size_t& shown) {
  if (shown > log.size()) shown = 0;
  if (shown == log.size()) return;
  if (shown == 0) box->clear();
  // Straight from GBK to the box's UTF-16; the box takes CR LF as one line end.
  // The buffer keeps its room: a report of 49,000 numbers does not ask the
  // system for fresh pages at every search.
  static std::u16string added;
  added.clear();
  appendGbkUtf16(std::string_view(log).substr(shown), added);
  box->appendText(QStringView(added));
  shown = log.size();
  box->scrollToEnd();
}

}  // namespace qlx
