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
#include "platform/Files.h"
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

TEST(SfxConvertTest, OnlyItsOwnTemporaryNamesCountAsLeftovers) {
  for (const char* name : {"sfx0123456789ab", "sfxffffffffffff"}) {
    EXPECT_TRUE(IsSfxTemporaryName(name)) << name;
  }
  for (const char* name :
       {"sfx0123456789a", "sfx0123456789abc", "sfx0123456789AB", "sfx0123456789ab.tmp",
        "SFX0123456789ab", "xsfx0123456789a", "sfx", "sfx0123456789ag", "TARVO1.EXE"}) {
    EXPECT_FALSE(IsSfxTemporaryName(name)) << name;
  }
}

// What killed conversions left behind is swept by the next one in that folder: only files of the
// exact name, not one a living conversion holds, and never through a link of such a name.
TEST(SfxConvertTest, SweepsTheLeftoversOfKilledConversions) {
  TempDir dir;
  const std::string archive = dir.WriteFile("A.LZH", MakeArchive(kMembers, 2));
  dir.WriteFile("sfx0123456789ab", std::string(5000, 'x'));
  dir.WriteFile("sfx0123456789ab.keep", "not ours");
  dir.WriteFile("sfx0123456789", "not ours either");
  auto held = platform::ReadWriteFile::CreateNew(dir.Join("sfxbbbbbbbbbbbb"));
  ASSERT_NE(held, nullptr);
  const std::string outside = dir.WriteFile("outside/target", "stays");
  std::error_code ec;
  fs::create_symlink(Utf8Path(outside), Utf8Path(dir.Join("sfxcccccccccccc")), ec);
  const bool have_link = !ec;
  std::string error;
  ASSERT_TRUE(ConvertToSfxWithStub(archive, ConsoleStub(), &error)) << error;
  EXPECT_FALSE(PathExists(dir.Join("sfx0123456789ab")));
  EXPECT_TRUE(PathExists(dir.Join("sfx0123456789ab.keep")));
  EXPECT_TRUE(PathExists(dir.Join("sfx0123456789")));
  EXPECT_TRUE(PathExists(dir.Join("sfxbbbbbbbbbbbb")));
  if (have_link) {
    EXPECT_TRUE(fs::is_symlink(Utf8Path(dir.Join("sfxcccccccccccc"))));
    EXPECT_EQ(ReadFile(outside), "stays");
  }
  EXPECT_EQ(ReadFile(dir.Join("A.EXE")), ReadFile(ConsoleStub()) + ReadFile(archive));
}

// A read-only .EXE is left alone, and the conversion says so, on every system.
TEST(SfxConvertTest, LeavesAReadOnlyExeAlone) {
  TempDir dir;
  const std::string archive = dir.WriteFile("R.LZH", MakeArchive(kMembers, 2));
  const std::string exe = dir.WriteFile("R.EXE", "protected older version");
  ASSERT_TRUE(platform::SetAttributes(exe, platform::kAttrReadOnly));
  std::string error;
  EXPECT_FALSE(ConvertToSfxWithStub(archive, ConsoleStub(), &error));
  EXPECT_THAT(error, HasSubstr("read-only"));
  EXPECT_EQ(ReadFile(exe), "protected older version");
  EXPECT_EQ(FolderTree(dir.path()).size(), 2u) << "no temporary file may stay behind";
  ASSERT_TRUE(platform::SetAttributes(exe, 0));
  EXPECT_TRUE(ConvertToSfxWithStub(archive, ConsoleStub(), &error)) << error;
}

// The console stub before an archive, made by hand so that a member may be damaged (the
// conversion refuses to make such a program).
std::string HandMadeSfx(TempDir& dir, const std::string& name, const std::string& archive) {
  const std::string exe = dir.WriteFile(name, ReadFile(ConsoleStub()) + archive);
  fs::permissions(Utf8Path(exe), fs::perms::owner_all);
  return exe;
}

// A damaged member never costs the file it would replace, even when the stub is told to replace
// everything (the Linux stub by its switch; the Windows console stub always replaces), while an
// intact member replaces its file and nothing of the attempt stays behind.
TEST(SfxConvertTest, StubKeepsTheExistingFileWhenItsMemberIsDamaged) {
  TestMember bad{.name = "docs\\notes.txt", .data = "damaged notes"};
  bad.auto_crc = false;
  bad.crc = 0x4321;
  TempDir dir;
  const std::string exe = HandMadeSfx(dir, "D.EXE", MakeArchive({bad, kMembers[0]}, 2));
  const std::string run = dir.Join("run");
  dir.WriteFile("run/docs/notes.txt", "the current notes");
  dir.WriteFile("run/readme.txt", "an older readme");
  std::string output;
#ifdef _WIN32
  const std::vector<std::string> args;
#else
  const std::vector<std::string> args = {"--overwrite"};
#endif
  EXPECT_EQ(testing::RunTool(exe, args, &output, run), 1);
  EXPECT_THAT(output, HasSubstr("failed docs/notes.txt: CRC error"));
  EXPECT_EQ(FolderTree(run), (std::map<std::string, std::string>{{"docs", "<dir>"},
                                                           {"docs/notes.txt", "the current notes"},
                                                           {"readme.txt", "read me\n"}}));
}

