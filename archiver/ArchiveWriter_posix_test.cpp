// Adding files on POSIX systems: paths are bytes there (a folder name need not be UTF-8), and an
// add killed half way leaves a temporary file that the next add removes.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "archiver/ArchiveReader.h"
#include "archiver/ArchiveWriter.h"
#include "archiver/Unlha.h"
#include "archiver/testing/ExternalReaders.h"
#include "archiver/testing/TestFiles.h"
#include "platform/Files.h"
#include "tests/support/TestSupport.h"

namespace tarvo::lzh {
namespace {

using platform::FolderNames;
using platform::PathExists;
using platform::ReadWriteFile;
using platform::StatFile;
using tarvo::testing::ReadFile;
using tarvo::testing::TempDir;
using testing::RandomBytes;

std::string WriteBytes(const std::string& path, const std::string& content) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr) << path;
  if (f == nullptr) return path;
  EXPECT_EQ(std::fwrite(content.data(), 1, content.size(), f), content.size());
  std::fclose(f);
  return path;
}

// The names in the archive, and every member decoded against its CRC.
std::vector<std::string> CheckedNames(const std::string& archive) {
  std::vector<std::string> names;
  std::string error;
  auto reader = ArchiveReader::OpenFile(archive, &error);
  EXPECT_TRUE(reader) << error;
  if (!reader) return names;
  while (auto member = reader->Next(&error)) {
    EXPECT_TRUE(reader->Decode(*member, nullptr, &error)) << error;
    names.push_back(member->name);
  }
  EXPECT_EQ(error, "");
  return names;
}

// A backup folder whose name is not UTF-8 (byte 0xFF, Latin-1 and Shift-JIS bytes): the whole
// way from the command line to the archive works as for any other folder, and a file name that is
// not UTF-8 is stored as the bytes it has.
TEST(AddToArchivePosix, FoldersAndFilesWhoseNamesAreNotUtf8) {
  TempDir dir;
  const std::string folder = dir.Join("bak\xFF\xFE-\xE9t\xE9-\x83\x5C");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const std::string plain = WriteBytes(folder + "/plain.txt", "plain text\n");
  const std::string utf8 = WriteBytes(folder + "/caf\xC3\xA9.txt", std::string(3000, 'q') + "!");
  const std::string latin1 = WriteBytes(folder + "/caf\xE9.txt", std::string(2000, 'z') + "!");

  // The runner's own lines, as the entry the library exports receives them.
  const std::string archive = folder + "/TARVO1.LZH";
  std::string message;
  for (const auto& file : {plain, utf8}) {
    EXPECT_EQ(RunUnlhaCommand("a -+ -n -a1 \"" + archive + "\" \"" + file + "\" ", &message), 0)
        << message;
  }
  EXPECT_EQ(CheckedNames(archive), (std::vector<std::string>{"plain.txt", "caf\xC3\xA9.txt"}));
  EXPECT_EQ(
      testing::CheckWithExternalReaders(archive, {{"plain.txt", plain}, {"caf\xC3\xA9.txt", utf8}}),
      "");

  const std::string bytes_archive = folder + "/TARVO2.LZH";
  EXPECT_EQ(RunUnlhaCommand("a -n -a1 \"" + bytes_archive + "\" \"" + latin1 + "\" ", &message), 0)
      << message;
  EXPECT_EQ(CheckedNames(bytes_archive), (std::vector<std::string>{"caf\xE9.txt"}));
}

// Starts AddToArchive(archive, {file}) in a child process and kills it once `grown` says the
// add is well under way. False when the add ended before it could be killed.
template <typename Grown>
bool KillAddMidWay(const std::string& archive, const std::string& file, Grown grown) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    std::string e;
    AddToArchive(archive, {file}, {}, &e);
    ::_exit(0);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!grown() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status);
}

uint64_t SizeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// An add that replaces a member writes a new archive into a temporary file; killed half way, it
// leaves that file, and the next add removes it. The old archive is untouched meanwhile.
TEST(AddToArchivePosix, TheNextAddRemovesWhatAKilledAddLeft) {
  TempDir dir;
  const std::string archive = dir.Join("K.LZH");
  const std::string small = dir.WriteFile("small.txt", "first member\n");
  const std::string other = dir.WriteFile("other.txt", "other member\n");
  std::string error;
  ASSERT_TRUE(AddToArchive(archive, {small, other}, {}, &error)) << error;
  const std::string old_bytes = ReadFile(archive);
  // Big noise under the name of a member: the add replaces it, so it takes the copying way.
  TempDir elsewhere;
  const std::string big = WriteBytes(elsewhere.Join("small.txt"), RandomBytes(48 << 20, 5));

  std::string temp;
  ASSERT_TRUE(KillAddMidWay(archive, big, [&] {
    for (const auto& name : FolderNames(dir.path())) {
      if (name.rfind("unlha", 0) == 0 && SizeOf(dir.Join(name)) > (1 << 20)) temp = name;
    }
    return !temp.empty();
  })) << "the add ended before it was killed";
  ASSERT_FALSE(temp.empty()) << "the child's temporary file never grew";
  EXPECT_TRUE(PathExists(dir.Join(temp)));
  EXPECT_TRUE(ReadFile(archive) == old_bytes);

  const std::string next = dir.WriteFile("next.txt", "second member\n");
  ASSERT_TRUE(AddToArchive(archive, {next}, {}, &error)) << error;
  EXPECT_FALSE(PathExists(dir.Join(temp)));
  EXPECT_EQ(CheckedNames(archive),
            (std::vector<std::string>{"small.txt", "other.txt", "next.txt"}));
}

