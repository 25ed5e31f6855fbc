// Editing the list of files: the file dialog, dropping files on the window, removing an entry
// and showing one entry's whole path.
#include <string>
#include <vector>

#include "control/testing/ControlTestFixture.h"

namespace tarvo::control {
namespace {

class FilesTest : public ControlTest {
 protected:
  void SetUp() override {
    first_ = MakeFile("Windows/WIN.INI");
    Start();
  }
  std::string first_;
};

TEST_F(FilesTest, DialogAppendsTheChosenFilesInItsOrder) {
  const std::vector<std::string> chosen = {MakeFile("c/3.txt"), MakeFile("a/1.txt"),
                                           MakeFile("b/2.txt")};
  backend_->QueueOpenDialogAnswer(chosen);
  Act([&] { main_->Button1.PerformClick(); });

  EXPECT_EQ(main_->FN.items(), (std::vector<std::string>{first_, chosen[0], chosen[1], chosen[2]}));
  EXPECT_EQ(main_->FileCount, 4);
  ASSERT_EQ(backend_->open_dialogs().size(), 1u);
  EXPECT_EQ(backend_->open_dialogs()[0].filter, "ALL files (*.*)|*.*");
  EXPECT_TRUE(backend_->open_dialogs()[0].multi_select);
  EXPECT_EQ(backend_->open_dialogs()[0].file_name, "");

  // The menu command runs the same dialog, opening with the first file chosen last time.
  backend_->QueueOpenDialogAnswer(std::nullopt);
  Act([&] { main_->K1.PerformClick(); });
  ASSERT_EQ(backend_->open_dialogs().size(), 2u);
  EXPECT_EQ(backend_->open_dialogs()[1].file_name, chosen[0]);
  EXPECT_EQ(main_->FileCount, 4);
  EXPECT_EQ(main_->FN.count(), 4);
}

TEST_F(FilesTest, CancelledDialogChangesNothing) {
  Act([&] { main_->Button1.PerformClick(); });  // no answer queued: the user cancels
  EXPECT_EQ(main_->FN.items(), std::vector<std::string>{first_});
  EXPECT_EQ(main_->FileCount, 1);
}

TEST_F(FilesTest, DroppedFilesAndFoldersAreAppendedWholeAndTheListIsShown) {
  const std::string a = MakeFile("drop/a.txt");
  const std::string folder = MakeFolder("drop/folder");
  // Longer than the 255 characters an old drop buffer held: taken whole, not cut.
  const std::string long_path =
      Native(std::string(120, 'x') + "/" + std::string(120, 'y') + "/" + std::string(40, 'z'));
  ASSERT_GT(long_path.size(), 280u);
  Act([&] { main_->PageControl1.PerformSelectPage(&main_->TabSheet2); });
  ASSERT_EQ(main_->PageControl1.active_page(), &main_->TabSheet2);

  Act([&] { main_->PerformDropFiles({a, folder, long_path}); });

  EXPECT_EQ(main_->FN.items(), (std::vector<std::string>{first_, a, folder, long_path}));
  EXPECT_EQ(main_->FileCount, 4);
  EXPECT_EQ(main_->PageControl1.active_page(), &main_->TabSheet0);
  EXPECT_EQ(backend_->window_log().back(), "foreground MainF");
}

TEST_F(FilesTest, RemoveDeletesTheSelectedEntryOnly) {
  const std::string a = MakeFile("a.txt");
  const std::string b = MakeFile("b.txt");
  Act([&] { main_->PerformDropFiles({a, b}); });

  Act([&] { main_->Button2.PerformClick(); });  // nothing selected
  EXPECT_EQ(main_->FileCount, 3);

  Act([&] {
    main_->FN.PerformSelect(1);
    main_->Button2.PerformClick();
  });
  EXPECT_EQ(main_->FN.items(), (std::vector<std::string>{first_, b}));
  EXPECT_EQ(main_->FileCount, 2);
  EXPECT_TRUE(tarvo::testing::PathExists(a));  // the file itself stays
}

TEST_F(FilesTest, DoubleClickShowsTheWholePath) {
  Act([&] { main_->FN.PerformDblClick(); });  // nothing selected
  EXPECT_TRUE(backend_->message_boxes().empty());

  Act([&] {
    main_->FN.PerformSelect(0);
    main_->FN.PerformDblClick();
  });
  ASSERT_EQ(backend_->message_boxes().size(), 1u);
  EXPECT_EQ(backend_->message_boxes()[0].kind, ui::MessageKind::kPlain);
  EXPECT_EQ(backend_->message_boxes()[0].caption, "TARVO Control");
  EXPECT_EQ(backend_->message_boxes()[0].text, first_);
}

TEST_F(FilesTest, FileListedTwiceIsRefusedUntilOneIsRemoved) {
  backend_->QueueOpenDialogAnswer(std::vector<std::string>{first_});
  Act([&] { main_->Button1.PerformClick(); });
  ASSERT_EQ(main_->FileCount, 2);
  EXPECT_FALSE(CloseWindow());
  // The second line names both entries: here the same file twice.
  EXPECT_EQ(MessageTexts(),
            std::vector<std::string>{"同名のﾌｧｲﾙがあります。\n" + first_ + "\n" + first_});

  Act([&] {
    main_->FN.PerformSelect(1);
    main_->Button2.PerformClick();
  });
  EXPECT_TRUE(CloseWindow());
}

}  // namespace
}  // namespace tarvo::control
