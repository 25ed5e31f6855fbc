// Tests of what the POSIX implementation adds to the shared contract.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/Platform.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace tarvo::platform {
namespace {

using tarvo::testing::ChildProcess;
using tarvo::testing::NativePath;
using tarvo::testing::ReadFile;
using tarvo::testing::TempDir;
using tarvo::testing::WaitForFile;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // The old value is copied out before setenv runs, because a later setenv may overwrite the
  // string that getenv returned; the third argument 1 replaces a value that is already set.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  // Puts back exactly what was there: the old text when the variable was set, even if that text
  // was empty, and no variable at all when it was unset.
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Keeps the caller's pointer rather than a copy, so the name must outlive this object; every use
  // in these tests passes a string literal.
  const char* name_;
  // Empty when the variable was unset, which tells the destructor to unset it rather than set it
  // to an empty value.
  std::optional<std::string> old_;
};

// With no file, the exact name comes back. With only "Tarvo.ini", both spellings find it. With
// both files present, "tarvo.ini" hits lstat exactly, while "TARVO.INI" matches both entries and
// the smallest is taken: "Tarvo.ini" sorts first because 'T' is 0x54 and 't' is 0x74.
TEST(PosixPathsTest, NameFoundWithoutRegardToLetterCase) {
  TempDir dir;
  const std::string folder = dir.path() + "/";
  EXPECT_EQ(ResolveNameIgnoringCase(folder, "tarvo.ini"), folder + "tarvo.ini") << "none yet";
  dir.WriteFile("Tarvo.ini", "x");
  EXPECT_EQ(ResolveNameIgnoringCase(folder, "tarvo.ini"), folder + "Tarvo.ini");
  EXPECT_EQ(ResolveNameIgnoringCase(folder, "TARVO.INI"), folder + "Tarvo.ini");
  dir.WriteFile("tarvo.ini", "y");
  EXPECT_EQ(ResolveNameIgnoringCase(folder, "tarvo.ini"), folder + "tarvo.ini") << "exact wins";
  EXPECT_EQ(ResolveNameIgnoringCase(folder, "TARVO.INI"), folder + "Tarvo.ini")
      << "the same of several spellings every time";
}

