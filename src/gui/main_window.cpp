/*
 * Builds the main window's widgets from a control table and ties every button, edit and list
 * signal to a handler that runs through run(). run() first copies the on-screen inputs into the
 * shared state, then lets shell_ run the handler, then renders this window and any open edit or
 * picture window. Data flows two ways: widgets write into state_ through pullInputs() and small
 * signal lambdas, and render() writes state_ back into widgets, touching each one only when its
 * shown value differs. The window also supplies the dialogs, file pickers, clipboard, focus and
 * lock services that the handlers call through ctx_, creates one child window of each kind at a
 * time, and checks the data folder at startup.
 */
#include "main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QUrl>

#include "log_view.h"
#include "control_table.h"
#include "copy_binding.h"
#include "csv_export_menu.h"
#include "dialogs.h"
#include "edit_window.h"
#include "header_sort.h"
#include "list_binding.h"
#include "list_model.h"
#include "picture_window.h"
#include "platform/files.h"
#include "platform/folder_lock.h"
#include "program/startup.h"
#include "text.h"
#include "webapi_menu.h"
#include "window_fit.h"
#include "windows/common/list_window.h"
#include "windows/common/record_display.h"
#include "windows/common/required_items.h"
#include "windows/common/webapi_update.h"
#include "windows/edit/edit_list.h"
#include "windows/main/backup.h"
#include "windows/main/index_building.h"
#include "windows/main/main_loading.h"
#include "windows/main/main_search.h"
#include "windows/main/mod_info.h"
#include "windows/main/page_download.h"
#include "windows/main/previews.h"
#include "window_set.h"
#include "windows/picture/pictures.h"

