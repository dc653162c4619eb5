// Searches and the author's-works search in the real MainWindow (offscreen)
// on 50,000 rows, 10,000 of them hits: the highlight of every hit and the
// scroll after every hit reach the list view.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

#include "gui_bench_main.h"
#include "main_window.h"
#include "platform/codepage.h"

namespace {

constexpr int kRows = 50000;

qlx::MainWindow& window() {
  static QTemporaryDir dir;
  static qlx::MainWindow* w = [] {
    auto* mw = new qlx::MainWindow(dir.path());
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

template <typename T>
T* child(const char* name) {
  return window().findChild<T*>(QString::fromUtf8(name));
}

void BM_NameSearchTenThousandHits(benchmark::State& st) {
  window();
  child<QComboBox>("组合框_查找项目")->setCurrentText(QStringLiteral("名称"));
  child<QLineEdit>("编辑框_查找条件")->setText(QStringLiteral("汉化"));
  auto* button = child<QPushButton>("按钮_文本输入查找");
  for (auto _ : st) {
    button->click();
    QApplication::processEvents();  // the paint after the handler
  }
  st.counters["hits"] = window().state().list.highlightedCount();
}

void BM_AuthorsWorks(benchmark::State& st) {
  window();
  auto* button = child<QPushButton>("按钮_选中作者查作品");
  for (auto _ : st) {
    st.PauseTiming();
    window().state().list.clearHighlights();
    for (int r = 0; r < 2000; ++r) window().state().list.setMarked(r * 7, true);
    window().render();
    st.ResumeTiming();
    button->click();
    QApplication::processEvents();
  }
  st.counters["hits"] = window().state().list.highlightedCount();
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
BENCHMARK(BM_JumpToNumber)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return qlx::bench::runWindowBenchmarks(argc, argv); }
