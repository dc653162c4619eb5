#include "thumbnail_loader.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QThreadPool>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <jpeglib.h>
#include <unistd.h>

#include "platform/files.h"

namespace qlx {
namespace {

constexpr int kThumbWidth = 192, kThumbHeight = 108;

// Thumbnails made this run: a full grid is about 6 MB, the cache at most
// seven of them. Only the loader's own thread touches it.
struct CachedThumbnail {
  qint64 size = -1;
  QDateTime modified;
  QImage image;
};
constexpr int kCachedThumbnails = 512;
QHash<QString, CachedThumbnail>& thumbnailCache() {
  static QHash<QString, CachedThumbnail> cache;
  return cache;
}

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

[[noreturn]] void onJpegError(j_common_ptr c) {
  std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1);
}
void quietJpeg(j_common_ptr) {}

// A JPEG file decoded by the decoder's own scaling, 1/2 to 1/8 of its size,
// as small as still covers the box: a huge picture is never held whole. Only
// plain C data lives across the error jump. A null image when the file is
// not a JPEG this path can read, or when `cancelled` is raised while it is
// decoded. The file stays open for the caller.
QImage decodeJpegReduced(int fd, QSize box, const std::atomic<bool>* cancelled) {
  const int own = ::dup(fd);
  if (own < 0) return {};
  std::FILE* f = ::fdopen(own, "rb");
  if (!f) {
    ::close(own);
    return {};
  }
  jpeg_decompress_struct c;
  JpegError err;
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = onJpegError;
  err.mgr.output_message = quietJpeg;
  unsigned char* volatile pixels = nullptr;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&c);
    std::fclose(f);
    std::free(pixels);
    return {};
  }
  jpeg_create_decompress(&c);
  jpeg_stdio_src(&c, f);
  jpeg_read_header(&c, TRUE);
  if (c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK) {
    jpeg_destroy_decompress(&c);
    std::fclose(f);
    return {};
  }
  c.scale_num = 1;
  c.scale_denom = 8;
  while (c.scale_denom > 1 &&
         (c.image_width / c.scale_denom < static_cast<JDIMENSION>(box.width()) ||
          c.image_height / c.scale_denom < static_cast<JDIMENSION>(box.height())))
    c.scale_denom /= 2;
  c.out_color_space = JCS_RGB;
  c.dct_method = JDCT_IFAST;
  c.do_fancy_upsampling = FALSE;
  c.do_block_smoothing = FALSE;
  jpeg_start_decompress(&c);
  // A thumbnail needs about two source rows per row it shows: the others
  // are skipped, which spares their colour conversion and upsampling.
  const size_t width = c.output_width, stride = width * 3;
  const JDIMENSION step =
      std::max<JDIMENSION>(1, c.output_height / (2 * static_cast<JDIMENSION>(box.height())));
  const size_t rows = (c.output_height + step - 1) / step;
  pixels = static_cast<unsigned char*>(std::malloc(stride * rows));
  if (!pixels) std::longjmp(err.jump, 1);
  size_t got = 0;
  while (c.output_scanline < c.output_height && got < rows) {
    if (cancelled && cancelled->load(std::memory_order_relaxed)) std::longjmp(err.jump, 1);
    JSAMPROW row = pixels + got * stride;
    if (jpeg_read_scanlines(&c, &row, 1) != 1) break;
    ++got;
    const JDIMENSION left = c.output_height - c.output_scanline;
    if (step > 1 && left > 0) jpeg_skip_scanlines(&c, std::min(step - 1, left));
  }
  const QSize shown = QSize(static_cast<int>(c.output_width), static_cast<int>(c.output_height))
                          .scaled(box, Qt::KeepAspectRatio)
                          .expandedTo(QSize(1, 1));
  jpeg_abort_decompress(&c);
  jpeg_destroy_decompress(&c);
  std::fclose(f);
  QImage image(static_cast<int>(width), static_cast<int>(got), QImage::Format_RGB888);
  for (size_t y = 0; y < got; ++y)
    std::memcpy(image.scanLine(static_cast<int>(y)), pixels + y * stride, stride);
  std::free(pixels);
  if (image.isNull()) return {};
  // The rows read stand for the whole height.
  image = image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return image;
}

}  // namespace

