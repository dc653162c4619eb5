// Exporting an index of 50,000 records with realistic field sizes to CSV,
// next to sqlite3 -csv over the same table, timed in the same run.
//
//   build-dir/bench/csv_export_bench [--benchmark_filter=...]
//   QLX_BENCH_RECORDS=10000 to use fewer records.
// The counter sqlite3_ms is the anchor; ratio is the export's time over it.
// cpu_ms and sqlite3_cpu_ms are the CPU times of both and cpu_ratio their
// ratio, steadier than wall-clock times on a busy machine.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "cpu_time.h"
#include "export/csv_export.h"
#include "index/index_store.h"
#include "platform/files.h"
#include "sample_index.h"

namespace fs = std::filesystem;
using namespace qlx;

namespace {

struct Corpus {
  fs::path root;
  std::string index, out;
  int records = 0;
  double sqliteMs = -1, sqliteCpuMs = -1;

  Corpus() {
    const char* env = std::getenv("QLX_BENCH_RECORDS");
    records = env ? std::atoi(env) : 50000;
    root = fs::temp_directory_path() / ("qlx-csv-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(root);
    index = (root / "DOZevu.edb").string();
    out = (root / "out.csv").string();
    IndexStore::create(index);
    fillSampleIndex(index, records);
  }
  ~Corpus() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // sqlite3 -csv over the same table, page cache as warm as for the export:
  // once to warm it, once timed.
  void timeSqlite() {
    const std::string cmd = "sqlite3 -csv -header '" + index + "' 'SELECT * FROM records' > '" +
                            (root / "sqlite.csv").string() + "'";
    if (std::system(cmd.c_str()) != 0) return;
    const double cpu0 = qlx::bench::childrenCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) return;
    sqliteMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    sqliteCpuMs = qlx::bench::childrenCpuMs() - cpu0;
  }
};

Corpus& corpus() {
  static Corpus c;
  return c;
}

void BM_ExportIndexCsv(benchmark::State& st) {
  Corpus& c = corpus();
  if (c.sqliteMs < 0) c.timeSqlite();
  double totalMs = 0, cpuMs = 0;
  for (auto _ : st) {
    const double cpu0 = qlx::bench::processCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    if (exportIndexCsv(c.index, c.out, true) != CsvExportResult::Ok)
      st.SkipWithError("export failed");
    totalMs +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    cpuMs += qlx::bench::processCpuMs() - cpu0;
  }
  st.counters["records"] = c.records;
  if (c.sqliteMs > 0 && st.iterations() > 0)
    st.counters["ratio"] = totalMs / static_cast<double>(st.iterations()) / c.sqliteMs;
  st.counters["sqlite3_ms"] = c.sqliteMs;
  st.counters["sqlite3_cpu_ms"] = c.sqliteCpuMs;
  if (st.iterations() > 0) {
    st.counters["cpu_ms"] = cpuMs / static_cast<double>(st.iterations());
    if (c.sqliteCpuMs > 0)
      st.counters["cpu_ratio"] = cpuMs / static_cast<double>(st.iterations()) / c.sqliteCpuMs;
  }
  st.counters["csv_mb"] = static_cast<double>(fileSize(c.out)) / 1e6;
}
BENCHMARK(BM_ExportIndexCsv)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
