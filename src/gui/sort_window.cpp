/*
 * Builds the multi-column sort window: a three-column table of sort keys, a combo box that floats
 * over a cell as its editor, and a start button. Its controls are laid out from a control table
 * and fitted to the screen. The window holds its own SortWindowState. editSortCell, commitSortCell
 * and runMultiSort change that state and the shared SortState, and render copies the state into
 * the widgets. A double-click on a cell opens the editor; losing focus or Return/Enter commits it.
 * The button commits any open edit, sorts, calls rendered_, and closes the window when the state
 * asks for it.
 */
#include "sort_window.h"

#include <QComboBox>
#include <algorithm>
#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>

#include "control_table.h"
#include "text.h"
#include "window_fit.h"

namespace qlx {

namespace {

using Kind = ControlKind;

// SortWindow's controls, one row each: name, kind, parent, place, size, caption.
const ControlRow kControls[] = {
    {"超级列表框1", Kind::List, nullptr, 5, 5, 233, 190, ""},
    {"组合框1", Kind::Combo, nullptr, 8, 200, 72, 20, ""},
    {"按钮1", Kind::Button, nullptr, 169, 201, 63, 21, "开始排序"},
};

// Holds each key column's title and unscaled width, in the table's column order; each width is
// multiplied by the layout scale.
struct KeyColumn {
  const char* title;
  int width;
};
const KeyColumn kKeyColumns[] = {{"待排序列", 80}, {"升降序", 60}, {"排序类型", 80}};

}  // namespace

SortWindow::SortWindow(SortState& sort, std::function<void()> rendered, QWidget* parent)
    : QWidget(parent, Qt::Window), sort_(sort), rendered_(std::move(rendered)) {
  setObjectName(QStringLiteral("SortWindow"));
  setWindowTitle(QStringLiteral("多列排序(Moxun88)"));
  // The window deletes itself when closed, so the pointer that open returns must not be used after
  // that.
  setAttribute(Qt::WA_DeleteOnClose);
  const double scale = layoutScale(font());
  const auto makeOwn = [this, scale](const ControlRow& row, QWidget* container) -> QWidget* {
    if (row.kind == Kind::List) {
      auto* t = new QTableWidget(0, 3, container);
      QStringList titles;
      for (const KeyColumn& c : kKeyColumns) titles << QString::fromUtf8(c.title);
      t->setHorizontalHeaderLabels(titles);
      for (int c = 0; c < 3; ++c) t->setColumnWidth(c, scaled(kKeyColumns[c].width, scale));
      t->verticalHeader()->setVisible(false);
      t->setEditTriggers(QAbstractItemView::NoEditTriggers);
      t->setSelectionBehavior(QAbstractItemView::SelectRows);
      t->setSelectionMode(QAbstractItemView::SingleSelection);
      table_ = t;
      return t;
    }
    // Any row that is not the list becomes the combo box editor, which stays hidden until a cell
    // is edited.
    auto* c = new QComboBox(container);
    c->setEditable(false);
    c->setVisible(false);
    editor_ = c;
    return c;
  };
  const QSize area = buildControlTable(this, {249, 250}, scale, kControls, makeOwn);
  // fitWindow either fixes the window to the area's size or puts the controls in a scroll area
  // when they do not fit the screen.
  fitWindow(this, this, area, parent);
  // Double-clicks arrive at the viewport, focus at the table, and focus and keys at the editor;
  // eventFilter handles all three.
  table_->installEventFilter(this);
  table_->viewport()->installEventFilter(this);
  editor_->installEventFilter(this);
  connect(editor_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    // rendering_ stops the clear and addItems in render from writing a passing choice into
    // editorText.
    if (!rendering_) state_.editorText = fromQ(text);
  });
  connect(findChild<QPushButton*>(QStringLiteral("按钮1")), &QPushButton::clicked, this,
          [this] { start(); });
}

SortWindow::~SortWindow() = default;

