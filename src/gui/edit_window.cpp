/*
 * Builds and drives the edit window. The controls are laid out once from kControls, and the result
 * list comes from ListBinding. Every button, menu entry and key handler runs through run(): it
 * copies the controls' text and ticks into EditState, runs the handler under shell_, then renders
 * the state back into the controls and lets the main window refresh. Long operations disable the
 * operation buttons while they run, and processEvents lets them pump events and redraw at a
 * limited rate. The copy button, bars and worker belong to CopyBinding, which the close guard
 * consults.
 */
#include "edit_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>

#include "log_view.h"
#include "control_table.h"
#include "copy_binding.h"
#include "csv_export_menu.h"
#include "dialogs.h"
#include "header_sort.h"
#include "list_binding.h"
#include "sort_window.h"
#include "text.h"
#include "webapi_menu.h"
#include "window_fit.h"
#include "windows/common/list_window.h"
#include "windows/common/required_items.h"
#include "windows/common/webapi_update.h"
#include "windows/edit/categories.h"
#include "windows/edit/edit_list.h"
#include "windows/edit/edit_search.h"
#include "windows/edit/refresh.h"
#include "windows/picture/pictures.h"

namespace qlx {
namespace {

using Kind = ControlKind;

// EditWindow's controls, one row each: name, kind, parent, place, size, caption.
const ControlRow kControls[] = {
    {"分组框_编辑", Kind::Group, nullptr, 8, 8, 976, 576, "编辑选项"},
    {"分组框1", Kind::Group, "分组框_编辑", 8, 24, 136, 176, "1"},
    {"编辑框_最少时间", Kind::Edit, "分组框1", 16, 20, 64, 20, ""},
    {"标签1", Kind::Label, "分组框1", 88, 22, 40, 16, "小时外"},
    {"编辑框_最多时间", Kind::Edit, "分组框1", 16, 44, 64, 20, ""},
    {"标签2", Kind::Label, "分组框1", 88, 46, 40, 16, "小时内"},
    {"标签3", Kind::Label, "分组框1", 119, 8, 14, 16, "?"},
    {"按钮_更新文档", Kind::Button, "分组框1", 16, 72, 104, 24, "更新网页文档"},
    {"按钮_更新图片", Kind::Button, "分组框1", 16, 104, 104, 24, "更新预览图片"},
    {"按钮_下载全图", Kind::Button, "分组框1", 16, 136, 104, 24, "下载网页全图"},
    {"分组框3", Kind::Group, "分组框_编辑", 152, 24, 112, 176, "2"},
    {"按钮_全选", Kind::Button, "分组框3", 16, 16, 80, 24, "全部选择"},
    {"按钮_选择", Kind::Button, "分组框3", 16, 48, 80, 24, "选择"},
    {"按钮_取消选择", Kind::Button, "分组框3", 16, 80, 80, 24, "取消选择"},
    {"编辑框_跳转", Kind::Edit, "分组框3", 16, 112, 56, 24, ""},
    {"标签4", Kind::Label, "分组框3", 72, 112, 24, 24, "Go"},
    {"按钮_全图检测", Kind::Button, "分组框3", 16, 144, 80, 24, "全图检测"},
    {"分组框2", Kind::Group, "分组框_编辑", 272, 24, 248, 176, "3"},
    {"编辑框_查找结果", Kind::Log, "分组框2", 8, 20, 232, 148, ""},
    {"分组框4", Kind::Group, "分组框_编辑", 528, 24, 96, 176, "4"},
    {"选择框_进度显示", Kind::Check, "分组框4", 8, 16, 72, 24, "进度显示"},
    {"选择框_模糊查找", Kind::Check, "分组框4", 8, 40, 80, 24, "模糊查找"},
    {"选择框_备份预览图", Kind::Check, "分组框4", 8, 72, 80, 16, "备份预览图"},
    {"按钮_复制到", Kind::Button, "分组框4", 8, 104, 80, 64, "复制"},
    {"分组框5", Kind::Group, "分组框_编辑", 632, 24, 128, 176, "5"},
    {"按钮_提取分类", Kind::Button, "分组框5", 16, 16, 96, 24, "提取分类及时间"},
    {"按钮_多列排序", Kind::Button, "分组框5", 16, 48, 96, 24, "选择多列排序"},
    {"按钮_选择显示", Kind::Button, "分组框5", 16, 80, 96, 24, "显示选择项目"},
    {"按钮_全部显示", Kind::Button, "分组框5", 16, 112, 96, 24, "显示全部项目"},
    {"按钮_图片选择", Kind::Button, "分组框5", 16, 144, 96, 24, "图片选择"},
    {"分组框6", Kind::Group, "分组框_编辑", 768, 24, 200, 176, "6"},
    {"编辑框_查找条件", Kind::Edit, "分组框6", 8, 16, 184, 24, ""},
    {"单选框_主分类", Kind::Radio, "分组框6", 24, 48, 56, 16, "主分类"},
    {"单选框_分类1", Kind::Radio, "分组框6", 120, 48, 64, 16, "分类1"},
    {"单选框_分类2", Kind::Radio, "分组框6", 24, 64, 64, 16, "分类2"},
    {"单选框_分类3", Kind::Radio, "分组框6", 120, 64, 56, 16, "分类3"},
    {"按钮_查找编码", Kind::Button, "分组框6", 8, 80, 88, 24, "按编码查找"},
    {"按钮_查找作者", Kind::Button, "分组框6", 104, 80, 88, 24, "按作者查找"},
    {"按钮_查找名称", Kind::Button, "分组框6", 8, 112, 88, 24, "按名称查找"},
    {"按钮_查找分类", Kind::Button, "分组框6", 104, 112, 88, 24, "按分类查找"},
    {"按钮_选中作者查作品", Kind::Button, "分组框6", 8, 144, 184, 24, "按选定的作者查作品"},
    {"编辑框_复制框", Kind::ReadOnlyEdit, "分组框_编辑", 8, 208, 616, 16, ""},
    {"进度条1", Kind::Progress, "分组框_编辑", 632, 208, 208, 16, ""},
    {"进度条2", Kind::Progress, "分组框_编辑", 848, 208, 120, 16, ""},
    {"超级列表框1", Kind::List, "分组框_编辑", 8, 232, 960, 336, ""},
    {"气球提示框1", Kind::Hidden, "分组框_编辑", 80, 8, 48, 24, ""},
};

// The titles are indexed by the editcol constants, so their order must match those columns;
// kColumnWidths gives one width per title in the same order.
const char* const kColumnTitles[editcol::kCount] = {
    "1.序号",   "2.编码",      "3.名称",      "4.作者",      "5.是否失效",
    "6.主分类", "7.明细分类1", "8.明细分类2", "9.明细分类3", "10.更新日期"};
const std::vector<int> kColumnWidths = {50, 80, 150, 120, 80, 120, 150, 150, 150, 160};

const char* const kTimeTip =
    "提示：\r\n    更新时间为网页文档自上次更新过后，时间节点在最少时间外至最多时间内的更新。\r\n"
    "时间节点以当前更新时的时间为准。即在本次更新时，如果本次更新的时间节点距离网\r\n"
    "页文档最后一次更新的时间在最少时间外，在最多时间内，则进行更新。\r\n"
    "    默认单位为小时，最多时间与最少时间之间的时间差最少为1小时。\r\n"
    "如果MOD已失效，则保留最后一次有效更新，不再更新失效文件。\r\n"
    "如最少时间和最多时间均为空或0，则默认在所有时间内。";

// The category radio buttons in the order they are tested; the last ticked one wins.
const char* const kCategoryRadios[] = {"单选框_主分类", "单选框_分类1", "单选框_分类2",
                                       "单选框_分类3"};

}  // namespace

// These buttons are disabled during a long operation; buildControls looks them up in this order
// into operationButtons_. The list is a function-local static, built on first use.
const QStringList& EditWindow::operationButtonNames() {
  static const QStringList names = {
      QStringLiteral("按钮_更新文档"), QStringLiteral("按钮_更新图片"),
      QStringLiteral("按钮_下载全图"), QStringLiteral("按钮_全图检测"),
      QStringLiteral("按钮_提取分类"), QStringLiteral("按钮_多列排序"),
      QStringLiteral("按钮_选择显示"), QStringLiteral("按钮_全部显示"),
      QStringLiteral("按钮_图片选择")};
  return names;
}

EditWindow::EditWindow(EditState& state, MainContext& main, QWidget* owner)
    : QWidget(owner, Qt::Window), state_(state), ctx_{state_, *this, main} {
  setObjectName(QStringLiteral("EditWindow"));
  // An accepted close destroys the window, which is why closeEvent consults the copy binding and
  // the shell before accepting.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("青岚匣 - 编辑窗口"));
  // Order matters: buildControls creates binding_ and the controls that CopyBinding finds by name
  // and that wire connects, so it must run first, and render needs all of them.
  buildControls();
  // The binding is parented to this window; its callback re-renders the whole window after worker
  // updates and before each of its dialogs.
  copy_ = new CopyBinding(this, state_.copyView(), main.state.contentFolder, [this] { render(); });
  wire();
  render();
}

EditWindow::~EditWindow() {
  // The children go after this body (the copy binding joins its worker
  // then, the list view asks its model over the state, which outlives
  // this window); no event of theirs may reach this window's filter any more.
  for (QLineEdit* box : {minHours_, maxHours_}) box->removeEventFilter(this);
}

QWidget* EditWindow::control(const char* name) const {
  return findChild<QWidget*>(QString::fromUtf8(name));
}

void EditWindow::buildControls() {
  const double scale = layoutScale(font());
  // makeOwn builds the table's List row, setting binding_ as a side effect before wire uses it;
  // the Hidden row becomes an invisible placeholder.
  const auto makeOwn = [this, scale](const ControlRow& row, QWidget* parent) -> QWidget* {
    if (row.kind == Kind::List) {
      QStringList titles;
      for (const char* t : kColumnTitles) titles << QString::fromUtf8(t);
      // 序号 shows 50000 whole and 编码 a ten-digit WorkshopId, or longer numbers.
      binding_ = new ListBinding(state_.list, titles, kColumnWidths, scale,
                                 {{editcol::kSeq, 5}, {editcol::kCode, 10}}, parent);
      return binding_->view();
    }
    // The tips are the controls' own tool tips; this stands for their
    // component and is never drawn.
    auto* w = new QWidget(parent);
    w->setVisible(false);
    return w;
  };
  // {998, 619} is the window's client area in reference-font pixels; the returned size may be
  // wider where a caption had to widen root.
  const QSize area = buildControlTable(this, {998, 619}, scale, kControls, makeOwn);
  for (size_t k = 0; k < categoryRadios_.size(); ++k)
    categoryRadios_[k] = builtControl<QRadioButton>(this, kCategoryRadios[k]);
  // With 主分类 ticked at the start, the category read by pullInputs starts at 0.
  categoryRadios_[0]->setChecked(true);
  progressBox_ = builtControl<QCheckBox>(this, "选择框_进度显示");
  fuzzyBox_ = builtControl<QCheckBox>(this, "选择框_模糊查找");
  backupBox_ = builtControl<QCheckBox>(this, "选择框_备份预览图");
  for (const QString& name : operationButtonNames())
    operationButtons_.push_back(findChild<QWidget*>(name));
  log_ = findChild<LogView*>(QStringLiteral("编辑框_查找结果"));
  status_ = findChild<QLineEdit*>(QStringLiteral("编辑框_复制框"));
  minHours_ = findChild<QLineEdit*>(QStringLiteral("编辑框_最少时间"));
  maxHours_ = findChild<QLineEdit*>(QStringLiteral("编辑框_最多时间"));
  jump_ = findChild<QLineEdit*>(QStringLiteral("编辑框_跳转"));
  condition_ = findChild<QLineEdit*>(QStringLiteral("编辑框_查找条件"));

  // AttachTips: balloon tips without an icon.
  control("标签3")->setToolTip(toQLines(gbk(kTimeTip)));
  control("按钮_复制到")->setToolTip(QStringLiteral("复制到选定文件夹。"));
  control("按钮_全图检测")->setToolTip(QStringLiteral("检测是否有没下载过全图的MOD。"));
  fitWindow(this, this, area, parentWidget());
}

void EditWindow::wire() {
  // Every button handler goes through run, so the inputs are read before it and the window is
  // rendered after it; longOperation also disables the operation buttons meanwhile.
  auto button = [this](const char* name, std::function<void()> handler,
                       bool longOperation = false) {
    auto* b = findChild<QPushButton*>(QString::fromUtf8(name));
    connect(b, &QPushButton::clicked, this,
            [this, handler = std::move(handler), longOperation] { run(handler, longOperation); });
  };
  button("按钮_全选", [this] { markAllRows(ctx_.listWindow()); });
  button("按钮_选择", [this] { markHighlightedRows(ctx_.listWindow()); });
  button("按钮_取消选择", [this] { unmarkAllRows(ctx_.listWindow()); });
  button(
      "按钮_提取分类", [this] { extractCategories(ctx_); }, true);
  button(
      "按钮_更新文档", [this] { updatePages(ctx_); }, true);
  button(
      "按钮_更新图片", [this] { updatePreviews(ctx_); }, true);
  button(
      "按钮_下载全图", [this] { downloadFullImages(ctx_); }, true);
  button(
      "按钮_全图检测", [this] { checkFullImages(ctx_); }, true);
  button("按钮_选择显示", [this] { showMarkedRowsOnly(state_); });
  button(
      "按钮_全部显示", [this] { showAllRows(ctx_); }, true);
  button("按钮_查找编码", [this] { editSearch(ctx_, EditSearch::Code); });
  button("按钮_查找作者", [this] { editSearch(ctx_, EditSearch::Author); });
  button("按钮_查找名称", [this] { editSearch(ctx_, EditSearch::Name); });
  button("按钮_查找分类", [this] { editSearch(ctx_, EditSearch::Category); });
  button("按钮_选中作者查作品", [this] { findAuthorsWorks(ctx_.listWindow()); });
  // The copy is not a long operation here: its worker runs on its own, and markedCopyRows takes
  // the marked rows from the list state at the moment of the click.
  button("按钮_复制到", [this] { copy_->start(markedCopyRows(state_.list)); });
  button("按钮_图片选择", [this] { fillPictureWindow(ctx_.listWindow()); });

  // Column clicks and the sort window share MainWindow's sort state; 序号
  // and 编码 sort as numbers, 更新日期 as a date.
  installHeaderSort(binding_->view(), ctx_.main.state.sort, state_.list,
                    ColumnKinds{{editcol::kSeq, editcol::kCode}, {editcol::kUpdated}},
                    state_.statusText,
                    [this](const std::function<void()>& handler) { run(handler); });
  // The sort window is opened inside run; changes it makes later come back through the callback,
  // which renders this window and then lets the main window refresh.
  button("按钮_多列排序", [this] {
    SortWindow::open(
        ctx_.main.state.sort, state_.list,
        [this] {
          render();
          ctx_.main.port.afterHandler();
        },
        this);
  });
  connect(jump_, &QLineEdit::returnPressed, this,
          [this] { run([this] { editJumpToNumber(ctx_); }); });
  installCsvExportMenu(binding_->view(), binding_->model(), this);
  connect(binding_, &ListBinding::userCurrentRow, this,
          [this](int row) { run([this, row] { showRowInMainWindow(ctx_, row); }); });
  // The row is read when the handler runs, from the binding's current row, not passed with the
  // signal.
  connect(binding_, &ListBinding::doubleClicked, this,
          [this] { run([this] { openRowFolder(ctx_, binding_->currentRow()); }); });
  addWebApiMenuEntry(binding_->view(),
                     [this] { run([this] { updateFromWebApi(ctx_.listWindow()); }, true); });
  addListOperationEntry(
      binding_->view(), QStringLiteral("检查缺失的依赖项"), QStringLiteral("菜单_检查缺失的依赖项"),
      [this] { run([this] { checkMissingRequirements(ctx_.listWindow()); }, true); });
  addListOperationEntry(
      binding_->view(), QStringLiteral("查找需要此项目的MOD"),
      QStringLiteral("菜单_查找需要此项目的MOD"), [this] {
        run([this] { findItemsRequiring(ctx_.listWindow(), binding_->currentRow()); }, true);
      });
  // The filters are installed last, once both boxes exist; the destructor removes them before the
  // children are destroyed.
  for (QLineEdit* box : {minHours_, maxHours_}) box->installEventFilter(this);
}

bool EditWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == minHours_ || watched == maxHours_) {
    if (event->type() == QEvent::KeyPress) {
      const QString typed = static_cast<QKeyEvent*>(event)->text();
      // A single typed character that timeBoxAccepts refuses is swallowed by returning true; keys
      // with no text, or with several characters, pass on.
      if (typed.size() == 1 && !timeBoxAccepts(typed.at(0).unicode())) return true;
    }
    if (event->type() == QEvent::InputMethod) {
      // A "-" an input method commits is refused like a typed one.
      auto* input = static_cast<QInputMethodEvent*>(event);
      if (input->commitString().contains(QLatin1Char('-'))) {
        QString kept = input->commitString();
        kept.remove(QLatin1Char('-'));
        // The commit keeps its replacement range, so only the dashes are dropped from what the
        // input method inserts.
        input->setCommitString(kept, input->replacementStart(), input->replacementLength());
      }
    }
    // Leaving the maximum box runs keepTimeGap through run, so both boxes' current text is in the
    // state before the gap is checked, and the result is shown back.
    if (event->type() == QEvent::FocusOut && watched == maxHours_)
      run([this] { keepTimeGap(state_); });
  }
  // Other events, and the time boxes' accepted keys, go on to the box.
  return QWidget::eventFilter(watched, event);
}