namespace qlx {
namespace {

using Kind = ControlKind;

// MainWindow's controls, one row each: name, kind, parent, place, size, caption.
const ControlRow kControls[] = {
    {"分组框_基本信息", Kind::Group, nullptr, 16, 16, 584, 224, "基本信息"},
    {"标签1", Kind::Label, "分组框_基本信息", 8, 24, 120, 16, "创意工坊MOD文件位置"},
    {"编辑框_创意工坊位置", Kind::ReadOnlyEdit, "分组框_基本信息", 128, 16, 312, 24, ""},
    {"按钮_浏览创意工坊位置", Kind::Button, "分组框_基本信息", 448, 16, 72, 24, "打开位置"},
    {"标签2", Kind::Label, "分组框_基本信息", 8, 56, 120, 16, "创意工坊访问页面前缀"},
    {"编辑框_创意工坊页面", Kind::Edit, "分组框_基本信息", 136, 48, 304, 24, ""},
    {"按钮_备份", Kind::Button, "分组框_基本信息", 528, 16, 48, 24, "备份"},
    {"按钮_恢复", Kind::Button, "分组框_基本信息", 528, 48, 48, 24, "恢复"},
    {"按钮_图片选择", Kind::Button, "分组框_基本信息", 448, 48, 72, 24, "图片选择"},
    {"编辑框_MOD信息", Kind::ReadOnlyMemo, "分组框_基本信息", 8, 80, 336, 136, ""},
    {"编辑框_查找结果", Kind::Log, "分组框_基本信息", 352, 80, 224, 136, ""},
    {"分组框_预览图", Kind::Group, nullptr, 616, 16, 368, 224, "预览图"},
    {"图片框_预览图", Kind::Picture, "分组框_预览图", 8, 16, 352, 200, ""},
    {"超级链接框_无预览图", Kind::Link, "图片框_预览图", 103, 71, 160, 48, "无预览图！"},
    {"分组框_索引编排", Kind::Group, nullptr, 16, 256, 968, 536, "索引编排"},
    {"按钮_新建索引", Kind::Button, "分组框_索引编排", 16, 24, 96, 24, "新建索引"},
    {"按钮_追加索引", Kind::Button, "分组框_索引编排", 120, 24, 96, 24, "追加索引"},
    {"按钮_下载网页源码", Kind::Button, "分组框_索引编排", 224, 24, 96, 24, "下载网页文档"},
    {"按钮_导入说明", Kind::Button, "分组框_索引编排", 328, 24, 96, 24, "获取MOD信息"},
    {"按钮_获取预览图信息", Kind::Button, "分组框_索引编排", 432, 24, 96, 24, "获取预览图地址"},
    {"按钮_下载预览图", Kind::Button, "分组框_索引编排", 536, 24, 96, 24, "下载预览图片"},
    {"按钮_全部选择", Kind::Button, "分组框_索引编排", 648, 24, 96, 24, "全部选择"},
    {"按钮_选择", Kind::Button, "分组框_索引编排", 752, 24, 96, 24, "选择"},
    {"按钮_取消选择", Kind::Button, "分组框_索引编排", 856, 24, 96, 24, "取消选择"},
    {"编辑框_复制框", Kind::ReadOnlyEdit, "分组框_索引编排", 184, 48, 600, 22, ""},
    {"分组框_操作控制", Kind::Group, "分组框_索引编排", 16, 56, 936, 48, "Go!"},
    {"组合框_查找项目", Kind::Combo, "分组框_操作控制", 8, 18, 80, 29, ""},
    {"编辑框_查找条件", Kind::Edit, "分组框_操作控制", 96, 16, 208, 24, ""},
    {"选择框_模糊查找", Kind::Check, "分组框_操作控制", 312, 16, 80, 24, "模糊查找"},
    {"选择框_进度显示", Kind::Check, "分组框_操作控制", 384, 16, 72, 24, "进度显示"},
    {"按钮_文本输入查找", Kind::Button, "分组框_操作控制", 456, 16, 96, 24, "文本输入查找"},
    {"按钮_选中作者查作品", Kind::Button, "分组框_操作控制", 560, 16, 96, 24, "选中作者查作品"},
    {"按钮_复制到", Kind::Button, "分组框_操作控制", 664, 16, 96, 24, "复制到"},
    {"编辑框_跳转", Kind::Edit, "分组框_操作控制", 768, 16, 64, 24, ""},
    {"按钮_跳转", Kind::Button, "分组框_操作控制", 840, 16, 72, 24, "跳转到..."},
    {"按钮_新窗口", Kind::Button, "分组框_操作控制", 912, 16, 16, 24, ">"},
    {"进度条2", Kind::Progress, "分组框_索引编排", 184, 136, 600, 24, ""},
    {"进度条1", Kind::Progress, "分组框_索引编排", 184, 168, 600, 24, ""},
    {"超级列表框1", Kind::List, "分组框_索引编排", 16, 112, 936, 408, ""},
    {"标签3", Kind::Label, nullptr, 368, 242, 200, 12, "标签3，反馈是否按下ESC键取消复制。"},
};

// Stored into state_.log by the constructor and shown in the result log by render(); its numbered
// steps are separated by blank lines.
const char* const kUsageGuide =
    "初次使用说明：\r\n\r\n1.先建立索引，然后下载网页文档，导入MOD说明，再获取预览图地址，然后下载预览图。\r\n\r\n2."
    "如有新的MOD，可追加索引，再从下载网页文档开始直到下载预览图。\r\n\r\n3.已经下载的页面文档和图片不会再重复下载。\r\n\r\n4."
    "点击列表中的MOD可在上方显示图片和相关说明，同时会把相应的MOD编号复制到剪贴板。\r\n\r\n5."
    "双击右上角的图片可转到列表中对应MOD行。\r\n\r\n6.双击列表中对应MOD行会在资源管理器中打开相应MOD目录。\r\n\r\n7."
    "注意创意工坊MOD文件位置要正确，可自己选择位置，创意工坊访问页面前缀可手动修改。\r\n\r\n8."
    "可按Go分组中最左边的分类手工输入查找条件查找，支持精确搜索和模糊搜索。\r\n\r\n9."
    "可以列表中选择多项，按不同作者查找MOD作品，支持模糊搜索。\r\n\r\n10."
    "在跳转栏内直接输入行号可直接跳转到对应行，或按跳转到进行跳转。\r\n\r\n11."
    "在进行操作时，可选择是否显示进度框，如果不显示进度框，处理速度会比较快，但在处理大数据量的时候会出现假死现象；"
    "显示进度框则处理速度慢，不会出现假死现象，但在下载文件时，如网络速度差，则会出现假死现象。\r\n\r\n12."
    "在编辑窗口可实现更新、下载、查找、排序等功能。\r\n\r\n13."
    "V1.60增加通过图片来选择MOD的方式，通过主窗口或副窗口编辑窗口中的图片选择按键可进入。但一次最多只能选择76张以下的图片。"
    "\r\n\r\n14.V1.70增加提取更新时间功能，这个功能并在副窗1口编辑窗口里。\r\n\r\n15.V1.73增加备份及恢复功能。\r\n\r\n"
    "2015.03.24.2000 V1.76";

// One width per column, indexed like the titles built from fieldNamesUtf8(), and handed to
// ListBinding together with the layout scale.
const int kColumnWidths[field::kCount] = {64,  96,  448, 192, 640, 60,  800, 800, 800, 800,
                                          800, 800, 800, 800, 80,  160, 160, 160, 160};

// The built-in start picture: drawn here, 460×215.
QPixmap startPicture() {
  QImage image(460, 215, QImage::Format_RGB32);
  QPainter p(&image);
  // The gradient runs diagonally from the top-left corner to the bottom-right corner of the image.
  QLinearGradient g(0, 0, 460, 215);
  g.setColorAt(0, QColor(0x1b, 0x3a, 0x4b));
  g.setColorAt(1, QColor(0x5c, 0x9e, 0xad));
  p.fillRect(image.rect(), g);
  p.setPen(QColor(0xe8, 0xf4, 0xf2));
  QFont f = p.font();
  f.setPixelSize(54);
  f.setBold(true);
  p.setFont(f);
  p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("青岚匣"));
  f.setPixelSize(14);
  f.setBold(false);
  p.setFont(f);
  // The inset rectangle keeps the small caption 12 px from the right edge and 10 px from the
  // bottom edge.
  p.drawText(image.rect().adjusted(0, 0, -12, -10), Qt::AlignRight | Qt::AlignBottom,
             QStringLiteral("Workshop 255710"));
  return QPixmap::fromImage(image);
}

}  // namespace

