#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <vector>

#include "window_shell.h"
#include "windows/picture/pictures.h"

class QCheckBox;
class QLineEdit;
class QListWidget;

namespace qlx {

class LogView;
class CopyBinding;
class ThumbnailLoader;

// PictureWindow: a grid of the marked MODs' thumbnails, filled from
// MainWindow or EditWindow, with its own marks and copy button. It lays out
// the controls, forwards their events to the core and renders PictureState;
// it is also the PicturePort of its operations.
class PictureWindow final : public QWidget, public PicturePort {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(PictureWindow)
 public:
  // A top-level window that MainWindow owns: it goes when MainWindow goes.
  // It shows the state it is given, which outlives it.
  PictureWindow(PictureState& state, MainContext& main, QWidget* owner);
  ~PictureWindow() override;

  PictureState& state() { return state_; }
  PictureContext& context() { return ctx_; }
  CopyBinding& copy() { return *copy_; }
  void render();

  // PicturePort
  void startThumbnails(uint64_t fill, const std::vector<std::string>& files) override;
  void focusGrid() override;

  // A preview file as a 192 x 108 thumbnail (see makeThumbnail).
  static QImage thumbnail(const QString& path);
  // Thumbnails are kept for the run, by file, size and time: a refill with
  // the same previews decodes nothing; a changed preview is decoded again.
  static void clearThumbnailCache();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildControls();
  void wire();
  void pullInputs();
  void run(const std::function<void()>& handler);
  void thumbnailReady(uint64_t fill, int image, const QImage& thumbnail);

  PictureState& state_;
  PictureContext ctx_;
  WindowShell shell_{this, state_.busy, nullptr};
  QListWidget* grid_ = nullptr;
  LogView* log_ = nullptr;
  QLineEdit* target_ = nullptr;
  QCheckBox* useDefault_ = nullptr;
  CopyBinding* copy_ = nullptr;
  ThumbnailLoader* loader_ = nullptr;
  // The grid's image list: image k of the fill, a null pixmap until made.
  std::vector<QPixmap> images_;
  QPixmap placeholder_;
  uint64_t itemsShown_ = ~uint64_t{0};
  size_t logShown_ = 0;
  bool rendering_ = false;
};

}  // namespace qlx
