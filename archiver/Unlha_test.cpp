// The library as the runner uses it: loaded at run time (platform::DynamicLibrary), given the
// runner's exact command lines through its entry `Unlha`.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archiver/ArchiveReader.h"
#include "archiver/UnlhaEntry.h"
#include "archiver/testing/ExternalReaders.h"
#include "platform/Platform.h"
#include "tests/support/TestSupport.h"

namespace tarvo::lzh {
namespace {

namespace fs = std::filesystem;
using tarvo::testing::FolderListing;
using tarvo::testing::TempDir;

// The built library, loaded from the build's program folder (where its extractor stubs lie too)
// once for the whole test program; it stays loaded until the program ends.
platform::DynamicLibrary* Library() {
  static platform::DynamicLibrary* const library =
      platform::DynamicLibrary::Load(platform::ArchiverLibraryName(), {tarvo::testing::BinDir()})
          .release();
  return library;
}

// An entry of the library, or null when the library or the entry is missing.
template <typename Entry>
Entry FindEntry(const char* name) {
  return Library() == nullptr ? nullptr : reinterpret_cast<Entry>(Library()->Find(name));
}

class UnlhaEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Library(), nullptr) << "cannot load " << platform::ArchiverLibraryName() << " from "
                                  << tarvo::testing::BinDir();
    unlha_ = FindEntry<unlha::Entry>(unlha::kEntryName);
    ASSERT_NE(unlha_, nullptr) << "no entry " << unlha::kEntryName;
  }

  // Calls the entry with the runner's buffer.
  int Call(const std::string& line, std::string* output = nullptr) {
    char buffer[unlha::kBufferSize];
    std::memset(buffer, 'X', sizeof buffer);
    const int result = unlha_(nullptr, line.c_str(), buffer, sizeof buffer);
    EXPECT_NE(std::memchr(buffer, '\0', sizeof buffer), nullptr) << "output not terminated";
    if (output) *output = buffer;
    return result;
  }

  unlha::Entry unlha_ = nullptr;
};

std::string Quoted(const std::string& path) {
  return "\"" + path + "\"";
}

std::vector<MemberHeader> Members(const std::string& archive) {
  std::vector<MemberHeader> out;
  std::string error;
  auto reader = ArchiveReader::OpenFile(archive, &error);
  EXPECT_TRUE(reader) << error;
  if (!reader) return out;
  while (auto h = reader->Next(&error)) out.push_back(*h);
  EXPECT_TRUE(reader->TestAll(&error)) << error;
  return out;
}

struct RunnerKind {
  int sfx_kind;
  const char* add;
  const char* convert;  // nullptr: no conversion
  int level;
};

TEST_F(UnlhaEntryTest, TheRunnersLinesMakeArchivesAndSelfExtractingArchives) {
  const RunnerKind kinds[] = {
      {0, "a -n -a1", nullptr, 2},
      {1, "a -+ -n -a1", "-+ -n -gw2 -x1 -y1", 2},
      {2, "a -+ -n -a1 -h0", "-+ -n -x1 -y1", 0},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE("SfxKind " + std::to_string(k.sfx_kind));
    TempDir dir;
    const std::string archive = dir.Join("TARVO3.LZH");
    const std::string files[] = {dir.WriteFile("SYSTEM.DAT", std::string(40000, 's') + "x"),
                                 dir.WriteFile("WIN.INI", "[windows]\r\nload=\r\nrun=\r\n")};
    std::vector<testing::ExpectedMember> expected;
    for (const auto& f : files) {
      // As CallUnlha joins the three parts: one blank after each, the last included.
      const std::string line = std::string(k.add) + " " + Quoted(archive) + " " + Quoted(f) + " ";
      std::string output;
      ASSERT_EQ(Call(line, &output), unlha::kOk) << line << ": " << output;
      expected.push_back({fs::u8path(f).filename().string(), f});
    }
    const auto members = Members(archive);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].name, "SYSTEM.DAT");
    EXPECT_EQ(members[0].method, "-lh5-");
    EXPECT_EQ(members[1].name, "WIN.INI");
    EXPECT_EQ(members[1].method, "-lh0-");
    for (const auto& m : members) EXPECT_EQ(m.level, k.level);
    EXPECT_EQ(testing::CheckWithExternalReaders(archive, expected), "");

    // The next run of the same number adds to the archive again: members are replaced.
    ASSERT_EQ(Call(std::string(k.add) + " " + Quoted(archive) + " " + Quoted(files[0]) + " "),
              unlha::kOk);
    EXPECT_EQ(Members(archive).size(), 2u);

    if (k.convert == nullptr) continue;
    const std::string line = std::string("s ") + k.convert + " " + Quoted(archive) + " ";
    std::string output;
    ASSERT_EQ(Call(line, &output), unlha::kOk) << line << ": " << output;
    const std::string exe = dir.Join("TARVO3.EXE");
    ASSERT_TRUE(tarvo::testing::PathExists(exe)) << output;
    const auto inside = Members(exe);
    ASSERT_EQ(inside.size(), 2u);
    std::string out;
    for (const char* tool : {"lhasa", "7z"}) {
      if (!testing::HaveTool(tool)) continue;
      const std::string cmd = std::string(tool) + " t " + exe;
      EXPECT_EQ(testing::RunTool(tool, {"t", exe}, &out), 0) << cmd << ": " << out;
      // lhasa ends with 0 also when it finds no archive; what it tested shows that it did (in
      // lower case for level-0 names, as it shows MS-DOS names).
      std::string lower = out;
      for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      const char* sign = std::string(tool) == "7z" ? "everything is ok" : "win.ini";
      EXPECT_NE(lower.find(sign), std::string::npos) << cmd << ": " << out;
    }
  }
}