void EditWindow::pullInputs() {
  state_.minHours = fromQ(minHours_->text());
  state_.maxHours = fromQ(maxHours_->text());
  state_.jumpText = fromQ(jump_->text());
  state_.searchCondition = fromQ(condition_->text());
  state_.progress = progressBox_->isChecked();
  state_.fuzzy = fuzzyBox_->isChecked();
  state_.backupPreviews = backupBox_->isChecked();
  // Example: with 分类1 (index 1) and 分类3 (index 3) both ticked the category is 3; with none ticked
  // it stays 0.
  state_.category = 0;
  for (int k = 0; k < 4; ++k)
    if (categoryRadios_[static_cast<size_t>(k)]->isChecked()) state_.category = k;
}

void EditWindow::run(const std::function<void()>& handler, bool longOperation) {
  // Inputs are pulled first so the handler sees what the user typed; render afterwards writes the
  // handler's results back into the boxes.
  pullInputs();
  if (longOperation)
    for (QWidget* b : operationButtons_) b->setEnabled(false);
  shell_.run(handler, &ctx_.main.state.busy);
  if (longOperation)
    for (QWidget* b : operationButtons_) b->setEnabled(true);
  render();
  ctx_.main.port.afterHandler();
  // closeIfAsked comes last, after everything that touches the controls, so a close that
  // closeEvent put off during the handler happens only once the window no longer uses them.
  shell_.closeIfAsked();
}