// The controls that lockMainControls() disables. buildControls() resolves each name once with
// findChild, so every name here must also be a row name in kControls.
const QStringList& MainWindow::lockedControlNames() {
  static const QStringList names = {
      QStringLiteral("按钮_浏览创意工坊位置"), QStringLiteral("编辑框_创意工坊页面"),
      QStringLiteral("按钮_新建索引"),         QStringLiteral("按钮_追加索引"),
      QStringLiteral("按钮_下载网页源码"),     QStringLiteral("按钮_导入说明"),
      QStringLiteral("按钮_获取预览图信息"),   QStringLiteral("按钮_下载预览图"),
      QStringLiteral("编辑框_跳转"),           QStringLiteral("按钮_跳转"),
      QStringLiteral("超级列表框1"),           QStringLiteral("按钮_新窗口")};
  return names;
}

MainWindow::MainWindow(WindowStates& states, const QString& runDir, HttpClient* http,
                       QWidget* parent)
    : QMainWindow(parent),
      states_(states),
      state_(states.main),
      ctx_{state_, *this, fromQ(runDir), http} {
  // buildControls() must run before CopyBinding and wire(), because both use widgets it creates
  // and the binding_ and list_ members it sets.
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QStringLiteral("青岚匣（Lanshan21 V1.76） - 主窗口"));
  buildControls();
  // The binding's callback re-renders this window whenever the binding invokes it.
  copy_ = new CopyBinding(this, state_.copyView(), state_.contentFolder, [this] { render(); });
  wire();
  state_.log = gbk(kUsageGuide);
  render();
  // The usage guide is read from its first step.
  log_->verticalScrollBar()->setValue(0);
}

// The child windows, the list view (which asks its model while it is
// hidden and destroyed) and the copy binding (which joins its worker) go
// with the window's widgets, while the states they show are still there.
MainWindow::~MainWindow() = default;

// Searches every descendant for the UTF-8 object name and returns null when none matches.
QWidget* MainWindow::control(const char* name) const {
  return findChild<QWidget*>(QString::fromUtf8(name));
}

