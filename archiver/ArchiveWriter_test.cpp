// Adding files to archives: the members come out right for every header level and kind of data,
// the independent readers accept the result, other programs' members survive byte for byte, and
// a failure leaves the old archive exactly as it was.
#include "archiver/ArchiveWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "archiver/ArchiveReader.h"
#include "archiver/FileIo.h"
#include "archiver/tests/ExternalReaders.h"
#include "tests/support/TestSupport.h"

namespace tarvo::lzh {
namespace {

namespace fs = std::filesystem;
using tarvo::testing::ReadFile;
using tarvo::testing::TempDir;

struct Member {
  MemberHeader header;
  std::string content;
  std::string raw;  // header and packed bytes as stored
};

std::vector<Member> ReadMembers(const std::string& archive) {
  std::vector<Member> out;
  std::string error;
  auto reader = ArchiveReader::OpenFile(archive, &error);
  EXPECT_TRUE(reader) << error;
  if (!reader) return out;
  while (auto h = reader->Next(&error)) {
    Member m{*h, {}, {}};
    if (h->IsSupportedMethod()) {
      EXPECT_TRUE(reader->Decode(
          *h,
          [&](const uint8_t* d, size_t n) {
            m.content.append(reinterpret_cast<const char*>(d), n);
            return true;
          },
          &error))
          << error;
    }
    EXPECT_TRUE(reader->ReadRawHeader(*h, &m.raw, &error)) << error;
    EXPECT_TRUE(reader->CopyRawData(
        *h,
        [&](const uint8_t* d, size_t n) {
          m.raw.append(reinterpret_cast<const char*>(d), n);
          return true;
        },
        &error));
    out.push_back(std::move(m));
  }
  EXPECT_EQ(error, "");
  return out;
}

std::string Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

std::string Text(size_t n, uint32_t seed = 3) {
  static const char* const kWords[] = {"settings ", "runner ", "the ", "backup ", "archive\n",
                                       "LZH ",      "of ",     "a ",   "folder ", "Tarvo "};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) s += kWords[rng() % 10];
  s.resize(n);
  return s;
}

void ExpectReadersAccept(const std::string& archive,
                         const std::vector<testing::ExpectedMember>& m) {
  EXPECT_EQ(testing::CheckWithExternalReaders(archive, m), "") << archive;
}

// The independent readers that refuse the archive (or extract a listed member wrongly).
std::set<std::string> FailingReaders(const std::string& archive,
                                     const std::vector<testing::ExpectedMember>& m) {
  const std::string failures = testing::CheckWithExternalReaders(archive, m);
  std::set<std::string> tools;
  for (const char* tool : {"lhasa", "7z", "bsdtar"}) {
    if (failures.find(std::string("\n") + tool) != std::string::npos ||
        failures.rfind(tool, 0) == 0) {
      tools.insert(tool);
    }
  }
  return tools;
}

// Names of the files in a folder, to see that no temporary file is left behind.
std::vector<std::string> FolderListing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fs::u8path(folder))) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct DataCase {
  const char* label;
  std::string data;
  const char* method;
};

std::vector<DataCase> DataCases() {
  return {
      {"empty", "", "-lh0-"},
      {"one_byte", "Z", "-lh0-"},
      {"window_minus_one", Text(8191), "-lh5-"},
      {"window", Text(8192), "-lh5-"},
      {"window_plus_one", Text(8193), "-lh5-"},
      {"several_blocks", Text(900000) + Random(200000, 5) + Text(300000, 8), "-lh5-"},
      {"incompressible", Random(100000, 1), "-lh0-"},
      {"repetitive", std::string(2000000, 'A'), "-lh5-"},
  };
}

TEST(AddToArchive, EveryLevelAndKindOfDataReadsBack) {
  for (int level = 0; level <= 2; ++level) {
    TempDir dir;
    const std::string archive = dir.Join("T.LZH");
    std::vector<testing::ExpectedMember> expected;
    const auto cases = DataCases();
    for (const auto& c : cases) {
      const std::string path = dir.WriteFile(std::string(c.label) + ".dat", c.data);
      expected.push_back({std::string(c.label) + ".dat", path});
      std::string error;
      ASSERT_TRUE(AddToArchive(archive, {path}, {level, true}, &error)) << c.label << ": " << error;
    }
    const auto members = ReadMembers(archive);
    ASSERT_EQ(members.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(std::string(cases[i].label) + " level " + std::to_string(level));
      const auto& h = members[i].header;
      EXPECT_EQ(h.name, expected[i].name);
      EXPECT_EQ(h.level, level);
      EXPECT_EQ(h.method, cases[i].method);
      EXPECT_TRUE(members[i].content == cases[i].data);
      const auto facts = StatFile(expected[i].source_path);
      ASSERT_TRUE(facts.has_value());
      if (level == 2) {
        EXPECT_EQ(h.unix_time, facts->unix_mtime);
      } else {
        EXPECT_EQ(h.dos_time, facts->dos_mtime);
      }
    }
    ExpectReadersAccept(archive, expected);
  }
}

