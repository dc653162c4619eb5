#pragma once

namespace qlx {

// How the operations on a list move the window's view of it: scrolling to a
// row and giving the list the input focus. Every list window is one.
class ListViewPort {
 public:
  virtual ~ListViewPort() = default;
  // Makes a row visible by the least scrolling; an index outside the list
  // is ignored.
  virtual void ensureRowVisible(int row) = 0;
  // Gives the list the input focus and leaves its current row alone.
  virtual void focusList() = 0;
};

}  // namespace qlx