void MainWindow::buildControls() {
  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("centralWidget"));
  setCentralWidget(central);
  const double scale = layoutScale(font());
  // Builds only the Combo, List, Picture and Link kinds and returns null for every other kind. The
  // log views, line edits, group box and check boxes are looked up by name once the table has been
  // built.
  const auto makeOwn = [this, scale](const ControlRow& row, QWidget* parent) -> QWidget* {
    const QString caption = QString::fromUtf8(row.caption);
    QWidget* w = nullptr;
    switch (row.kind) {
      case Kind::Combo: {
        auto* c = new QComboBox(parent);
        c->setEditable(false);
        c->addItems({QStringLiteral("序号"), QStringLiteral("编码"), QStringLiteral("名称"),
                     QStringLiteral("作者"), QStringLiteral("是否失效"),
                     QStringLiteral("MOD信息")});
        // Starts on the second item, 编码.
        c->setCurrentIndex(1);
        w = c;
        break;
      }
      case Kind::List: {
        QStringList titles;
        for (auto name : fieldNamesUtf8())
          titles << QString::fromUtf8(name.data(), static_cast<int>(name.size()));
        // 序号 shows 50000 whole and 编码 a ten-digit WorkshopId, or longer numbers.
        binding_ =
            new ListBinding(state_.list, titles,
                            std::vector<int>(std::begin(kColumnWidths), std::end(kColumnWidths)),
                            scale, {{0, 5}, {1, 10}}, parent);
        list_ = binding_->view();
        model_ = binding_->model();
        w = list_;
        break;
      }
      case Kind::Picture: {
        auto* l = new QLabel(parent);
        // The picture is stretched to the label's size.
        l->setScaledContents(true);
        l->setAlignment(Qt::AlignCenter);
        w = l;
        break;
      }
      case Kind::Link: {
        auto* l = new QLabel(caption, parent);
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(QStringLiteral("color: #0645ad; text-decoration: underline;"));
        l->setCursor(Qt::PointingHandCursor);
        // Hidden at first; render() shows it from state_.noPreviewVisible.
        l->setVisible(false);
        w = l;
        break;
      }
      default: break;
    }
    return w;
  };
  // The returned area is the size that fitWindow() later fits the window around.
  const QSize area = buildControlTable(central, {1004, 834}, scale, kControls, makeOwn);
  for (const char* bar : {"进度条1", "进度条2"}) control(bar)->setVisible(false);
  log_ = findChild<LogView*>(QStringLiteral("编辑框_查找结果"));
  modInfo_ = findChild<LogView*>(QStringLiteral("编辑框_MOD信息"));
  status_ = findChild<QLineEdit*>(QStringLiteral("编辑框_复制框"));
  // Hidden at first; render() sets its visibility from state_.statusVisible.
  status_->setVisible(false);
  folder_ = findChild<QLineEdit*>(QStringLiteral("编辑框_创意工坊位置"));
  prefix_ = findChild<QLineEdit*>(QStringLiteral("编辑框_创意工坊页面"));
  condition_ = findChild<QLineEdit*>(QStringLiteral("编辑框_查找条件"));
  jump_ = findChild<QLineEdit*>(QStringLiteral("编辑框_跳转"));
  previewGroup_ = findChild<QGroupBox*>(QStringLiteral("分组框_预览图"));
  picture_ = findChild<QLabel*>(QStringLiteral("图片框_预览图"));
  noPreview_ = findChild<QLabel*>(QStringLiteral("超级链接框_无预览图"));
  progressBox_ = builtControl<QCheckBox>(this, "选择框_进度显示");
  fuzzyBox_ = builtControl<QCheckBox>(this, "选择框_模糊查找");
  searchItemBox_ = builtControl<QComboBox>(this, "组合框_查找项目");
  for (const QString& name : lockedControlNames())
    lockedControls_.push_back(findChild<QWidget*>(name));
  control("标签3")->setVisible(false);
  fitWindow(this, central, area, nullptr);
}

