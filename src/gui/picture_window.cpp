/*
 * Builds the picture window from a control table and keeps it in step with a PictureState. Button
 * clicks go through run(): the control values are pulled into the state, the core handler runs
 * under the window shell, and the state is rendered back into the grid, log, target box and copy
 * binding. Thumbnails come from a ThumbnailLoader tagged with a fill number. Each one is stored in
 * images_, passed to thumbnailArrived, and patched into the grid in place when the grid still
 * matches itemsVersion. Otherwise the next render rebuilds the whole grid.
 */
#include "picture_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColor>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "log_view.h"
#include "control_table.h"
#include "copy_binding.h"
#include "list_binding.h"
#include "text.h"
#include "thumbnail_loader.h"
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
    {"编辑框_查找结果", Kind::Log, "分组框2", 3, 10, 729, 48, ""},
    {"编辑框_目标目录", Kind::Edit, nullptr, 752, 624, 240, 24, ""},
    {"选择框_默认目标目录", Kind::Check, nullptr, 1000, 624, 56, 24, "默认目标目录"},
    {"按钮_选择", Kind::Button, nullptr, 752, 656, 96, 24, "选择"},
    {"按钮_全选", Kind::Button, nullptr, 856, 656, 96, 24, "全部选择"},
    {"按钮_全部删除", Kind::Button, nullptr, 960, 656, 96, 24, "全部删除"},
    {"按钮_取消选择", Kind::Button, nullptr, 752, 688, 96, 24, "取消选择"},
    {"按钮_复制到", Kind::Button, nullptr, 856, 688, 96, 24, "复制到"},
    {"按钮_删除", Kind::Button, nullptr, 960, 688, 96, 24, "删除"},
};

// Used both as the grid's icon size and as the placeholder's size, so the placeholder fills the
// same cell as a finished thumbnail.
constexpr int kThumbWidth = 192, kThumbHeight = 108;

}  // namespace