TEST(AddToArchive, AttributesAreKeptOnlyWhenAsked) {
  TempDir dir;
  const std::string path = dir.WriteFile("ro.txt", Text(5000));
  fs::permissions(fs::u8path(path),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  std::string error;
  ASSERT_TRUE(AddToArchive(dir.Join("keep.lzh"), {path}, {2, true}, &error)) << error;
  ASSERT_TRUE(AddToArchive(dir.Join("plain.lzh"), {path}, {2, false}, &error)) << error;
  ASSERT_TRUE(AddToArchive(dir.Join("keep0.lzh"), {path}, {0, true}, &error)) << error;
  const auto keep = ReadMembers(dir.Join("keep.lzh"));
  const auto plain = ReadMembers(dir.Join("plain.lzh"));
  const auto keep0 = ReadMembers(dir.Join("keep0.lzh"));
  ASSERT_EQ(keep.size(), 1u);
  ASSERT_EQ(plain.size(), 1u);
  ASSERT_EQ(keep0.size(), 1u);
  EXPECT_EQ(keep[0].header.attribute & 0x01, 0x01);  // read-only
  EXPECT_EQ(keep0[0].header.attribute & 0x01, 0x01);
  EXPECT_EQ(plain[0].header.attribute & 0x01, 0x00);
  ASSERT_TRUE(keep[0].header.unix_mode && plain[0].header.unix_mode);
  EXPECT_EQ(*keep[0].header.unix_mode & 0222, 0);
  EXPECT_EQ(*plain[0].header.unix_mode & 0777, 0644);
}

TEST(AddToArchive, NonAsciiNamesAreStoredAsUtf8) {
  TempDir dir;
  const std::vector<std::string> names = {"日本語ファイル.txt", "Größe-ß.dat", "ｶﾀｶﾅ.ini"};
  std::vector<testing::ExpectedMember> expected;
  for (int level = 0; level <= 2; ++level) {
    const std::string archive = dir.Join("names" + std::to_string(level) + ".lzh");
    expected.clear();
    for (const auto& name : names) {
      const std::string path = dir.WriteFile(name, Text(3000) + name);
      expected.push_back({name, path});
      std::string error;
      ASSERT_TRUE(AddToArchive(archive, {path}, {level, false}, &error)) << error;
    }
    const auto members = ReadMembers(archive);
    ASSERT_EQ(members.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(members[i].header.name, names[i]);
    ExpectReadersAccept(archive, expected);
  }
}

TEST(AddToArchive, ReplacesAMemberOfTheSameNameInPlace) {
  TempDir dir;
  const std::string archive = dir.Join("R.LZH");
  const std::string a = dir.WriteFile("a.txt", Text(20000, 1));
  const std::string b = dir.WriteFile("b.txt", Text(20000, 2));
  std::string error;
  ASSERT_TRUE(AddToArchive(archive, {a}, {}, &error)) << error;
  ASSERT_TRUE(AddToArchive(archive, {b}, {}, &error)) << error;
  const auto before = ReadMembers(archive);
  ASSERT_EQ(before.size(), 2u);

  TempDir other;
  const std::string a2 = other.WriteFile("A.TXT", Text(30000, 9));  // other letter case
  ASSERT_TRUE(AddToArchive(archive, {a2}, {}, &error)) << error;
  const auto after = ReadMembers(archive);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].header.name, "A.TXT");
  EXPECT_TRUE(after[0].content == ReadFile(a2));
  EXPECT_TRUE(after[1].raw == before[1].raw);  // b.txt untouched
  ExpectReadersAccept(archive, {{"A.TXT", a2}, {"b.txt", b}});
}

TEST(AddToArchive, AddsToOtherProgramsArchivesKeepingTheirMembersByteForByte) {
  const std::string shared = tarvo::testing::SharedDir();
  if (shared.empty() || !fs::exists(fs::u8path(shared + "/lzh-samples"))) {
    GTEST_SKIP() << "../shared/lzh-samples is absent";
  }
  int tried = 0;
  for (const char* folder : {"explzh_723", "lha_unix114i", "lha213", "lha255e", "lhmelt_16536"}) {
    const fs::path dir_path = fs::u8path(shared) / "lzh-samples" / folder;
    if (!fs::exists(dir_path)) continue;
    for (const auto& entry : fs::directory_iterator(dir_path)) {
      if (entry.path().extension() != ".lzh") continue;
      SCOPED_TRACE(entry.path().string());
      TempDir dir;
      const std::string archive = dir.Join("copy.lzh");
      fs::copy_file(entry.path(), fs::u8path(archive));
      fs::permissions(fs::u8path(archive), fs::perms::owner_read | fs::perms::owner_write);
      const auto before = ReadMembers(archive);
      const auto before_check = FailingReaders(archive, {});
      const std::string added = dir.WriteFile("added.txt", Text(12000));
      std::string error;
      ASSERT_TRUE(AddToArchive(archive, {added}, {}, &error)) << error;
      const auto after = ReadMembers(archive);
      ASSERT_EQ(after.size(), before.size() + 1);
      for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_TRUE(after[i].raw == before[i].raw) << before[i].header.name;
      }
      EXPECT_EQ(after.back().header.name, "added.txt");
      EXPECT_TRUE(after.back().content == ReadFile(added));
      // Every reader that takes the original takes the result (bsdtar refuses one of the
      // samples as it comes: a level-0 folder member).
      const auto after_check = FailingReaders(archive, {{"added.txt", added}});
      for (const auto& tool : after_check) {
        EXPECT_EQ(before_check.count(tool), 1u) << tool << " refuses the result only";
      }
      ++tried;
    }
  }
  EXPECT_GT(tried, 20);
}

