/*
 * Builds the set-up window, which lists candidate workshop content folders and sets up the data
 * folder for the one chosen. Each list row shows a folder's native path and its counts, and keeps
 * the plain path in its Qt::UserRole data, which chosenFolder reads back. browse either selects a
 * row or adds one, and updateOk enables OK only while some row is current. accept calls
 * setUpDataFolder and closes the window only when that works. runSetup shows the window modally,
 * with quit-on-last-window-closed switched off for that time.
 */
#include "setup_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "dialogs.h"
#include "platform/files.h"
#include "program/startup.h"
#include "text.h"

namespace qlx {

namespace {

QString folderText(const WorkshopFolder& f) {
  QString text = QDir::toNativeSeparators(QString::fromStdString(f.path)) +
                 QStringLiteral("（%1个MOD").arg(f.itemFolders);
  // A negative installedItems leaves out the Steam count, so such a folder shows only its item
  // folder count.
  if (f.installedItems >= 0) text += QStringLiteral("，Steam记录已安装%1个").arg(f.installedItems);
  return text + QStringLiteral("）");
}

}  // namespace

SetupDialog::SetupDialog(const QString& dataFolder, const std::vector<WorkshopFolder>& found,
                         FolderPicker picker, QWidget* parent)
    : QDialog(parent), dataFolder_(dataFolder), picker_(std::move(picker)) {
  // With no picker given, the file dialog is used, so browse can call picker_ without a check.
  if (!picker_) picker_ = dialogs::pickFolder;
  setObjectName(QStringLiteral("SetupDialog"));
  setWindowTitle(QStringLiteral("青岚匣 - 设置创意工坊MOD文件位置"));

  auto* intro = new QLabel(
      QStringLiteral("请选择创意工坊MOD文件位置：Steam库中的 steamapps/workshop/content/255710 "
                     "文件夹，每个MOD在其中有一个以编号命名的文件夹。\n"
                     "按“确定”后，程序在下面的数据文件夹中写入设置文件ZEZuroz.txt，"
                     "还没有索引文件DOZevu.edb时新建一个空索引。"),
      this);
  intro->setObjectName(QStringLiteral("标签_说明"));
  intro->setWordWrap(true);

  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("列表框_创意工坊位置"));
  noneFound_ =
      new QLabel(QStringLiteral("没有找到Steam的创意工坊MOD文件夹，请按“浏览...”选择。"), this);
  noneFound_->setObjectName(QStringLiteral("标签_未找到"));
  auto* browse = new QPushButton(QStringLiteral("浏览..."), this);
  browse->setObjectName(QStringLiteral("按钮_浏览"));
  auto* browseRow = new QHBoxLayout;
  browseRow->addWidget(noneFound_, 1);
  browseRow->addStretch();
  browseRow->addWidget(browse);

  auto* where = new QLabel(
      QStringLiteral("索引和设置文件保存在：") + QDir::toNativeSeparators(dataFolder_), this);
  where->setObjectName(QStringLiteral("标签_数据文件夹"));
  where->setWordWrap(true);
  where->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("按钮组_确定取消"));
  ok_ = buttons->button(QDialogButtonBox::Ok);
  ok_->setText(QStringLiteral("确定"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addWidget(list_, 1);
  layout->addLayout(browseRow);
  layout->addWidget(where);
  layout->addWidget(buttons);

  for (const WorkshopFolder& f : found) addFolder(f);
  // The first found folder is chosen at once, so OK is already enabled whenever something was
  // found.
  if (list_->count() > 0) list_->setCurrentRow(0);
  noneFound_->setVisible(found.empty());

  connect(browse, &QPushButton::clicked, this, &SetupDialog::browse);
  connect(buttons, &QDialogButtonBox::accepted, this, &SetupDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &SetupDialog::reject);
  connect(list_, &QListWidget::currentRowChanged, this, &SetupDialog::updateOk);
  // This call is needed because setCurrentRow above ran before the connection existed; with an
  // empty list it leaves OK disabled.
  updateOk();
  // The window is never smaller than 640 x 360, however little its contents ask for.
  resize(sizeHint().expandedTo(QSize(640, 360)));
}

SetupDialog::~SetupDialog() = default;

QString SetupDialog::chosenFolder() const {
  const QListWidgetItem* item = list_->currentItem();
  // Returns the stored path, not the shown text, so the counts and native separators never reach
  // setUpDataFolder.
  return item ? item->data(Qt::UserRole).toString() : QString();
}

void SetupDialog::addFolder(const WorkshopFolder& folder) {
  auto* item = new QListWidgetItem(folderText(folder), list_);
  item->setData(Qt::UserRole, QString::fromStdString(folder.path));
}

void SetupDialog::updateOk() { ok_->setEnabled(list_->currentItem() != nullptr); }

void SetupDialog::browse() {
  // With nothing chosen, the picker starts in the home folder.
  const QString start = chosenFolder().isEmpty() ? QDir::homePath() : chosenFolder();
  const QString picked = picker_(this, QStringLiteral("浏览创意工坊下载MOD所在的文件夹"), start);
  if (picked.isEmpty()) return;
  // The path is cleaned before comparing, so a pick whose cleaned path equals a row's stored path
  // selects that row and adds no duplicate.
  const QString path = QDir::cleanPath(picked);
  for (int row = 0; row < list_->count(); ++row) {
    if (list_->item(row)->data(Qt::UserRole).toString() == path) {
      list_->setCurrentRow(row);
      return;
    }
  }
  WorkshopFolder folder;
  folder.path = path.toStdString();
  // Only the subfolder count is filled in for a browsed folder.
  folder.itemFolders = countSubfolders(std::filesystem::path(folder.path));
  addFolder(folder);
  list_->setCurrentRow(list_->count() - 1);
  // The list now has a row, so the nothing-found note goes away.
  noneFound_->setVisible(false);
}

void SetupDialog::accept() {
  const QString chosen = chosenFolder();
  // With no row current there is nothing to set up, and the window stays open.
  if (chosen.isEmpty()) return;
  result_ = setUpDataFolder(dataFolder_.toStdString(), chosen.toStdString());
  if (!result_.ok) {
    // The message is shown with CR LF turned into LF. The window stays open so another folder can
    // be tried, and result_ keeps the failure for setupResult.
    dialogs::inform(this, toQLines(result_.message));
    return;
  }
  QDialog::accept();
}

SetupStep runSetup(const std::string& dataFolder, const std::vector<WorkshopFolder>& found,
                   bool firstStart, FolderPicker picker) {
  // The set-up window and its messages come before the main window: the
  // closing of the only window there is must not end the program.
  const bool quitOnClose = QApplication::quitOnLastWindowClosed();
  QApplication::setQuitOnLastWindowClosed(false);
  SetupStep step = SetupStep::Done;
  {
    // The dialog is in its own scope, so it is destroyed before the message below appears.
    SetupDialog dialog(toQ(dataFolder), found, std::move(picker));
    if (dialog.exec() != QDialog::Accepted) step = SetupStep::Cancelled;
  }
  // Only a first start reports the missing index; a later cancel just returns Cancelled.
  if (step == SetupStep::Cancelled && firstStart)
    dialogs::inform(nullptr, toQ(startProblemMessage(StartProblem::IndexMissing)));
  // The earlier setting comes back whichever way the window was closed.
  QApplication::setQuitOnLastWindowClosed(quitOnClose);
  return step;
}

}  // namespace qlx
