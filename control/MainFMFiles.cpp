// The first page: the list of files to back up (added by the file dialog or by dropping them on
// the window, removed one at a time) and the backup folder, chosen in TBFolder. Nothing is
// checked here; closing the window judges the list and the folder.
#include <memory>

#include "control/DirFm.h"
#include "control/MainFM.h"
#include "platform/Platform.h"

namespace tarvo::control {

void TMainF::Button1Click() {
  // The dialog opens with the first file of the previous choice in its name field.
  if (!OpenDialog1.Execute()) return;
  FN.AddItems(OpenDialog1.files());
  FileCount += static_cast<int32_t>(OpenDialog1.files().size());
}

void TMainF::K1Click() {
  Button1Click();
}

void TMainF::FilesDropped(const std::vector<std::string>& paths) {
  // Whole paths, however long: a path cut short would name another file, or none. Folders are
  // listed like files; the next start keeps only entries that are files.
  FN.AddItems(paths);
  FileCount += static_cast<int32_t>(paths.size());
  SetForeground();
  PageControl1.SetActivePage(&TabSheet0);
}

void TMainF::Button2Click() {
  const int index = FN.item_index();
  if (index < 0 || index >= FN.count()) return;
  FN.DeleteItem(index);
  FileCount -= 1;
}

void TMainF::FNDblClick() {
  const int index = FN.item_index();
  if (index < 0 || index >= FN.count()) return;
  // The list is narrower than many paths; the box shows the whole one.
  app().MessageBox(ui::MessageKind::kPlain, FN.items()[index]);
}

void TMainF::Button3Click() {
  // A new dialog each time, so the tree shows folders made since the last opening.
  auto dialog = std::make_unique<TBFolder>(app());
  dialog->Realize();
  dialog->DoCreate();
  // A drive stored bare ("D:") is its root, not the current folder of that drive.
  dialog->FolderView1.SelectPath(platform::BareDriveAsRoot(BDirPath.text()));
  // The edit shows the folder exactly as this window does, whatever the tree could select.
  dialog->Edit1.SetText(BDirPath.text());
  // No Cancel: the OK button and the close box both take the tree's selection.
  dialog->ShowModal();
  BDirPath.SetText(dialog->FolderView1.SelectedPath());
  BDirPath.SetHint(dialog->FolderView1.SelectedPath());
}

void TMainF::K2Click() {
  Button3Click();
}

}  // namespace tarvo::control