TEST(AddToArchive, AFailureLeavesTheOldArchiveExactlyAsItWas) {
  TempDir dir;
  const std::string archive = dir.Join("KEEP.LZH");
  const std::string a = dir.WriteFile("a.txt", Text(10000));
  std::string error;
  ASSERT_TRUE(AddToArchive(archive, {a}, {}, &error)) << error;
  const std::string old_bytes = ReadFile(archive);
  const auto listing = FolderListing(dir.path());

  struct Failing {
    const char* label;
    std::vector<std::string> files;
    AddOptions options;
  };
  const Failing cases[] = {
      {"missing file", {dir.Join("missing.txt")}, {}},
      {"folder as file", {dir.path()}, {}},
      {"missing second file", {a, dir.Join("missing.txt")}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(AddToArchive(archive, c.files, c.options, &error)) << c.label;
    EXPECT_FALSE(error.empty()) << c.label;
    EXPECT_TRUE(ReadFile(archive) == old_bytes) << c.label;
    EXPECT_EQ(FolderListing(dir.path()), listing) << c.label;
  }
}

TEST(AddToArchive, RefusesToOverwriteWhatIsNotAnIntactArchive) {
  TempDir dir;
  const std::string file = dir.WriteFile("f.txt", Text(1000));
  struct Target {
    const char* label;
    std::string content;
  };
  std::string damaged;
  {
    TempDir tmp;
    std::string error;
    const std::string source = tmp.WriteFile("big.txt", Text(50000));
    ASSERT_TRUE(AddToArchive(tmp.Join("d.lzh"), {source}, {}, &error)) << error;
    damaged = ReadFile(tmp.Join("d.lzh"));
    damaged[damaged.size() / 2] ^= 0x55;  // a CRC error in the member's data
  }
  const Target targets[] = {
      {"text file", "these are not the archives you are looking for\n"},
      {"damaged member data", damaged},
      {"truncated", damaged.substr(0, damaged.size() / 3)},
  };
  for (const auto& t : targets) {
    const std::string archive = dir.WriteFile("x.lzh", t.content);
    std::string error;
    EXPECT_FALSE(AddToArchive(archive, {file}, {}, &error)) << t.label;
    EXPECT_TRUE(ReadFile(archive) == t.content) << t.label;
    EXPECT_EQ(FolderListing(dir.path()), (std::vector<std::string>{"f.txt", "x.lzh"})) << t.label;
  }
  const std::string shared = tarvo::testing::SharedDir();
  const std::string truncated = shared + "/lzh-samples/regression/truncated.lzh";
  if (!shared.empty() && fs::exists(fs::u8path(truncated))) {
    const std::string archive = dir.Join("t.lzh");
    fs::copy_file(fs::u8path(truncated), fs::u8path(archive));
    const std::string before = ReadFile(archive);
    std::string error;
    EXPECT_FALSE(AddToArchive(archive, {file}, {}, &error));
    EXPECT_TRUE(ReadFile(archive) == before);
  }
}

TEST(AddToArchive, AFileOver50MegabytesStreamsThrough) {
  TempDir dir;
  const std::string path = dir.Join("big.bin");
  {
    // Text with stretches of noise, written in pieces so the test itself stays small in memory.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 53; ++i) {
      const std::string piece = (i % 5 == 4) ? Random(1 << 20, i) : Text(1 << 20, i);
      ASSERT_EQ(std::fwrite(piece.data(), 1, piece.size(), f), piece.size());
    }
    std::fclose(f);
  }
  const std::string archive = dir.Join("BIG.LZH");
  std::string error;
  ASSERT_TRUE(AddToArchive(archive, {path}, {}, &error)) << error;
  std::string reason;
  auto reader = ArchiveReader::OpenFile(archive, &reason);
  ASSERT_TRUE(reader) << reason;
  const auto h = reader->Next(&reason);
  ASSERT_TRUE(h.has_value()) << reason;
  EXPECT_EQ(h->original_size, 53u << 20);
  EXPECT_EQ(h->method, "-lh5-");
  EXPECT_LT(h->packed_size, h->original_size / 2);
  ExpectReadersAccept(archive, {{"big.bin", path}});
}

}  // namespace
}  // namespace tarvo::lzh
