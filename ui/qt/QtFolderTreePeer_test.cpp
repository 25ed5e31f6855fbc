// The folder tree on the file system: root "/" selected at first, select by path expands down to
// the folder, hidden folders are there, and the change event comes once per real change, from
// the program's selection as from the user's.
#include <gtest/gtest.h>

#include <QFileSystemModel>
#include <QTest>
#include <QTreeView>
#include <filesystem>

#include "tests/support/TestSupport.h"
#include "ui/Controls.h"
#include "ui/Form.h"
#include "ui/testing/QtTestSupport.h"

namespace tarvo::ui {
namespace {

using testing::QtTest;
using testing::Widget;

class FolderForm : public Form {
 public:
  explicit FolderForm(Application& app) : Form(app, "TBFolder") {
    SetClientSize(354, 367);
    FolderView1.SetBounds(12, 40, 337, 289);
    FolderView1.on_change = [this](Control&) { changes.push_back(FolderView1.SelectedPath()); };
    FolderView1.on_dbl_click = [this](Control&) { ++double_clicks; };
  }
  FolderTree FolderView1{this, "FolderView1"};
  std::vector<std::string> changes;
  int double_clicks = 0;
};

class QtFolderTreeTest : public QtTest {
 protected:
  QtFolderTreeTest() : form_(app_.CreateForm<FolderForm>()) {
    std::filesystem::create_directories(dir_.Join("a/b/.hidden"));
    std::filesystem::create_directories(dir_.Join("c"));
    view_ = Widget<QTreeView>(form_.FolderView1);
    model_ = qobject_cast<QFileSystemModel*>(view_->model());
  }
  QModelIndex IndexOf(const std::string& path) const {
    return model_->index(QString::fromStdString(path));
  }

  tarvo::testing::TempDir dir_;
  FolderForm& form_;
  QTreeView* view_ = nullptr;
  QFileSystemModel* model_ = nullptr;
};

TEST_F(QtFolderTreeTest, StartsAtTheRootAndSelectsByPath) {
  ASSERT_NE(model_, nullptr);
  EXPECT_EQ(view_->geometry(), QRect(12, 40, 337, 289));
  EXPECT_EQ(form_.FolderView1.SelectedPath(), "/");
  EXPECT_TRUE(view_->isExpanded(IndexOf("/")));

  const std::string b = dir_.Join("a/b");
  form_.FolderView1.SelectPath(b);
  EXPECT_EQ(form_.FolderView1.SelectedPath(), b);
  for (QModelIndex up = IndexOf(b).parent(); up.isValid(); up = up.parent()) {
    EXPECT_TRUE(view_->isExpanded(up)) << model_->filePath(up).toStdString();
  }
  EXPECT_EQ(form_.changes, std::vector<std::string>{b});

  // The same folder under another spelling is no change; a folder that does not exist leaves
  // the selection as it was; both raise nothing.
  form_.FolderView1.SelectPath(dir_.Join("a/../a/b/"));
  form_.FolderView1.SelectPath(dir_.Join("no such folder"));
  form_.FolderView1.SelectPath("");
  EXPECT_EQ(form_.FolderView1.SelectedPath(), b);
  EXPECT_EQ(form_.changes.size(), 1u);

  form_.FolderView1.SelectPath("/");
  EXPECT_EQ(form_.FolderView1.SelectedPath(), "/");
  EXPECT_EQ(form_.changes, (std::vector<std::string>{b, "/"}));
}

TEST_F(QtFolderTreeTest, HiddenFoldersAreListedAndSelectable) {
  const std::string b = dir_.Join("a/b");
  form_.FolderView1.SelectPath(b);
  // Opening the folder reads it in the background: wait for its children.
  const QModelIndex index = IndexOf(b);
  view_->expand(index);
  for (int i = 0; i < 300 && model_->rowCount(index) == 0; ++i) QTest::qWait(10);
  ASSERT_EQ(model_->rowCount(index), 1);
  EXPECT_EQ(model_->fileName(model_->index(0, 0, index)), ".hidden");

  form_.FolderView1.SelectPath(dir_.Join("a/b/.hidden"));
  EXPECT_EQ(form_.FolderView1.SelectedPath(), dir_.Join("a/b/.hidden"));
}

TEST_F(QtFolderTreeTest, AUsersChoiceRaisesTheChangeOnceAndDoubleClicksArrive) {
  form_.FolderView1.SelectPath(dir_.Join("a"));
  form_.changes.clear();
  const std::string c = dir_.Join("c");
  view_->setCurrentIndex(IndexOf(c));  // what a click on the node does
  EXPECT_EQ(form_.FolderView1.SelectedPath(), c);
  EXPECT_EQ(form_.changes, std::vector<std::string>{c});

  ASSERT_TRUE(QTest::qWaitForWindowExposed(view_->window()));
  view_->scrollTo(IndexOf(c));
  const QPoint node = view_->visualRect(IndexOf(c)).center();
  QTest::mouseDClick(view_->viewport(), Qt::LeftButton, {}, node);
  EXPECT_EQ(form_.double_clicks, 1);
  EXPECT_EQ(form_.FolderView1.SelectedPath(), c);
  EXPECT_EQ(form_.changes.size(), 1u);
}

TEST_F(QtFolderTreeTest, AMouseClickIsReadAsTheClickedFolderAtOnce) {
  // A click moves Qt's current item before the selection; the change handler reads the
  // selection, which must already be the clicked folder, not the one selected before.
  const std::string a = dir_.Join("a"), c = dir_.Join("c");
  form_.FolderView1.SelectPath(a);
  form_.changes.clear();
  form_.ShowWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view_->window()));
  for (const std::string& folder : {c, a}) {
    SCOPED_TRACE(folder);
    view_->scrollTo(IndexOf(folder));
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, {},
                      view_->visualRect(IndexOf(folder)).center());
    EXPECT_EQ(form_.changes.back(), folder);
    EXPECT_EQ(form_.FolderView1.SelectedPath(), folder);
  }
  EXPECT_EQ(form_.changes, (std::vector<std::string>{c, a}));
}

}  // namespace
}  // namespace tarvo::ui
