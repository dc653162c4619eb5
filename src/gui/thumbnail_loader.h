#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qlx {

// A preview file as a 192 x 108 thumbnail: fitted into the frame, white
// showing the grid's background, decoded at a reduced size where the format
// allows. A null image when the file gives no picture, or when `cancelled`
// is raised while a JPEG is being decoded. Safe on any thread.
QImage makeThumbnail(const QString& path, const std::atomic<bool>* cancelled = nullptr);

// Makes the thumbnails of one batch of preview files at a time on worker
// threads and hands each to `arrived` on the thread that owns the loader, as
// it comes. Starting another batch or stopping abandons the running one: its
// decoding stops at the next rows it reads and none of its thumbnails
// arrives any more. The workers share nothing with the window; what they
// make reaches it only as a queued call to the loader, which Qt drops when
// the loader is gone.
//
// Thumbnails are kept for the run, by file, size and time: a batch with the
// same previews decodes nothing; a changed preview is decoded again.
class ThumbnailLoader final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(ThumbnailLoader)
 public:
  // `image` is the preview's place in its batch; a null thumbnail when the
  // preview gave no picture.
  using Arrived = std::function<void(uint64_t batch, int image, const QImage& thumbnail)>;
  ThumbnailLoader(Arrived arrived, QObject* parent);
  ~ThumbnailLoader() override;

  // Abandons the running batch and starts this one. Thumbnails kept from
  // earlier arrive before this returns.
  void start(uint64_t batch, const std::vector<QString>& files);
  void stop();

  static void clearCache();

 private:
  struct Batch;
  void deliver(const std::shared_ptr<Batch>& batch, int image, const QImage& thumbnail);

  Arrived arrived_;
  std::shared_ptr<Batch> batch_;
};

}  // namespace qlx
