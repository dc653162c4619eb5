#include <QImage>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "log_view.h"
#include "gui_support.h"
#include "picture_window.h"
#include "thumbnail_loader.h"

using namespace qlx;
using namespace qlx::guitest;
namespace fs = std::filesystem;

// PictureWindow opens with a placeholder for every preview and its
// thumbnails fill in as worker threads make them; the window takes clicks
// meanwhile, and a close or a refill drops what is still on its way.
class PictureWindowTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void init() { PictureWindow::clearThumbnailCache(); }
  void opensWithPlaceholdersAndTakesClicksWhileThumbnailsFillIn();
  void closingWhileThumbnailsAreMadeIsSafe();
  void aRefillMidwayShowsOnlyTheNewPreviews();
  void aCancelledDecodingMakesNoThumbnail();
};

namespace {

fs::path local(const QString& p) { return fs::path(p.toStdString()); }

// A preview file that is no picture.
void writeNoPicture(const QString& content, const std::string& id) {
  fs::create_directories(local(content) / id);
  std::ofstream(local(content) / id / (id + ".jpg")) << "no picture";
}

// A 1920 x 1080 preview of one colour with noise over it, like a busy
// picture, so that decoding takes a while.
void writePreview(const QString& content, const std::string& id, QColor colour) {
  fs::create_directories(local(content) / id);
  QImage image(1920, 1080, QImage::Format_RGB32);
  uint32_t seed = static_cast<uint32_t>(std::stoul(id));
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int n = static_cast<int>(seed >> 26);  // 0..63
      line[x] = qRgb(qBound(0, colour.red() - 32 + n, 255), qBound(0, colour.green() - 32 + n, 255),
                     qBound(0, colour.blue() - 32 + n, 255));
    }
  }
  QVERIFY(image.save(QString::fromStdString((local(content) / id / (id + ".jpg")).string()), "JPEG",
                     90));
}

void markOnly(MainWindow* w, std::initializer_list<int> rows) {
  w->state().list.setAllMarked(false);
  for (int r : rows) w->state().list.setMarked(r, true);
  w->render();
}

QRgb middle(QListWidgetItem* item) { return item->icon().pixmap(192, 108).toImage().pixel(96, 54); }

QStringList captions(QListWidget* grid) {
  QStringList out;
  for (int k = 0; k < grid->count(); ++k) out << grid->item(k)->text();
  return out;
}

QString logOf(PictureWindow* p) { return child<LogView>(p, "编辑框_查找结果")->toPlainText(); }

}  // namespace

void PictureWindowTest::opensWithPlaceholdersAndTakesClicksWhileThumbnailsFillIn() {
  RunDir dir({"6001", "6002", "6003", "6004"});
  writePreview(dir.contentFolder(), "6001", Qt::red);
  writePreview(dir.contentFolder(), "6002", Qt::green);
  writeNoPicture(dir.contentFolder(), "6003");
  writePreview(dir.contentFolder(), "6004", Qt::blue);
  auto w = startMainWindow(dir.path());
  markOnly(w.get(), {0, 1, 2, 3});
  // click() runs the handler without processing events afterwards.
  child<QPushButton>(w.get(), "按钮_图片选择")->click();

  // The click has returned and no thumbnail has come back yet: every MOD
  // with a preview file is in the grid, each with the grey placeholder.
  PictureWindow* p = w->pictureWindow();
  QVERIFY(p);
  auto* grid = child<QListWidget>(p, "超级列表框1");
  QCOMPARE(captions(grid), QStringList({"6001", "6002", "6003", "6004"}));
  for (int k = 0; k < grid->count(); ++k) QCOMPARE(middle(grid->item(k)), qRgb(0xE8, 0xE8, 0xE8));
  QCOMPARE(logOf(p), QStringLiteral("正在生成预览图，请稍等..."));
  QCOMPARE(p->state().thumbnailsPending, 4);

  // The buttons work meanwhile; the last item is picked and stays picked
  // when the unreadable one before it drops out.
  child<QPushButton>(p, "按钮_全选")->click();
  grid->setCurrentRow(3);
  QTRY_COMPARE(p->state().thumbnailsPending, 0);
  QCOMPARE(captions(grid), QStringList({"6001", "6002", "6004"}));
  QCOMPARE(grid->currentItem()->text(), QStringLiteral("6004"));
  QVERIFY(grid->currentItem()->isSelected());
  for (int k = 0; k < grid->count(); ++k) QCOMPARE(grid->item(k)->checkState(), Qt::Checked);
  QVERIFY(qRed(middle(grid->item(0))) > 180 && qGreen(middle(grid->item(0))) < 80);
  QVERIFY(qGreen(middle(grid->item(1))) > 180 && qBlue(middle(grid->item(1))) < 80);
  QVERIFY(qBlue(middle(grid->item(2))) > 180 && qRed(middle(grid->item(2))) < 80);
  QCOMPARE(logOf(p),
           QStringLiteral("正在生成预览图，请稍等...\n已选择MOD个数：4\n预览图生成完毕..."));
  // 删除 takes the current item, which is still 6004.
  QTest::mouseClick(child<QPushButton>(p, "按钮_删除"), Qt::LeftButton);
  QCOMPARE(captions(grid), QStringList({"6001", "6002"}));
}

