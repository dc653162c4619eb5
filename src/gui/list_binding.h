#pragma once

#include <QObject>
#include <QStringList>
#include <string>
#include <vector>

#include "lists/list_state.h"

class QTableView;
class QWidget;

namespace qlx {

class LogView;
class ListModel;

// A window's list: a table view over a ListState, the way both list windows
// show it. The highlights are the view's selection, the current row is
// separate from them, and only a current row the user picks reaches the
// window's handler: filling, filtering, focusing and the program's own
// choice of a row never do.
class ListBinding final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ListBinding)
 public:
  // A column of numbers: always as wide as its longest number needs, and at
  // least as wide as a number of minDigits digits.
  struct NumberColumn {
    int column;
    int minDigits;
  };

  // Column widths (and the row height) are the table's, multiplied by scale;
  // a column is never narrower than its title.
  ListBinding(ListState& state, const QStringList& titles, const std::vector<int>& widths,
              double scale, std::vector<NumberColumn> numberColumns, QWidget* parent);

  QTableView* view() const { return view_; }
  ListModel* model() const { return model_; }

  // Shows the rows, cells, marks and highlights the state holds now, then
  // the scrolls asked for meanwhile.
  void render();
  // Makes a row visible by the least scrolling. With deferred (inside a
  // handler) the request waits for the next render: a search asks twice per
  // hit, and each scroll of the view would put the highlights into it.
  void ensureRowVisible(int row, bool deferred);
  // Gives the list the input focus without making a row current.
  void focus();
  // Makes a row current, scrolled into view, without the handler.
  void selectCurrentRow(int row);
  int currentRow() const;

 Q_SIGNALS:
  // The row the user made current; never one the program chose.
  void userCurrentRow(int row);
  void doubleClicked();

 private:
  void scrollRowIntoView(int row);
  // The width a cell of column c needs for a text.
  int cellWidth(int c, const QString& text) const;
  // Widens the number columns for the rows first..last.
  void fitNumbers(int first, int last);
  void applyPendingScrolls();
  // The top row after making each of the rows visible in turn.
  int topRowAfter(const std::vector<int>& rows) const;

  ListModel* model_ = nullptr;
  QTableView* view_ = nullptr;
  bool rendering_ = false;
  std::vector<int> pendingScrolls_;
  std::vector<NumberColumn> numberColumns_;
  std::vector<size_t> longestNumber_;  // in digits, per number column
};

// Appends to a result log box what the state's log gained since last time.
void renderLog(LogView* box, const std::string& log, size_t& shown);

}  // namespace qlx
