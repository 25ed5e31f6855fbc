// End to end: the built runner started in a program folder of its own, with a tarvo.ini beside
// it, as the Startup shortcut starts it at log-on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/Platform.h"
#include "settings/IniFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace tarvo::runner {
namespace {

namespace fs = std::filesystem;
using tarvo::testing::ChildProcess;
using tarvo::testing::FolderListing;
using tarvo::testing::PathExists;
using tarvo::testing::ReadFile;
using tarvo::testing::TempDir;

class TarvoProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // Our own runtime folder, so the single-instance lock of these runs meets no other runner
    // on this machine (the Windows build uses a named mutex and ignores it).
    static std::string runtime;
    runtime = "XDG_RUNTIME_DIR=" + runtime_.path();
    putenv(runtime.data());
    // On Linux the runner keeps off the test's display and prints its boxes instead of
    // waiting on them (the Windows build ignores it: its runs here show no box).
    static std::string headless = "TARVO_UI=headless";
    putenv(headless.data());
    // A runtime folder is taken only when it is open to nobody else.
    fs::permissions(fs::u8path(runtime_.path()), fs::perms::owner_all, fs::perm_options::replace);
    Install(TARVO_RUNNER_EXE);
    backup_ = Folder("bak");
  }

  void Install(const std::string& name) {
    fs::copy_file(fs::u8path(In(tarvo::testing::BinDir(), name)),
                  fs::u8path(In(program_.path(), name)));
  }
  std::string In(const std::string& folder, const std::string& name) const {
    return folder + platform::kPathSeparator + name;
  }
  std::string Folder(const std::string& name) {
    fs::create_directories(fs::u8path(In(work_.path(), name)));
    return In(work_.path(), name);
  }
  void WriteIni(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    program_.WriteFile("tarvo.ini", text);
  }
  std::string Ini() const { return ReadFile(In(program_.path(), "tarvo.ini")); }
  std::string IniValue(const std::string& section, const std::string& key) const {
    return IniFile(In(program_.path(), "tarvo.ini")).ReadString(section, key, "<missing>");
  }
  std::vector<std::string> DueSettings(const std::vector<std::string>& files, int delay = 0,
                                       const std::string& schedule = "1") {
    std::vector<std::string> lines = {"[FILES]", "Number=" + std::to_string(files.size())};
    for (size_t i = 0; i < files.size(); ++i) {
      lines.push_back("Number_" + std::to_string(i + 1) + "=" + files[i]);
    }
    lines.insert(lines.end(), {"[BACKUP]", "PATH=" + backup_, "[Option]", "Option1=" + schedule,
                               "Delay=" + std::to_string(delay), "ShowInfo=1"});
    return lines;
  }
  ChildProcess Launch(const std::vector<std::string>& args = {},
                      const tarvo::testing::ChildOptions& options = {}) {
    return ChildProcess(In(program_.path(), TARVO_RUNNER_EXE), args, options);
  }
  std::string Log() const {
    const std::string path = In(program_.path(), "TARVO.LOG");
    return PathExists(path) ? ReadFile(path) : "";
  }

  TempDir program_, work_, runtime_;
  std::string backup_;
};

