// The copy backup: attributes, replaced targets, the in-use wait and what a failure leaves.
#include <gtest/gtest.h>

#include <filesystem>

#include "runner/ExeFm.h"
#include "runner/testing/HeldOpen.h"
#include "runner/testing/RunnerFixture.h"

namespace tarvo::runner {
namespace {

using tarvo::testing::FolderListing;
using tarvo::testing::PathExists;
using tarvo::testing::ReadFile;
using testing::HeldOpen;
using testing::RunnerFixture;

class CopyBackupTest : public RunnerFixture {
 protected:
  // A due copy run of `files` into `backup_` with `extra` settings lines, run to its end.
  void Run(const std::vector<std::string>& files, const std::vector<std::string>& extra = {}) {
    WriteIni(DueSettings(backup_, files, extra));
    Start();
    RunToEnd();
    ASSERT_TRUE(Closed());
  }
  uint32_t Attributes(const std::string& path) {
    return platform::GetAttributes(path).value_or(0xFFFFFFFFu);
  }
  // The backup bits this file system can clear. Under wine without extended attributes every
  // file reads as "archive" whatever is set, so that bit cannot be checked there.
  uint32_t ClearableBits() {
    const std::string probe = File("probe/p.txt", "p");
    EXPECT_TRUE(platform::SetAttributes(probe, 0));
    return platform::kBackupAttributeMask & ~Attributes(probe);
  }

