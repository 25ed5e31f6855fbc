// Start-up with a stored backup folder or listed files that are not there now (the backup drive
// unplugged, a file moved away): the user is asked, keeping is the default, and a save changes
// nothing the user did not change.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control/MissingFm.h"
#include "control/testing/ControlTestFixture.h"

namespace tarvo::control {
namespace {

class MissingTest : public ControlTest {
 protected:
  MissingTest()
      : kept_file_(MakeFile("data/kept.txt")),
        gone_file_(Native("unplugged/letter.txt")),
        gone_folder_(Native("unplugged/bak")),
        backup_(MakeFolder("backup")) {}

  // Starts the window; `answer` plays the user in the question (nullptr: the question is
  // closed with its close box). Returns how often the question showed.
  int StartAnswering(const std::function<void(TMissingBox&)>& answer) {
    asked_ = 0;
    listed_.clear();
    pending_answer_ = answer;
    // The question comes while the window is created, so the answer is hooked in before.
    Start(MakeAnsweringBackend());
    return asked_;
  }

  std::unique_ptr<ui::Backend> MakeAnsweringBackend() {
    auto backend = std::make_unique<ui::HeadlessBackend>();
    backend->on_modal_form = [this](ui::Form& form) {
      auto& box = dynamic_cast<TMissingBox&>(form);
      ++asked_;
      listed_ = box.MissingList.items();
      heading_ = box.Heading.caption();
      replace_text_ = box.ReplaceText.caption();
      if (pending_answer_) pending_answer_(box);
    };
    return backend;
  }

  std::string Stored(const std::string& key) const {
    return Settings().ReadString("FILES", key, "<missing>");
  }

  const std::string kept_file_, gone_file_, gone_folder_, backup_;
  std::function<void(TMissingBox&)> pending_answer_;
  int asked_ = 0;
  std::vector<std::string> listed_;
  std::string heading_, replace_text_;
};

TEST_F(MissingTest, NothingMissingAsksNothing) {
  WriteStoredList({kept_file_}, backup_);
  EXPECT_EQ(StartAnswering(nullptr), 0);
  EXPECT_EQ(main_->BDirPath.text(), backup_);
}

// Keeping, by either button or the close box: the folder and the list stay as stored, the close
// check lets the kept folder pass, and the save writes back what was read.
TEST_F(MissingTest, KeepingLeavesFolderAndListAsStored) {
  const std::pair<const char*, std::function<void(TMissingBox&)>> answers[] = {
      {"Keep button", [](TMissingBox& box) { box.KeepB.PerformClick(); }},
      {"close box", nullptr},
  };
  for (const auto& [name, answer] : answers) {
    SCOPED_TRACE(name);
    WriteStoredList({kept_file_, gone_file_}, gone_folder_, "[Option]\nJapanese=1\n");
    ASSERT_EQ(StartAnswering(answer), 1);
    EXPECT_EQ(listed_, (std::vector<std::string>{"BACK UP FOLDER: " + gone_folder_, gone_file_}));
    EXPECT_EQ(heading_, "Not found now (is the drive connected?):");
    EXPECT_EQ(replace_text_,
              "Replace: back up into the program folder and leave the missing files out.");

    EXPECT_EQ(main_->BDirPath.text(), gone_folder_);
    EXPECT_EQ(main_->FN.items(), (std::vector<std::string>{kept_file_, gone_file_}));
    EXPECT_EQ(main_->FileCount, 2);
    ASSERT_TRUE(CloseWindow()) << ::testing::PrintToString(MessageTexts());
    EXPECT_EQ(Settings().ReadString("BACKUP", "PATH", "<missing>"), gone_folder_);
    EXPECT_EQ(Stored("Number"), "2");
    EXPECT_EQ(Stored("Number_1"), kept_file_);
    EXPECT_EQ(Stored("Number_2"), gone_file_);
  }
}

TEST_F(MissingTest, ReplacingTakesTheProgramFolderAndDropsTheMissingFiles) {
  WriteStoredList({gone_file_, kept_file_, gone_file_}, gone_folder_);
  ASSERT_EQ(StartAnswering([](TMissingBox& box) { box.ReplaceB.PerformClick(); }), 1);
  // Japanese, as the settings say.
  EXPECT_EQ(heading_, "今は見つかりません (ドライブは接続されていますか？):");
  EXPECT_EQ(listed_.front(), "バックアップ先のフォルダ：" + gone_folder_);

  const std::string program_folder = prog_.substr(0, prog_.size() - 1);
  EXPECT_EQ(main_->BDirPath.text(), program_folder);
  EXPECT_EQ(main_->BDirPath.hint(), program_folder);
  EXPECT_EQ(main_->FN.items(), std::vector<std::string>{kept_file_});
  EXPECT_EQ(main_->FileCount, 1);
  ASSERT_TRUE(CloseWindow());
  EXPECT_EQ(Settings().ReadString("BACKUP", "PATH", "<missing>"), program_folder);
  EXPECT_EQ(Stored("Number"), "1");
  EXPECT_EQ(Stored("Number_1"), kept_file_);
}

// Only what is missing is offered for replacement: the other half stays as stored.
TEST_F(MissingTest, OnlyWhatIsMissingIsReplaced) {
  WriteStoredList({kept_file_, gone_file_}, backup_, "[Option]\nJapanese=1\n");
  ASSERT_EQ(StartAnswering([](TMissingBox& box) { box.ReplaceB.PerformClick(); }), 1);
  EXPECT_EQ(listed_, std::vector<std::string>{gone_file_});
  EXPECT_EQ(replace_text_, "Replace: leave the missing files out of the list.");
  EXPECT_EQ(main_->BDirPath.text(), backup_);
  EXPECT_EQ(main_->FN.items(), std::vector<std::string>{kept_file_});

  WriteStoredList({kept_file_}, gone_folder_, "[Option]\nJapanese=1\n");
  ASSERT_EQ(StartAnswering([](TMissingBox& box) { box.ReplaceB.PerformClick(); }), 1);
  EXPECT_EQ(listed_, std::vector<std::string>{"BACK UP FOLDER: " + gone_folder_});
  EXPECT_EQ(replace_text_, "Replace: back up into the program folder.");
  EXPECT_EQ(main_->FN.items(), std::vector<std::string>{kept_file_});
}

// The kept folder passes the close check because the user chose it; a missing folder put in
// while the window is open is judged as ever, and so are the other checks.
TEST_F(MissingTest, OnlyTheKeptFolderPassesWhileMissing) {
  WriteStoredList({kept_file_}, gone_folder_, "[Option]\nJapanese=1\n");
  ASSERT_EQ(StartAnswering(nullptr), 1);
  main_->BDirPath.SetText(Native("unplugged/other"));
  EXPECT_FALSE(CloseWindow());
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"BACK UP FOLDER is not exist."});

  main_->BDirPath.SetText(gone_folder_);
  EXPECT_TRUE(CloseWindow());
}

// Where the setting names no folder at all there is nothing to keep: the described fallback
// applies without a question.
TEST_F(MissingTest, NoStoredFolderFallsBackWithoutAQuestion) {
  WriteSettings("[FILES]\nNumber=1\nNumber_1=" + kept_file_ + "\n");
  EXPECT_EQ(StartAnswering(nullptr), 0);
  const std::string expected =
      platform::FolderExists("C:\\") ? "C:\\" : prog_.substr(0, prog_.size() - 1);
  EXPECT_EQ(main_->BDirPath.text(), expected);
}

}  // namespace
}  // namespace tarvo::control