TEST_F(UnlhaEntryTest, RefusesMalformedLinesTouchingNoFile) {
  TempDir dir;
  const std::string archive = dir.Join("A.LZH");
  const std::string file = dir.WriteFile("f.txt", "content");
  // A line the dialect refuses is result 1; a well-formed command that cannot be done is 2.
  const struct {
    std::string line;
    int result;
  } cases[] = {
      {"", unlha::kRefused},
      {"x -n " + Quoted(archive) + " " + Quoted(file) + " ", unlha::kRefused},
      {"a -n -z " + Quoted(archive) + " " + Quoted(file) + " ", unlha::kRefused},
      {"a -n -a1 " + Quoted(archive) + " ", unlha::kRefused},
      {"a -n -a1 " + archive + " " + Quoted(file) + " ", unlha::kRefused},
      {"a -n -a1 " + Quoted(archive) + " \"" + file + " ", unlha::kRefused},
      {"s -+ -n -x1 -y1 ", unlha::kRefused},
      {"a -n -a1 " + Quoted(archive) + " " + Quoted(dir.Join("missing.txt")) + " ", unlha::kFailed},
      {"s -+ -n -x1 -y1 " + Quoted(archive) + " ", unlha::kFailed},  // no archive to convert
  };
  for (const auto& c : cases) {
    std::string output;
    EXPECT_EQ(Call(c.line, &output), c.result) << c.line;
    EXPECT_FALSE(output.empty()) << c.line;
    EXPECT_EQ(FolderListing(dir.path()), std::vector<std::string>{"f.txt"}) << c.line;
  }
}