PictureWindow::PictureWindow(PictureState& state, MainContext& main, QWidget* owner)
    : QWidget(owner, Qt::Window), state_(state), ctx_{state_, *this, main} {
  setObjectName(QStringLiteral("PictureWindow"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("青岚匣 - 图片选择窗口"));
  buildControls();
  // The copy binding re-renders this window whenever its view changes. It reads the target text
  // through targetBox, so it copies to the folder typed here.
  copy_ = new CopyBinding(this, state_.copyView(), main.state.contentFolder, [this] { render(); });
  copy_->context().targetBox = &state_.targetBox;
  loader_ = new ThumbnailLoader(
      [this](uint64_t fill, int image, const QImage& thumb) { thumbnailReady(fill, image, thumb); },
      this);
  // Shown in place of a thumbnail that is still being made.
  QImage blank(kThumbWidth, kThumbHeight, QImage::Format_ARGB32);
  blank.fill(QColor(0xE8, 0xE8, 0xE8));
  placeholder_ = QPixmap::fromImage(blank);
  wire();
  render();
}

PictureWindow::~PictureWindow() {
  // No thumbnail arrives once the window's members are going; the copy
  // binding joins its worker with the children, before the state goes.
  loader_->stop();
  // Signals the grid sends while it is being torn down with the children no longer reach lambdas
  // that use this window's members.
  grid_->disconnect(this);
}

void PictureWindow::buildControls() {
  const double scale = layoutScale(font());
  // Builds the table's List and Hidden rows; the grid is the only List row, so grid_ is set here
  // before the lookups below.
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
  log_ = findChild<LogView*>(QStringLiteral("编辑框_查找结果"));
  target_ = findChild<QLineEdit*>(QStringLiteral("编辑框_目标目录"));
  useDefault_ = findChild<QCheckBox*>(QStringLiteral("选择框_默认目标目录"));
  // buildControlTable returns the area the layout takes at this scale, and the window is sized to
  // it next to its parent.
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
  // Whether to use the default target is read at click time, and only the rows marked at that
  // moment are copied.
  button("按钮_复制到", [this] {
    copy_->context().useDefaultTarget = state_.useDefaultTarget;
    copy_->start(markedPictureRows(state_));
  });
  connect(grid_, &QListWidget::itemDoubleClicked, this,
          [this] { run([this] { openPictureFolder(ctx_); }); });
  // The marks a user ticks on the thumbnails are the state's marks.
  connect(grid_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    // render sets check states itself, which emits itemChanged; without this guard those changes
    // would be written back into the state as if the user had made them.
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
  // Highlights and the current row are read only when the grid shows the state's present items;
  // after a change not yet rendered, grid row k may be a different item.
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
  // itemsShown_ starts at all ones, so the first render rebuilds the grid unless the version
  // happens to equal that value.
  if (itemsShown_ != state_.itemsVersion) {
    itemsShown_ = state_.itemsVersion;
    grid_->clear();
    for (const PictureItem& it : state_.items) {
      auto* item = new QListWidgetItem(toQ(it.id));
      // An item whose image index is out of range gets no icon; one whose thumbnail is not made
      // yet shows the placeholder.
      if (it.image >= 0 && it.image < static_cast<int>(images_.size())) {
        const QPixmap& image = images_[static_cast<size_t>(it.image)];
        item->setIcon(QIcon(image.isNull() ? placeholder_ : image));
      }
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(it.marked ? Qt::Checked : Qt::Unchecked);
      grid_->addItem(item);
    }
    // The current row is restored only when it is in range; for example, current 5 with 3 items
    // leaves no current row.
    if (state_.current >= 0 && state_.current < grid_->count())
      grid_->setCurrentRow(state_.current);
  } else {
    // With the same items, only the check marks are synced, so the selection and the scroll
    // position stay.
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
  // Done last, so a close requested while a handler was running happens once the state has been
  // shown.
  shell_.closeIfAsked();
}

QImage PictureWindow::thumbnail(const QString& path) { return makeThumbnail(path); }

void PictureWindow::clearThumbnailCache() { ThumbnailLoader::clearCache(); }

void PictureWindow::startThumbnails(uint64_t fill, const std::vector<std::string>& files) {
  // The grid is rebuilt from the state at the next render, every item with
  // the placeholder until its thumbnail comes.
  images_.assign(files.size(), QPixmap());
  std::vector<QString> paths;
  paths.reserve(files.size());
  for (const std::string& f : files) paths.push_back(toQ(f));
  loader_->start(fill, paths);
}

void PictureWindow::thumbnailReady(uint64_t fill, int image, const QImage& thumbnail) {
  // Arrivals from an earlier fill are ignored: after a refill from fill 3 to fill 4, late fill 3
  // thumbnails change nothing.
  if (fill != state_.fill || image < 0 || image >= static_cast<int>(images_.size())) return;
  if (!thumbnail.isNull()) images_[static_cast<size_t>(image)] = QPixmap::fromImage(thumbnail);
  // The grid shows the state's items as they are: one icon changes, or one
  // item goes, and the selection and the scrolling stay.
  const bool inStep = itemsShown_ == state_.itemsVersion;
  pullInputs();
  const ThumbnailArrival arrival = thumbnailArrived(state_, fill, image, !thumbnail.isNull());
  if (inStep && arrival.row >= 0 && arrival.row < grid_->count()) {
    rendering_ = true;
    if (arrival.dropped) {
      delete grid_->takeItem(arrival.row);
      // The row is already removed by hand, so the version is caught up and the render below does
      // not rebuild the grid.
      itemsShown_ = state_.itemsVersion;
    } else {
      grid_->item(arrival.row)->setIcon(QIcon(images_[static_cast<size_t>(image)]));
    }
    rendering_ = false;
  }
  render();
}

void PictureWindow::focusGrid() { grid_->setFocus(Qt::OtherFocusReason); }

void PictureWindow::closeEvent(QCloseEvent* event) {
  // A handler or a fill running further down the stack: the window closes
  // once it has returned. A running copy asks first.
  if (!shell_.mayClose(*copy_)) {
    event->ignore();
    return;
  }
  // Closing stops the thumbnails still being made.
  loader_->stop();
  event->accept();
}

}  // namespace qlx
