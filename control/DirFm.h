// The backup folder chooser TBFolder: a modal dialog with a tree of folders and, above it, an
// edit that shows the folder selected. The main window opens a new one for each choice and takes
// the tree's selection when it closes, by its OK button or its close box alike; the dialog itself
// neither validates nor keeps anything. English in both interface languages.
#pragma once

#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/Form.h"

namespace tarvo::control {

class TBFolder : public ui::Form {
 public:
  explicit TBFolder(ui::Application& app);
  ~TBFolder() override;

  ui::Button OkB{this, "OkB"};                      // "Ok": closes the dialog
  ui::FolderTree FolderView1{this, "FolderView1"};  // the folders; its selection is the choice
  // The selected folder, for display only: what the user types here is never read.
  ui::Edit Edit1{this, "Edit1"};

  void OkBClick();
  void FolderView1Change();
  void FolderView1DblClick();
};

}  // namespace tarvo::control