#ifndef _WIN32

// Runs `exe` in `folder` with `args`, its input from nowhere (no terminal to ask on) or, with
// `answers`, from a terminal that `script` gives it, typed in advance.
int RunStub(const std::string& exe, const std::vector<std::string>& args, const char* answers,
            const std::string& folder, std::string* output) {
  std::string line = "'" + exe + "'";
  for (const std::string& arg : args) line += " '" + arg + "'";
  if (!answers) return testing::RunTool("sh", {"-c", line + " </dev/null"}, output, folder);
  return testing::RunTool(
      "sh",
      {"-c", "printf '" + std::string(answers) + "' | script -qec \"" + line + "\" /dev/null"},
      output, folder);
}

// An existing file is replaced only when the user says so: on the terminal (one by one, or all
// from an answer on), or by the switch; without a terminal it is kept and the stub says why.
TEST(SfxConvertTest, LinuxStubReplacesAnExistingFileOnlyWhenTold) {
  const bool have_script = testing::HaveTool("script");
  struct Case {
    std::vector<std::string> args;
    const char* answers;  // nullptr: no terminal
    bool a_replaced;
    bool b_replaced;
    int exit_code;
    const char* says;
  };
  const Case cases[] = {
      {{}, nullptr, false, false, 1, "no terminal to ask on"},
      {{"--overwrite"}, nullptr, true, true, 0, "3 files extracted."},
      {{"-y"}, nullptr, true, true, 0, "3 files extracted."},
      {{}, "n\\ny\\n", false, true, 1, "b.txt exists. Replace it?"},
      {{}, "a\\n", true, true, 0, "a.txt exists. Replace it?"},
      {{}, "", false, false, 1, "1 file extracted, 2 skipped."},
  };
  TempDir dir;
  const std::string archive =
      dir.WriteFile("K.LZH", MakeArchive({{.name = "a.txt", .data = "new a"},
                                          {.name = "b.txt", .data = "new b"},
                                          {.name = "c.txt", .data = "new c"}},
                                         2));
  std::string error;
  ASSERT_TRUE(ConvertToSfxWithStub(archive, ConsoleStub(), &error)) << error;
  int n = 0;
  for (const Case& c : cases) {
    if (c.answers && !have_script) continue;
    SCOPED_TRACE(::testing::PrintToString(c.args) + (c.answers ? c.answers : "(no terminal)"));
    const std::string run = dir.Join("run" + std::to_string(n++));
    dir.WriteFile("run" + std::to_string(n - 1) + "/a.txt", "changed since the backup");
    dir.WriteFile("run" + std::to_string(n - 1) + "/b.txt", "changed as well");
    std::string output;
    EXPECT_EQ(RunStub(dir.Join("K.EXE"), c.args, c.answers, run, &output), c.exit_code) << output;
    EXPECT_EQ(ReadFile(run + "/a.txt"), c.a_replaced ? "new a" : "changed since the backup");
    EXPECT_EQ(ReadFile(run + "/b.txt"), c.b_replaced ? "new b" : "changed as well");
    EXPECT_EQ(ReadFile(run + "/c.txt"), "new c");
    EXPECT_THAT(output, HasSubstr(c.says));
    EXPECT_EQ(FolderTree(run).size(), 3u) << "no temporary file may stay behind";
  }
}

TEST(SfxConvertTest, LinuxStubPrintsUsageAndTakesNoUnknownArgument) {
  TempDir dir;
  const std::string exe = HandMadeSfx(dir, "U.EXE", MakeArchive(kMembers, 2));
  const std::string run = dir.Join("run");
  fs::create_directories(Utf8Path(run));
  std::string output;
  EXPECT_EQ(RunStub(exe, {"--help"}, nullptr, run, &output), 0);
  EXPECT_THAT(output, HasSubstr("Usage:"));
  EXPECT_THAT(output, HasSubstr("--overwrite"));
  EXPECT_EQ(RunStub(exe, {"extract"}, nullptr, run, &output), 2);
  EXPECT_THAT(output, HasSubstr("Unknown argument: extract"));
  EXPECT_TRUE(FolderTree(run).empty()) << "neither extracts anything";
}

#endif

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
