// The writer against other processes and failing files: adds from two processes into one archive,
// a run of adds that replace members (ended, cut short, killed at random points), and a write that
// fails after the archive's end byte changed.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "archiver/ArchiveReader.h"
#include "archiver/ArchiveWriter.h"
#include "archiver/Unlha.h"
#include "archiver/UnlhaEntry.h"
#include "archiver/testing/ExternalReaders.h"
#include "archiver/testing/WriterHooks.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace tarvo::lzh {
namespace {

using platform::ReadWriteFile;
using tarvo::testing::ChildOptions;
using tarvo::testing::ChildProcess;
using tarvo::testing::NativePath;
using tarvo::testing::ReadFile;
using tarvo::testing::TempDir;

// Text that packs, different for every file and version.
std::string Content(int file, int version, size_t size) {
  std::string s;
  std::mt19937 rng(static_cast<uint32_t>(file * 1000 + version));
  static const char* const kWords[] = {"backup ", "archive ",    "member ", "log-on ",
                                       "folder ", "generation ", "copy ",   "file "};
  s = "file " + std::to_string(file) + " version " + std::to_string(version) + "\n";
  while (s.size() < size) s += kWords[rng() % 8];
  s.resize(size);
  return s;
}

struct Member {
  std::string name;
  std::string content;
};

// Every member in stored order, each decoded and checked against its CRC.
std::vector<Member> Members(const std::string& archive) {
  std::vector<Member> members;
  std::string error;
  auto reader = ArchiveReader::OpenFile(archive, &error);
  EXPECT_TRUE(reader) << error;
  if (!reader) return members;
  while (auto header = reader->Next(&error)) {
    Member m{header->name, ""};
    EXPECT_TRUE(reader->Decode(
        *header,
        [&](const uint8_t* d, size_t n) {
          m.content.append(reinterpret_cast<const char*>(d), n);
          return true;
        },
        &error))
        << header->name << ": " << error;
    members.push_back(std::move(m));
  }
  EXPECT_EQ(error, "");
  return members;
}

// The content a reader that extracts in order ends with: the last member of each name.
std::map<std::string, std::string> Newest(const std::vector<Member>& members) {
  std::map<std::string, std::string> newest;
  for (const Member& m : members) newest[m.name] = m.content;
  return newest;
}

std::vector<std::string> Names(const std::vector<Member>& members) {
  std::vector<std::string> names;
  for (const Member& m : members) names.push_back(m.name);
  return names;
}

std::string Quoted(const std::string& path) {
  return "\"" + path + "\" ";
}

int Add(const std::string& archive, const std::string& file, std::string* message) {
  return RunUnlhaCommand("a -+ -n " + Quoted(archive) + Quoted(file), message);
}

std::string AddChild() {
  return NativePath(TARVO_ADD_CHILD);
}

// The files a child reported added ("added <FILE>" lines of its output).
std::set<std::string> ReportedAdded(const std::string& output) {
  std::set<std::string> added;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("added ", 0) == 0) added.insert(line.substr(6));
  }
  return added;
}

// ---------------------------------------------------------------------------------------------
// Two processes, one archive

