// Adding files to archives: the members come out right for every header level and kind of data,
// the independent readers accept the result, other programs' members survive byte for byte, and
// a failure leaves the old archive exactly as it was.
#include "archiver/ArchiveWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "archiver/ArchiveReader.h"
#include "archiver/testing/ExternalReaders.h"
#include "archiver/testing/TestFiles.h"
#include "archiver/testing/WriterHooks.h"
#include "platform/Files.h"
#include "tests/support/TestSupport.h"

namespace tarvo::lzh {
namespace {

namespace fs = std::filesystem;
using platform::FolderNames;
using platform::PathExists;
using platform::ReadWriteFile;
using platform::StatFile;
using tarvo::testing::FolderListing;
using tarvo::testing::ReadFile;
using tarvo::testing::TempDir;
using testing::RandomBytes;
using testing::WordText;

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

struct DataCase {
  const char* label;
  std::string data;
  const char* method;
};

std::vector<DataCase> DataCases() {
  return {
      {"empty", "", "-lh0-"},
      {"one_byte", "Z", "-lh0-"},
      {"window_minus_one", WordText(8191), "-lh5-"},
      {"window", WordText(8192), "-lh5-"},
      {"window_plus_one", WordText(8193), "-lh5-"},
      {"several_blocks", WordText(900000) + RandomBytes(200000, 5) + WordText(300000, 8), "-lh5-"},
      {"incompressible", RandomBytes(100000, 1), "-lh0-"},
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
  const std::string path = dir.WriteFile("ro.txt", WordText(5000));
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
  ASSERT_TRUE(keep[0].header.unix_mode);
  EXPECT_EQ(*keep[0].header.unix_mode & 0222, 0);
  // Without -a1 no mode is stored at all (a made-up one would only cost header bytes).
  EXPECT_FALSE(plain[0].header.unix_mode);
  ExpectReadersAccept(dir.Join("plain.lzh"), {{"ro.txt", path}});
}

TEST(AddToArchive, NonAsciiNamesAreStoredAsUtf8) {
  TempDir dir;
  const std::vector<std::string> names = {"日本語ファイル.txt", "Größe-ß.dat", "ｶﾀｶﾅ.ini"};
  std::vector<testing::ExpectedMember> expected;
  for (int level = 0; level <= 2; ++level) {
    const std::string archive = dir.Join("names" + std::to_string(level) + ".lzh");
    expected.clear();
    for (const auto& name : names) {
      const std::string path = dir.WriteFile(name, WordText(3000) + name);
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
  const std::string a = dir.WriteFile("a.txt", WordText(20000, 1));
  const std::string b = dir.WriteFile("b.txt", WordText(20000, 2));
  std::string error;
  ASSERT_TRUE(AddToArchive(archive, {a}, {}, &error)) << error;
  ASSERT_TRUE(AddToArchive(archive, {b}, {}, &error)) << error;
  const auto before = ReadMembers(archive);
  ASSERT_EQ(before.size(), 2u);

  TempDir other;
  const std::string a2 = other.WriteFile("A.TXT", WordText(30000, 9));  // other letter case
  ASSERT_TRUE(AddToArchive(archive, {a2}, {}, &error)) << error;
  const auto after = ReadMembers(archive);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].header.name, "A.TXT");
  EXPECT_TRUE(after[0].content == ReadFile(a2));
  EXPECT_TRUE(after[1].raw == before[1].raw);  // b.txt untouched
  ExpectReadersAccept(archive, {{"A.TXT", a2}, {"b.txt", b}});
}

TEST(AddToArchive, AddsToOtherProgramsArchivesKeepingTheirMembersByteForByte) {
  const std::string samples = testing::LzhSamplesDir();
  if (samples.empty()) GTEST_SKIP() << testing::LzhSamplesAbsent();
  int tried = 0;
  for (const char* folder : {"explzh_723", "lha_unix114i", "lha213", "lha255e", "lhmelt_16536"}) {
    const fs::path dir_path = tarvo::testing::Utf8Path(samples) / folder;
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
      const std::string added = dir.WriteFile("added.txt", WordText(12000));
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
  const std::string a = dir.WriteFile("a.txt", WordText(10000));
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
  const std::string file = dir.WriteFile("f.txt", WordText(1000));
  struct Target {
    const char* label;
    std::string content;
  };
  std::string damaged;
  {
    TempDir tmp;
    std::string error;
    const std::string source = tmp.WriteFile("big.txt", WordText(50000));
    ASSERT_TRUE(AddToArchive(tmp.Join("d.lzh"), {source}, {}, &error)) << error;
    damaged = ReadFile(tmp.Join("d.lzh"));
    damaged[damaged.size() / 2] ^= 0x55;  // a CRC error in the member's data
  }
  const Target targets[] = {
      {"text file", "these are not the archives you are looking for\n"},
      {"truncated", damaged.substr(0, damaged.size() / 3)},
  };
  for (const auto& t : targets) {
    const std::string archive = dir.WriteFile("x.lzh", t.content);
    std::string error;
    EXPECT_FALSE(AddToArchive(archive, {file}, {}, &error)) << t.label;
    EXPECT_TRUE(ReadFile(archive) == t.content) << t.label;
    EXPECT_EQ(FolderListing(dir.path()), (std::vector<std::string>{"f.txt", "x.lzh"})) << t.label;
  }
}

TEST(AddToArchive, RefusesToOverwriteAnotherProgramsTruncatedArchive) {
  const std::string samples = testing::LzhSamplesDir();
  if (samples.empty()) GTEST_SKIP() << testing::LzhSamplesAbsent();
  TempDir dir;
  const std::string file = dir.WriteFile("f.txt", WordText(1000));
  const std::string archive =
      dir.WriteFile("t.lzh", ReadFile(samples + "/regression/truncated.lzh"));
  ASSERT_FALSE(ReadFile(archive).empty());
  const std::string before = ReadFile(archive);
  std::string error;
  EXPECT_FALSE(AddToArchive(archive, {file}, {}, &error));
  EXPECT_TRUE(ReadFile(archive) == before);
  EXPECT_EQ(FolderListing(dir.path()), (std::vector<std::string>{"f.txt", "t.lzh"}));
}

// Members already in the archive are carried over without being decoded again (each add would
// otherwise cost the whole archive): a member whose data was damaged on the disk since it was
// added stays exactly as it is, neither dropped nor passed off as sound, and the new file is added.
TEST(AddToArchive, CarriesADamagedOldMemberOverUnchanged) {
  TempDir dir;
  std::string error;
  const std::string archive = dir.Join("d.lzh");
  const std::string big = dir.WriteFile("big.txt", WordText(50000));
  ASSERT_TRUE(AddToArchive(archive, {big}, {}, &error)) << error;
  std::string bytes = ReadFile(archive);
  bytes[bytes.size() / 2] ^= 0x55;  // a CRC error in the member's data
  const std::string damaged_member = bytes.substr(0, bytes.size() - 1);  // without the end byte
  {
    std::FILE* f = std::fopen(archive.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }
  const std::string file = dir.WriteFile("f.txt", WordText(1000, 4));
  ASSERT_TRUE(AddToArchive(archive, {file}, {}, &error)) << error;
  const std::string after = ReadFile(archive);
  EXPECT_TRUE(after.compare(0, damaged_member.size(), damaged_member) == 0);
  std::string reason;
  auto reader = ArchiveReader::OpenFile(archive, &reason);
  ASSERT_TRUE(reader) << reason;
  const auto first = reader->Next(&reason);
  ASSERT_TRUE(first.has_value()) << reason;
  EXPECT_FALSE(reader->Decode(*first, nullptr, &reason));  // still reported as damaged
  const auto second = reader->Next(&reason);
  ASSERT_TRUE(second.has_value()) << reason;
  EXPECT_EQ(second->name, "f.txt");
  EXPECT_TRUE(reader->Decode(*second, nullptr, &reason)) << reason;
}

// The runner adds one file per call: archives of many members grow one member at a time. The
// members already there must come through every later add byte for byte (they are copied in bulk,
// in runs between replaced members), and the independent readers must accept the result.
TEST(AddToArchive, ManyMembersAddedOneAtATime) {
  for (const int level : {2, 0}) {
    SCOPED_TRACE("level " + std::to_string(level));
    TempDir dir;
    const std::string archive = dir.Join("MANY.LZH");
    std::vector<testing::ExpectedMember> expected;
    std::vector<std::string> contents;
    std::string error;
    constexpr int kMembers = 120;
    std::string half_way;
    for (int i = 0; i < kMembers; ++i) {
      const std::string name = "file" + std::to_string(i) + ".txt";
      // Text, noise (stored) and empty files, so packed and stored members take turns.
      contents.push_back(i % 7 == 3    ? RandomBytes(700, i)
                         : i % 11 == 5 ? ""
                                       : WordText(200 + i * 13, i));
      const std::string path = dir.WriteFile("src/" + name, contents.back());
      expected.push_back({name, path});
      ASSERT_TRUE(AddToArchive(archive, {path}, {level, true}, &error)) << name << ": " << error;
      if (i == kMembers / 2) half_way = ReadFile(archive);
    }
    // What was there half way is still there, unchanged, but for its end byte.
    EXPECT_TRUE(
        ReadFile(archive).compare(0, half_way.size() - 1, half_way, 0, half_way.size() - 1) == 0);

    // Replace members in the middle and at both ends: runs of unchanged members between them.
    const auto before = ReadMembers(archive);
    ASSERT_EQ(before.size(), static_cast<size_t>(kMembers));
    const std::vector<int> replaced = {0, 47, 48, 80, kMembers - 1};
    std::vector<std::string> files;
    for (const int i : replaced) {
      contents[i] = WordText(5000 + i, 1000 + i);
      files.push_back(dir.WriteFile("src/" + expected[i].name, contents[i]));
    }
    ASSERT_TRUE(AddToArchive(archive, files, {level, true}, &error)) << error;
    const auto after = ReadMembers(archive);
    ASSERT_EQ(after.size(), static_cast<size_t>(kMembers));
    for (int i = 0; i < kMembers; ++i) {
      SCOPED_TRACE(expected[i].name);
      EXPECT_EQ(after[i].header.name, expected[i].name);
      EXPECT_TRUE(after[i].content == contents[i]);
      const bool was_replaced = std::find(replaced.begin(), replaced.end(), i) != replaced.end();
      if (!was_replaced) {
        EXPECT_TRUE(after[i].raw == before[i].raw);
      }
    }
    ExpectReadersAccept(archive, expected);
  }
}

// The runner's way: one file per add into one archive. After the first add, each add takes the
// archive's end and names from what the previous add left, without walking the old headers, and
// still finds a member to replace among them (in any letter case), also after an add that wrote a
// new archive to replace one.
TEST(AddToArchive, SuccessiveAddsTakeTheEndAndTheNamesFromThePreviousAdd) {
  TempDir dir;
  TempDir other;
  const std::string archive = dir.Join("K.LZH");
  std::string error;
  std::vector<std::string> paths;
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
    paths.push_back(dir.WriteFile(name, WordText(3000, static_cast<uint32_t>(paths.size()))));
  }
  const std::string upper_b = other.WriteFile("B.TXT", WordText(5000, 40));
  const std::string upper_d = other.WriteFile("D.txt", WordText(6000, 41));
  const uint64_t walks = HeaderWalksForTesting();
  for (size_t i = 0; i < 3; ++i)
    ASSERT_TRUE(AddToArchive(archive, {paths[i]}, {}, &error)) << error;
  ASSERT_TRUE(AddToArchive(archive, {upper_b}, {}, &error)) << error;  // replaces b.txt
  ASSERT_TRUE(AddToArchive(archive, {paths[3]}, {}, &error)) << error;
  ASSERT_TRUE(AddToArchive(archive, {upper_d}, {}, &error)) << error;  // replaces d.txt
  EXPECT_EQ(HeaderWalksForTesting(), walks);
  const auto members = ReadMembers(archive);
  std::vector<std::string> names;
  for (const auto& m : members) names.push_back(m.header.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "B.TXT", "c.txt", "D.txt"}));
  ExpectReadersAccept(
      archive, {{"a.txt", paths[0]}, {"B.TXT", upper_b}, {"c.txt", paths[2]}, {"D.txt", upper_d}});
}

// What is known of an archive from the previous add is used only while the archive is exactly as
// that add left it. Changed by anything else since, it is read again, so the next add neither
// writes at a stale end nor misses a member to replace.
TEST(AddToArchive, AnArchiveChangedBetweenAddsIsReadAgain) {
  TempDir other;
  const std::string text = WordText(3000, 50);
  // An archive of one member "x.txt", made elsewhere, of the same size as one holding "a.txt"
  // with the same content and time stamp (equal names in length, equal packed data).
  const std::string x_path = other.WriteFile("x.txt", text);
  const std::string a_path = other.WriteFile("a.txt", text);
  fs::last_write_time(fs::u8path(x_path), fs::last_write_time(fs::u8path(a_path)));
  const std::string x_archive = other.Join("X.LZH");
  std::string error;
  ASSERT_TRUE(AddToArchive(x_archive, {x_path}, {}, &error)) << error;
  const std::string x_bytes = ReadFile(x_archive);

  enum class Change { kOtherArchiveSameSizeTimeSetBack, kOtherArchiveCopiedOver, kCutBack };
  struct Case {
    const char* label;
    Change change;
  };
  const Case cases[] = {
      {"another archive of the same size, time set back", Change::kOtherArchiveSameSizeTimeSetBack},
      {"another archive copied over it", Change::kOtherArchiveCopiedOver},
      {"cut back to an earlier state", Change::kCutBack},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string archive = dir.Join("K.LZH");
    const std::string first = c.change == Change::kOtherArchiveSameSizeTimeSetBack
                                  ? a_path
                                  : dir.WriteFile("first.txt", WordText(2000, 51));
    ASSERT_TRUE(AddToArchive(archive, {first}, {}, &error)) << error;
    const std::string earlier = ReadFile(archive);
    const std::string second = dir.WriteFile("second.txt", WordText(2500, 52));
    if (c.change != Change::kOtherArchiveSameSizeTimeSetBack) {
      ASSERT_TRUE(AddToArchive(archive, {second}, {}, &error)) << error;
    }
    // Let the file system's clock move on: the change below must not share the last add's tick.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto time = fs::last_write_time(fs::u8path(archive));
    if (c.change == Change::kCutBack) {
      dir.WriteFile("K.LZH", earlier);
    } else {
      if (c.change == Change::kOtherArchiveSameSizeTimeSetBack) {
        ASSERT_EQ(x_bytes.size(), ReadFile(archive).size());
      }
      dir.WriteFile("K.LZH", x_bytes);
    }
    fs::last_write_time(fs::u8path(archive), time);

    const uint64_t walks = HeaderWalksForTesting();
    const std::string new_x = dir.WriteFile("x.txt", WordText(4000, 53));
    ASSERT_TRUE(AddToArchive(archive, {new_x}, {}, &error)) << error;
    EXPECT_EQ(HeaderWalksForTesting(), walks + 1);
    // x.txt replaced, not added a second time; nothing written past a stale end.
    const std::vector<testing::ExpectedMember> expected =
        c.change == Change::kCutBack
            ? std::vector<testing::ExpectedMember>{{"first.txt", first}, {"x.txt", new_x}}
            : std::vector<testing::ExpectedMember>{{"x.txt", new_x}};
    const auto members = ReadMembers(archive);
    ASSERT_EQ(members.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(members[i].header.name, expected[i].name);
      EXPECT_TRUE(members[i].content == ReadFile(expected[i].source_path)) << expected[i].name;
    }
    ExpectReadersAccept(archive, expected);
  }
}

// What the check after writing must catch in what an add wrote (the temporary archive, or the
// members appended in place); the add then fails and the old archive stays as it was.
enum class Damage { kNone, kNewMemberData, kCopiedMembersCut };
Damage damage_to_do = Damage::kNone;

void DamageTemporary(const std::string& path, ReadWriteFile& file) {
  const std::string bytes = ReadFile(path);
  const uint8_t zero = 0;
  if (damage_to_do == Damage::kNewMemberData) {
    // Inside the last member's data, before the end byte.
    const uint8_t flipped = static_cast<uint8_t>(bytes[bytes.size() - 40] ^ 0x10);
    EXPECT_TRUE(file.Seek(bytes.size() - 40) && file.Write(&flipped, 1));
  } else if (damage_to_do == Damage::kCopiedMembersCut) {
    // The first header reads as the end of the archive.
    EXPECT_TRUE(file.Seek(0) && file.Write(&zero, 1) && file.Write(&zero, 1));
  }
}

TEST(AddToArchive, TheCheckCatchesDamageInWhatThisAddWrote) {
  TempDir dir;
  const std::string archive = dir.Join("C.LZH");
  std::string error;
  for (int i = 0; i < 20; ++i) {
    const std::string path = dir.WriteFile("f" + std::to_string(i) + ".txt", WordText(3000, i));
    ASSERT_TRUE(AddToArchive(archive, {path}, {}, &error)) << error;
  }
  const std::string old_bytes = ReadFile(archive);
  const auto listing = FolderListing(dir.path());
  const std::string next = dir.WriteFile("next.txt", WordText(20000, 77));
  const std::string stored = dir.WriteFile("noise.bin", RandomBytes(20000, 78));
  // A file of a member's name: the add replaces that member and writes a new archive.
  TempDir other;
  const std::string replacing = other.WriteFile("f19.txt", WordText(20000, 79));
  struct Case {
    const char* label;
    Damage damage;
    std::string file;
  };
  const Case cases[] = {
      {"packed member appended", Damage::kNewMemberData, next},
      {"stored member appended", Damage::kNewMemberData, stored},
      {"member replaced", Damage::kNewMemberData, replacing},
      {"copied members cut off", Damage::kCopiedMembersCut, replacing},
  };
  SetBeforeCheckHookForTesting(DamageTemporary);
  for (const auto& c : cases) {
    damage_to_do = c.damage;
    EXPECT_FALSE(AddToArchive(archive, {c.file}, {}, &error)) << c.label;
    EXPECT_NE(error.find("check failed"), std::string::npos) << c.label << ": " << error;
    EXPECT_TRUE(ReadFile(archive) == old_bytes) << c.label;
    EXPECT_EQ(FolderListing(dir.path()).size(), listing.size() + 2) << c.label;
  }
  // The same adds go through undamaged: the hook itself breaks nothing.
  damage_to_do = Damage::kNone;
  EXPECT_TRUE(AddToArchive(archive, {next}, {}, &error)) << error;
  EXPECT_TRUE(AddToArchive(archive, {replacing}, {}, &error)) << error;
  SetBeforeCheckHookForTesting(nullptr);
  EXPECT_EQ(ReadMembers(archive).size(), 21u);
}

// Interrupted adds leave their temporary files behind; the next add into the folder removes ours
// (and only ours), but never one that a living add is still writing.
TEST(AddToArchive, RemovesLeftoverTemporariesButNoneInUse) {
  TempDir dir;
  const std::vector<std::string> ours = {"unlha1.tmp", "unlha123456.tmp", "unlha000042.tmp"};
  const std::vector<std::string> not_ours = {"unlha1234567.tmp", "unlha.tmp",    "unlhaab.tmp",
                                             "unlha12.tmp.bak",  "xunlha12.tmp", "unlha12.TMP",
                                             "unlha-1.tmp",      "sfx123.tmp"};
  for (const auto& name : ours) dir.WriteFile(name, "left by a killed add");
  for (const auto& name : not_ours) dir.WriteFile(name, "somebody else's");
  auto in_use = ReadWriteFile::CreateNew(dir.Join("unlha777.tmp"));
  ASSERT_TRUE(in_use);
  ASSERT_TRUE(in_use->Write("being written", 13));

  const std::string archive = dir.Join("L.LZH");
  const std::string file = dir.WriteFile("f.txt", WordText(4000));
  std::string error;
  ASSERT_TRUE(AddToArchive(archive, {file}, {}, &error)) << error;
  for (const auto& name : ours) EXPECT_FALSE(PathExists(dir.Join(name))) << name;
  for (const auto& name : not_ours) EXPECT_EQ(ReadFile(dir.Join(name)), "somebody else's") << name;
  EXPECT_TRUE(PathExists(dir.Join("unlha777.tmp")));
  ExpectReadersAccept(archive, {{"f.txt", file}});

  // Once its writer is gone, it is a leftover like the others.
  in_use.reset();
  EXPECT_EQ(RemoveLeftoverTemporaries(dir.path() + "/"), 1);
  EXPECT_FALSE(PathExists(dir.Join("unlha777.tmp")));
}

TEST(AddToArchive, AFileOver50MegabytesStreamsThrough) {
  TempDir dir;
  const std::string path = dir.Join("big.bin");
  {
    // Text with stretches of noise, written in pieces so the test itself stays small in memory.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 53; ++i) {
      const std::string piece = (i % 5 == 4) ? RandomBytes(1 << 20, i) : WordText(1 << 20, i);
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
