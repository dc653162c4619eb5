#include "list_model.h"

#include <QItemSelectionModel>

#include "header_sort.h"
#include "text.h"

namespace qlx {

ListModel::ListModel(ListState& state, QStringList titles, QObject* parent)
    : QAbstractTableModel(parent), state_(state), titles_(std::move(titles)) {
  shownRows_ = state_.rowCount();
}

int ListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : shownRows_;
}

int ListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : state_.columnCount();
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= shownRows_) return {};
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    return toQ(state_.cell(index.row(), index.column()));
  }
  if (role == Qt::CheckStateRole && index.column() == 0) {
    return state_.marked(index.row()) ? Qt::Checked : Qt::Unchecked;
  }
  return {};
}

bool ListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || index.column() != 0 || index.row() >= shownRows_) return false;
  const bool on = value.value<Qt::CheckState>() == Qt::Checked ||
                  value.toInt() == static_cast<int>(Qt::Checked);
  state_.setMarked(index.row(), on);
  Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
  return true;
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
      section < titles_.size())
    return titles_.at(section);
  if (orientation == Qt::Horizontal && role == Qt::DecorationRole && state_.headerImagesShown()) {
    const int image = state_.headerImage(section);
    if (image == 0 || image == 1) return headerArrow(image);
  }
  return {};
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == 0) f |= Qt::ItemIsUserCheckable;
  return f;
}

bool ListModel::syncRows() {
  const ListState::Changes c = state_.takeChanges();
  if (c.highlights) highlightsPending_ = true;
  if (c.header && state_.columnCount() > 0)
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, state_.columnCount() - 1);
  // Whether any text changed since the last sync, or only marks did.
  const uint64_t texts = state_.textVersion();
  const bool textsChanged = texts != syncedTexts_;
  syncedTexts_ = texts;
  const int now = state_.rowCount();
  if (c.reset || now < shownRows_) {
    beginResetModel();
    shownRows_ = now;
    endResetModel();
    highlightsPending_ = true;
    shownRunsKnown_ = false;
    return true;
  }
  const int before = shownRows_;
  if (now > before) {
    beginInsertRows({}, before, now - 1);
    shownRows_ = now;
    endInsertRows();
  }
  if (c.firstDirty >= 0 && c.firstDirty < before) {
    const int last = std::min(c.lastDirty, before - 1);
    // Marks set or cleared on 50,000 rows are their check boxes only: no
    // text to measure again, no other column to repaint.
    if (textsChanged)
      Q_EMIT dataChanged(index(c.firstDirty, 0), index(last, state_.columnCount() - 1));
    else Q_EMIT dataChanged(index(c.firstDirty, 0), index(last, 0), {Qt::CheckStateRole});
  }
  return highlightsPending_;
}

bool ListModel::renderHighlights(QItemSelectionModel* selection) {
  highlightsPending_ = false;
  // Made in the room of the runs before last: no allocation per search.
  std::vector<std::pair<int, int>>& runs = spareRuns_;
  runs.clear();
  for (int r = 0; r < shownRows_;) {
    if (!state_.highlighted(r)) {
      ++r;
      continue;
    }
    const int first = r;
    while (r < shownRows_ && state_.highlighted(r)) ++r;
    runs.emplace_back(first, r - 1);
  }
  // A search that finds the rows it found last time leaves the selection
  // alone: building 10,000 ranges only to compare them costs more than the
  // search.
  const bool known = shownRunsKnown_;
  if (known && runs == shownRuns_) return false;
  QItemSelection sel;
  sel.reserve(static_cast<qsizetype>(runs.size()));
  const int last = state_.columnCount() - 1;
  for (const auto& [first, end] : runs)
    sel.append(QItemSelectionRange(index(first, 0), index(end, last)));
  shownRuns_.swap(runs);
  shownRunsKnown_ = true;
  // Qt works out what a selection change takes away and gives by comparing
  // every old range with every new one, unless one side is empty: 10,000
  // ranges replacing 10,000 others took seconds. Emptying the selection
  // first makes both steps linear.
  if (selection->hasSelection()) {
    if (!known && selection->selection() == sel) return false;
    selection->clearSelection();
  }
  if (!sel.isEmpty()) selection->select(sel, QItemSelectionModel::Select);
  return true;
}

void ListModel::takeHighlights(const QItemSelectionModel* selection) {
  shownRunsKnown_ = false;
  std::vector<char> on(static_cast<size_t>(shownRows_), 0);
  for (const QItemSelectionRange& range : selection->selection()) {
    for (int r = range.top(); r <= range.bottom() && r < shownRows_; ++r)
      on[static_cast<size_t>(r)] = 1;
  }
  for (int r = 0; r < shownRows_; ++r)
    state_.setHighlightedFromView(r, on[static_cast<size_t>(r)] != 0);
}

}  // namespace qlx
