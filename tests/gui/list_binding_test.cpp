#include <QPaintEvent>
#include <QRegion>
#include <QScrollBar>
#include <QTableView>
#include <QWidget>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <random>

#include "list_binding.h"
#include "lists/list_state.h"

using namespace qlx;

class ListBindingTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void deferredScrollsEndWhereTheViewsOwnScrollsEnd();
  void highlightsReplacedByOthersAreExactlyTheSelection();
  void highlightsComeBackAfterTheSelectionChangedOtherwise();
  void changedMarksArePaintedAgain();
};

namespace {
std::vector<int> selectedRows(const ListBinding& binding) {
  std::vector<int> rows;
  for (const QModelIndex& i : binding.view()->selectionModel()->selectedRows())
    rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}
}  // namespace

// A search asks for every hit to be made visible and the view is scrolled
// once at the end: it must end on the row that scrolling the view at every
// request would have left at its top.
void ListBindingTest::deferredScrollsEndWhereTheViewsOwnScrollsEnd() {
  ListState state(3);
  for (int r = 0; r < 400; ++r) state.appendRow({std::to_string(r + 1), "code", "name"});
  QWidget window;
  ListBinding binding(state, {"a", "b", "c"}, {60, 60, 60}, 1.0, {}, &window);
  QTableView* view = binding.view();
  QScrollBar* down = view->verticalScrollBar();
  std::mt19937 rng(7);
  // Heights that hold a whole number of rows and ones that cut the last.
  for (int height : {200, 207, 333, 40}) {
    view->setGeometry(0, 0, 240, height);
    window.resize(240, height);
    window.show();
    binding.render();
    QCoreApplication::processEvents();
    for (int round = 0; round < 30; ++round) {
      std::vector<int> rows;
      std::uniform_int_distribution<int> pick(-2, 401);
      const int n = round % 5 == 0 ? 1 : 1 + static_cast<int>(rng() % 40);
      // Runs going down as a search's hits do, and jumps anywhere.
      int at = pick(rng);
      for (int k = 0; k < n; ++k) {
        rows.push_back(round % 2 == 0 ? pick(rng) : at);
        at += static_cast<int>(rng() % 30);
      }
      const int start = static_cast<int>(rng() % 420);
      down->setValue(start);
      for (int row : rows) binding.ensureRowVisible(row, false);
      const int expected = down->value();

      down->setValue(start);
      for (int row : rows) binding.ensureRowVisible(row, true);
      QCOMPARE(down->value(), std::clamp(start, 0, down->maximum()));  // nothing moved yet
      binding.render();
      QCOMPARE(down->value(), expected);
    }
  }
}

// Highlights that replace others (a search for other rows) are the view's
// selection exactly, row for row, and the current row stays where it was.
void ListBindingTest::highlightsReplacedByOthersAreExactlyTheSelection() {
  ListState state(3);
  for (int r = 0; r < 300; ++r) state.appendRow({std::to_string(r + 1), "code", "name"});
  QWidget window;
  ListBinding binding(state, {"a", "b", "c"}, {60, 60, 60}, 1.0, {}, &window);
  window.resize(240, 200);
  window.show();
  binding.render();
  binding.selectCurrentRow(7);
  auto selected = [&] { return selectedRows(binding); };
  const std::vector<std::function<bool(int)>> sets = {
      [](int r) { return r % 5 == 0; }, [](int r) { return r % 5 != 0; },
      [](int r) { return r % 5 != 0; }, [](int r) { return r % 3 == 0 || r > 250; },
      [](int) { return false; },        [](int r) { return r == 299; }};
  for (size_t k = 0; k < sets.size(); ++k) {
    state.clearHighlights();
    std::vector<int> expected;
    for (int r = 0; r < state.rowCount(); ++r) {
      if (!sets[k](r)) continue;
      state.setHighlighted(r, true);
      expected.push_back(r);
    }
    binding.render();
    QCOMPARE(selected(), expected);
    QCOMPARE(binding.currentRow(), 7);
  }
}

// The program's highlights go into the view again when they are the same
// as the last ones it put there but the view's selection changed since in
// another way: the user clicked a row, or the rows were reordered (which
// empties the view's selection) with the highlighted ones where they were.
void ListBindingTest::highlightsComeBackAfterTheSelectionChangedOtherwise() {
  struct Case {
    const char* what;
    std::function<void(ListState&, ListBinding&)> meanwhile;
  };
  const std::vector<Case> cases = {
      {"the user clicks another row",
       [](ListState&, ListBinding& binding) {
         QTableView* view = binding.view();
         QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                           view->visualRect(view->model()->index(8, 1)).center());
       }},
      {"the first two rows change places",
       [](ListState& state, ListBinding& binding) {
         state.reorder({1, 0, 2, 3, 4, 5, 6, 7, 8, 9});
         binding.render();
       }},
  };
  for (const Case& c : cases) {
    ListState state(3);
    for (int r = 0; r < 10; ++r) state.appendRow({std::to_string(r + 1), "code", "name"});
    QWidget window;
    ListBinding binding(state, {"a", "b", "c"}, {60, 60, 60}, 1.0, {}, &window);
    window.resize(240, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto highlight = [&] {
      state.clearHighlights();
      state.setHighlighted(2, true);
      state.setHighlighted(5, true);
      binding.render();
    };
    highlight();
    QCOMPARE(selectedRows(binding), (std::vector<int>{2, 5}));
    c.meanwhile(state, binding);
    highlight();
    QVERIFY2(selectedRows(binding) == (std::vector<int>{2, 5}), c.what);
  }
}

// Marks set or cleared on many rows at once repaint the check boxes of the
// rows on screen, whether or not their texts changed with them.
void ListBindingTest::changedMarksArePaintedAgain() {
  struct Repaints : QObject {
    QRegion painted;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
      return false;
    }
  };
  const std::vector<std::pair<const char*, std::function<void(ListState&)>>> changes = {
      {"marks alone", [](ListState& s) { s.setAllMarked(true); }},
      {"marks and a text",
       [](ListState& s) {
         s.setAllMarked(true);
         s.setCell(3, 2, "renamed");
       }},
  };
  for (const auto& [what, change] : changes) {
    ListState state(3);
    for (int r = 0; r < 300; ++r) state.appendRow({std::to_string(r + 1), "code", "name"});
    QWidget window;
    ListBinding binding(state, {"a", "b", "c"}, {60, 60, 60}, 1.0, {}, &window);
    binding.view()->resize(240, 200);
    window.resize(240, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    binding.render();
    QCoreApplication::processEvents();
    Repaints repaints;
    binding.view()->viewport()->installEventFilter(&repaints);
    change(state);
    binding.render();
    QCoreApplication::processEvents();
    for (int r = 0; r < 5; ++r) {
      const QRect box = binding.view()->visualRect(binding.view()->model()->index(r, 0));
      QVERIFY2(repaints.painted.contains(box), what);
    }
  }
}

QTEST_MAIN(ListBindingTest)
#include "list_binding_test.moc"