// An add of a new name appends in place; killed half way, the archive still reads as the old one
// (the appended bytes lie after its end byte), and the next add makes a whole archive of it.
TEST(AddToArchivePosix, AnAppendKilledHalfWayLeavesTheOldArchiveReadable) {
  TempDir dir;
  const std::string archive = dir.Join("A.LZH");
  const std::string small = dir.WriteFile("small.txt", "first member\n");
  std::string error;
  ASSERT_TRUE(AddToArchive(archive, {small}, {}, &error)) << error;
  const std::string old_bytes = ReadFile(archive);
  const std::string big = WriteBytes(dir.Join("big.bin"), RandomBytes(48 << 20, 6));

  ASSERT_TRUE(KillAddMidWay(archive, big, [&] { return SizeOf(archive) > (1 << 20); }))
      << "the add ended before it was killed";
  const std::string after_kill = ReadFile(archive);
  ASSERT_GT(after_kill.size(), old_bytes.size());
  EXPECT_TRUE(after_kill.compare(0, old_bytes.size(), old_bytes) == 0);
  EXPECT_EQ(CheckedNames(archive), (std::vector<std::string>{"small.txt"}));
  EXPECT_EQ(testing::CheckWithExternalReaders(archive, {{"small.txt", small}}), "");

  const std::string next = dir.WriteFile("next.txt", "second member\n");
  ASSERT_TRUE(AddToArchive(archive, {next}, {}, &error)) << error;
  EXPECT_EQ(CheckedNames(archive), (std::vector<std::string>{"small.txt", "next.txt"}));
  EXPECT_EQ(testing::CheckWithExternalReaders(archive, {{"small.txt", small}, {"next.txt", next}}),
            "");
}

// A temporary file held by an add in another living process is never removed, and a symbolic link
// with one of our names is neither followed nor removed.
TEST(AddToArchivePosix, LeftoversInUseElsewhereAndLinksAreKept) {
  TempDir dir;
  TempDir outside;
  const std::string target = outside.WriteFile("precious.txt", "keep me");
  ASSERT_EQ(::symlink(target.c_str(), dir.Join("unlha31.tmp").c_str()), 0);

  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto held = ReadWriteFile::CreateNew(dir.Join("unlha32.tmp"));
    const char c = held ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    char x;
    (void)!::read(done[0], &x, 1);  // holds the file until the parent says
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_EQ(RemoveLeftoverTemporaries(dir.path() + "/"), 0);
  EXPECT_TRUE(PathExists(dir.Join("unlha32.tmp")));
  EXPECT_TRUE(PathExists(dir.Join("unlha31.tmp")));
  EXPECT_EQ(ReadFile(target), "keep me");

  (void)!::write(done[1], "x", 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(RemoveLeftoverTemporaries(dir.path() + "/"), 1);  // the writer is gone
  EXPECT_FALSE(PathExists(dir.Join("unlha32.tmp")));
  EXPECT_TRUE(PathExists(dir.Join("unlha31.tmp")));  // the link stays, its target too
  EXPECT_EQ(ReadFile(target), "keep me");
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

// An archive name that is a symbolic link to an archive elsewhere (or to nothing) is refused on
// every way an add can take, and in a run's end: the file the link leads to stays as it was and
// the link stays a link.
TEST(AddToArchivePosix, AnArchiveNameThatIsALinkIsNeverFollowed) {
  TempDir outside;
  const std::string target = outside.Join("OUTSIDE.LZH");
  const std::string kept = outside.WriteFile("kept.txt", "outside member\n");
  std::string error;
  ASSERT_TRUE(AddToArchive(target, {kept}, {}, &error)) << error;
  const std::string target_bytes = ReadFile(target);

  struct Case {
    const char* what;
    const char* file_name;  // the name added: a new one appends, kept.txt would replace
    bool dangling;          // the link leads to nothing: an add would create the archive
  };
  for (const Case& c : {Case{"append", "new.txt", false}, Case{"replace", "kept.txt", false},
                        Case{"create", "new.txt", true}}) {
    SCOPED_TRACE(c.what);
    TempDir bak;
    const std::string link = bak.Join("TARVO1.LZH");
    const std::string leads_to = c.dangling ? outside.Join("NEW.LZH") : target;
    ASSERT_EQ(::symlink(leads_to.c_str(), link.c_str()), 0);
    const std::string file = bak.WriteFile(c.file_name, "inside\n");
    EXPECT_FALSE(AddToArchive(link, {file}, {}, &error));
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    BeginAddRun(link);
    EXPECT_FALSE(AddToArchive(link, {file}, {}, &error));
    EXPECT_FALSE(EndAddRun(link, &error));
    struct stat st;
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(ReadFile(target) == target_bytes);
    EXPECT_FALSE(PathExists(outside.Join("NEW.LZH")));
  }
}

}  // namespace
}  // namespace tarvo::lzh
