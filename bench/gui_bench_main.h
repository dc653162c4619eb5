#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

#include "index/index_store.h"
#include "sample_index.h"

namespace qlx::bench {

// A run directory under the temporary folder, made anew: an index of
// `records` sample records, an empty content folder and the settings file.
inline QString sampleRunDir(const QString& name, int records) {
  const QString d = QDir::tempPath() + QStringLiteral("/") + name;
  QDir(d).removeRecursively();
  QDir().mkpath(d + QStringLiteral("/content"));
  const std::string index = (d + QStringLiteral("/DOZevu.edb")).toStdString();
  IndexStore::create(index);
  fillSampleIndex(index, records);
  QFile f(d + QStringLiteral("/ZEZuroz.txt"));
  f.open(QIODevice::WriteOnly);
  f.write((d + QStringLiteral("/content\r\nhttp://127.0.0.1:9/?id=\r\n")).toUtf8());
  return d;
}

// main() of the window benchmarks: offscreen unless a platform is named.
inline int runWindowBenchmarks(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace qlx::bench
