#pragma once

#include <functional>
#include <span>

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

// Makes the controls of a table inside root, in order, so a row's container
// is made before it. Check boxes start ticked. The window's own kinds are
// made by makeOwn(row, container).
void buildControlTable(QWidget* root, std::span<const ControlRow> rows,
                       const std::function<QWidget*(const ControlRow&, QWidget*)>& makeOwn);

}  // namespace qlx