// Two library processes add to one archive, the second started at offsets from 0 to 60 ms after
// the first: appending a new name, replacing a member (the rewriting way), or both. Whatever
// either reports added is in the archive with its content, and the members neither touched stay.
TEST(AddFromTwoProcesses, EveryMemberReportedAddedIsInTheArchive) {
  struct Case {
    const char* what;
    bool first_replaces, second_replaces;
  };
  const Case cases[] = {
      {"append and replace", false, true},
      {"replace and append", true, false},
      {"replace and replace", true, true},
      {"append and append", false, false},
  };
  int round = 0;
  for (const Case& c : cases) {
    for (int offset_ms = 0; offset_ms <= 60; offset_ms += 10) {
      SCOPED_TRACE(std::string(c.what) + ", offset " + std::to_string(offset_ms) + " ms");
      TempDir dir;
      const std::string archive = dir.Join("TARVO1.LZH");
      // The archive of an earlier run: two members that the adds may replace, one they keep.
      TempDir earlier;
      std::string message;
      for (const char* name : {"one.txt", "two.txt", "kept.txt"}) {
        const std::string f = earlier.WriteFile(name, Content(name[0], 0, 20000));
        ASSERT_EQ(Add(archive, f, &message), 0) << message;
      }
      // Large enough that an add takes some milliseconds.
      TempDir sources;
      const std::string first = sources.WriteFile(c.first_replaces ? "one.txt" : "new1.txt",
                                                  Content(++round, 1, 2 << 20));
      const std::string second = sources.WriteFile(c.second_replaces ? "two.txt" : "new2.txt",
                                                   Content(++round, 2, 2 << 20));
      ChildOptions capture;
      capture.capture_output = true;
      ChildProcess a(AddChild(), {"add", archive, first}, capture);
      std::this_thread::sleep_for(std::chrono::milliseconds(offset_ms));
      ChildProcess b(AddChild(), {"add", archive, second}, capture);
      const int a_exit = a.Wait();
      const int b_exit = b.Wait();
      EXPECT_EQ(a_exit, 0) << a.Output();
      EXPECT_EQ(b_exit, 0) << b.Output();

      const auto newest = Newest(Members(archive));
      EXPECT_EQ(newest.size(), Members(archive).size()) << "a name is held twice";
      if (a_exit == 0) {
        EXPECT_TRUE(newest.count(platform::FileNamePart(first)) &&
                    newest.at(platform::FileNamePart(first)) == ReadFile(first));
      }
      if (b_exit == 0) {
        EXPECT_TRUE(newest.count(platform::FileNamePart(second)) &&
                    newest.at(platform::FileNamePart(second)) == ReadFile(second));
      }
      EXPECT_TRUE(newest.count("kept.txt") && newest.at("kept.txt") == Content('k', 0, 20000));
      EXPECT_FALSE(platform::PathExists(archive + ".lock"));
    }
  }
}

// While another process adds to the archive, an add waits for it and then adds its own member;
// a lock holder killed half way (as a crash would end it) holds up nobody.
TEST(AddFromTwoProcesses, AnAddWaitsForTheOtherAndAKilledOneReleasesTheArchive) {
  TempDir dir;
  const std::string archive = dir.Join("TARVO1.LZH");
  const std::string big = dir.WriteFile("big.txt", Content(1, 1, 24 << 20));
  const std::string small = dir.WriteFile("small.txt", "small\n");
  std::string message;
  {
    ChildProcess holder(AddChild(), {"add", archive, big});
    ASSERT_TRUE(tarvo::testing::WaitForFile(archive + ".lock", std::chrono::seconds(20)));
    ASSERT_EQ(Add(archive, small, &message), 0) << message;
    EXPECT_EQ(holder.Wait(), 0);
    EXPECT_EQ(Names(Members(archive)), (std::vector<std::string>{"big.txt", "small.txt"}));
  }
  const std::string other = dir.Join("TARVO2.LZH");
  {
    ChildProcess holder(AddChild(), {"add", other, big});
    ASSERT_TRUE(tarvo::testing::WaitForFile(other + ".lock", std::chrono::seconds(20)));
    holder.Kill();
  }
  ASSERT_EQ(Add(other, small, &message), 0) << message;
  EXPECT_EQ(Names(Members(other)), std::vector<std::string>{"small.txt"});
  EXPECT_EQ(platform::FolderNames(dir.path()).size(), 4u) << "a lock or temporary file was left";
}

// ---------------------------------------------------------------------------------------------
// A failure after the end byte was written

// Forwards to the archive's file, failing one chosen operation: the data flush after the end
// byte was written, or the seek back after that byte.
class FailingFile : public ReadWriteFile {
 public:
  enum class Fault { kSyncData, kSeekAfterEndByte };
  static Fault fault;