void MainWindow::wire() {
  // Every click goes through run(), so the handler sees the current inputs and all windows are
  // rendered once it returns.
  auto button = [this](const char* name, std::function<void()> handler) {
    auto* b = findChild<QPushButton*>(QString::fromUtf8(name));
    connect(b, &QPushButton::clicked, this, [this, handler = std::move(handler)] { run(handler); });
  };
  button("按钮_浏览创意工坊位置", [this] { browseContentFolder(ctx_); });
  button("按钮_新建索引", [this] { buildNewIndex(ctx_); });
  button("按钮_追加索引", [this] { appendIndex(ctx_); });
  button("按钮_下载网页源码", [this] { downloadPages(ctx_); });
  button("按钮_导入说明", [this] { extractModInfo(ctx_); });
  button("按钮_获取预览图信息", [this] { extractPreviewAddresses(ctx_); });
  button("按钮_下载预览图", [this] { downloadPreviews(ctx_); });
  button("按钮_文本输入查找", [this] { runMainSearch(ctx_, false); });
  button("按钮_跳转", [this] { jumpToNumber(ctx_, false); });
  button("按钮_选中作者查作品", [this] { findAuthorsWorks(ctx_.listWindow()); });
  button("按钮_选择", [this] { markHighlightedRows(ctx_.listWindow()); });
  button("按钮_全部选择", [this] { markAllRows(ctx_.listWindow()); });
  button("按钮_取消选择", [this] { unmarkAllRows(ctx_.listWindow()); });
  button("按钮_新窗口", [this] { openEditWindow(ctx_); });
  button("按钮_备份", [this] { backupIndex(ctx_); });
  button("按钮_恢复", [this] { restoreIndex(ctx_); });
  // Header sorts get the same runner, so they too pull inputs first and render afterwards.
  installHeaderSort(list_, state_.sort, state_.list, mainListColumns(), state_.statusText,
                    [this](const std::function<void()>& handler) { run(handler); });
  // The copy starts with the rows marked in the list at the moment of the click.
  button("按钮_复制到", [this] { copy_->start(markedCopyRows(state_.list)); });
  button("按钮_图片选择", [this] { fillPictureWindow(ctx_.listWindow()); });
  // Esc pauses a running copy and asks whether to cancel it.
  auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(cancel, &QShortcut::activated, this, [this] { run([this] { copy_->cancel(); }); });

  // Pressing Enter passes true, where the button for the same action passes false.
  connect(condition_, &QLineEdit::returnPressed, this,
          [this] { run([this] { runMainSearch(ctx_, true); }); });
  connect(jump_, &QLineEdit::returnPressed, this,
          [this] { run([this] { jumpToNumber(ctx_, true); }); });
  // Only user edits reach state here (textEdited). For the condition and jump boxes, textChanged
  // also fires on the setText calls in render(), which write back the value that render() just
  // took from state.
  connect(prefix_, &QLineEdit::textEdited, this,
          [this](const QString& t) { state_.pagePrefix = fromQ(t); });
  connect(condition_, &QLineEdit::textChanged, this,
          [this](const QString& t) { state_.searchCondition = fromQ(t); });
  connect(jump_, &QLineEdit::textChanged, this,
          [this](const QString& t) { state_.jumpText = fromQ(t); });
  connect(progressBox_, &QCheckBox::toggled, this, [this](bool on) { state_.progress = on; });
  connect(fuzzyBox_, &QCheckBox::toggled, this, [this](bool on) { state_.fuzzy = on; });

  installCsvExportMenu(list_, model_, this);
  // Only current-row changes that ListBinding reports as the user's open a record.
  connect(binding_, &ListBinding::userCurrentRow, this,
          [this](int row) { run([this, row] { showCurrentRecord(ctx_, row); }); });
  connect(binding_, &ListBinding::doubleClicked, this,
          [this] { run([this] { openModFolder(ctx_, binding_->currentRow()); }); });
  addWebApiMenuEntry(binding_->view(),
                     [this] { run([this] { updateFromWebApi(ctx_.listWindow()); }); });
  addListOperationEntry(binding_->view(), QStringLiteral("检查缺失的依赖项"),
                        QStringLiteral("菜单_检查缺失的依赖项"),
                        [this] { run([this] { checkMissingRequirements(ctx_.listWindow()); }); });
  addListOperationEntry(
      binding_->view(), QStringLiteral("查找需要此项目的MOD"),
      QStringLiteral("菜单_查找需要此项目的MOD"),
      [this] { run([this] { findItemsRequiring(ctx_.listWindow(), binding_->currentRow()); }); });

  // eventFilter() below handles minus-key refusal and select-on-click for the two edits, and
  // double-clicks for the picture and its link.
  for (QObject* o : {static_cast<QObject*>(condition_), static_cast<QObject*>(jump_),
                     static_cast<QObject*>(picture_), static_cast<QObject*>(noPreview_)})
    o->installEventFilter(this);
}

