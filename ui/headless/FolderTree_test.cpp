// The headless folder tree on the real file system: select by path, the selected path and the
// change event.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/TestSupport.h"
#include "ui/testing/HeadlessTest.h"

namespace tarvo::ui {
namespace {

// A hidden chooser whose change handler counts selection changes and copies the selected path into
// Edit1, so Edit1 stays empty until the first change.
class ChooserForm : public Form {
 public:
  explicit ChooserForm(Application& app) : Form(app, "BFolder") {
    SetVisible(false);
    FolderView1.on_change = [this](Control&) {
      ++changes;
      Edit1.SetText(FolderView1.SelectedPath());
    };
  }
  int changes = 0;
  FolderTree FolderView1{this, "FolderView1"};
  Edit Edit1{this, "Edit1"};
};

// The platform's preferred separator as a one-character string, so the expected paths match the
// form the backend produces.
std::string Sep() {
  return std::string(1, std::filesystem::path::preferred_separator);
}

class FolderTreeTest : public HeadlessTest {
 protected:
  // Each test gets its own temporary folder to build paths in.
  testing::TempDir temp_;
};

TEST_F(FolderTreeTest, StartsAtTheRootAndSelectsExistingFoldersByTheirFullPath) {
  ChooserForm chooser(app_);
  // Selecting before the form is shown realizes it: the tree's content lives in the backend.
  const std::string root = HeadlessBackend::FolderTreeRoot();
  // Before the first select the tree reports an empty path; the selection that realizes it starts
  // at the root, so selecting the root raises no change.
  EXPECT_EQ(chooser.FolderView1.SelectedPath(), "");
  chooser.FolderView1.SelectPath(root);
  EXPECT_EQ(chooser.FolderView1.SelectedPath(), root);
  EXPECT_EQ(chooser.changes, 0) << "the root was selected already";
  EXPECT_TRUE(root == "/" || (root.size() == 3 && root.substr(1) == ":\\")) << root;

  temp_.WriteFile("Backup/inner/file.txt", "x");
  const std::string backup = temp_.Join("Backup");
  struct Case {
    std::string given;
    std::string selected;
  };
  // The cases run in order on one tree, each starting from the previous selection; a missing
  // folder, a file or an empty string leaves that selection as it was.
  const Case cases[] = {
      {backup, backup},
      {backup + Sep(), backup},                           // trailing separator dropped
      {backup + Sep() + "inner" + Sep() + "..", backup},  // ".." resolved
      {backup + Sep() + "inner" + Sep() + "." + Sep(), backup + Sep() + "inner"},
      {backup + Sep() + "missing", backup + Sep() + "inner"},  // no such folder: stays
      {backup + Sep() + "inner" + Sep() + "file.txt", backup + Sep() + "inner"},  // a file
      {"", backup + Sep() + "inner"},
      {root, root},  // a root keeps its separator
  };
  int expected_changes = 0;
  std::string previous = root;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    chooser.FolderView1.SelectPath(c.given);
    EXPECT_EQ(chooser.FolderView1.SelectedPath(), c.selected);
    // A change is expected only when the selection actually moves; for example, the
    // trailing-separator case normalizes to the same folder and raises nothing.
    if (c.selected != previous) ++expected_changes;
    EXPECT_EQ(chooser.changes, expected_changes);
    EXPECT_EQ(chooser.Edit1.text(), expected_changes > 0 ? c.selected : "");
    previous = c.selected;
  }
}

TEST_F(FolderTreeTest, JapaneseFolderNamesSurviveTheRoundTrip) {
  // The name goes through UTF-8 into the file system and back, and must come out byte for byte
  // equal; moving from the root to it is one change.
  const std::string folder = temp_.Join("バックアップ");
  temp_.WriteFile("バックアップ/a.txt", "x");
  ChooserForm chooser(app_);
  chooser.FolderView1.SelectPath(folder);
  EXPECT_EQ(chooser.FolderView1.SelectedPath(), folder);
  EXPECT_EQ(chooser.changes, 1);
}

TEST_F(FolderTreeTest, DoubleClickRaisesItsEventAndKeepsTheSelection) {
  ChooserForm chooser(app_);
  int double_clicks = 0;
  chooser.FolderView1.on_dbl_click = [&](Control&) { ++double_clicks; };
  chooser.FolderView1.SelectPath(temp_.path());
  // The double click runs as a user action through Act; it raises its handler once and must not
  // change the selection.
  backend_.Act([&] { chooser.FolderView1.PerformDblClick(); });
  EXPECT_EQ(double_clicks, 1);
  EXPECT_EQ(chooser.FolderView1.SelectedPath(), temp_.path());
}

}  // namespace
}  // namespace tarvo::ui