  explicit FailingFile(std::unique_ptr<ReadWriteFile> file) : file_(std::move(file)) {}
  bool Write(const void* data, size_t n) override {
    last_write_ = n;
    return file_->Write(data, n);
  }
  bool Seek(uint64_t offset) override {
    if (fault == Fault::kSeekAfterEndByte && last_write_ == 1 && !failed_) {
      failed_ = true;
      return false;
    }
    return file_->Seek(offset);
  }
  bool Truncate(uint64_t size) override { return file_->Truncate(size); }
  bool Sync() override { return file_->Sync(); }
  bool SyncData() override {
    if (fault == Fault::kSyncData && !failed_) {
      failed_ = true;
      return false;
    }
    return file_->SyncData();
  }
  bool ReadAt(uint64_t offset, void* data, size_t n) override {
    return file_->ReadAt(offset, data, n);
  }
  std::optional<platform::FileStamp> Stamp() override { return file_->Stamp(); }
  std::unique_ptr<platform::RandomAccessFile> Reader() override { return file_->Reader(); }
  bool Close() override { return file_->Close(); }

 private:
  std::unique_ptr<ReadWriteFile> file_;
  size_t last_write_ = 0;
  bool failed_ = false;
};
FailingFile::Fault FailingFile::fault = FailingFile::Fault::kSyncData;

TEST(AddToArchiveFailure, AFailureAfterTheEndByteChangedLeavesTheArchiveAsItWas) {
  for (const auto fault : {FailingFile::Fault::kSyncData, FailingFile::Fault::kSeekAfterEndByte}) {
    SCOPED_TRACE(fault == FailingFile::Fault::kSyncData ? "data flush" : "seek back");
    TempDir dir;
    const std::string archive = dir.Join("TARVO1.LZH");
    const std::string first = dir.WriteFile("first.txt", Content(1, 0, 5000));
    std::string error;
    ASSERT_TRUE(AddToArchive(archive, {first}, {}, &error)) << error;
    const std::string before = ReadFile(archive);

    FailingFile::fault = fault;
    SetArchiveFileWrapperForTesting([](std::unique_ptr<ReadWriteFile> file) {
      return std::unique_ptr<ReadWriteFile>(new FailingFile(std::move(file)));
    });
    const std::string second = dir.WriteFile("second.txt", Content(2, 0, 5000));
    EXPECT_FALSE(AddToArchive(archive, {second}, {}, &error));
    SetArchiveFileWrapperForTesting(nullptr);
    EXPECT_TRUE(ReadFile(archive) == before) << "the archive changed";
    EXPECT_EQ(testing::CheckWithExternalReaders(archive, {{"first.txt", first}}), "");

    // Later adds into that generation work.
    ASSERT_TRUE(AddToArchive(archive, {second}, {}, &error)) << error;
    EXPECT_EQ(Names(Members(archive)), (std::vector<std::string>{"first.txt", "second.txt"}));
  }
}

// ---------------------------------------------------------------------------------------------
// Runs of adds

// A generation of `count` files, version 0, added one at a time; returns the files' folder.
void MakeGeneration(const std::string& archive, TempDir& folder, int count) {
  std::string message;
  for (int i = 0; i < count; ++i) {
    const std::string f =
        folder.WriteFile("f" + std::to_string(i) + ".txt", Content(i, 0, 200 + (i * 37) % 3000));
    ASSERT_EQ(Add(archive, f, &message), 0) << message;
  }
}

// The names of the generation's files in order.
std::vector<std::string> GenerationNames(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("f" + std::to_string(i) + ".txt");
  return names;
}

