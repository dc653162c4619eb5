#pragma once

#include <QWidget>
#include <functional>

#include "windows/sort/sort_window_state.h"

class QComboBox;
class QTableWidget;

namespace qlx {

// SortWindow: the multi-column sort. It sorts the sort state's target list,
// which openSortWindow sets to the list it is opened from; a list that has
// been destroyed meanwhile is never touched. `rendered` is called after a
// sort so the windows showing the sorted list render it.
class SortWindow final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SortWindow)
 public:
  SortWindow(SortState& sort, std::function<void()> rendered, QWidget* parent = nullptr);
  ~SortWindow() override;

  // Opens a new SortWindow on a list (its header arrows disappear), as the
  // click of 按钮_多列排序 does. The window deletes itself when closed.
  static SortWindow* open(SortState& sort, ListState& list, std::function<void()> rendered,
                          QWidget* parent = nullptr);

  SortWindowState& state() { return state_; }
  void render();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void edit(int row, int column);
  void commit();
  void start();

  SortState& sort_;
  std::function<void()> rendered_;
  SortWindowState state_;
  QTableWidget* table_ = nullptr;
  QComboBox* editor_ = nullptr;
  bool rendering_ = false;
};

}  // namespace qlx