SortWindow* SortWindow::open(SortState& sort, ListState& list, std::function<void()> rendered,
                             QWidget* parent) {
  // The shared state is prepared for this list before the window exists, and rendered lets the
  // list's windows redraw at once.
  openSortWindow(sort, list);
  if (rendered) rendered();
  auto* w = new SortWindow(sort, std::move(rendered), parent);
  w->show();
  return w;
}

void SortWindow::render() {
  rendering_ = true;
  table_->setRowCount(static_cast<int>(state_.rows.size()));
  // Items are created only where missing and rewritten only when their text differs.
  for (int r = 0; r < table_->rowCount(); ++r) {
    for (int c = 0; c < 3; ++c) {
      const QString text = toQ(state_.rows[static_cast<size_t>(r)][static_cast<size_t>(c)]);
      QTableWidgetItem* item = table_->item(r, c);
      if (!item) table_->setItem(r, c, new QTableWidgetItem(text));
      else if (item->text() != text) item->setText(text);
    }
  }
  if (state_.editorVisible) {
    QStringList choices;
    for (const std::string& c : state_.choices) choices << toQ(c);
    editor_->clear();
    editor_->addItems(choices);
    // When editorText is not among the choices, indexOf gives -1 and the first choice is shown;
    // rendering_ keeps editorText itself unchanged.
    editor_->setCurrentIndex(
        std::max(0, static_cast<int>(choices.indexOf(toQ(state_.editorText)))));
  }
  rendering_ = false;
}

void SortWindow::edit(int row, int column) {
  const bool wasVisible = state_.editorVisible;
  editSortCell(state_, sort_, row, column);
  render();
  // The editor is moved only when it has just appeared or a real cell was hit, so a focus-in while
  // editing (row -1) leaves it in place.
  if (state_.editorVisible && (!wasVisible || row >= 0)) {
    // Over the cell: the table's place plus the cell's place in the table.
    const QRect cell = table_->visualRect(table_->model()->index(row, column));
    const QPoint topLeft = table_->viewport()->mapTo(this, cell.topLeft());
    editor_->setGeometry(topLeft.x(), topLeft.y(), table_->columnWidth(column), editor_->height());
    editor_->show();
    editor_->raise();
    // The viewport stops repainting while the editor covers a cell; commit turns repainting back
    // on.
    table_->viewport()->setUpdatesEnabled(false);
    editor_->setFocus(Qt::OtherFocusReason);
  }
}

void SortWindow::commit() {
  // With no editor open there is nothing to commit, so start and the event handlers can call this
  // at any time.
  if (!state_.editorVisible) return;
  // The combo's current text is read directly, because changes made during render were not
  // recorded.
  state_.editorText = fromQ(editor_->currentText());
  commitSortCell(state_);
  editor_->hide();
  table_->viewport()->setUpdatesEnabled(true);
  render();
}

void SortWindow::start() {
  // An open edit is committed first so that the sort uses it.
  commit();
  runMultiSort(state_, sort_);
  if (rendered_) rendered_();
  // Because of WA_DeleteOnClose, closing deletes the window, so nothing may follow this line.
  if (state_.closed) close();
}

bool SortWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == table_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
    const QModelIndex hit = table_->indexAt(pos);
    // A double-click outside any cell passes -1, -1.
    edit(hit.isValid() ? hit.row() : -1, hit.isValid() ? hit.column() : -1);
    // The double-click is consumed, so the table never handles it itself.
    return true;
  }
  if (watched == table_ && event->type() == QEvent::FocusIn) edit(-1, -1);
  if (watched == editor_) {
    // Focus lost to the combo's own popup list is not a commit; otherwise opening the list would
    // close the editor.
    if (event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
      commit();
    if (event->type() == QEvent::KeyRelease) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) commit();
    }
  }
  // All other events pass on unchanged.
  return QWidget::eventFilter(watched, event);
}

}  // namespace qlx