// A run that replaces every member of a generation of 300 and adds two new names: each add
// appends (the archive stays the same file until the run's end), the end rewrites it once, and
// the result holds each name once, in the old order, with its newest content.
TEST(AddRun, AReplacingRunAppendsAndItsEndLeavesEachNameOnce) {
  constexpr int kFiles = 300;
  TempDir dir;
  const std::string archive = dir.Join("TARVO1.LZH");
  TempDir old_files;
  MakeGeneration(archive, old_files, kFiles);
  const auto identity = platform::IdentityOf(archive);

  TempDir new_files;
  std::vector<testing::ExpectedMember> expected;
  std::string message;
  char output[unlha::kBufferSize];
  ASSERT_EQ(UnlhaRunEntry(archive.c_str(), unlha::kRunBegin, output, sizeof output), unlha::kOk);
  const uint64_t walks_before = HeaderWalksForTesting();
  for (int i = 0; i < kFiles + 2; ++i) {
    const std::string f =
        new_files.WriteFile("f" + std::to_string(i) + ".txt", Content(i, 1, 100 + (i * 53) % 4000));
    ASSERT_EQ(Add(archive, f, &message), 0) << message;
    expected.push_back({"f" + std::to_string(i) + ".txt", f});
  }
  EXPECT_LE(HeaderWalksForTesting() - walks_before, 1u)
      << "the run read the archive more than once";
  EXPECT_TRUE(platform::IdentityOf(archive) == identity) << "an add of the run rewrote the archive";
  // Before the end every reader takes the archive, and extracting it gives the newest members.
  EXPECT_EQ(Members(archive).size(), static_cast<size_t>(2 * kFiles + 2));
  EXPECT_EQ(testing::CheckWithExternalReaders(archive, expected), "");

  ASSERT_EQ(UnlhaRunEntry(archive.c_str(), unlha::kRunEnd, output, sizeof output), unlha::kOk)
      << output;
  const auto members = Members(archive);
  EXPECT_EQ(Names(members), GenerationNames(kFiles + 2));
  for (size_t i = 0; i < members.size(); ++i) {
    EXPECT_TRUE(members[i].content == ReadFile(expected[i].source_path)) << members[i].name;
  }
  EXPECT_EQ(testing::CheckWithExternalReaders(archive, expected), "");
  EXPECT_EQ(platform::FolderNames(dir.path()), std::vector<std::string>{"TARVO1.LZH"});
}

// A run cut short leaves the names it replaced twice; the next add outside a run, or the end of
// the next run, leaves each name once with its newest content.
TEST(AddRun, WhatARunWithoutItsEndLeftTheNextAddOrRunCleansUp) {
  constexpr int kFiles = 40;
  for (const bool next_is_run : {false, true}) {
    SCOPED_TRACE(next_is_run ? "next run" : "next add");
    TempDir dir;
    const std::string archive = dir.Join("TARVO2.LZH");
    TempDir old_files, new_files;
    MakeGeneration(archive, old_files, kFiles);
    std::string message;
    BeginAddRun(archive);
    for (int i = 0; i < kFiles / 2; ++i) {
      const std::string f =
          new_files.WriteFile("f" + std::to_string(i) + ".txt", Content(i, 1, 900));
      ASSERT_EQ(Add(archive, f, &message), 0) << message;
    }
    BeginAddRun("");  // the run is given up: its process ended without the end
    EXPECT_EQ(Members(archive).size(), static_cast<size_t>(kFiles + kFiles / 2));

    const std::string extra = new_files.WriteFile("extra.txt", "one more\n");
    if (next_is_run) BeginAddRun(archive);
    ASSERT_EQ(Add(archive, extra, &message), 0) << message;
    if (next_is_run) {
      ASSERT_TRUE(EndAddRun(archive, &message)) << message;
    }

    const auto members = Members(archive);
    std::vector<std::string> names = GenerationNames(kFiles);
    names.push_back("extra.txt");
    EXPECT_EQ(Names(members), names);
    for (int i = 0; i < kFiles; ++i) {
      EXPECT_EQ(members[i].content,
                Content(i, i < kFiles / 2 ? 1 : 0, i < kFiles / 2 ? 900 : 200 + (i * 37) % 3000))
          << members[i].name;
    }
  }
}

