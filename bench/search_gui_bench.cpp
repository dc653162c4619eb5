// Searches, the author's-works search and the mark buttons in the real
// MainWindow (offscreen) on 50,000 rows, 10,000 of them hits, each beside the
// same operation on the same rows in the core with a window that does
// nothing (x_core: the window's CPU time over the core's).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <functional>

#include "cpu_time.h"
#include "gui_bench_main.h"
#include "lists/marks.h"
#include "main_window.h"
#include "window_set.h"
#include "platform/codepage.h"
#include "quiet_port.h"
#include "windows/main/main_search.h"

namespace {

constexpr int kRows = 50000;

qlx::MainWindow& window() {
  static QTemporaryDir dir;
  static qlx::MainWindow* w = [] {
    auto* mw = &(new qlx::WindowSet(dir.path()))->mainWindow;
    qlx::ListState& list = mw->state().list;
    list.reserve(kRows);
    for (int r = 0; r < kRows; ++r) {
      std::vector<std::string> cells(19);
      cells[0] = std::to_string(r + 1);
      cells[1] = std::to_string(100000000 + r);
      cells[2] = qlx::gbk(r % 5 == 0 ? "城市道路汉化 Road Pack" : "城市建筑 Building Pack");
      cells[3] = "author" + std::to_string(r % 3000);
      list.appendRow(std::move(cells));
    }
    mw->show();
    mw->render();
    QApplication::processEvents();
    return mw;
  }();
  return *w;
}

// The core's side of a benchmark: the window's rows, inputs and marks in a
// state of their own, driven through a port that does nothing.
struct Core {
  qlx::MainState state;
  qlx::bench::QuietPort port;
  qlx::MainContext ctx{state, port, "", nullptr, 0};
  Core() {
    const qlx::MainState& w = window().state();
    state.list = w.list;
    state.list.takeChanges();
    state.searchItem = w.searchItem;
    state.searchCondition = w.searchCondition;
    state.fuzzy = w.fuzzy;
  }
};

// Times `window` and then `core` as often as the benchmark ran, each with
// `prepare` before it, and reports both CPU times and their ratio.
void compareWithCore(benchmark::State& st, const std::function<void()>& prepare,
                     const std::function<void()>& window, Core& core,
                     const std::function<void(Core&)>& prepareCore,
                     const std::function<void(Core&)>& inCore) {
  double windowMs = 0;
  for (auto _ : st) {
    st.PauseTiming();
    prepare();
    QApplication::processEvents();
    st.ResumeTiming();
    const double before = qlx::bench::processCpuMs();
    window();
    QApplication::processEvents();  // the paint after the handler
    windowMs += qlx::bench::processCpuMs() - before;
  }
  double coreMs = 0;
  for (int k = 0; k < st.iterations(); ++k) {
    prepareCore(core);
    const double before = qlx::bench::processCpuMs();
    inCore(core);
    coreMs += qlx::bench::processCpuMs() - before;
  }
  const auto n = static_cast<double>(st.iterations());
  st.counters["window_cpu_ms"] = windowMs / n;
  st.counters["core_cpu_ms"] = coreMs / n;
  st.counters["x_core"] = coreMs > 0 ? windowMs / coreMs : 0;
}

template <typename T>
T* child(const char* name) {
  return window().findChild<T*>(QString::fromUtf8(name));
}

void BM_NameSearchTenThousandHits(benchmark::State& st) {
  window();
  child<QComboBox>("组合框_查找项目")->setCurrentText(QStringLiteral("名称"));
  child<QLineEdit>("编辑框_查找条件")->setText(QStringLiteral("汉化"));
  auto* button = child<QPushButton>("按钮_文本输入查找");
  button->click();
  QApplication::processEvents();
  Core core;
  compareWithCore(
      st, [] {}, [button] { button->click(); }, core, [](Core& c) { c.state.log.clear(); },
      [](Core& c) { qlx::runMainSearch(c.ctx, false); });
  st.counters["hits"] = window().state().list.highlightedCount();
  if (core.state.list.highlightedCount() != window().state().list.highlightedCount())
    st.SkipWithError("the core found other rows");
}

// Searches for other rows in turn: 10,000 hits on every fifth row, then the
// 40,000 rows between them (10,000 ranges each), so that each search takes
// highlights away and gives others.
void BM_SearchesForOtherRowsInTurn(benchmark::State& st) {
  window();
  child<QComboBox>("组合框_查找项目")->setCurrentText(QStringLiteral("名称"));
  auto* condition = child<QLineEdit>("编辑框_查找条件");
  auto* button = child<QPushButton>("按钮_文本输入查找");
  bool other = false;
  auto next = [&] {
    other = !other;
    condition->setText(other ? QStringLiteral("建筑") : QStringLiteral("汉化"));
  };
  next();
  button->click();
  Core core;
  compareWithCore(
      st, next, [button] { button->click(); }, core,
      [&](Core& c) {
        c.state.log.clear();
        c.state.searchCondition = qlx::gbk(other ? "汉化" : "建筑");
        other = !other;
      },
      [](Core& c) { qlx::runMainSearch(c.ctx, false); });
}

// Every 7th of the first 14,000 rows marked, the highlights cleared.
void markSomeRows(qlx::ListState& list) {
  list.clearHighlights();
  for (int r = 0; r < 2000; ++r) list.setMarked(r * 7, true);
}

void BM_AuthorsWorks(benchmark::State& st) {
  window();
  auto* button = child<QPushButton>("按钮_选中作者查作品");
  Core core;
  compareWithCore(
      st,
      [] {
        markSomeRows(window().state().list);
        window().render();
      },
      [button] { button->click(); }, core,
      [](Core& c) {
        markSomeRows(c.state.list);
        c.state.log.clear();
      },
      [](Core& c) { qlx::findAuthorsWorks(c.ctx.listWindow()); });
  st.counters["hits"] = window().state().list.highlightedCount();
  if (core.state.list.highlightedCount() != window().state().list.highlightedCount())
    st.SkipWithError("the core found other rows");
}

// "选择" with 10,000 rows highlighted, then "取消选择", on 50,000 rows.
void BM_MarkAndUnmarkHighlightedRows(benchmark::State& st) {
  window();
  auto highlight = [](qlx::ListState& list) {
    list.clearHighlights();
    for (int r = 0; r < kRows; r += 5) list.setHighlighted(r, true);
  };
  auto* mark = child<QPushButton>("按钮_选择");
  auto* unmark = child<QPushButton>("按钮_取消选择");
  Core core;
  compareWithCore(
      st,
      [&] {
        highlight(window().state().list);
        window().render();
      },
      [mark, unmark] {
        mark->click();
        QApplication::processEvents();
        unmark->click();
      },
      core,
      [&](Core& c) {
        highlight(c.state.list);
        c.state.log.clear();
      },
      [](Core& c) {
        qlx::markHighlightedRows(c.ctx.listWindow());
        qlx::unmarkAllRows(c.ctx.listWindow());
      });
}

void BM_JumpToNumber(benchmark::State& st) {
  window();
  child<QLineEdit>("编辑框_跳转")->setText(QStringLiteral("25000"));
  auto* button = child<QPushButton>("按钮_跳转");
  for (auto _ : st) {
    button->click();
    QApplication::processEvents();
  }
}

BENCHMARK(BM_NameSearchTenThousandHits)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AuthorsWorks)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchesForOtherRowsInTurn)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_MarkAndUnmarkHighlightedRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_JumpToNumber)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return qlx::bench::runWindowBenchmarks(argc, argv); }
