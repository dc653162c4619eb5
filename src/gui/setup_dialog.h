#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

#include "program/first_run.h"
#include "program/steam_libraries.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace qlx {

// Picks a folder: (parent, title, start folder) -> the folder, empty when
// cancelled. Tests put their own in place of the file dialog.
using FolderPicker = std::function<QString(QWidget*, const QString&, const QString&)>;

// The set-up window: the workshop content folders found, with their item
// counts, the first one chosen; a browse button for another; the data
// folder the files go to. OK sets the data folder up and closes the window;
// a failure is shown and the window stays, so another folder can be chosen.
class SetupDialog final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SetupDialog)
 public:
  SetupDialog(const QString& dataFolder, const std::vector<WorkshopFolder>& found,
              FolderPicker picker = {}, QWidget* parent = nullptr);
  ~SetupDialog() override;

  // The chosen content folder; empty when there is none.
  QString chosenFolder() const;
  // What the last OK did.
  const SetupResult& setupResult() const { return result_; }

  // OK: sets the data folder up; closes the window only when that worked.
  void accept() override;

 private:
  void browse();
  void addFolder(const WorkshopFolder& folder);
  void updateOk();

  QString dataFolder_;
  FolderPicker picker_;
  QListWidget* list_ = nullptr;
  QLabel* noneFound_ = nullptr;
  QPushButton* ok_ = nullptr;
  SetupResult result_;
};

enum class SetupStep { Done, Cancelled };

// Shows the set-up window for a data folder (GBK). A cancelled first start
// tells the user the index is missing, as a start without the set-up would.
SetupStep runSetup(const std::string& dataFolder, const std::vector<WorkshopFolder>& found,
                   bool firstStart, FolderPicker picker = {});

}  // namespace qlx