TEST_F(TarvoProgram, DueCopyRunCopiesTheListedFilesAndWritesTheRunRecord) {
  const std::string a = work_.WriteFile("a.txt", "alpha");
  const std::string b = work_.WriteFile("b.txt", "beta");
  WriteIni(DueSettings({a, b}));
  const platform::Date today = platform::LocalDate();
  EXPECT_EQ(Launch().Wait(), 0);
  EXPECT_EQ(FolderListing(backup_), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(ReadFile(In(backup_, "b.txt")), "beta");
  // A run across midnight records the day it started: either day is right here.
  const std::string day = IniValue("DATE", "Day");
  EXPECT_TRUE(day == std::to_string(today.day) || day == std::to_string(platform::LocalDate().day))
      << day;
  EXPECT_EQ(IniValue("DATE", "Year").size(), 4u);
  EXPECT_EQ(IniValue("Option", "LZHf"), "1");
  EXPECT_EQ(IniValue("Version", "TARVO_EXE"), "0.1.2");
  EXPECT_EQ(IniValue("Version", "TARVO_CTR"), "");
  EXPECT_NE(IniValue("Form", "Top"), "<missing>");
}

TEST_F(TarvoProgram, DailyScheduleAlreadyRunTodayCopiesNothing) {
  const std::string a = work_.WriteFile("a.txt", "alpha");
  const platform::Date today = platform::LocalDate();
  auto lines = DueSettings({a}, 0, "2");
  lines.insert(lines.end(),
               {"[DATE]", "Year=" + std::to_string(today.year),
                "Month=" + std::to_string(today.month), "Day=" + std::to_string(today.day)});
  WriteIni(lines);
  const std::string before = Ini();
  const int code = Launch().Wait();
  // Unless midnight passed during the start, nothing was due.
  if (platform::LocalDate().day == today.day) {
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(FolderListing(backup_).empty());
    EXPECT_EQ(Ini(), before);
    // The switch backs up now whatever the schedule, and says so in the log.
    EXPECT_EQ(Launch({"--now"}).Wait(), 0);
    EXPECT_EQ(FolderListing(backup_), std::vector<std::string>{"a.txt"});
    EXPECT_NE(Log().find("backed up on request (--now)"), std::string::npos) << Log();
  }
  // Anything else on the command line is refused before anything is touched. The Linux build
  // prints its box here and ends with 1; the Windows build's box waits for a click, so it is
  // ended from outside.
  const std::string after = Ini();
  const std::vector<std::string> listed = FolderListing(backup_);
  ChildProcess refused = Launch({"--later"});
  if (platform::kPathSeparator == '/') {
    EXPECT_EQ(refused.Wait(), 1);
  } else {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    refused.Kill();
  }
  EXPECT_EQ(Ini(), after);
  EXPECT_EQ(FolderListing(backup_), listed);
}

TEST_F(TarvoProgram, OutOfRangeScheduleWritesNothing) {
  const std::string a = work_.WriteFile("a.txt", "alpha");
  WriteIni(DueSettings({a}, 0, "70000"));
  const std::string before = Ini();
  // The range error waits in a message box for somebody to close it where there is a window
  // system, and is printed where there is none; either way nothing is copied or written.
  ChildProcess runner = Launch();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  runner.Kill();
  EXPECT_TRUE(FolderListing(backup_).empty());
  EXPECT_EQ(Ini(), before);
}

TEST_F(TarvoProgram, SecondRunnerStartedWhileTheFirstWaitsEndsAtOnce) {
  const std::string a = work_.WriteFile("a.txt", "alpha");
  WriteIni(DueSettings({a}, 3));
  ChildProcess first = Launch();
  // Give the first time to take the lock; it then waits three seconds before it copies.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const auto start = std::chrono::steady_clock::now();
  // Another environment (a terminal's, cron's) finds the same runner at work: its own code, and
  // a line in the log, nothing on the screen.
  tarvo::testing::ChildOptions elsewhere;
  elsewhere.environment = {"XDG_RUNTIME_DIR=" + Folder("other-runtime"),
                           "TMPDIR=" + Folder("other-tmp")};
  EXPECT_EQ(Launch({}, elsewhere).Wait(), 4);
  const auto second_took = std::chrono::steady_clock::now() - start;
  // A second runner that went on would wait its own three seconds and more.
  EXPECT_LT(second_took, std::chrono::milliseconds(3000));
  EXPECT_FALSE(PathExists(In(backup_, "a.txt")));
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(ReadFile(In(backup_, "a.txt")), "alpha");
  EXPECT_NE(Log().find("another TARVO runner of this program folder was busy"), std::string::npos)
      << Log();
}

// Two runners of one program folder from different environments, started 0 to 2 seconds apart:
// one backs up, the other ends with its own code (or runs after the first has ended); every
// file is in the archive, and neither run claims a file that is not.
TEST_F(TarvoProgram, TwoRunnersOfOneFolderNeverRunTogether) {
  const std::string library = TARVO_ARCHIVER_LIBRARY;
  const bool archives = platform::FileExists(In(tarvo::testing::BinDir(), library));
  if (archives) Install(library);
  std::vector<std::string> files;
  for (int i = 0; i < 20; ++i) {
    files.push_back(work_.WriteFile("f" + std::to_string(i) + ".txt",
                                    std::string(20000 + i, static_cast<char>('a' + i))));
  }
  for (const int offset_ms : {0, 100, 500, 1000, 2000}) {
    SCOPED_TRACE("offset " + std::to_string(offset_ms) + " ms");
    fs::remove_all(fs::u8path(backup_));
    fs::remove(fs::u8path(In(program_.path(), "TARVO.LOG")));
    fs::create_directories(fs::u8path(backup_));
    // The first runner holds the folder for its two seconds' delay and its run.
    auto lines = DueSettings(files, 2);
    if (archives) lines.push_back("LZH=1");
    WriteIni(lines);
    tarvo::testing::ChildOptions first_env, second_env;
    first_env.environment = {"XDG_RUNTIME_DIR=" + Folder("rt-a"), "TMPDIR=" + Folder("tmp-a")};
    second_env.environment = {"XDG_RUNTIME_DIR=" + Folder("rt-b"), "TMPDIR=" + Folder("tmp-b")};
    fs::permissions(fs::u8path(Folder("rt-a")), fs::perms::owner_all, fs::perm_options::replace);
    fs::permissions(fs::u8path(Folder("rt-b")), fs::perms::owner_all, fs::perm_options::replace);
    ChildProcess first = Launch({}, first_env);
    std::this_thread::sleep_for(std::chrono::milliseconds(offset_ms));
    ChildProcess second = Launch({}, second_env);
    const int a = first.Wait();
    const int b = second.Wait();
    if (offset_ms < 2000) {
      // Started while the other waits: exactly one of them backs up.
      EXPECT_TRUE((a == 0 && b == 4) || (a == 4 && b == 0)) << a << " " << b;
    } else {
      EXPECT_TRUE((a == 0 && b == 4) || (a == 0 && b == 0)) << a << " " << b;
    }
    const std::string log = Log();
    EXPECT_EQ(log.find("not backed up:"), std::string::npos) << log;
    if (a == 4 || b == 4) {
      EXPECT_NE(log.find("another TARVO runner of this program folder was busy"),
                std::string::npos);
    }
    if (!archives) {
      EXPECT_EQ(FolderListing(backup_).size(), files.size());
      continue;
    }
    EXPECT_EQ(FolderListing(backup_), std::vector<std::string>{"TARVO1.LZH"});
    const std::string lhasa = "/usr/bin/lhasa";
    if (platform::kPathSeparator == '/' && platform::FileExists(lhasa)) {
      tarvo::testing::ChildOptions capture;
      capture.capture_output = true;
      ChildProcess test(lhasa, {"t", In(backup_, "TARVO1.LZH")}, capture);
      EXPECT_EQ(test.Wait(), 0);
      for (int i = 0; i < 20; ++i) {
        EXPECT_NE(test.Output().find("f" + std::to_string(i) + ".txt"), std::string::npos) << i;
      }
    }
  }
}

TEST_F(TarvoProgram, ALockThatCannotBeTakenIsReportedAndNoBackupIsMade) {
  if (platform::kPathSeparator != '/') {
    GTEST_SKIP() << "the lock file is a POSIX matter; the Windows lock is a named mutex";
  }
  // Something that is no file holds the lock file's name in the program folder (the other
  // planted cases are platform_test's).
  fs::create_directories(fs::u8path(In(program_.path(), ".TARVO.run.lock")));
  const std::string a = work_.WriteFile("a.txt", "alpha");
  WriteIni(DueSettings({a}));
  const std::string before = Ini();
  // The headless build prints its message box and goes on at once; it then ends with 1, not
  // with the code of a runner that found another one at work.
  EXPECT_EQ(Launch().Wait(), 1);
  EXPECT_TRUE(FolderListing(backup_).empty());
  EXPECT_EQ(Ini(), before);
}

TEST_F(TarvoProgram, ArchiveRunWithTheRealArchiverLeavesOneNumberedArchive) {
  const std::string library = TARVO_ARCHIVER_LIBRARY;
  if (!platform::FileExists(In(tarvo::testing::BinDir(), library))) {
    GTEST_SKIP() << library << " is not built in " << tarvo::testing::BinDir();
  }
  Install(library);
  const std::string a = work_.WriteFile("a.txt", std::string(5000, 'a') + "tail");
  const std::string b = work_.WriteFile("b.txt", "beta");
  auto lines = DueSettings({a, b});
  lines.push_back("LZH=2");
  WriteIni(lines);
  EXPECT_EQ(Launch().Wait(), 0);
  EXPECT_EQ(FolderListing(backup_), std::vector<std::string>{"TARVO1.LZH"});
  EXPECT_EQ(IniValue("Option", "LZHf"), "2");

  const std::string lhasa = "/usr/bin/lhasa";
  if (platform::kPathSeparator == '\\' || !platform::FileExists(lhasa)) {
    GTEST_SKIP() << "lhasa can be run from the Linux build only";
  }
  EXPECT_EQ(ChildProcess(lhasa, {"t", In(backup_, "TARVO1.LZH")}).Wait(), 0);
}

// A run into a generation that exists replaces every member through our library's runs of adds:
// the archive ends with each name once, holding this run's files, and nothing else is left.
TEST_F(TarvoProgram, ARunIntoAnExistingGenerationLeavesEachNameOnceWithTheNewFiles) {
  const std::string library = TARVO_ARCHIVER_LIBRARY;
  if (!platform::FileExists(In(tarvo::testing::BinDir(), library))) {
    GTEST_SKIP() << library << " is not built in " << tarvo::testing::BinDir();
  }
  Install(library);
  const std::string a = work_.WriteFile("a.txt", std::string(5000, 'a') + "first");
  const std::string b = work_.WriteFile("b.txt", "beta first");
  auto lines = DueSettings({a, b});
  lines.push_back("LZH=1");
  WriteIni(lines);
  EXPECT_EQ(Launch().Wait(), 0);
  work_.WriteFile("a.txt", std::string(7000, 'a') + "second");
  work_.WriteFile("b.txt", "beta second");
  WriteIni(lines);  // due again, number 1 again
  EXPECT_EQ(Launch().Wait(), 0);
  EXPECT_EQ(FolderListing(backup_), std::vector<std::string>{"TARVO1.LZH"});

  if (platform::kPathSeparator == '\\' || tarvo::testing::FindProgram("bsdtar").empty()) {
    GTEST_SKIP() << "bsdtar can be run from the Linux build only";
  }
  const std::string archive = In(backup_, "TARVO1.LZH");
  const auto listing = tarvo::testing::RunProgram("bsdtar", {"tf", archive});
  EXPECT_EQ(listing.exit_code, 0);
  EXPECT_EQ(listing.output, "a.txt\nb.txt\n");
  TempDir out;
  tarvo::testing::ChildOptions in_out;
  in_out.folder = out.path();
  EXPECT_EQ(tarvo::testing::RunProgram("bsdtar", {"xf", archive}, in_out).exit_code, 0);
  EXPECT_EQ(ReadFile(out.Join("a.txt")), std::string(7000, 'a') + "second");
  EXPECT_EQ(ReadFile(out.Join("b.txt")), "beta second");
}

TEST_F(TarvoProgram, SelfExtractingRunWithTheRealArchiverLeavesOnlyTheProgram) {
  const std::string library = TARVO_ARCHIVER_LIBRARY;
  if (!platform::FileExists(In(tarvo::testing::BinDir(), library))) {
    GTEST_SKIP() << library << " is not built in " << tarvo::testing::BinDir();
  }
  Install(library);
  // The extractor stubs lie beside the library in a program folder.
  for (const auto& entry : fs::directory_iterator(fs::u8path(tarvo::testing::BinDir()))) {
    const std::u8string name = entry.path().filename().u8string();
    const std::string text(name.begin(), name.end());
    if (text.size() > 4 && text.substr(text.size() - 4) == ".STB") Install(text);
  }
  const std::string a = work_.WriteFile("a.txt", "alpha");
  // An older generation of the same number is replaced.
  work_.WriteFile("bak" + std::string(1, platform::kPathSeparator) + "TARVO1.EXE", "older");
  auto lines = DueSettings({a});
  lines.insert(lines.end(), {"LZH=1", "SFX=2"});
  WriteIni(lines);
  EXPECT_EQ(Launch().Wait(), 0);
  EXPECT_EQ(FolderListing(backup_), std::vector<std::string>{"TARVO1.EXE"});
  EXPECT_NE(ReadFile(In(backup_, "TARVO1.EXE")), "older");
  EXPECT_EQ(IniValue("Option", "LZHf"), "2");
}

}  // namespace
}  // namespace tarvo::runner