// `t` decodes every member and names each damaged one on a line of its own, writing nothing:
// a byte changed in one stored member's data, and an archive whose second header is cut off.
TEST_F(UnlhaEntryTest, TestNamesEveryDamagedMemberAndWritesNothing) {
  TempDir dir;
  const std::string archive = dir.Join("TARVO1.LZH");
  const std::string packed = dir.WriteFile("big.txt", std::string(30000, 'b') + "end");
  const std::string stored = dir.WriteFile("small.txt", "tiny");
  const std::string other = dir.WriteFile("other.txt", "other");
  for (const std::string& f : {packed, stored, other}) {
    ASSERT_EQ(Call("a -n -a1 " + Quoted(archive) + " " + Quoted(f) + " "), unlha::kOk);
  }
  const std::string test_line = "t -+ -n " + Quoted(archive) + " ";
  std::string output;
  EXPECT_EQ(Call(test_line, &output), unlha::kOk);
  EXPECT_EQ(output, "ok");

  const auto members = Members(archive);
  ASSERT_EQ(members.size(), 3u);
  ASSERT_EQ(members[1].name, "small.txt");
  ASSERT_EQ(members[1].method, "-lh0-");
  std::string bytes = tarvo::testing::ReadFile(archive);
  bytes[members[1].data_offset] ^= 0x01;
  dir.WriteFile("TARVO1.LZH", bytes);
  const auto before = FolderListing(dir.path());
  EXPECT_EQ(Call(test_line, &output), unlha::kFailed);
  EXPECT_EQ(output, "1 of 3 members damaged\ndamaged: small.txt");
  EXPECT_EQ(FolderListing(dir.path()), before);
  EXPECT_EQ(tarvo::testing::ReadFile(archive), bytes);

  // Cut inside the second member's data: the first checks, the second is named, the rest is
  // unreadable and said so.
  dir.WriteFile("TARVO1.LZH", bytes.substr(0, members[1].data_offset + 2));
  EXPECT_EQ(Call(test_line, &output), unlha::kFailed);
  EXPECT_NE(output.find("damaged: small.txt"), std::string::npos) << output;
  EXPECT_EQ(output.find("damaged: big.txt"), std::string::npos) << output;

  const struct {
    std::string path;
    const char* says;
  } unreadable[] = {{dir.Join("missing.LZH"), "cannot read"}, {packed, "cannot read"}};
  for (const auto& c : unreadable) {
    EXPECT_EQ(Call("t " + Quoted(c.path), &output), unlha::kFailed) << c.path;
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
  }
}

// The wide entry takes paths with characters that no ANSI code page holds: Cyrillic, CJK and one
// outside the Basic Multilingual Plane (a surrogate pair), in the folder and in the file names.
TEST(UnlhaWideEntryTest, PathsWithAnyCharacterAreArchived) {
  ASSERT_NE(Library(), nullptr);
  const auto unlha_w = FindEntry<unlha::WideEntry>(unlha::kWideEntryName);
  if (unlha_w == nullptr) GTEST_SKIP() << "the library has a wide entry on Windows only";
  TempDir dir;
  const std::string folder_name = "\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0";  // Папка
  const std::string folder = dir.Join(folder_name);
  const std::vector<std::string> names = {
      "\xD0\x96\xD1\x83\xD1\x80\xD0\xBD\xD0\xB0\xD0\xBB.txt",  // Журнал.txt
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.ini",              // 日本語.ini
      "\xF0\x9F\x93\x81 notes.txt",                            // U+1F4C1 notes.txt
  };
  const std::string archive = folder + "/TARVO1.LZH";
  auto wide = [](const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end())).u16string();
  };
  for (const auto& name : names) {
    const std::string file = dir.WriteFile(folder_name + "/" + name, "content of " + name);
    const std::u16string line = wide("a -+ -n -a1 " + Quoted(archive) + " " + Quoted(file) + " ");
    char output[unlha::kBufferSize] = {};
    EXPECT_EQ(unlha_w(nullptr, line.c_str(), output, sizeof output), unlha::kOk)
        << name << ": " << output;
  }
  const auto members = Members(archive);
  ASSERT_EQ(members.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(members[i].name, names[i]);

  // A line that is not UTF-16 (a lone surrogate) is refused before any file is touched.
  const std::u16string bad = wide("a -n " + Quoted(dir.Join("B.LZH")) + " ") + u"\"" +
                             std::u16string(1, static_cast<char16_t>(0xD800)) + u"x\" ";
  char output[unlha::kBufferSize] = {};
  EXPECT_EQ(unlha_w(nullptr, bad.c_str(), output, sizeof output), unlha::kRefused);
  EXPECT_FALSE(tarvo::testing::PathExists(dir.Join("B.LZH")));
}

TEST_F(UnlhaEntryTest, NeverWritesBeyondTheOutputBuffer) {
  char buffer[8];
  std::memset(buffer, 'X', sizeof buffer);
  EXPECT_NE(unlha_(nullptr, "nonsense that fails with a long message", buffer, 4), 0);
  EXPECT_EQ(std::string(buffer), "bad");  // the start of the message, cut to fit
  EXPECT_EQ(std::string(buffer + 4, 4), "XXXX");
  EXPECT_NE(unlha_(nullptr, "nonsense", nullptr, 0), 0);
  EXPECT_EQ(unlha_(nullptr, nullptr, buffer, sizeof buffer), unlha::kRefused);
}

}  // namespace
}  // namespace tarvo::lzh
