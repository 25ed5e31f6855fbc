/*
 * Builds the backup folder chooser and wires its events. A change of the tree's selection copies
 * the selected path into Edit1's text and hint, and a double click repeats that copy. OK only
 * closes the form, leaving the caller to read FolderView1's selection afterwards.
 */
#include "control/DirFm.h"

namespace tarvo::control {

TBFolder::TBFolder(ui::Application& app) : ui::Form(app, "BFolder") {
  SetCaption("Back Up Folder");
  SetBorderStyle(ui::BorderStyle::kDialog);
  SetClientSize(354, 367);
  SetPositionKind(ui::FormPosition::kScreenCenter);
  SetFont(ui::Font{ui::kDesignFontName, 15, false, false, ui::kWindowText});

  OkB.SetBounds(146, 339, 75, 25);
  OkB.SetCaption("Ok");
  FolderView1.SetBounds(12, 40, 337, 289);
  FolderView1.SetTabStop(false);
  Edit1.SetBounds(12, 8, 337, 23);
  Edit1.SetShowHint(true);
  Edit1.SetText("Edit1");

  OkB.on_click = [this](ui::Control&) { OkBClick(); };
  FolderView1.on_change = [this](ui::Control&) { FolderView1Change(); };
  FolderView1.on_dbl_click = [this](ui::Control&) { FolderView1DblClick(); };
}

TBFolder::~TBFolder() = default;

void TBFolder::OkBClick() {
  // No modal result is set: the caller takes the tree's selection whichever way the dialog closes.
  Close();
}

void TBFolder::FolderView1Change() {
  const std::string path = FolderView1.SelectedPath();
  Edit1.SetText(path);
  // The hint holds the whole path for when it is wider than the edit's 337 pixels.
  Edit1.SetHint(path);
}

// A double click only shows the folder again; choosing ends with OK or the close box.
void TBFolder::FolderView1DblClick() {
  FolderView1Change();
}

}  // namespace tarvo::control
