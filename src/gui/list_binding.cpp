#include "list_binding.h"

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableView>

#include "list_model.h"
#include "text.h"

namespace qlx {

ListBinding::ListBinding(ListState& state, const QStringList& titles,
                         const std::vector<int>& widths, QWidget* parent)
    : QObject(parent) {
  view_ = new QTableView(parent);
  model_ = new ListModel(state, titles, this);
  view_->setModel(model_);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setWordWrap(false);
  view_->setShowGrid(false);
  view_->verticalHeader()->setVisible(false);
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view_->verticalHeader()->setDefaultSectionSize(18);
  view_->horizontalHeader()->setHighlightSections(false);
  for (int c = 0; c < static_cast<int>(widths.size()); ++c)
    view_->setColumnWidth(c, widths[static_cast<size_t>(c)]);

  connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (!rendering_) model_->takeHighlights(view_->selectionModel());
  });
  connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (rendering_ || !current.isValid() || !onCurrent_) return;
            onCurrent_(current.row());
          });
  connect(view_, &QTableView::doubleClicked, this, [this] {
    if (onDoubleClick_) onDoubleClick_();
  });
}

void ListBinding::render() {
  rendering_ = true;
  if (model_->syncRows()) model_->renderHighlights(view_->selectionModel());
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

void ListBinding::applyPendingScrolls() {
  if (pendingScrolls_.empty()) return;
  // With its updates off the view only moves its scroll bars; it is painted
  // once when they are back on.
  QWidget* viewport = view_->viewport();
  const bool updates = viewport->updatesEnabled();
  viewport->setUpdatesEnabled(false);
  for (int row : pendingScrolls_)
    if (row >= 0 && row < model_->rowCount()) scrollRowIntoView(row);
  pendingScrolls_.clear();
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

void renderLog(QPlainTextEdit* box, const std::string& log, size_t& shown) {
  if (shown > log.size()) shown = 0;
  if (shown == log.size()) return;
  if (shown == 0) box->clear();
  box->moveCursor(QTextCursor::End);
  box->insertPlainText(toQLines(log.substr(shown)));
  shown = log.size();
  box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
}

}  // namespace qlx