// The inputs are pulled first, so searchConditionAccepts() sees the search item the combo box
// shows now, even though no signal writes it into state.
bool MainWindow::refusesMinus(QObject* box) {
  // The jump box never takes "-"; the condition box only when its item does.
  pullInputs();
  return box == jump_ || !searchConditionAccepts(state_, '-');
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == condition_ || watched == jump_)) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Returning true swallows the key, so the edit never inserts the "-".
    if (key->text() == QStringLiteral("-") && refusesMinus(watched)) return true;
  }
  if (event->type() == QEvent::InputMethod && (watched == condition_ || watched == jump_)) {
    // A "-" an input method commits is refused like a typed one.
    auto* input = static_cast<QInputMethodEvent*>(event);
    // Only the "-" characters are removed; the rest of the commit and its replacement range go on
    // to the edit unchanged, because the event is not consumed.
    if (input->commitString().contains(QLatin1Char('-')) && refusesMinus(watched)) {
      QString kept = input->commitString();
      kept.remove(QLatin1Char('-'));
      input->setCommitString(kept, input->replacementStart(), input->replacementLength());
    }
  }
  if (event->type() == QEvent::MouseButtonRelease && (watched == condition_ || watched == jump_)) {
    if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      auto* edit = static_cast<QLineEdit*>(watched);
      // Deferred with a zero-delay timer so the selection is made after the edit has handled the
      // release itself.
      QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
    }
  }
  if (event->type() == QEvent::MouseButtonDblClick &&
      (watched == picture_ || watched == noPreview_)) {
    // Each source passes its own number to goToShownRow. The event is consumed, so the label does
    // not handle the double-click itself.
    const int k = watched == picture_ ? 47 : 24;
    run([this, k] { goToShownRow(ctx_, k); });
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::startUp() {
  // One program per data folder: a second one would write to an index the
  // first has open, or replace it under it.
  auto lock = std::make_unique<FolderLock>();
  // Only FolderInUse stops startup at this point; its message names the lock's holder.
  if (claimRunFolder(ctx_.runDir, *lock) == StartProblem::FolderInUse) {
    inform(startProblemMessage(StartProblem::FolderInUse, ctx_.runDir, lock->holder()));
    return false;
  }
  // The lock is kept for the window's lifetime and released only when the window is destroyed.
  folderLock_ = std::move(lock);
  StartProblem problem = checkDataFiles(ctx_.runDir, ctx_.indexLockWait);
  if (problem != StartProblem::None) {
    inform(startProblemMessage(problem));
    return false;
  }
  // Data files are checked before loading, and any problem from either step is reported and ends
  // startup with false.
  if (!loadMainWindow(ctx_, &problem)) {
    inform(startProblemMessage(problem));
    return false;
  }
  folder_->setText(toQ(state_.contentFolder));
  // setText here does not write back to state, because the prefix box only reacts to textEdited.
  prefix_->setText(toQ(state_.pagePrefix));
  render();
  // Said once: every operation that writes the index refuses all the same.
  if (const std::string notice = indexWriteNotice(ctx_); !notice.empty()) inform(notice);
  return true;
}

void MainWindow::offerNewIndex() {
  run([this] { qlx::offerNewIndex(ctx_); });
}

// Copies every input widget into state_. The search item is read only here, and the prefix box
// only through here or user edits, so handlers rely on this call to see what is on screen.
void MainWindow::pullInputs() {
  state_.pagePrefix = fromQ(prefix_->text());
  state_.searchCondition = fromQ(condition_->text());
  state_.jumpText = fromQ(jump_->text());
  state_.searchItem = fromQ(searchItemBox_->currentText());
  state_.progress = progressBox_->isChecked();
  state_.fuzzy = fuzzyBox_->isChecked();
}

// The order matters: inputs are pulled before the handler reads state, and rendering comes after
// it has changed state.
void MainWindow::run(const std::function<void()>& handler) {
  pullInputs();
  shell_.run(handler);
  afterHandler();
}

void MainWindow::afterHandler() {
  render();
  if (editWindow_) editWindow_->render();
  if (pictureWindow_) pictureWindow_->render();
  // Runs after every window has been rendered, so a close asked for during the handler happens
  // once the handler has returned.
  shell_.closeIfAsked();
}

void MainWindow::render() {
  // Marks the time of this render, which processEvents() uses to throttle its own renders.
  sinceRender_.restart();
  binding_->render();
  status_->setVisible(state_.statusVisible);
  const QString status = toQ(state_.statusText);
  if (status_->text() != status) status_->setText(status);
  renderLog(log_, state_.log, logShown_);
  // The box is also reset when exactly one of the box and state_.modInfo is empty, even if the
  // cached copy matches.
  if (modInfoShown_ != state_.modInfo ||
      modInfo_->toPlainText().isEmpty() != state_.modInfo.empty()) {
    modInfo_->setPlainText(toQLines(state_.modInfo));
    modInfoShown_ = state_.modInfo;
  }
  const QString caption = toQ(state_.previewCaption);
  if (previewGroup_->title() != caption) previewGroup_->setTitle(caption);
  // Each edit is set only when it differs from state, which avoids moving the cursor and firing
  // textChanged for nothing.
  if (fromQ(condition_->text()) != state_.searchCondition)
    condition_->setText(toQ(state_.searchCondition));
  if (fromQ(jump_->text()) != state_.jumpText) jump_->setText(toQ(state_.jumpText));
  const QString folder = toQ(state_.contentFolder);
  if (folder_->text() != folder) folder_->setText(folder);
  renderPicture();
  noPreview_->setVisible(state_.noPreviewVisible);
}

void MainWindow::renderPicture() {
  // The start picture is drawn only on the first render that needs it. Leaving that mode forces a
  // reload below even when pictureVersion has not changed.
  if (state_.startPicture) {
    if (!startPictureShown_) picture_->setPixmap(startPicture());
    startPictureShown_ = true;
    return;
  }
  if (pictureShown_ == state_.pictureVersion && !startPictureShown_) return;
  startPictureShown_ = false;
  pictureShown_ = state_.pictureVersion;
  QPixmap pixmap;
  // Empty bytes, or bytes that do not decode, leave the label with an empty pixmap.
  if (!state_.pictureBytes.empty() &&
      pixmap.loadFromData(reinterpret_cast<const uchar*>(state_.pictureBytes.data()),
                          static_cast<uint>(state_.pictureBytes.size())))
    picture_->setPixmap(pixmap);
  else picture_->setPixmap(QPixmap());
}

bool MainWindow::confirm(const std::string& text) {
  // Rendering first means the window behind the modal dialog shows the current state.
  render();
  return dialogs::confirm(this, toQLines(text));
}

void MainWindow::inform(const std::string& text) {
  render();
  dialogs::inform(this, toQLines(text));
}

void MainWindow::processEvents(int waitMs) {
  // Per-item pumps render at most about thirty times a second.
  if (waitMs > 1 || !sinceRender_.isValid() || sinceRender_.elapsed() >= 30) render();
  // Short waits process pending events for at most 1 ms, with a render at most once every 30 ms.
  // For example, a pump called every 5 ms renders about every sixth call. Longer waits always
  // render and then run a local loop for waitMs.
  if (waitMs <= 1) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  } else {
    QEventLoop loop;
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    loop.exec();
  }
  // Re-read after events have run, so a toggle made during the wait applies to the operation that
  // is running.
  state_.progress = progressBox_->isChecked();
}

