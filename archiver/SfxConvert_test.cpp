#include "archiver/SfxConvert.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "archiver/ArchiveReader.h"
#include "archiver/Extract.h"
#include "archiver/testing/ExternalReaders.h"
#include "archiver/testing/TestArchives.h"
#include "archiver/testing/TestFiles.h"
#include "tests/support/TestSupport.h"

namespace tarvo::lzh {
namespace {

namespace fs = std::filesystem;
using tarvo::testing::PathExists;
using tarvo::testing::ReadFile;
using tarvo::testing::TempDir;
using tarvo::testing::Utf8Path;
using testing::FolderTree;
using ::testing::HasSubstr;
using testing::MakeArchive;
using testing::TestMember;

std::string ConsoleStub() {
  return tarvo::testing::BinDir() + "/SFXCON.STB";
}

const std::vector<TestMember> kMembers = {
    {.name = "readme.txt", .data = "read me\n"},
    {.name = "docs\\notes.txt", .data = "notes in a folder\n"},
};

TEST(SfxConvertTest, OutputIsTheStemWithExe) {
  EXPECT_EQ(SfxOutputPath("D:\\BAK\\TARVO3.LZH"), "D:\\BAK\\TARVO3.EXE");
  EXPECT_EQ(SfxOutputPath("/bak/TARVO12.LZH"), "/bak/TARVO12.EXE");
  EXPECT_EQ(SfxOutputPath("/bak.d/archive"), "/bak.d/archive.EXE");
  EXPECT_EQ(SfxOutputPath("1.lzh"), "1.EXE");
}

TEST(SfxConvertTest, StubsLieInTheProgramFolder) {
  EXPECT_TRUE(PathExists(ConsoleStub())) << ConsoleStub();
}

TEST(SfxConvertTest, ConvertedArchiveExtractsItselfIntoTheCurrentFolder) {
  TempDir dir;
  const std::string archive = dir.WriteFile("TARVO1.LZH", MakeArchive(kMembers, 2));
  std::string error;
  ASSERT_TRUE(ConvertToSfxWithStub(archive, ConsoleStub(), &error)) << error;
  const std::string exe = dir.Join("TARVO1.EXE");
  const std::string stub = ReadFile(ConsoleStub());
  const std::string sfx = ReadFile(exe);
  EXPECT_EQ(sfx, stub + ReadFile(archive));
  // The archive is untouched; only the .EXE and the archive lie in the folder.
  EXPECT_EQ(FolderTree(dir.path()).size(), 2u);

  const std::string run = dir.Join("run");
  fs::create_directories(Utf8Path(run));
  std::string output;
  EXPECT_EQ(testing::RunTool(exe, {}, &output, run), 0) << output;
  EXPECT_EQ(FolderTree(run),
            (std::map<std::string, std::string>{{"docs", "<dir>"},
                                                {"docs/notes.txt", "notes in a folder\n"},
                                                {"readme.txt", "read me\n"}}));
  EXPECT_THAT(output, HasSubstr("extracted docs/notes.txt"));
  EXPECT_THAT(output, HasSubstr("2 files extracted."));
}

TEST(SfxConvertTest, StubRefusesHostileNamesAndReportsThemHarmlessly) {
  TempDir dir;
  const std::string archive =
      dir.WriteFile("H.LZH", MakeArchive({{.name = "../outside.txt", .data = "x"},
                                          {.name = "\x1b]2;title\x07.txt", .data = "y"}},
                                         1));
  std::string error;
  ASSERT_TRUE(ConvertToSfxWithStub(archive, ConsoleStub(), &error)) << error;
  const std::string run = dir.Join("run");
  fs::create_directories(Utf8Path(run));
  std::string output;
  EXPECT_EQ(testing::RunTool(dir.Join("H.EXE"), {}, &output, run), 1) << output;
  EXPECT_FALSE(PathExists(dir.Join("outside.txt")));
  EXPECT_EQ(FolderTree(run), (std::map<std::string, std::string>{{"_]2;title_.txt", "y"}}));
  EXPECT_EQ(output.find('\x1b'), std::string::npos);
  EXPECT_THAT(output, HasSubstr("refused ../outside.txt"));
}

// The stub run in a folder where links were planted beforehand: one for a folder of a member's way
// leading outside, one with a member's own name leading to a read-only file outside. Both members
// are refused, nothing outside changes (content or mode), the other member is extracted.
TEST(SfxConvertTest, StubNeverWritesThroughLinksPlantedInTheFolder) {
  TempDir dir;
  const std::string outside = dir.Join("outside");
  const std::string victim = dir.WriteFile("outside/victim.txt", "keep me");
  fs::permissions(Utf8Path(victim), fs::perms::owner_read | fs::perms::group_read);
  const std::string run = dir.Join("run");
  fs::create_directories(Utf8Path(run));
  std::error_code ec;
  fs::create_directory_symlink(Utf8Path(outside), Utf8Path(run + "/docs"), ec);
  if (!ec) fs::create_symlink(Utf8Path(victim), Utf8Path(run + "/readme.txt"), ec);
  if (ec) GTEST_SKIP() << "cannot make symbolic links here: " << ec.message();
  const auto victim_mode = fs::status(Utf8Path(victim)).permissions();

  const std::string archive =
      dir.WriteFile("L.LZH", MakeArchive({{.name = "docs/victim.txt", .data = "overwritten"},
                                          {.name = "readme.txt", .data = "overwritten"},
                                          {.name = "fine.txt", .data = "fine"}},
                                         2));
  std::string error;
  ASSERT_TRUE(ConvertToSfxWithStub(archive, ConsoleStub(), &error)) << error;
  std::string output;
  EXPECT_EQ(testing::RunTool(dir.Join("L.EXE"), {}, &output, run), 1) << output;
  EXPECT_EQ(FolderTree(outside), (std::map<std::string, std::string>{{"victim.txt", "keep me"}}));
  EXPECT_EQ(fs::status(Utf8Path(victim)).permissions(), victim_mode);
  EXPECT_TRUE(fs::is_symlink(Utf8Path(run + "/docs")));
  EXPECT_TRUE(fs::is_symlink(Utf8Path(run + "/readme.txt")));
  EXPECT_EQ(ReadFile(run + "/fine.txt"), "fine");
  EXPECT_THAT(output, HasSubstr("refused readme.txt"));
  EXPECT_THAT(output, HasSubstr("refused docs/victim.txt"));
  fs::permissions(Utf8Path(victim), fs::perms::owner_write, fs::perm_options::add);
}

TEST(SfxConvertTest, ReplacesAnOlderExeButKeepsItOnFailure) {
  TempDir dir;
  const std::string archive = dir.WriteFile("A.LZH", MakeArchive(kMembers, 0));
  const std::string exe = dir.WriteFile("A.EXE", "older self-extracting archive");
  std::string error;
  EXPECT_FALSE(ConvertToSfxWithStub(archive, dir.Join("missing.STB"), &error));
  EXPECT_THAT(error, HasSubstr("stub"));
  EXPECT_EQ(ReadFile(exe), "older self-extracting archive");
  const std::string broken = dir.WriteFile("B.LZH", "not an archive at all, but long enough");
  dir.WriteFile("B.EXE", "older");
  EXPECT_FALSE(ConvertToSfxWithStub(broken, ConsoleStub(), &error));
  EXPECT_EQ(ReadFile(dir.Join("B.EXE")), "older");
  EXPECT_EQ(FolderTree(dir.path()).size(), 4u) << "no temporary file may stay behind";

  ASSERT_TRUE(ConvertToSfxWithStub(archive, ConsoleStub(), &error)) << error;
  EXPECT_EQ(ReadFile(exe), ReadFile(ConsoleStub()) + ReadFile(archive));
  EXPECT_EQ(FolderTree(dir.path()).size(), 4u);
}

// The samples' archives but the malformed ones of the regression folder.
std::vector<std::string> SampleArchives() {
  std::vector<std::string> out;
  for (const std::string& path : testing::LzhSampleFiles()) {
    if (path.ends_with(".lzh") && path.find("regression") == std::string::npos) {
      out.push_back(path);
    }
  }
  return out;
}

// The stub extracts what the library extracts, for every header level and method that other
// programs wrote. (The Windows stubs parse headers with their own small code.)
TEST(SfxConvertTest, StubExtractsTheSampleArchivesAsTheLibraryDoes) {
  const auto samples = SampleArchives();
  if (samples.empty()) GTEST_SKIP() << testing::LzhSamplesAbsent();
  for (const std::string& sample : samples) {
    SCOPED_TRACE(sample);
    TempDir dir;
    const std::string archive = dir.WriteFile("SAMPLE.LZH", ReadFile(sample));
    std::string error;
    ASSERT_TRUE(ConvertToSfxWithStub(archive, ConsoleStub(), &error)) << error;
    auto reader = ArchiveReader::OpenFile(archive, &error);
    ASSERT_TRUE(reader) << error;
    const std::string expected_dir = dir.Join("library");
    const bool library_ok =
        ExtractAll(*reader, expected_dir, ExtractOptions{}, nullptr, nullptr, &error);
    const std::string run = dir.Join("run");
    fs::create_directories(Utf8Path(run));
    std::string output;
    const int rc = testing::RunTool(dir.Join("SAMPLE.EXE"), {}, &output, run);
    EXPECT_EQ(FolderTree(run), FolderTree(expected_dir)) << output;
    // Both succeed, or both refuse something (level-0 folders without a name).
    EXPECT_EQ(rc == 0, library_ok) << output;
  }
}

// Which independent readers find the archive inside our stub (recorded in archiver/README.md).
TEST(SfxConvertTest, IndependentReadersFindTheArchiveInsideTheStub) {
  if (!testing::HaveTool("lhasa") || !testing::HaveTool("7z")) {
    GTEST_SKIP() << "lhasa or 7z is not available here";
  }
  TempDir dir;
  const std::string archive = dir.WriteFile("S.LZH", MakeArchive(kMembers, 2));
  std::string error;
  ASSERT_TRUE(ConvertToSfxWithStub(archive, ConsoleStub(), &error)) << error;
  const std::string exe = dir.Join("S.EXE");
  std::string output;
  // lhasa ends with 0 also when it finds no archive at all; only its report tells.
  EXPECT_EQ(testing::RunTool("lhasa", {"t", exe}, &output), 0) << output;
  EXPECT_THAT(output, HasSubstr("notes.txt"));
  EXPECT_THAT(output, HasSubstr("Tested"));
  EXPECT_EQ(testing::RunTool("7z", {"t", exe}, &output), 0) << output;
  EXPECT_THAT(output, HasSubstr("Files: 2"));
  if (testing::HaveTool("bsdtar")) {
    const int rc = testing::RunTool("bsdtar", {"tf", exe}, &output);
    RecordProperty("bsdtar", rc == 0 ? "finds the archive" : "does not find the archive");
  }
}

}  // namespace
}  // namespace tarvo::lzh