// The end of a run that superseded nothing (a run into a new generation) leaves the archive
// exactly as it is, the same file; a run that added nothing has nothing to end.
TEST(AddRun, AnEndWithNothingSupersededLeavesTheArchiveAlone) {
  TempDir dir;
  const std::string archive = dir.Join("TARVO3.LZH");
  TempDir files;
  MakeGeneration(archive, files, 5);
  const std::string before = ReadFile(archive);
  const auto identity = platform::IdentityOf(archive);
  BeginAddRun(archive);
  std::string message;
  ASSERT_TRUE(EndAddRun(archive, &message)) << message;
  EXPECT_TRUE(ReadFile(archive) == before);
  EXPECT_TRUE(platform::IdentityOf(archive) == identity);
  // A run that ends on an archive that does not exist (nothing was added) has nothing to do.
  BeginAddRun(dir.Join("NONE.LZH"));
  EXPECT_TRUE(EndAddRun(dir.Join("NONE.LZH"), &message)) << message;
  EXPECT_FALSE(platform::PathExists(dir.Join("NONE.LZH")));
}

// A run of replacing adds in a child killed at random points: every generation but this one is
// untouched, this one is read by every reader, every file the child reported added extracts as
// its newest content, and the next run's end leaves each name once.
TEST(AddRun, KilledAtRandomPointsEveryReportedAddSurvives) {
  constexpr int kFiles = 60;
  TempDir dir;
  const std::string archive = dir.Join("TARVO1.LZH");
  const std::string other = dir.Join("TARVO2.LZH");
  TempDir old_files;
  MakeGeneration(archive, old_files, kFiles);
  MakeGeneration(other, old_files, 3);
  const std::string other_bytes = ReadFile(other);

  std::mt19937 rng(20261217);
  // For each name reported added: the content it was reported with, and the contents of later
  // rounds, which may have been written without being reported (killed before the report).
  std::map<std::string, std::set<std::string>> acceptable;
  for (int round = 1; round <= 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir sources;
    std::vector<std::string> args = {"run", archive};
    for (int i = 0; i < kFiles; ++i) {
      args.push_back(sources.WriteFile("f" + std::to_string(i) + ".txt",
                                       Content(i, round, 500 + (i * 101 + round * 7) % 30000)));
    }
    ChildOptions capture;
    capture.capture_output = true;
    ChildProcess child(AddChild(), args, capture);
    const bool ended = child.WaitFor(std::chrono::milliseconds(rng() % 400));
    if (!ended) child.Kill();
    child.Wait();
    const std::set<std::string> reported = ReportedAdded(child.Output());
    for (int i = 0; i < kFiles; ++i) {
      const std::string& source = args[2 + i];
      const std::string name = platform::FileNamePart(source);
      if (reported.count(source)) {
        acceptable[name] = {ReadFile(source)};
      } else if (acceptable.count(name)) {
        acceptable[name].insert(ReadFile(source));
      }
    }
    ASSERT_TRUE(ReadFile(other) == other_bytes) << "another generation changed";
    const auto members = Members(archive);
    const auto newest = Newest(members);
    EXPECT_EQ(newest.size(), static_cast<size_t>(kFiles));
    for (const auto& [name, contents] : acceptable) {
      EXPECT_TRUE(newest.count(name) && contents.count(newest.at(name))) << name;
    }
    // The independent readers take the archive; bsdtar extracts the newest of each name.
    std::vector<testing::ExpectedMember> expected;
    TempDir written;
    for (const auto& [name, content] : newest)
      expected.push_back({name, written.WriteFile(name, content)});
    EXPECT_EQ(testing::CheckWithExternalReaders(archive, expected), "");
  }
  // The next run (here one that adds nothing) ends with each name once.
  BeginAddRun(archive);
  std::string message;
  ASSERT_TRUE(EndAddRun(archive, &message)) << message;
  EXPECT_EQ(Names(Members(archive)), GenerationNames(kFiles));
  const auto compacted = Newest(Members(archive));
  for (const auto& [name, contents] : acceptable) {
    EXPECT_TRUE(contents.count(compacted.at(name))) << name;
  }
  EXPECT_FALSE(acceptable.empty()) << "no child ever reported an add";
  for (const std::string& name : platform::FolderNames(dir.path())) {
    EXPECT_TRUE(name == "TARVO1.LZH" || name == "TARVO2.LZH") << name << " left behind";
  }
}

}  // namespace
}  // namespace tarvo::lzh