QImage makeThumbnail(const QString& path, const std::atomic<bool>* cancelled) {
  // Only a regular file is read: a pipe under a preview's name would hold
  // the window up for good.
  const int fd = openRegularFile(std::filesystem::path(QFile::encodeName(path).toStdString()));
  if (fd < 0) return {};
  QImage picture = decodeJpegReduced(fd, QSize(kThumbWidth, kThumbHeight), cancelled);
  if (cancelled && cancelled->load(std::memory_order_relaxed)) {
    ::close(fd);
    return {};
  }
  if (picture.isNull() && ::lseek(fd, 0, SEEK_SET) == 0) {
    // Other formats (a preview may be a PNG or GIF under its .jpg name).
    QFile file;
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
      QImageReader reader(&file);
      const QSize full = reader.size();
      if (full.isValid() && !full.isEmpty())
        reader.setScaledSize(
            full.scaled(kThumbWidth, kThumbHeight, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
      picture = reader.read();
    }
  }
  ::close(fd);
  if (picture.isNull()) return {};
  if (picture.width() > kThumbWidth || picture.height() > kThumbHeight)
    picture =
        picture.scaled(kThumbWidth, kThumbHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QImage thumb(kThumbWidth, kThumbHeight, QImage::Format_ARGB32);
  thumb.fill(Qt::white);
  {
    QPainter p(&thumb);
    p.drawImage((kThumbWidth - picture.width()) / 2, (kThumbHeight - picture.height()) / 2,
                picture);
  }
  // White is the transparent colour: it shows the grid's background.
  for (int y = 0; y < thumb.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(thumb.scanLine(y));
    for (int x = 0; x < thumb.width(); ++x)
      if ((line[x] & 0xFFFFFFu) == 0xFFFFFFu) line[x] = 0;
  }
  return thumb;
}

// What the workers of one batch share with the loader. The workers read
// the flag and, under the lock, whether the loader still takes their
// thumbnails; the loader lets go of the batch under the same lock, so no
// worker posts to a loader that is being destroyed.
struct ThumbnailLoader::Batch {
  uint64_t number = 0;
  std::atomic<bool> cancelled{false};
  std::mutex mutex;
  ThumbnailLoader* receiver = nullptr;  // guarded by mutex; nullptr once abandoned
  // Read on the loader's thread only: each file's size and time when the
  // batch started, to keep its thumbnail by.
  std::vector<std::pair<qint64, QDateTime>> stamps;
  std::vector<QString> files;
};

ThumbnailLoader::ThumbnailLoader(Arrived arrived, QObject* parent)
    : QObject(parent), arrived_(std::move(arrived)) {}

ThumbnailLoader::~ThumbnailLoader() { stop(); }

void ThumbnailLoader::stop() {
  if (!batch_) return;
  batch_->cancelled.store(true, std::memory_order_relaxed);
  {
    const std::lock_guard<std::mutex> lock(batch_->mutex);
    batch_->receiver = nullptr;
  }
  batch_.reset();
}

void ThumbnailLoader::start(uint64_t number, const std::vector<QString>& files) {
  stop();
  auto batch = std::make_shared<Batch>();
  batch->number = number;
  batch->receiver = this;
  batch->files = files;
  batch_ = batch;
  const auto& cache = thumbnailCache();
  std::vector<int> toDecode;
  for (size_t k = 0; k < files.size(); ++k) {
    const QFileInfo info(files[k]);
    batch->stamps.emplace_back(info.size(), info.lastModified());
    const auto hit = cache.constFind(files[k]);
    if (hit != cache.constEnd() && hit->size == info.size() && hit->modified == info.lastModified())
      arrived_(number, static_cast<int>(k), hit->image);
    else toDecode.push_back(static_cast<int>(k));
    // A thumbnail's arrival may have started another batch or stopped.
    if (batch_ != batch) return;
  }
  // In the grid's order, so the thumbnails fill in from the top.
  for (const int k : toDecode) {
    const QString path = files[static_cast<size_t>(k)];
    QThreadPool::globalInstance()->start([batch, k, path] {
      if (batch->cancelled.load(std::memory_order_relaxed)) return;
      QImage thumbnail = makeThumbnail(path, &batch->cancelled);
      const std::lock_guard<std::mutex> lock(batch->mutex);
      ThumbnailLoader* receiver = batch->receiver;
      if (!receiver) return;
      QMetaObject::invokeMethod(
          receiver,
          [receiver, batch, k, thumbnail = std::move(thumbnail)] {
            receiver->deliver(batch, k, thumbnail);
          },
          Qt::QueuedConnection);
    });
  }
}

void ThumbnailLoader::deliver(const std::shared_ptr<Batch>& batch, int image,
                              const QImage& thumbnail) {
  // A thumbnail of an abandoned batch that was already on its way.
  if (batch != batch_) return;
  auto& cache = thumbnailCache();
  if (cache.size() >= kCachedThumbnails) cache.clear();
  const auto& stamp = batch->stamps[static_cast<size_t>(image)];
  cache.insert(batch->files[static_cast<size_t>(image)], {stamp.first, stamp.second, thumbnail});
  arrived_(batch->number, image, thumbnail);
}

void ThumbnailLoader::clearCache() { thumbnailCache().clear(); }

}  // namespace qlx
