#pragma once

#include <QAbstractTableModel>
#include <QStringList>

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
  // Puts the core's highlights into the selection model in one call.
  void renderHighlights(QItemSelectionModel* selection);
  // Takes the user's selection into the core's highlights.
  void takeHighlights(const QItemSelectionModel* selection);

  ListState& state() { return state_; }

 private:
  ListState& state_;
  QStringList titles_;
  int shownRows_ = 0;
  bool highlightsPending_ = false;
};

}  // namespace qlx