void EditWindow::render() {
  binding_->render();
  const QString status = toQ(state_.statusText);
  if (status_->text() != status) status_->setText(status);
  renderLog(log_, state_.log, logShown_);
  // A box is written only when its text differs, so a render does not reset the cursor or
  // selection of a box the handler left unchanged.
  auto show = [](QLineEdit* box, const std::string& text) {
    if (fromQ(box->text()) != text) box->setText(toQ(text));
  };
  show(minHours_, state_.minHours);
  show(maxHours_, state_.maxHours);
  show(jump_, state_.jumpText);
  show(condition_, state_.searchCondition);
}

void EditWindow::showNow() {
  render();
  // repaint draws at once instead of scheduling a paint, so the status and the log show while a
  // handler is still running.
  status_->repaint();
  log_->viewport()->repaint();
}

bool EditWindow::confirm(const std::string& text) {
  render();
  return dialogs::confirm(this, toQLines(text));
}

void EditWindow::processEvents(int waitMs) {
  // Per-item pumps render at most about thirty times a second.
  if (waitMs > 1 || !sinceRender_.isValid() || sinceRender_.elapsed() >= 30) {
    sinceRender_.restart();
    render();
    ctx_.main.port.afterHandler();
  }
  // A zero wait is raised to 1 ms for the event pump.
  QCoreApplication::processEvents(QEventLoop::AllEvents, waitMs < 1 ? 1 : waitMs);
  // The progress tick is read again after the pump, so the user can turn progress display on or
  // off while an operation runs.
  state_.progress = progressBox_->isChecked();
}

void EditWindow::ensureRowVisible(int row) { binding_->ensureRowVisible(row, state_.busy > 0); }

void EditWindow::focus(EditControl c) {
  if (c == EditControl::List) binding_->focus();
  else jump_->setFocus(Qt::OtherFocusReason);
}

void EditWindow::selectAllText(EditControl c) {
  if (c == EditControl::JumpBox) jump_->selectAll();
}

void EditWindow::closeEvent(QCloseEvent* event) {
  // One of the window's operations running further down the stack stops
  // after its current item, and the window closes once it has returned. A
  // running copy asks first.
  if (!shell_.mayClose(*copy_)) {
    event->ignore();
    return;
  }
  event->accept();
  // The owner is activated so it comes to the front as this window goes.
  if (QWidget* owner = parentWidget()) owner->activateWindow();
}

}  // namespace qlx