void PictureWindowTest::closingWhileThumbnailsAreMadeIsSafe() {
  std::vector<std::string> ids;
  for (int k = 1; k <= 8; ++k) ids.push_back(std::to_string(7000 + k));
  RunDir dir(ids);
  for (const auto& id : ids) writePreview(dir.contentFolder(), id, Qt::darkCyan);
  auto w = startMainWindow(dir.path());
  markOnly(w.get(), {0, 1, 2, 3, 4, 5, 6, 7});
  auto* fill = child<QPushButton>(w.get(), "按钮_图片选择");
  fill->click();
  QPointer<PictureWindow> gone = w->pictureWindow();
  QVERIFY(gone);
  QVERIFY(gone->state().thumbnailsPending > 0);
  gone->close();
  QTRY_VERIFY(!gone);
  QVERIFY(!w->pictureWindow());
  // Whatever the workers were making has nowhere to go.
  QTest::qWait(300);

  // The next fill opens a new window that gets all its thumbnails.
  QTest::mouseClick(fill, Qt::LeftButton);
  PictureWindow* p = w->pictureWindow();
  QVERIFY(p);
  QTRY_COMPARE(p->state().thumbnailsPending, 0);
  QCOMPARE(child<QListWidget>(p, "超级列表框1")->count(), 8);
  QCOMPARE(logOf(p), QStringLiteral("正在生成预览图，请稍等...\n预览图生成完毕..."));
}

void PictureWindowTest::aRefillMidwayShowsOnlyTheNewPreviews() {
  RunDir dir({"8001", "8002", "8003", "8004", "8005", "8006"});
  for (const char* id : {"8001", "8002", "8003", "8004"})
    writePreview(dir.contentFolder(), id, Qt::red);
  writeNoPicture(dir.contentFolder(), "8005");
  writePreview(dir.contentFolder(), "8006", Qt::blue);
  auto w = startMainWindow(dir.path());
  auto* fill = child<QPushButton>(w.get(), "按钮_图片选择");
  markOnly(w.get(), {0, 1, 2, 3});
  fill->click();
  PictureWindow* p = w->pictureWindow();
  QVERIFY(p);
  // Refilled before any thumbnail of the first fill came back.
  markOnly(w.get(), {4, 5});
  fill->click();
  QCOMPARE(w->pictureWindow(), p);
  auto* grid = child<QListWidget>(p, "超级列表框1");
  QTRY_COMPARE(p->state().thumbnailsPending, 0);
  // Late thumbnails of the first fill would land on images 0 to 3.
  QTest::qWait(300);
  QCOMPARE(captions(grid), QStringList({"8006"}));
  QVERIFY(qBlue(middle(grid->item(0))) > 180 && qRed(middle(grid->item(0))) < 80);
  QCOMPARE(logOf(p),
           QStringLiteral("正在生成预览图，请稍等...正在生成预览图，请稍等...\n预览图生成完毕..."));
}

// A close or a refill raises the flag: the decoding stops, and the file is
// not read again as some other format either.
void PictureWindowTest::aCancelledDecodingMakesNoThumbnail() {
  QTemporaryDir dir;
  writePreview(dir.path(), "9001", Qt::red);
  const QString file = dir.path() + "/9001/9001.jpg";
  std::atomic<bool> cancelled{false};
  QVERIFY(!makeThumbnail(file, &cancelled).isNull());
  cancelled = true;
  QVERIFY(makeThumbnail(file, &cancelled).isNull());
}

QLX_GUI_TEST_MAIN(PictureWindowTest)
#include "picture_window_test.moc"