  std::string backup_ = Dir("bak");
};

struct AttributeCase {
  const char* keep_attr;
  uint32_t source;
  uint32_t copy;
};

class CopyAttributes : public CopyBackupTest,
                       public ::testing::WithParamInterface<AttributeCase> {};

TEST_P(CopyAttributes, CopiesKeepOrLoseTheirAttributes) {
  const AttributeCase& c = GetParam();
  const std::string source = File("data/s.txt", "new");
  ASSERT_TRUE(platform::SetAttributes(source, c.source));
  Run({source}, {std::string("Attribute=") + c.keep_attr});
  const std::string copy = In(backup_, "s.txt");
  EXPECT_EQ(ReadFile(copy), "new");
  // Copies that keep their attributes may gain the archive bit from the copy itself.
  const uint32_t mask = c.copy == 0 && std::string(c.keep_attr) == "0"
                            ? ClearableBits()
                            : platform::kBackupAttributeMask & ~platform::kAttrArchive;
  EXPECT_EQ(Attributes(copy) & mask, c.copy);
  // The source itself is never changed.
  EXPECT_EQ(Attributes(source) & platform::kAttrReadOnly, c.source);
}

INSTANTIATE_TEST_SUITE_P(
    KeepAttr, CopyAttributes,
    ::testing::Values(AttributeCase{"1", platform::kAttrReadOnly, platform::kAttrReadOnly},
                      AttributeCase{"0", platform::kAttrReadOnly, 0},
                      AttributeCase{"7", platform::kAttrReadOnly, platform::kAttrReadOnly},
                      AttributeCase{"1", 0, 0}));

TEST_F(CopyBackupTest, ReadOnlyTargetIsReplaced) {
  const std::string source = File("data/s.txt", "new");
  const std::string old_copy = File("bak/s.txt", "old");
  ASSERT_TRUE(platform::SetAttributes(
      old_copy, platform::kAttrReadOnly | platform::kAttrHidden | platform::kAttrSystem));
  Run({source}, {"Attribute=0"});
  EXPECT_EQ(ReadFile(old_copy), "new");
  EXPECT_EQ(Attributes(old_copy) & ClearableBits(), 0u);
  EXPECT_EQ(FolderListing(backup_), std::vector<std::string>{"s.txt"});
}

TEST_F(CopyBackupTest, LaterFileOfTheSameNameWins) {
  const std::string first = File("one/x.txt", "first");
  const std::string second = File("two/x.txt", "second");
  Run({first, second});
  EXPECT_EQ(ReadFile(In(backup_, "x.txt")), "second");
  EXPECT_EQ(StatusTexts(), (std::vector<std::string>{"[copy] 1/2 - x.txt", "[copy] 2/2 - x.txt"}));
}

TEST_F(CopyBackupTest, EmptyListLeavesTheStatusLineAlone) {
  Run({});
  EXPECT_TRUE(StatusTexts().empty());
  EXPECT_TRUE(FolderListing(backup_).empty());
  EXPECT_EQ(IniValue("DATE", "Day"), "2");
}

// A copy that cannot be made leaves the previous copy as it was, and no half-made file.
TEST_F(CopyBackupTest, FailedCopyKeepsThePreviousCopy) {
  const std::string a = File("data/a.txt", "a-new");
  const std::string gone = File("data/gone.txt", "unused");
  const std::string folder = Dir("data/folder.txt");  // a folder where a file was listed
  const std::string c = File("data/c.txt", "c-new");
  File("bak/gone.txt", "gone-old");
  File("bak/folder.txt", "folder-old");
  WriteIni(DueSettings(backup_, {a, gone, c}));
  TMainF& f = Start();
  // The sources vanish between the building of the list and the copy.
  f.FileList->assign({a, gone, folder, c});
  f.FileCount = 4;
  ASSERT_TRUE(platform::DeleteFile(gone));
  backend().Act([&] { f.CopyBackup(); });
  EXPECT_EQ(ReadFile(In(backup_, "a.txt")), "a-new");
  EXPECT_EQ(ReadFile(In(backup_, "gone.txt")), "gone-old");
  EXPECT_EQ(ReadFile(In(backup_, "folder.txt")), "folder-old");
  EXPECT_EQ(ReadFile(In(backup_, "c.txt")), "c-new");
  EXPECT_EQ(FolderListing(backup_),
            (std::vector<std::string>{"a.txt", "c.txt", "folder.txt", "gone.txt"}));
  EXPECT_TRUE(MessageTexts().empty());
  // A source that is gone is not waited for.
  EXPECT_LT(backend().now_ms(), 1000);
}

TEST_F(CopyBackupTest, WaitsForAFileInUseWhileTicksComeAndGo) {
  const std::string source = File("data/busy.txt", "busy");
  HeldOpen hold(source);
  ASSERT_TRUE(hold.held());
  WriteIni(DueSettings(backup_, {source}));
  TMainF& f = Start();
  // The other program lets go after 3.5 seconds.
  ui::Timer release(f, "Release");
  release.SetInterval(3500);
  release.on_timer = [&](ui::Timer& t) {
    hold.Release();
    t.SetEnabled(false);
  };
  Tick();
  ASSERT_TRUE(Closed());
  EXPECT_EQ(ReadFile(In(backup_, "busy.txt")), "busy");
  EXPECT_GE(backend().now_ms(), 3500);
  EXPECT_LT(backend().now_ms(), 4000);
  // The ticks inside the wait sent the bar back; one backup, one close.
  // Back at creation, at the tick that began the run, and at the ticks of 2 and 3 seconds.
  EXPECT_EQ(CountInWindowLog("back MainF"), 4);
  EXPECT_EQ(CountInWindowLog("hide MainF"), 1);
  EXPECT_EQ(StatusTexts(), std::vector<std::string>{"[copy] 1/1 - busy.txt"});
}

TEST_F(CopyBackupTest, AFileThatStaysInUseIsGivenUpAfterAboutAMinute) {
  const std::string busy = File("data/busy.txt", "busy-new");
  const std::string free = File("data/free.txt", "free-new");
  File("bak/busy.txt", "busy-old");
  HeldOpen hold(busy);
  ASSERT_TRUE(hold.held());
  Run({busy, free});
  EXPECT_EQ(ReadFile(In(backup_, "busy.txt")), "busy-old");
  EXPECT_EQ(ReadFile(In(backup_, "free.txt")), "free-new");
  const int64_t waited = backend().now_ms() - 1000;
  EXPECT_GE(waited, (kInUseTests - 1) * kInUsePauseMs);
  EXPECT_LE(waited, kInUseTests * kInUsePauseMs);
  EXPECT_EQ(IniValue("DATE", "Day"), "2");
}

TEST_F(CopyBackupTest, AListedFileInTheBackupFolderIsNeitherDeletedNorOverwritten) {
  const std::string inside = File("bak/x.txt", "inside");
  const std::string outside = File("data/x.txt", "outside");
  Run({inside, outside});
  EXPECT_EQ(ReadFile(inside), "inside");
  EXPECT_EQ(FolderListing(backup_), std::vector<std::string>{"x.txt"});
}

// A drive stored bare ("D:", as the settings program saves a drive's root) is backed up into
// that drive's root, whatever folder of the drive the runner stands in: Windows alone would read
// "D:" as that folder.
TEST_F(CopyBackupTest, ABareDriveIsBackedUpIntoItsRoot) {
  if (platform::kPathSeparator != '\\') GTEST_SKIP() << "no drive letters on this system";
  const std::string name = "tarvo-bare-drive-test.txt";
  const std::string source = File("data/" + name, "into the root");
  const std::string drive = source.substr(0, 2);
  ASSERT_EQ(drive[1], ':');
  const std::string in_root = drive + "\\" + name;
  if (PathExists(in_root)) GTEST_SKIP() << in_root << " is there already";
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::u8path(Dir("elsewhere")));

  WriteIni(DueSettings(drive, {source}));
  Start();
  RunToEnd();
  std::filesystem::current_path(before);
  ASSERT_TRUE(Closed());
  const bool copied = PathExists(in_root);
  if (copied) {
    EXPECT_EQ(ReadFile(in_root), "into the root");
    EXPECT_TRUE(platform::DeleteFile(in_root));
  } else if (!MessageTexts().empty()) {
    GTEST_SKIP() << "the drive's root cannot be written here: " << MessageTexts()[0];
  }
  EXPECT_TRUE(copied);
  EXPECT_EQ(FolderListing(At("elsewhere")), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarvo::runner
