#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <utility>
#include <vector>

#include "lists/list_state.h"

class QItemSelectionModel;

namespace qlx {

// A table model over a ListState. It reports the rows it has announced to
// the view; sync() announces what the core changed since the last call.
// Column 0 carries the row's check mark (the mark of the core).
class ListModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  ListModel(ListState& state, QStringList titles, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Announces appended, removed, reordered and changed rows; returns whether
  // highlights changed (the caller then renders the selection).
  bool syncRows();
  // Puts the core's highlights into the selection model in one change, and
  // only when they are not what it holds already. Returns whether the
  // selection model changed.
  bool renderHighlights(QItemSelectionModel* selection);
  // Takes the user's selection into the core's highlights.
  void takeHighlights(const QItemSelectionModel* selection);

  ListState& state() { return state_; }

 private:
  ListState& state_;
  QStringList titles_;
  int shownRows_ = 0;
  bool highlightsPending_ = false;
  // The rows the selection model holds, as runs of highlighted rows (first,
  // last), as the last render put them there. Unknown once the user changed
  // the selection or the rows were reset; Qt's own selection is read then.
  std::vector<std::pair<int, int>> shownRuns_;
  bool shownRunsKnown_ = false;
  uint64_t syncedTexts_ = 0;  // the list's textVersion() at the last sync
  std::vector<std::pair<int, int>> spareRuns_;
};

}  // namespace qlx
