#include "dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QMessageBox>

namespace qlx::dialogs {

namespace {
// Icons and type names for the file dialogs from what a file is and what it
// is called, never from what it holds. Qt's own provider reads a file to
// guess its type: reading a pipe, or a file under /proc such as kmsg, waits
// for good, and the dialog (and the program with it) would hang on any
// folder that holds one. The icons are made here, on the window's thread:
// the dialog asks for them from its own reading thread.
class NameOnlyIconProvider final : public QAbstractFileIconProvider {
 public:
  NameOnlyIconProvider() {
    const QFileIconProvider generic;
    folder_ = generic.icon(Folder);
    file_ = generic.icon(File);
    drive_ = generic.icon(Drive);
    computer_ = generic.icon(Computer);
    setOptions(DontUseCustomDirectoryIcons);
  }
  NameOnlyIconProvider(const NameOnlyIconProvider&) = delete;
  NameOnlyIconProvider& operator=(const NameOnlyIconProvider&) = delete;

  QIcon icon(IconType type) const override {
    switch (type) {
      case Folder: return folder_;
      case Drive: return drive_;
      case Computer: return computer_;
      default: return file_;
    }
  }
  QIcon icon(const QFileInfo& info) const override {
    if (info.isRoot()) return drive_;
    return info.isDir() ? folder_ : file_;
  }
  QString type(const QFileInfo& info) const override {
    if (info.isRoot()) return QCoreApplication::translate("QAbstractFileIconProvider", "Drive");
    if (info.isDir()) return QCoreApplication::translate("QAbstractFileIconProvider", "Folder");
    const QString suffix = info.suffix();
    if (suffix.isEmpty()) return QCoreApplication::translate("QAbstractFileIconProvider", "File");
    return QCoreApplication::translate("QAbstractFileIconProvider", "%1 File").arg(suffix);
  }

 private:
  QIcon folder_, file_, drive_, computer_;
};

// Every file dialog of the program: Qt's own, and never reading the files it
// lists. The provider must outlive the dialog, whose reading thread uses it.
void prepare(QFileDialog& dialog, NameOnlyIconProvider& icons) {
  dialog.setOption(QFileDialog::DontUseCustomDirectoryIcons, true);
  dialog.setIconProvider(&icons);
}
}  // namespace

bool confirm(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), text,
                  QMessageBox::Ok | QMessageBox::Cancel, parent);
  box.setObjectName(QStringLiteral("confirmBox"));
  box.setDefaultButton(QMessageBox::Ok);
  return box.exec() == QMessageBox::Ok;
}

void inform(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Information, QStringLiteral("信息："), text, QMessageBox::Ok,
                  parent);
  box.setObjectName(QStringLiteral("informBox"));
  box.exec();
}

bool askYesNo(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("信息："), text,
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setObjectName(QStringLiteral("questionBox"));
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

QString pickFolder(QWidget* parent, const QString& title, const QString& start) {
  NameOnlyIconProvider icons;
  QFileDialog dialog(parent, title, start);
  dialog.setObjectName(QStringLiteral("folderDialog"));
  prepare(dialog, icons);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

QString pickOpenFile(QWidget* parent, const QString& title, const QString& start,
                     const QString& filter) {
  NameOnlyIconProvider icons;
  QFileDialog dialog(parent, title, start, filter);
  dialog.setObjectName(QStringLiteral("fileDialog"));
  prepare(dialog, icons);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

QString pickSaveFile(QWidget* parent, const QString& start, const QString& filter) {
  NameOnlyIconProvider icons;
  QFileDialog dialog(parent, QString(), start, filter);
  dialog.setObjectName(QStringLiteral("fileDialog"));
  prepare(dialog, icons);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // The program asks its own question before it replaces a file.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.selectFile(start);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

QString pickSaveFile(QWidget* parent, const QString& title, const QString& start,
                     const QString& filter, const QString& defaultSuffix) {
  NameOnlyIconProvider icons;
  QFileDialog dialog(parent, title, start, filter);
  dialog.setObjectName(QStringLiteral("saveFileDialog"));
  prepare(dialog, icons);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(defaultSuffix);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

QString nameFilters(const QString& pairs) {
  const QStringList parts = pairs.split(QLatin1Char('|'));
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2)
    filters << parts.at(i) + QStringLiteral(" (") + parts.at(i + 1) + QLatin1Char(')');
  return filters.join(QStringLiteral(";;"));
}

}  // namespace qlx::dialogs
