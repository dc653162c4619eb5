#pragma once

#include <QSize>
#include <functional>
#include <span>

class QFont;
class QWidget;

namespace qlx {

// The windows' layouts are fixed pixel tables: one row per control with its
// name, kind, container, place, size and caption.
enum class ControlKind {
  Group,
  Label,
  Edit,
  ReadOnlyEdit,
  Memo,
  ReadOnlyMemo,
  // A window's result log: the program appends, the user reads and copies.
  Log,
  Button,
  Check,
  Radio,
  Progress,
  // Kinds each window makes itself.
  List,
  Combo,
  Picture,
  Link,
  Hidden
};

struct ControlRow {
  const char* name;
  ControlKind kind;
  const char* parent;  // nullptr: the window's own area
  int x, y, w, h;
  const char* caption;
};

// The tables' pixels are pixels of this font, the one the window tests run
// with. At another font every place and size grows or shrinks with the
// font's line height: layoutScale is the ratio of the two heights.
QFont layoutReferenceFont();
double layoutScale(const QFont& font);
// A table's pixel distance at a scale.
int scaled(int pixels, double scale);

// Makes the controls of a table inside root, in order, so a row's container
// is made before it. Places and sizes are multiplied by scale. Check boxes
// start ticked; memos and logs pass Tab on to the next control. The window's own
// kinds are made by makeOwn(row, container).
//
// A label, button, check box, radio button or combo box whose caption does
// not fit then widens to the right: into the free space before the next
// control on its line, then into an edit box there (whose right edge stays),
// then, at its container's edge, by widening the container the same way. A
// control on root itself may widen root. Returns root's size: area scaled,
// and wider where a control on root needed it.
QSize buildControlTable(QWidget* root, QSize area, double scale, std::span<const ControlRow> rows,
                        const std::function<QWidget*(const ControlRow&, QWidget*)>& makeOwn);

}  // namespace qlx
