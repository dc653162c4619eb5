#include "picture_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <jpeglib.h>
#include <unistd.h>

#include "control_table.h"
#include "copy_binding.h"
#include "list_binding.h"
#include "platform/files.h"
#include "text.h"
#include "window_fit.h"
#include "windows/common/main_state.h"

namespace qlx {
namespace {

using Kind = ControlKind;

// PictureWindow's controls, one row each: name, kind, parent, place, size, caption.
const ControlRow kControls[] = {
    {"分组框1", Kind::Group, nullptr, 8, 8, 1048, 608, "图片选择区"},
    {"超级列表框1", Kind::List, "分组框1", 8, 16, 1032, 584, ""},
    {"画板1", Kind::Hidden, nullptr, 400, 232, 256, 145, ""},
    {"进度条1", Kind::Progress, nullptr, 8, 624, 736, 10, ""},
    {"进度条2", Kind::Progress, nullptr, 8, 638, 736, 10, ""},
    {"分组框2", Kind::Group, nullptr, 8, 648, 736, 64, ""},
    {"编辑框_查找结果", Kind::Memo, "分组框2", 3, 10, 729, 48, ""},
    {"编辑框_目标目录", Kind::Edit, nullptr, 752, 624, 240, 24, ""},
    {"选择框_默认目标目录", Kind::Check, nullptr, 1000, 624, 56, 24, "默认目标目录"},
    {"按钮_选择", Kind::Button, nullptr, 752, 656, 96, 24, "选择"},
    {"按钮_全选", Kind::Button, nullptr, 856, 656, 96, 24, "全部选择"},
    {"按钮_全部删除", Kind::Button, nullptr, 960, 656, 96, 24, "全部删除"},
    {"按钮_取消选择", Kind::Button, nullptr, 752, 688, 96, 24, "取消选择"},
    {"按钮_复制到", Kind::Button, nullptr, 856, 688, 96, 24, "复制到"},
    {"按钮_删除", Kind::Button, nullptr, 960, 688, 96, 24, "删除"},
};

constexpr int kThumbWidth = 192, kThumbHeight = 108;

// Thumbnails made this run: a full grid is about 6 MB, the cache at most
// seven of them.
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
// not a JPEG this path can read. The file stays open for the caller.
QImage decodeJpegReduced(int fd, QSize box) {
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

PictureWindow::PictureWindow(MainContext& main, QWidget* owner)
    : QWidget(owner, Qt::Window), ctx_{state_, *this, main} {
  setObjectName(QStringLiteral("PictureWindow"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("青岚匣 - 图片选择窗口"));
  buildControls();
  copy_ =
      new CopyBinding(this, {CopyWindow::Picture, &state_.log, nullptr, nullptr, &state_.copyBars},
                      main.state.contentFolder, [this] { render(); });
  copy_->context().targetBox = &state_.targetBox;
  wire();
  render();
}

PictureWindow::~PictureWindow() {
  // The worker ends before the state it reports into.
  copy_->shutDown();
  grid_->disconnect(this);
}

void PictureWindow::buildControls() {
  const double scale = layoutScale(font());
  const auto makeOwn = [this](const ControlRow& row, QWidget* parent) -> QWidget* {
    if (row.kind == Kind::List) {
      grid_ = new QListWidget(parent);
      grid_->setViewMode(QListView::IconMode);
      grid_->setIconSize(QSize(kThumbWidth, kThumbHeight));
      grid_->setMovement(QListView::Static);
      grid_->setResizeMode(QListView::Adjust);
      grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
      grid_->setUniformItemSizes(true);
      grid_->setSpacing(4);
      return grid_;
    }
    // The drawing surface: thumbnails are made off screen, it is never shown.
    auto* w = new QWidget(parent);
    w->setVisible(false);
    return w;
  };
  const QSize area = buildControlTable(this, {1072, 747}, scale, kControls, makeOwn);
  log_ = findChild<QPlainTextEdit*>(QStringLiteral("编辑框_查找结果"));
  target_ = findChild<QLineEdit*>(QStringLiteral("编辑框_目标目录"));
  useDefault_ = findChild<QCheckBox*>(QStringLiteral("选择框_默认目标目录"));
  fitWindow(this, this, area, parentWidget());
}

void PictureWindow::wire() {
  auto button = [this](const char* name, std::function<void()> handler) {
    auto* b = findChild<QPushButton*>(QString::fromUtf8(name));
    connect(b, &QPushButton::clicked, this, [this, handler = std::move(handler)] { run(handler); });
  };
  button("按钮_选择", [this] { markHighlightedPictures(ctx_); });
  button("按钮_全选", [this] { markAllPictures(state_); });
  button("按钮_取消选择", [this] { unmarkAllPictures(state_); });
  button("按钮_删除", [this] { deleteCurrentPicture(state_); });
  button("按钮_全部删除", [this] { deleteAllPictures(state_); });
  button("按钮_复制到", [this] {
    copy_->context().useDefaultTarget = state_.useDefaultTarget;
    copy_->start(markedPictureRows(state_));
  });
  connect(grid_, &QListWidget::itemDoubleClicked, this,
          [this] { run([this] { openPictureFolder(ctx_); }); });
  // The marks a user ticks on the thumbnails are the state's marks.
  connect(grid_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (rendering_) return;
    const int k = grid_->row(item);
    if (k >= 0 && k < static_cast<int>(state_.items.size()))
      state_.items[static_cast<size_t>(k)].marked = item->checkState() == Qt::Checked;
  });
  connect(target_, &QLineEdit::textEdited, this,
          [this](const QString& t) { state_.targetBox = fromQ(t); });
  connect(useDefault_, &QCheckBox::toggled, this,
          [this](bool on) { state_.useDefaultTarget = on; });
}

void PictureWindow::pullInputs() {
  state_.targetBox = fromQ(target_->text());
  state_.useDefaultTarget = useDefault_->isChecked();
  if (itemsShown_ != state_.itemsVersion) return;
  for (int k = 0; k < grid_->count() && k < static_cast<int>(state_.items.size()); ++k)
    state_.items[static_cast<size_t>(k)].highlighted = grid_->item(k)->isSelected();
  state_.current = grid_->currentRow();
}

void PictureWindow::run(const std::function<void()>& handler) {
  pullInputs();
  shell_.run(handler, &ctx_.main.state.busy);
  render();
  ctx_.main.port.afterHandler();
}

void PictureWindow::render() {
  rendering_ = true;
  if (itemsShown_ != state_.itemsVersion) {
    itemsShown_ = state_.itemsVersion;
    grid_->clear();
    for (const PictureItem& it : state_.items) {
      auto* item = new QListWidgetItem(toQ(it.id));
      if (it.image >= 0 && it.image < static_cast<int>(images_.size()))
        item->setIcon(QIcon(images_[static_cast<size_t>(it.image)]));
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(it.marked ? Qt::Checked : Qt::Unchecked);
      grid_->addItem(item);
    }
    if (state_.current >= 0 && state_.current < grid_->count())
      grid_->setCurrentRow(state_.current);
  } else {
    for (int k = 0; k < grid_->count() && k < static_cast<int>(state_.items.size()); ++k) {
      const Qt::CheckState want =
          state_.items[static_cast<size_t>(k)].marked ? Qt::Checked : Qt::Unchecked;
      if (grid_->item(k)->checkState() != want) grid_->item(k)->setCheckState(want);
    }
  }
  rendering_ = false;
  renderLog(log_, state_.log, logShown_);
  const QString target = toQ(state_.targetBox);
  if (target_->text() != target) target_->setText(target);
  if (useDefault_->isChecked() != state_.useDefaultTarget)
    useDefault_->setChecked(state_.useDefaultTarget);
  copy_->render();
  shell_.closeIfAsked();
}

QImage PictureWindow::thumbnail(const QString& path) {
  // Only a regular file is read: a pipe under a preview's name would hold
  // the window up for good.
  const int fd = openRegularFile(std::filesystem::path(QFile::encodeName(path).toStdString()));
  if (fd < 0) return {};
  QImage picture = decodeJpegReduced(fd, QSize(kThumbWidth, kThumbHeight));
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

void PictureWindow::clearThumbnailCache() { thumbnailCache().clear(); }

std::vector<int> PictureWindow::makeThumbnails(const std::vector<std::string>& files) {
  std::vector<QImage> made(files.size());
  std::vector<QString> paths;
  std::vector<QFileInfo> infos;
  std::vector<size_t> toDecode;
  auto& cache = thumbnailCache();
  for (size_t k = 0; k < files.size(); ++k) {
    paths.push_back(toQ(files[k]));
    infos.emplace_back(paths.back());
    const auto hit = cache.constFind(paths.back());
    if (hit != cache.constEnd() && hit->size == infos.back().size() &&
        hit->modified == infos.back().lastModified())
      made[k] = hit->image;
    else toDecode.push_back(k);
  }
  // Decoding is the cost; the previews are decoded side by side.
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next++) < toDecode.size();)
      made[toDecode[i]] = thumbnail(paths[toDecode[i]]);
  };
  const unsigned helpers =
      std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()), 8u) - 1;
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < helpers && t + 1 < toDecode.size(); ++t) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();
  if (cache.size() + static_cast<qsizetype>(toDecode.size()) > kCachedThumbnails) cache.clear();
  for (size_t k : toDecode)
    cache.insert(paths[k], {infos[k].size(), infos[k].lastModified(), made[k]});

  newImages_.clear();
  std::vector<int> indices;
  for (const QImage& image : made) {
    if (image.isNull()) {
      indices.push_back(-1);
      continue;
    }
    indices.push_back(static_cast<int>(newImages_.size()));
    newImages_.push_back(QPixmap::fromImage(image));
  }
  return indices;
}

void PictureWindow::useNewThumbnails() {
  grid_->clear();
  images_ = std::move(newImages_);
  newImages_.clear();
  // The items are rebuilt from the state at the next render.
  itemsShown_ = ~uint64_t{0};
}

void PictureWindow::focusGrid() { grid_->setFocus(Qt::OtherFocusReason); }

void PictureWindow::closeEvent(QCloseEvent* event) {
  // A handler or a fill running further down the stack: the window closes
  // once it has returned. A running copy asks first.
  if (shell_.mayClose(*copy_)) event->accept();
  else event->ignore();
}

}  // namespace qlx