// Hidden, system and archive have no POSIX mode bits, so they read back as 0. Read-only clears the
// write bits, taking 0640 to 0440, and clearing the attributes brings back only the owner's write
// bit, giving 0640 again.
TEST(PosixFilesTest, OnlyReadOnlyHasACounterpart) {
  TempDir dir;
  const std::string file = dir.WriteFile("f", "x");
  chmod(file.c_str(), 0640);
  ASSERT_TRUE(SetAttributes(file, kAttrHidden | kAttrSystem | kAttrArchive));
  EXPECT_EQ(GetAttributes(file), 0u);
  ASSERT_TRUE(SetAttributes(file, kAttrReadOnly | kAttrArchive));
  struct stat st;
  stat(file.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0440u);
  ASSERT_TRUE(SetAttributes(file, 0));
  stat(file.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(PosixFilesTest, AtomicWriteKeepsPermissions) {
  TempDir dir;
  const std::string file = dir.WriteFile("f.ini", "old");
  // 0604 gives other users read but denies the group, so a matching result shows the old mode was
  // carried over to the new file.
  chmod(file.c_str(), 0604);
  ASSERT_TRUE(WriteFileAtomically(file, "new"));
  struct stat st;
  stat(file.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
}

// The lock is taken through a separate descriptor, so FileInUse has to see another open's flock.
// Closing that descriptor drops the lock.
TEST(PosixFilesTest, FileLockedByAnotherOpenIsInUse) {
  TempDir dir;
  const std::string file = dir.WriteFile("f", "x");
  const int holder = open(file.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  EXPECT_TRUE(FileInUse(file));
  close(holder);
  EXPECT_FALSE(FileInUse(file));
}

TEST(PosixSystemTest, FoldersAndDefaultFiles) {
  // SystemDirectory plus "/" is compared with ProgramFolder, which keeps its trailing slash
  // through FolderPart, or is "./" when the path is unknown.
  EXPECT_EQ(WindowsDirectory(), "/etc");
  EXPECT_EQ(SystemDirectory() + "/", ProgramFolder());
  // HOME is set to a fixed value so the two home entries in the expected list do not depend on the
  // user running the test.
  ScopedEnv home("HOME", "/home/someone");
  const std::vector<std::string> expected = {
      "/etc/fstab",           "/etc/hosts", "/etc/passwd", "/etc/group", "/home/someone/.profile",
      "/home/someone/.bashrc"};
  EXPECT_EQ(DefaultBackupFiles(), expected);
  EXPECT_EQ(ArchiverLibraryName(), "libunlha32.so");
}

// A relative XDG_CONFIG_HOME is ignored and the folder falls back to $HOME/.config/autostart. Each
// inner block restores the variable before the next check.
TEST(PosixSystemTest, StartupFolderFollowsXdgConfigHome) {
  ScopedEnv home("HOME", "/home/someone");
  {
    ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(StartupFolderPath(), "/cfg/autostart");
  }
  {
    ScopedEnv config("XDG_CONFIG_HOME", "relative/is/ignored");
    EXPECT_EQ(StartupFolderPath(), "/home/someone/.config/autostart");
  }
  EXPECT_EQ(StartupLinkName(), "TARVO.desktop");
}

TEST(PosixShellLinkTest, WritesAnAutostartEntryWithAQuotedTarget) {
  TempDir dir;
  const std::string link = dir.Join("new/autostart/TARVO.desktop");
  ASSERT_TRUE(MakeShellLink("/opt/my apps/ta\"r$v%o\\x`y", link, "TARVO", "/backup dir"));
  EXPECT_EQ(ReadFile(link),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=TARVO\n"
            "Comment=TARVO\n"
            "Exec=\"/opt/my apps/ta\\\\\"r\\\\$v%%o\\\\\\\\x\\\\`y\"\n"
            "Path=/backup dir\n"
            "Terminal=false\n");
  // Written again over the old one; an empty working folder is left out.
  ASSERT_TRUE(MakeShellLink("/opt/tarvo/TARVO", link, "d", ""));
  // An empty working folder leaves out the Path line entirely rather than writing "Path=" with
  // nothing after it.
  EXPECT_EQ(ReadFile(link),
            "[Desktop Entry]\nType=Application\nName=TARVO\nComment=d\n"
            "Exec=\"/opt/tarvo/TARVO\"\nTerminal=false\n");
}

// What the entry starts, read back as a desktop reads it: our own entries whatever the
// target's characters, and entries written by hand or by other tools.
TEST(PosixShellLinkTest, ReadsTheProgramAnEntryStarts) {
  TempDir dir;
  const std::string link = dir.Join("TARVO.desktop");
  // The targets are the escaped one, a plain one, one with a leading blank, and one with non-ASCII
  // letters and a tab. Each must survive a round trip through MakeShellLink and
  // ReadShellLinkTarget unchanged.
  const std::vector<std::string> targets = {"/opt/my apps/ta\"r$v%o\\x`y", "/opt/tarvo/TARVO",
                                            " /lead ing", "/ü/ß\tx"};
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(MakeShellLink(target, link, "TARVO", "/backup"));
    EXPECT_EQ(ReadShellLinkTarget(link), target);
  }
  struct Case {
    const char* name;
    const char* text;
    std::optional<std::string> target;
  };
  // Only an Exec key inside [Desktop Entry] counts. An unquoted value gives its first word, "\s"
  // stands for a blank and "%%" reads as "%". A missing, empty, unclosed or differently named key
  // yields nullopt.
  const Case cases[] = {
      {"unquoted, with arguments", "[Desktop Entry]\nExec=/usr/bin/TARVO --now %f\n",
       "/usr/bin/TARVO"},
      {"blanks around =, CR LF", "[Desktop Entry]\r\nExec = \"/a b/TARVO\"\r\n", "/a b/TARVO"},
      {"escaped leading blank", "[Desktop Entry]\nExec=\\s/x\n", "/x"},
      {"percent doubled", "[Desktop Entry]\nExec=/a%%b/TARVO\n", "/a%b/TARVO"},
      {"an action's Exec only", "[Desktop Entry]\nName=x\n[Desktop Action a]\nExec=/x\n",
       std::nullopt},
      {"Exec before the group", "Exec=/x\n[Desktop Entry]\nName=x\n", std::nullopt},
      {"a similar key", "[Desktop Entry]\nExecutable=/x\n", std::nullopt},
      {"quote never closed", "[Desktop Entry]\nExec=\"/x\n", std::nullopt},
      {"empty Exec", "[Desktop Entry]\nExec=\n", std::nullopt},
      {"no entry at all", "not a desktop entry", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.WriteFile("TARVO.desktop", c.text);
    EXPECT_EQ(ReadShellLinkTarget(link), c.target);
  }
  // A link file that does not exist also reads as nullopt rather than failing the test.
  EXPECT_EQ(ReadShellLinkTarget(dir.Join("none.desktop")), std::nullopt);
}

TEST(PosixShellLinkTest, RefusesLineBreaksAndOverlongParts) {
  TempDir dir;
  const std::string link = dir.Join("TARVO.desktop");
  const std::string too_long(kMaxLinkPartLength + 1, 'a');
  EXPECT_FALSE(MakeShellLink("/bin/x", link, "two\nlines", ""));
  EXPECT_FALSE(MakeShellLink("/bin/x\r", link, "d", ""));
  // A line break in any part is refused. This case would otherwise start a second [Desktop Entry]
  // group inside the Path value.
  EXPECT_FALSE(MakeShellLink("/bin/x", link, "d", "/tmp/\n[Desktop Entry]"));
  EXPECT_FALSE(MakeShellLink("/" + too_long, link, "d", ""));
  EXPECT_FALSE(MakeShellLink("/bin/x", link, too_long, ""));
  // None of the refusals leaves a file behind, not even a partial one.
  EXPECT_FALSE(FileExists(link));
  EXPECT_TRUE(MakeShellLink("/bin/x", link, std::string(kMaxLinkPartLength, 'a'), ""));
}

// A FIFO and a device are both stamped kOther. ReadWholeFile refuses both, so the test cannot hang
// on the FIFO or read /dev/zero without end.
TEST(PosixFilesTest, StampOfAFifoOrADeviceIsOtherAndOpensNothing) {
  TempDir dir;
  const std::string fifo = dir.Join("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(StampOf(fifo).kind, FileKind::kOther);
  EXPECT_EQ(StampOf("/dev/null").kind, FileKind::kOther);
  std::string content = "x";
  EXPECT_FALSE(ReadWholeFile(fifo, content)) << "a FIFO with no writer would block an open()";
  EXPECT_FALSE(ReadWholeFile("/dev/zero", content)) << "a device would be read for ever";
}

TEST(PosixLibraryTest, AnEmptyLibraryPathElementNeverLoadsFromTheCurrentDirectory) {
  // The runner at log-on: the current directory is the backup folder, and a library planted
  // there must not be loaded when LD_LIBRARY_PATH has an empty element (":/x" names the
  // current directory to the dynamic loader). The loader reads the variable when a process
  // starts, so a child process is started with it.
  TempDir dir;
  // The test library is copied into the temporary folder under a name the child asks for by file
  // name alone.
  const std::string library = NativePath(TARVO_TEST_LIBRARY);
  const std::string planted = "libplanted_tarvo_test.so";
  ASSERT_TRUE(CopyFile(library, dir.Join(planted), false));
  const std::string ready = dir.Join("ready");
  // The current directory is switched to the folder holding the planted copy, so an empty
  // LD_LIBRARY_PATH element would point straight at it.
  const auto old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  int code = -1;
  {
    ScopedEnv library_path("LD_LIBRARY_PATH", ":/nonexistent");
    ChildProcess child(NativePath(TARVO_TEST_CHILD), {"load", planted, ready});
    code = child.Wait();
  }
  // Restored before any check, so a failed expectation below leaves the working directory as it
  // was.
  std::filesystem::current_path(old_cwd);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFile(ready), "refused");
  // The same child loads a library that lies in its program folder, whatever the variable says.
  ScopedEnv library_path("LD_LIBRARY_PATH", ":/nonexistent");
  // Asked for by file name only, the real library is found in the child's program folder even
  // though LD_LIBRARY_PATH still holds an empty element.
  ChildProcess child(NativePath(TARVO_TEST_CHILD), {"load", FileNamePart(library), ready + "2"});
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(ReadFile(ready + "2"), "loaded");
}

TEST(PosixLibraryTest, TheSystemFoldersAreTheStandardOnes) {
  // The list must hold at least the program folder plus one system folder. Calling rfind with
  // position 0 tests whether a string starts with the given prefix.
  const std::vector<std::string> folders = LibraryFolders();
  ASSERT_GE(folders.size(), 2u);
  EXPECT_EQ(folders[0], ProgramFolder());
  for (size_t i = 1; i < folders.size(); ++i) {
    EXPECT_TRUE(folders[i].rfind("/usr/", 0) == 0 || folders[i].rfind("/lib", 0) == 0)
        << folders[i];
  }
}

// The single-instance lock where $XDG_RUNTIME_DIR is unset: in tarvo-<uid> in $TMPDIR, which
// another user may have made first.
class PosixInstanceLockTest : public ::testing::Test {
 protected:
  // The fallback folder: tarvo-<uid> inside the TMPDIR that the fixture points at tmp_.
  std::string Ours() const { return tmp_.Join("tarvo-" + std::to_string(getuid())); }
  InstanceLock::Result Acquire() { return InstanceLock::Acquire("TarvoTestPrivate"); }

  TempDir tmp_;
  // Declared after tmp_, so tmp_.path() already exists when this member is built. Members are
  // destroyed in reverse order, so TMPDIR is restored before the folder is removed.
  ScopedEnv tmpdir_{"TMPDIR", tmp_.path()};
  // A relative runtime folder is ignored, which forces every test in this fixture onto the TMPDIR
  // fallback.
  ScopedEnv xdg_{"XDG_RUNTIME_DIR", "relative/is/ignored"};
};

TEST_F(PosixInstanceLockTest, MadePrivateWhenMissing) {
  auto result = Acquire();
  ASSERT_EQ(result.outcome, InstanceLock::Outcome::kTaken) << result.reason;
  struct stat st;
  ASSERT_EQ(lstat(Ours().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(Acquire().outcome, InstanceLock::Outcome::kHeldByAnother);
}

TEST_F(PosixInstanceLockTest, OursButOpenToOthersIsClosedToThem) {
  // The chmod is needed because mkdir's mode passes through the umask, which could otherwise leave
  // the folder less open than the test intends.
  ASSERT_EQ(mkdir(Ours().c_str(), 0777), 0);
  ASSERT_EQ(chmod(Ours().c_str(), 0777), 0);
  ASSERT_EQ(Acquire().outcome, InstanceLock::Outcome::kTaken);
  struct stat st;
  ASSERT_EQ(lstat(Ours().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PosixInstanceLockTest, PlantedFolderLinkOrLockFileIsReportedNotHeld) {
  struct Case {
    const char* what;
    std::function<void()> plant;
    const char* reason_part;
  };
  const std::string elsewhere = tmp_.Join("elsewhere");
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  // Each case plants something where the folder or its lock file should be. The lock must be
  // refused without writing anything through a link.
  const Case cases[] = {
      {"a link to another folder",
       [&] { ASSERT_EQ(symlink(elsewhere.c_str(), Ours().c_str()), 0); }, "not a folder"},
      {"a file", [&] { tmp_.WriteFile(FileNamePart(Ours()), "x"); }, "not a folder"},
      {"a lock file that is a link",
       [&] {
         ASSERT_EQ(mkdir(Ours().c_str(), 0700), 0);
         const std::string target = elsewhere + "/target";
         ASSERT_EQ(symlink(target.c_str(), (Ours() + "/TarvoTestPrivate.lock").c_str()), 0);
       },
       "lock file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The plant from the previous case is removed first, so each case starts from a missing
    // folder.
    std::filesystem::remove_all(Ours());
    c.plant();
    const auto result = Acquire();
    EXPECT_EQ(result.outcome, InstanceLock::Outcome::kUnavailable);
    EXPECT_EQ(result.lock, nullptr);
    EXPECT_NE(result.reason.find(c.reason_part), std::string::npos) << result.reason;
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << "nothing written through a link";
  }
  std::filesystem::remove_all(Ours());
}

// A runtime folder with mode 0700 holds the lock directly. A 0777 one is passed over in favour of
// tarvo-<uid> under TMPDIR.
TEST_F(PosixInstanceLockTest, APrivateRuntimeFolderIsUsedAndAnOpenOneIsNot) {
  TempDir runtime;
  chmod(runtime.path().c_str(), 0700);
  {
    ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path());
    auto result = Acquire();
    ASSERT_EQ(result.outcome, InstanceLock::Outcome::kTaken) << result.reason;
    EXPECT_TRUE(tarvo::testing::PathExists(runtime.Join("TarvoTestPrivate.lock")));
    EXPECT_FALSE(tarvo::testing::PathExists(Ours()));
  }
  TempDir open_runtime;
  chmod(open_runtime.path().c_str(), 0777);
  ScopedEnv xdg("XDG_RUNTIME_DIR", open_runtime.path());
  auto result = Acquire();
  ASSERT_EQ(result.outcome, InstanceLock::Outcome::kTaken) << result.reason;
  EXPECT_FALSE(tarvo::testing::PathExists(open_runtime.Join("TarvoTestPrivate.lock")));
  EXPECT_TRUE(tarvo::testing::PathExists(Ours() + "/TarvoTestPrivate.lock"));
}

TEST(PosixHelpTest, OpensTheHtmlDocumentBesideTheHelpFile) {
  TempDir dir;
  // A stand-in opener that records what it was asked to open.
  const std::string record = dir.Join("opened");
  const std::string opener =
      dir.WriteFile("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + record + ".tmp' && mv '" +
                                        record + ".tmp' '" + record + "'\n");
  chmod(opener.c_str(), 0755);
  // The recorder's bin folder comes first in PATH, so it is found before any xdg-open installed on
  // the system.
  ScopedEnv path("PATH", dir.Join("bin") + ":/usr/bin:/bin");
  const std::string help = dir.Join("Tarvo.hlp");
  // The help file maps to Tarvo.html beside it. With no such document yet, nothing is opened and
  // the call returns false.
  EXPECT_FALSE(ShowHelpContents(help)) << "no document yet";
  const std::string document = dir.WriteFile("Tarvo.html", "<html></html>");
  EXPECT_TRUE(ShowHelpContents(help));
  ASSERT_TRUE(WaitForFile(record, std::chrono::seconds(10)));
  EXPECT_EQ(ReadFile(record), document);
  QuitHelp(help);
}

TEST(PosixFilesTest, AFailedAtomicWriteSaysWhyAsTheSystemDoes) {
  TempDir dir;
  const std::string read_only = dir.WriteFile("ro.ini", "keep");
  ASSERT_TRUE(SetAttributes(read_only, kAttrReadOnly));
  // Refused for root too, with the words the system uses for a refused write.
  EXPECT_EQ(WriteFileAtomically(read_only, "lost").reason(), strerror(EACCES));
  EXPECT_EQ(WriteFileAtomically(dir.Join("none") + "/x.ini", "lost").reason(), strerror(ENOENT));
}

}  // namespace
}  // namespace tarvo::platform

namespace tarvo::platform {

// Opens the file for reading and writing and takes a non-blocking exclusive flock on it. On
// success it returns the descriptor in a heap-allocated int, otherwise nullptr.
void* HoldAsWriter(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) return nullptr;
  return new int(fd);
}

// A null handle is ignored. Otherwise it closes the held descriptor, which drops the lock, and
// then frees the int.
void ReleaseWriter(void* held) {
  if (held == nullptr) return;
  close(*static_cast<int*>(held));
  delete static_cast<int*>(held);
}

namespace {

using tarvo::testing::TempDir;

// Spellings that reach one file on POSIX, and one that does not: letter case is kept apart.
TEST(PosixIdentityTest, LinksResolveAndLetterCaseCounts) {
  TempDir dir;
  const std::string bak = dir.Join("bak");
  const std::string file = dir.WriteFile("bak/precious.txt", "x");
  dir.WriteFile("BAK/precious.txt", "another folder");
  // Links point to the lower-case "bak" folder and file, while "BAK" is a separate folder with a
  // file of the same name.
  ASSERT_EQ(symlink(bak.c_str(), dir.Join("link-to-bak").c_str()), 0);
  ASSERT_EQ(symlink(file.c_str(), dir.Join("link-to-file").c_str()), 0);
  EXPECT_TRUE(SameFile(dir.Join("link-to-bak/precious.txt"), file));
  EXPECT_TRUE(SameFile(dir.Join("link-to-file"), file));
  EXPECT_TRUE(SameFile(dir.Join("link-to-bak"), bak));
  EXPECT_TRUE(IsInFolder(dir.Join("link-to-bak/precious.txt"), bak));
  // A name that differs only in letter case names a different file here, so neither SameFile nor
  // IsInFolder holds.
  EXPECT_FALSE(SameFile(dir.Join("BAK/precious.txt"), file));
  EXPECT_FALSE(IsInFolder(dir.Join("BAK/precious.txt"), bak));
  // Not existing yet: the folder's link is still resolved, the case still kept.
  EXPECT_TRUE(SameFile(dir.Join("link-to-bak/new.txt"), dir.Join("bak/new.txt")));
  EXPECT_FALSE(SameFile(dir.Join("BAK/new.txt"), dir.Join("bak/new.txt")));
  // The folder link and the "." and ".." parts are resolved even though new.txt does not exist.
  EXPECT_EQ(NormalisedPath(dir.Join("link-to-bak/../bak/./new.txt")),
            NormalisedPath(dir.Join("bak/new.txt")));
  // For a path that does not exist at all, ".." still removes the part before it:
  // "/no/such/../place" becomes "/no/place".
  EXPECT_EQ(NormalisedPath("/no/such/../place"), "/no/place");
}

// FIFOs, devices and sockets are "other": never opened for reading, so nothing here blocks.
TEST(PosixIdentityTest, OddFilesAreNeitherOpenedNorCopied) {
  TempDir dir;
  const std::string fifo = dir.Join("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string regular = dir.WriteFile("r.txt", "r");
  ASSERT_EQ(symlink(regular.c_str(), dir.Join("link").c_str()), 0);
  // KindOf follows links through stat, so a link to a regular file is kRegular and a dangling one
  // is kMissing.
  ASSERT_EQ(symlink(dir.Join("gone").c_str(), dir.Join("dangling").c_str()), 0);
  struct Case {
    std::string path;
    FileKind kind;
  };
  const Case cases[] = {
      {fifo, FileKind::kOther},
      {"/dev/zero", FileKind::kOther},
      {"/dev/urandom", FileKind::kOther},
      {"/dev/null", FileKind::kOther},
      {dir.Join("link"), FileKind::kRegular},
      {dir.Join("dangling"), FileKind::kMissing},
      {dir.path(), FileKind::kFolder},
  };
  const std::string target = dir.Join("copy");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(KindOf(c.path), c.kind);
    // Only regular files are skipped here; the missing, the folder and the odd kinds all go
    // through the checks below.
    if (c.kind == FileKind::kRegular) continue;
    // With nobody writing to the FIFO, a blocking open would never return.
    EXPECT_TRUE(FileInUse(c.path));
    EXPECT_FALSE(ReplaceWithCopy(c.path, target, false));
    EXPECT_FALSE(CopyFile(c.path, target, true));
    EXPECT_FALSE(FileExists(target));
  }
  EXPECT_FALSE(FileInUse(dir.Join("link")));
  // Copying through a link to a regular file copies the target's content, "r", rather than the
  // link itself.
  EXPECT_TRUE(ReplaceWithCopy(dir.Join("link"), target, false));
  EXPECT_EQ(ReadFile(target), "r");
}

}  // namespace
}  // namespace tarvo::platform
