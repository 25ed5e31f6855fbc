// The backup folder chooser: it opens on the current folder, shows the tree's selection in its
// edit, and hands the selection back however it is closed.
#include <string>

#include "control/DirFm.h"
#include "control/testing/ControlTestFixture.h"

namespace tarvo::control {
namespace {

class ChooserTest : public ControlTest {
 protected:
  // One stored file and backup_ as the stored folder, then Start, so each chooser opens on
  // backup_.
  void SetUp() override {
    backup_ = MakeFolder("backup");
    other_ = MakeFolder("other folder");
    WriteStoredList({MakeFile("data/a.txt")}, backup_);
    Start();
  }
  // Opens the chooser from `open`, letting `act` play the user inside it.
  void Choose(ui::MenuItem* menu, const std::function<void(TBFolder&)>& act) {
    // Counts only this call's showings: each test expects exactly one dialog.
    opened_ = 0;
    backend_->on_modal_form = [&](ui::Form& form) {
      ++opened_;
      // If act returns without clicking OK, the dialog is left to its close box, as
      // CloseBoxTakesTheSelectionLikeOk relies on.
      act(dynamic_cast<TBFolder&>(form));
    };
    Act([&] {
      // A null menu stands for the ".." button, Button3; otherwise the given menu item opens the
      // chooser.
      if (menu != nullptr) {
        menu->PerformClick();
      } else {
        main_->Button3.PerformClick();
      }
    });
  }
  std::string backup_, other_;
  int opened_ = 0;
};

TEST_F(ChooserTest, OpensOnTheCurrentFolderAndOkKeepsIt) {
  Choose(nullptr, [&](TBFolder& dialog) {
    EXPECT_EQ(dialog.caption(), "Back Up Folder");
    EXPECT_EQ(dialog.FolderView1.SelectedPath(), backup_);
    EXPECT_EQ(dialog.Edit1.text(), backup_);
    dialog.OkB.PerformClick();
    EXPECT_TRUE(dialog.closed());
  });
  EXPECT_EQ(opened_, 1);
  EXPECT_EQ(main_->BDirPath.text(), backup_);
  EXPECT_EQ(main_->BDirPath.hint(), backup_);
}

TEST_F(ChooserTest, SelectingAndDoubleClickingShowTheFolderAndKeepTheDialogOpen) {
  Choose(nullptr, [&](TBFolder& dialog) {
    dialog.FolderView1.SelectPath(other_);
    EXPECT_EQ(dialog.Edit1.text(), other_);
    EXPECT_EQ(dialog.Edit1.hint(), other_);
    // The typed text is overwritten by the double click, which copies the tree's selection back
    // into the edit.
    dialog.Edit1.SetText("scribble");
    dialog.FolderView1.PerformDblClick();
    EXPECT_EQ(dialog.Edit1.text(), other_);
    EXPECT_FALSE(dialog.closed());
    dialog.OkB.PerformClick();
  });
  EXPECT_EQ(main_->BDirPath.text(), other_);
  EXPECT_EQ(main_->BDirPath.hint(), other_);
}

TEST_F(ChooserTest, CloseBoxTakesTheSelectionLikeOk) {
  // Returning without a click leaves the dialog to its close box.
  Choose(nullptr, [&](TBFolder& dialog) { dialog.FolderView1.SelectPath(other_); });
  EXPECT_EQ(main_->BDirPath.text(), other_);
  EXPECT_EQ(main_->BDirPath.hint(), other_);
}

TEST_F(ChooserTest, TypedTextIsIgnored) {
  Choose(nullptr, [&](TBFolder& dialog) {
    // Typing changes what the edit shows, but the main window reads only the tree, so BDirPath
    // keeps backup_.
    dialog.Edit1.PerformType(other_);
    EXPECT_EQ(dialog.Edit1.text(), other_);
    dialog.OkB.PerformClick();
  });
  EXPECT_EQ(main_->BDirPath.text(), backup_);
}

TEST_F(ChooserTest, MenuItemOpensTheSameChooser) {
  Choose(&main_->K2, [&](TBFolder& dialog) {
    EXPECT_EQ(dialog.Edit1.text(), backup_);
    dialog.FolderView1.SelectPath(other_);
    dialog.OkB.PerformClick();
  });
  EXPECT_EQ(opened_, 1);
  EXPECT_EQ(main_->BDirPath.text(), other_);
}

TEST_F(ChooserTest, VanishedFolderLeavesTheTreeAtItsRootWhileTheEditShowsTheOldText) {
  // The folder vanishes after Start, so the tree falls back to the backend's root while the edit
  // keeps the old path, and closing takes the root.
  RemoveFolder(backup_);
  Choose(nullptr, [&](TBFolder& dialog) {
    EXPECT_EQ(dialog.FolderView1.SelectedPath(), ui::HeadlessBackend::FolderTreeRoot());
    EXPECT_EQ(dialog.Edit1.text(), backup_);
  });
  EXPECT_EQ(main_->BDirPath.text(), ui::HeadlessBackend::FolderTreeRoot());
}

TEST_F(ChooserTest, ChooserStaysEnglishInBothLanguages) {
  // Switching the language first shows that the chooser's captions are not touched by it.
  Act([&] { main_->K3.PerformClick(); });
  Choose(nullptr, [&](TBFolder& dialog) {
    EXPECT_EQ(dialog.caption(), "Back Up Folder");
    EXPECT_EQ(dialog.OkB.caption(), "Ok");
  });
}

}  // namespace
}  // namespace tarvo::control