void MainWindow::lockMainControls() {
  // Operations nest (one may run while another processes events): the
  // controls come back when the last of them unlocks.
  if (lockDepth_++ == 0)
    for (QWidget* w : lockedControls_) w->setEnabled(false);
}

void MainWindow::unlockMainControls() {
  // An unlock with no matching lock does nothing and leaves the depth at zero.
  if (lockDepth_ == 0 || --lockDepth_ > 0) return;
  for (QWidget* w : lockedControls_) w->setEnabled(true);
}

// The binding is told whether any handler is busy while it scrolls the row into view.
void MainWindow::ensureRowVisible(int row) { binding_->ensureRowVisible(row, state_.busy > 0); }

void MainWindow::selectCurrentRow(int row) { binding_->selectCurrentRow(row); }

EditWindow* MainWindow::editWindow() const { return editWindow_.data(); }

bool MainWindow::activateEditWindow() {
  // Returns false when there is no edit window; otherwise shows it, raises it and gives it focus.
  if (!editWindow_) return false;
  editWindow_->show();
  editWindow_->raise();
  editWindow_->activateWindow();
  return true;
}

PictureWindow* MainWindow::pictureWindow() const { return pictureWindow_.data(); }

PictureContext* MainWindow::activatePictureWindow() {
  if (!pictureWindow_) return nullptr;
  pictureWindow_->show();
  pictureWindow_->raise();
  pictureWindow_->activateWindow();
  return &pictureWindow_->context();
}

