#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QObject>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <jpeglib.h>
#include <string>
#include <vector>

#include "index/index_store.h"
#include "main_window.h"
#include "window_set.h"
#include "picture_window.h"
#include "windows/picture/pictures.h"

namespace qlx::bench {

// Writes a width x height baseline JPEG a row at a time; `row` fills one
// row of RGB samples for row y.
inline bool writeJpeg(const std::string& path, int width, int height, int quality,
                      const std::function<void(int y, std::vector<JSAMPLE>& rgb)>& row) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> samples(static_cast<size_t>(width) * 3);
  while (c.next_scanline < c.image_height) {
    row(static_cast<int>(c.next_scanline), samples);
    JSAMPROW rows[1] = {samples.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return std::fclose(f) == 0;
}

// A run folder under the temporary folder with `count` MODs, numbered from
// firstId + 1, each with its folder in content/ and its preview written by
// `preview` (MOD k, the preview's path), and a ZEZuroz.txt naming content/.
// It goes with the object.
struct PictureRunFolder {
  QString dir;
  PictureRunFolder(const QString& name, int count, long long firstId,
                   const std::function<void(int k, const std::string& path)>& preview) {
    namespace fs = std::filesystem;
    dir = QDir::tempPath() + QLatin1Char('/') + name;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir + QStringLiteral("/content"));
    const fs::path content = (dir + QStringLiteral("/content")).toStdString();
    const std::string index = (dir + QStringLiteral("/DOZevu.edb")).toStdString();
    IndexStore::create(index);
    IndexStore store;
    store.open(index);
    for (int k = 1; k <= count; ++k) {
      const std::string id = std::to_string(firstId + k);
      store.addRecord(k, id);
      fs::create_directories(content / id);
      preview(k, (content / id / (id + ".jpg")).string());
    }
    store.close();
    QFile f(dir + QStringLiteral("/ZEZuroz.txt"));
    f.open(QIODevice::WriteOnly);
    f.write((dir + QStringLiteral("/content\r\nhttp://127.0.0.1:9/?id=\r\n")).toUtf8());
  }
  ~PictureRunFolder() { QDir(dir).removeRecursively(); }
  PictureRunFolder(const PictureRunFolder&) = delete;
  PictureRunFolder& operator=(const PictureRunFolder&) = delete;
};

// MainWindow started on its run folder with every row marked.
inline void startWithAllMarked(MainWindow& w) {
  w.setFinishWait(0);
  w.show();
  w.startUp();
  w.state().list.setAllMarked(true);
}

// What one fill of PictureWindow took.
struct FillTimes {
  double totalMs = 0;        // from the click until the last thumbnail is shown
  double stallMs = 0;        // the longest time the window thread kept away from its events
  double handlerMs = 0;      // the click's handler
  double eventsStallMs = 0;  // the longest wake-up of the event loop after it
};

// 图片选择 in MainWindow with its marked rows, then the event loop until
// PictureWindow has shown its last thumbnail. The window thread is away
// from its events while the handler runs and from each wake-up of the
// event loop until it would wait again: the longest of these is the stall
// a user would feel.
inline FillTimes fillAndShowAll(MainWindow& w) {
  FillTimes times;
  QElapsedTimer clock;
  clock.start();
  qint64 busySince = 0, longest = 0;
  auto* dispatcher = QAbstractEventDispatcher::instance();
  QObject guard;
  QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &guard,
                   [&] { longest = std::max(longest, clock.nsecsElapsed() - busySince); });
  QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &guard,
                   [&] { busySince = clock.nsecsElapsed(); });
  fillPictureWindow(w.context().listWindow());
  w.afterHandler();
  const qint64 handler = clock.nsecsElapsed();
  times.handlerMs = static_cast<double>(handler) / 1e6;
  longest = 0;
  PictureWindow* p = w.pictureWindow();
  while (p && p->state().thumbnailsPending > 0) {
    busySince = clock.nsecsElapsed();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    longest = std::max(longest, clock.nsecsElapsed() - busySince);
  }
  // What is shown is painted.
  busySince = clock.nsecsElapsed();
  QCoreApplication::processEvents();
  longest = std::max(longest, clock.nsecsElapsed() - busySince);
  times.totalMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  times.eventsStallMs = static_cast<double>(longest) / 1e6;
  times.stallMs = static_cast<double>(std::max(handler, longest)) / 1e6;
  return times;
}

}  // namespace qlx::bench