PictureContext* MainWindow::createPictureWindow() {
  // One PictureWindow at a time: its state is made anew only once the last
  // one is gone.
  if (PictureContext* open = activatePictureWindow()) return open;
  // The window is a child of this one, and its state is freshly emplaced into states_.picture.
  pictureWindow_ = new PictureWindow(states_.picture.emplace(), ctx_, this);
  pictureWindow_->show();
  return &pictureWindow_->context();
}

EditContext* MainWindow::createEditWindow() {
  // One EditWindow at a time: its state is made anew only once the last one
  // is gone.
  if (activateEditWindow()) return &editWindow_->context();
  editWindow_ = new EditWindow(states_.edit.emplace(), ctx_, this);
  editWindow_->show();
  return &editWindow_->context();
}

void MainWindow::endProgram() {
  // Once the running handler has returned: every window closes (EditWindow
  // with MainWindow, whose child it is) and the event loop ends.
  shell_.forgetClose();
  QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
  QTimer::singleShot(0, this, [this] {
    if (editWindow_) editWindow_->hide();
    if (pictureWindow_) pictureWindow_->hide();
    hide();
  });
}

QWidget* MainWindow::controlFor(Control c) const {
  switch (c) {
    case Control::List: return list_;
    case Control::SearchCondition: return condition_;
    case Control::JumpBox: return jump_;
  }
  // Reached only for a value outside the enum; the caller then gets null.
  return nullptr;
}

void MainWindow::focus(Control c) {
  // Searches and jumps give the list the focus but leave the current row alone.
  if (c == Control::List) binding_->focus();
  else controlFor(c)->setFocus(Qt::OtherFocusReason);
}

void MainWindow::selectAllText(Control c) {
  // Only line edits take part; for the list the cast yields null and nothing happens.
  if (auto* edit = qobject_cast<QLineEdit*>(controlFor(c))) edit->selectAll();
}

void MainWindow::setClipboard(const std::string& text) {
  QApplication::clipboard()->setText(toQ(text));
}

void MainWindow::openFolder(const std::string& path) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(toQ(path)));
}

bool MainWindow::pickFolder(const std::string& title, std::string& path) {
  const QString picked = dialogs::pickFolder(this, toQ(title), toQ(state_.contentFolder));
  // An empty result means the dialog was cancelled: false is returned and path is left untouched.
  if (picked.isEmpty()) return false;
  // The chosen folder is stored with native separators.
  path = fromQ(QDir::toNativeSeparators(picked));
  return true;
}

bool MainWindow::pickSaveFile(const std::string& filter, const std::string& start,
                              std::string& path) {
  const QString picked = dialogs::pickSaveFile(this, toQ(start), dialogs::nameFilters(toQ(filter)));
  if (picked.isEmpty()) return false;
  path = fromQ(QDir::toNativeSeparators(picked));
  return true;
}

bool MainWindow::pickOpenFile(const std::string& filter, const std::string& folder,
                              std::string& path) {
  const QString picked =
      dialogs::pickOpenFile(this, QString(), toQ(folder), dialogs::nameFilters(toQ(filter)));
  if (picked.isEmpty()) return false;
  path = fromQ(QDir::toNativeSeparators(picked));
  return true;
}

void MainWindow::closeOtherWindows() {
  // A restore runs only while no other handler does. The windows close as
  // if the user closed them: a running copy of theirs asks first.
  if (editWindow_) editWindow_->close();
  if (pictureWindow_) pictureWindow_->close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A long operation running inside a handler further down the stack stops
  // after its current item and the window closes once it has returned. A
  // running copy asks first; only this window's copy is asked about.
  if (!shell_.mayClose(*copy_)) {
    event->ignore();
    return;
  }
  // The program ends with MainWindow: the other windows close first, each
  // asking about a copy of its own that still runs (no handler of theirs is
  // running now: those count in busy too).
  for (QWidget* other :
       {static_cast<QWidget*>(editWindow_.data()), static_cast<QWidget*>(pictureWindow_.data())}) {
    // If any child window refuses to close, the main window stays open as well.
    if (other && !other->close()) {
      event->ignore();
      return;
    }
  }
  event->accept();
}

}  // namespace qlx
