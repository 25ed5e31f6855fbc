/*
 * Tests for the extraction path. SafeRelativePath and PrintableName are checked against tables of
 * stored names. ExtractAll is then run on archives that MakeArchive builds with header levels 0, 1
 * and 2, to show that hostile names, bad CRCs, existing files and planted links never lead to a
 * write outside the destination or to the loss of a kept file. ExtractFile runs one extraction
 * into an Extracted record, and Digest shortens folder trees so they compare readably. The sample
 * tests run only when the sample archives are present; they check decoding, agreement with the
 * lhasa reader, and headers with single bytes flipped.
 */
#include "archiver/Extract.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "archiver/ArchiveReader.h"
#include "archiver/testing/ExternalReaders.h"
#include "archiver/testing/TestArchives.h"
#include "archiver/testing/TestFiles.h"
#include "tests/support/TestSupport.h"

namespace tarvo::lzh {
namespace {

namespace fs = std::filesystem;
using tarvo::testing::TempDir;
using tarvo::testing::Utf8Path;
using testing::FolderTree;
using ::testing::HasSubstr;
using testing::LzhSampleFiles;
using testing::LzhSamplesAbsent;
using testing::LzhSamplesDir;
using testing::MakeArchive;
using testing::TestMember;

// A folder's tree (FolderTree), with contents shortened to their size and a hash, so that a
// difference reads well.
std::map<std::string, std::string> Digest(const std::map<std::string, std::string>& tree) {
  std::map<std::string, std::string> out;
  for (const auto& [name, content] : tree) {
    // "<dir>" is FolderTree's mark for a folder and is kept as it is; a file's content becomes,
    // for example, "4 bytes, hash N". The std::hash value is only compared within one test run.
    out[name] = content == "<dir>" ? content
                                   : std::to_string(content.size()) + " bytes, hash " +
                                         std::to_string(std::hash<std::string>{}(content));
  }
  return out;
}

// The outcome of one ExtractFile call. ok is false both when the archive could not be opened
// (error set, summary all zero, no lines) and when ExtractAll reported a failed, refused or
// skipped member.
struct Extracted {
  bool ok;
  std::string error;
  ExtractSummary summary;
  std::vector<std::string> lines;
};

Extracted ExtractFile(const std::string& archive, const std::string& dest) {
  // Value-initialised, so ok starts false and the counts start at 0 when OpenFile fails.
  Extracted r{};
  auto reader = ArchiveReader::OpenFile(archive, &r.error);
  if (!reader) return r;
  // Default options: existing files are replaced and times and attributes are set. Every report
  // line is kept in order so tests can search it.
  r.ok = ExtractAll(
      *reader, dest, ExtractOptions{}, [&](const std::string& line) { r.lines.push_back(line); },
      &r.summary, &r.error);
  return r;
}

TEST(SafeRelativePathTest, Table) {
  struct Case {
    std::string stored;
    std::optional<std::string> expected;
  };
  // "C:\\Windows\\win.ini" loses its drive and gives "Windows/win.ini". "a:b.txt" is read as drive
  // "a:" plus "b.txt", but in "dir/a:b.txt" the ':' sits in a later part and becomes '_'. "a/.
  // ./b" is refused because ". " is made only of dots and blanks.
  const Case cases[] = {
      {"file.txt", "file.txt"},
      {"dir/sub/file.txt", "dir/sub/file.txt"},
      {"dir\\sub\\file.txt", "dir/sub/file.txt"},
      {"/tmp/absolute.txt", "tmp/absolute.txt"},
      {"\\subdir\\hello.txt", "subdir/hello.txt"},
      {"C:\\Windows\\win.ini", "Windows/win.ini"},
      {"c:relative.txt", "relative.txt"},
      {"\\\\server\\share\\x", "server/share/x"},
      {"./a/./b", "a/b"},
      {"dir//file", "dir/file"},
      {"../evil.txt", std::nullopt},
      {"foo/../../evil.txt", std::nullopt},
      {"foo\\..\\..\\evil.txt", std::nullopt},
      {"a/..", std::nullopt},
      {"a/. ./b", std::nullopt},
      {"a/.. /b", std::nullopt},
      {"a/.../b", std::nullopt},
      {"/", std::nullopt},
      {"", std::nullopt},
      {"C:", std::nullopt},
      {"a:b.txt", "b.txt"},
      {"dir/a:b.txt", "dir/a_b.txt"},
      {"esc\x1b]2;x\x07\n", "esc_]2;x__"},
      {"CON", "_CON"},
      {"dir/nul.txt", "dir/_nul.txt"},
      {"com1", "_com1"},
      {"console.txt", "console.txt"},
      {std::string("\x83\x5C.txt"), std::string("\x83\x5C.txt")},  // Shift-JIS, not a separator
      {"\xE3\x83\xA9.txt", "\xE3\x83\xA9.txt"},                    // UTF-8
  };
  for (const Case& c : cases) {
    // The stored name goes through PrintableName so that a failing case with escape bytes cannot
    // garble the test output.
    EXPECT_EQ(SafeRelativePath(c.stored), c.expected) << PrintableName(c.stored);
  }
}

TEST(PrintableNameTest, EscapesEverythingATerminalCouldObey) {
  EXPECT_EQ(PrintableName("plain/name.txt"), "plain/name.txt");
  // ESC, BEL and newline each become \xNN in upper-case hex, while ']', '2', ';' and the letters
  // stay as they are.
  EXPECT_EQ(PrintableName("\x1b]2;title\x07\n"), "\\x1B]2;title\\x07\\x0A");
  EXPECT_EQ(PrintableName("a\\b"), "a\\\\b");
  EXPECT_EQ(PrintableName("\x7f"), "\\x7F");
  // C2 9B is valid UTF-8, yet it is still escaped because the character it encodes is a C1 control
  // that a terminal may take as CSI.
  EXPECT_EQ(PrintableName("\xC2\x9B"
                          "31m"),
            "\\xC2\\x9B31m");  // C1 CSI
  EXPECT_EQ(PrintableName("\xE3\x83\xA9"), "\xE3\x83\xA9");
  // 0x83 followed by 0x5C is not valid UTF-8, so 0x83 is escaped, and 0x5C is '\', which is
  // doubled.
  EXPECT_EQ(PrintableName("\x83\x5C"), "\\x83\\\\");
}

TEST(ExtractTest, HostileNamesStayInsideTheDestination) {
  TempDir dir;
  const std::vector<TestMember> members = {
      {.name = "../up.txt", .data = "1"},           {.name = "a\\..\\..\\up2.txt", .data = "2"},
      {.name = "/abs/root.txt", .data = "3"},       {.name = "C:\\drive.txt", .data = "4"},
      {.name = "esc\x1b]2;t\x07.txt", .data = "5"}, {.name = "ok/inner.txt", .data = "6"},
  };
  for (int level : {0, 1, 2}) {
    SCOPED_TRACE(level);
    const std::string archive =
        dir.WriteFile("h" + std::to_string(level) + ".lzh", MakeArchive(members, level));
    // The destination is nested one level ("out<level>/x"), so a file that escaped one level up
    // would show in the parent's tree.
    const std::string dest = dir.Join("out" + std::to_string(level) + "/x");
    const Extracted r = ExtractFile(archive, dest);
    // false only because of the two refused members; the other four are still extracted.
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.summary.refused, 2);
    EXPECT_EQ(r.summary.files, 4);
    const std::map<std::string, std::string> expected = {{"abs", "<dir>"},   {"abs/root.txt", "3"},
                                                         {"drive.txt", "4"}, {"esc_]2;t_.txt", "5"},
                                                         {"ok", "<dir>"},    {"ok/inner.txt", "6"}};
    EXPECT_EQ(FolderTree(dest), expected);
    // Nothing beside the destination: its parent holds only it.
    EXPECT_EQ(FolderTree(dir.Join("out" + std::to_string(level))).size(), expected.size() + 1);
    for (const std::string& line : r.lines) {
      EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
      EXPECT_EQ(line.find('\x07'), std::string::npos) << line;
    }
  }
  // These two checks cover the test folder itself, two levels above each destination.
  EXPECT_FALSE(tarvo::testing::PathExists(dir.Join("up.txt")));
  EXPECT_FALSE(tarvo::testing::PathExists(dir.Join("up2.txt")));
}

TEST(ExtractTest, CrcMismatchLeavesNoFileAndOthersStillExtract) {
  TempDir dir;
  TestMember bad{.name = "bad.txt", .data = "payload"};
  // With auto_crc off, the header carries the hand-set CRC 0x1234, so decoding "payload" cannot
  // match it.
  bad.auto_crc = false;
  bad.crc = 0x1234;
  const std::string archive = dir.WriteFile(
      "crc.lzh", MakeArchive({bad, TestMember{.name = "good.txt", .data = "fine"}}, 2));
  const std::string dest = dir.Join("out");
  const Extracted r = ExtractFile(archive, dest);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.summary.failed, 1);
  // good.txt still extracts after bad.txt fails, because ExtractAll goes on past a failed member.
  EXPECT_EQ(r.summary.files, 1);
  EXPECT_EQ(FolderTree(dest), (std::map<std::string, std::string>{{"good.txt", "fine"}}));
  EXPECT_THAT(r.lines, ::testing::Contains(HasSubstr("CRC error")));
}

// A member that fails its check never costs the file it would have replaced: the data is decoded
// beside it and takes its name only once complete, and nothing of the attempt stays behind.
TEST(ExtractTest, DamagedMemberLeavesTheExistingFileAsItWas) {
  TestMember crc{.name = "docs/f.txt", .data = "new content"};
  crc.auto_crc = false;
  crc.crc = 0x1234;
  // A packed stream that ends far short of the size the header claims.
  const TestMember truncated{.name = "docs/f.txt",
                             .data = std::string("\x00\x01\xff", 3),
                             .method = "-lh5-",
                             .original_size = 5000};
  // Two kinds of damage, a wrong CRC and a packed stream shorter than its stated 5000 bytes. The
  // trace shows each member's method.
  for (const TestMember& damaged : {crc, truncated}) {
    SCOPED_TRACE(damaged.method);
    TempDir dir;
    const std::string archive = dir.WriteFile("d.lzh", MakeArchive({damaged}, 2));
    const std::string dest = dir.Join("out");
    dir.WriteFile("out/docs/f.txt", "the current version");
    ASSERT_TRUE(fs::is_regular_file(Utf8Path(dest + "/docs/f.txt")));
    // The existing file is left readable by its owner only during the run; owner write is added
    // back after the check.
    fs::permissions(Utf8Path(dest + "/docs/f.txt"), fs::perms::owner_read);
    const Extracted r = ExtractFile(archive, dest);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.summary.failed, 1);
    // Only the old content remains, and no temporary file is left beside it in docs.
    EXPECT_EQ(FolderTree(dest), (std::map<std::string, std::string>{
                              {"docs", "<dir>"}, {"docs/f.txt", "the current version"}}));
    fs::permissions(Utf8Path(dest + "/docs/f.txt"), fs::perms::owner_write, fs::perm_options::add);
  }
}

// With a question for existing files: each one is asked about once, a "no" keeps it and counts
// as skipped, new files are not asked about, and a link at a member's name is refused without a
// question (it would never be replaced).
TEST(ExtractTest, AsksBeforeReplacingAndKeepsWhatTheAnswerKeeps) {
  TempDir dir;
  // With a "no" for sub/no.txt and a link at link.txt, ExtractAll returns false even though
  // nothing fails.
  const std::string archive =
      dir.WriteFile("q.lzh", MakeArchive({{.name = "yes.txt", .data = "new yes"},
                                          {.name = "sub/no.txt", .data = "new no"},
                                          {.name = "fresh.txt", .data = "fresh"},
                                          {.name = "link.txt", .data = "through the link"}},
                                         2));
  const std::string dest = dir.Join("out");
  dir.WriteFile("out/yes.txt", "old yes");
  dir.WriteFile("out/sub/no.txt", "old no");
  const std::string target = dir.WriteFile("target.txt", "outside");
  std::error_code ec;
  fs::create_symlink(Utf8Path(target), Utf8Path(dest + "/link.txt"), ec);
  // Making a symbolic link can fail, for example on Windows without the right privilege; the link
  // checks then drop out, and link.txt is written as a fresh file.
  const bool have_link = !ec;

  std::vector<std::string> asked;
  ExtractOptions options;
  options.replace_existing = [&](const std::string& shown) {
    asked.push_back(shown);
    // Says yes only for yes.txt, so sub/no.txt is kept and counted as skipped.
    return shown == "yes.txt";
  };
  std::string error;
  auto reader = ArchiveReader::OpenFile(archive, &error);
  ASSERT_TRUE(reader) << error;
  ExtractSummary summary;
  std::vector<std::string> lines;
  EXPECT_FALSE(ExtractAll(
      *reader, dest, options, [&](const std::string& line) { lines.push_back(line); }, &summary,
      &error));
  // fresh.txt does not exist beforehand, so it is never asked about, and the link is refused
  // before any question.
  EXPECT_EQ(asked, (std::vector<std::string>{"yes.txt", "sub/no.txt"}));
  EXPECT_EQ(summary.skipped, 1);
  // yes.txt and fresh.txt make 2; without the link, link.txt is a third written file.
  EXPECT_EQ(summary.files, have_link ? 2 : 3);
  EXPECT_EQ(tarvo::testing::ReadFile(dest + "/yes.txt"), "new yes");
  EXPECT_EQ(tarvo::testing::ReadFile(dest + "/sub/no.txt"), "old no");
  EXPECT_EQ(tarvo::testing::ReadFile(dest + "/fresh.txt"), "fresh");
  EXPECT_THAT(lines, ::testing::Contains("skipped sub/no.txt (the existing file is kept)"));
  // The returned error summarises the counts, here including "1 skipped".
  EXPECT_THAT(error, HasSubstr("1 skipped"));
  if (have_link) {
    EXPECT_EQ(summary.refused, 1);
    EXPECT_EQ(tarvo::testing::ReadFile(target), "outside");
  }
}

TEST(ExtractTest, ReplacesExistingFilesAndSetsTheTime) {
  TempDir dir;
  const std::string archive =
      dir.WriteFile("t.lzh", MakeArchive({TestMember{.name = "f.txt", .data = "new"}}, 2));
  const std::string dest = dir.Join("out");
  dir.WriteFile("out/f.txt", "old content");
  const Extracted r = ExtractFile(archive, dest);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(tarvo::testing::ReadFile(dest + "/f.txt"), "new");
  std::error_code ec;
  const auto t = fs::last_write_time(Utf8Path(dest + "/f.txt"), ec);
  const auto sys = std::chrono::file_clock::to_sys(t);
  // The archive from MakeArchive carries this Unix time for the member, and extraction with
  // set_times sets it on the replaced file.
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count(),
            1000000000);
}

// Links planted in the destination beforehand: one stands for a folder of a member's way and leads
// outside, one has a member's own name and leads to a read-only file outside. Neither is written
// through, nothing outside changes (not even the read-only file's mode), the links stay links and
// the other members are extracted.
TEST(ExtractTest, NeverWritesThroughLinksPlantedInTheDestination) {
  TempDir dir;
  const std::string outside = dir.Join("outside");
  const std::string victim = dir.WriteFile("outside/victim.txt", "keep me");
  fs::permissions(Utf8Path(victim), fs::perms::owner_read | fs::perms::group_read);
  const std::string dest = dir.Join("dest");
  fs::create_directories(Utf8Path(dest));
  std::error_code ec;
  fs::create_directory_symlink(Utf8Path(outside), Utf8Path(dest + "/docs"), ec);
  // docs leads to a folder outside and readme.txt leads to a read-only file outside; the test is
  // skipped if either link cannot be made.
  if (!ec) fs::create_symlink(Utf8Path(victim), Utf8Path(dest + "/readme.txt"), ec);
  if (ec) GTEST_SKIP() << "cannot make symbolic links here: " << ec.message();
  const auto outside_before = Digest(FolderTree(outside));
  const auto victim_mode = fs::status(Utf8Path(victim)).permissions();

  // Header levels 0 and 2 over the same destination; on the second run fine.txt exists and is
  // replaced by default.
  for (int level : {0, 2}) {
    SCOPED_TRACE(level);
    const std::string archive =
        dir.WriteFile("links" + std::to_string(level) + ".lzh",
                      MakeArchive({{.name = "docs/victim.txt", .data = "overwritten"},
                                   {.name = "docs/new.txt", .data = "planted"},
                                   {.name = "readme.txt", .data = "overwritten"},
                                   {.name = "fine.txt", .data = "fine"}},
                                  level));
    const Extracted r = ExtractFile(archive, dest);
    EXPECT_FALSE(r.ok);
    // docs/victim.txt and docs/new.txt pass through the docs link, and readme.txt's name is held
    // by a link: 3 refused. Only fine.txt is written.
    EXPECT_EQ(r.summary.refused, 3);
    EXPECT_EQ(r.summary.files, 1);
    EXPECT_EQ(Digest(FolderTree(outside)), outside_before);
    // The victim's permissions must be unchanged, so neither setting attributes nor read-only
    // handling reached it through the link.
    EXPECT_EQ(fs::status(Utf8Path(victim)).permissions(), victim_mode);
    EXPECT_TRUE(fs::is_symlink(Utf8Path(dest + "/docs")));
    EXPECT_TRUE(fs::is_symlink(Utf8Path(dest + "/readme.txt")));
    EXPECT_EQ(tarvo::testing::ReadFile(dest + "/fine.txt"), "fine");
    EXPECT_THAT(r.lines, ::testing::Contains(HasSubstr("refused readme.txt")));
  }
  // Gives write access back to the victim, which was left readable only, after both levels have
  // run.
  fs::permissions(Utf8Path(victim), fs::perms::owner_write, fs::perm_options::add);
}

// ---- the archives other programs made -----------------------------------------------------

// A sample's folder and file name, '/'-separated: "regression/dotdot.lzh".
std::string SampleName(const std::string& path) {
  // For example ".../regression/dotdot.lzh" gives "regression/dotdot.lzh": the parent folder's
  // name and the file name.
  const fs::path p = Utf8Path(path);
  const std::u8string name = (p.parent_path().filename() / p.filename()).generic_u8string();
  return std::string(name.begin(), name.end());
}

TEST(SamplesTest, EveryMemberDecodesWithItsCrc) {
  const auto samples = LzhSampleFiles();
  if (samples.empty()) GTEST_SKIP() << LzhSamplesAbsent();
  const std::string gpl = tarvo::testing::ReadFile("/usr/share/common-licenses/GPL-2");
  for (const std::string& path : samples) {
    const std::string name = SampleName(path);
    // This sample is expected to fail; its own test covers it.
    if (name == "regression/truncated.lzh") continue;
    SCOPED_TRACE(name);
    std::string error;
    auto reader = ArchiveReader::OpenFile(path, &error);
    ASSERT_TRUE(reader) << error;
    // A sample is expected to start after a stub exactly when it is a program (.exe), as
    // self-extracting archives do.
    EXPECT_EQ(reader->start() > 0, path.ends_with(".exe"));
    int members = 0;
    while (auto m = reader->Next(&error)) {
      ++members;
      std::string data;
      EXPECT_TRUE(reader->Decode(
          *m,
          [&](const uint8_t* d, size_t n) {
            data.append(reinterpret_cast<const char*>(d), n);
            return true;
          },
          &error))
          << m->name << ": " << error;
      // The license text is read from the system; when it is absent, gpl is empty and the content
      // check is skipped.
      if (!gpl.empty() && (m->name.ends_with("gpl-2") || m->name.ends_with("GPL-2"))) {
        EXPECT_EQ(data, gpl);
      }
    }
    // Next ended with an empty error, so the listing reached a clean end rather than stopping at a
    // malformed header.
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_GT(members, 0);
  }
}

TEST(SamplesTest, TruncatedArchiveFailsWithADataError) {
  const std::string samples = LzhSamplesDir();
  if (samples.empty()) GTEST_SKIP() << LzhSamplesAbsent();
  TempDir dir;
  const Extracted r = ExtractFile(samples + "/regression/truncated.lzh", dir.Join("o"));
  EXPECT_FALSE(r.ok);
  // The short stream counts as one failed member, and nothing of its partial output stays in the
  // destination.
  EXPECT_EQ(r.summary.failed, 1);
  EXPECT_THAT(r.lines, ::testing::Contains(HasSubstr("truncated data")));
  EXPECT_TRUE(FolderTree(dir.Join("o")).empty());
}

TEST(SamplesTest, AbsoluteAndDotDotNamesNeverLeaveTheDestination) {
  const std::string samples = LzhSamplesDir();
  if (samples.empty()) GTEST_SKIP() << LzhSamplesAbsent();
  TempDir dir;
  // Two levels deep, so that names with ".." climbing up to two levels would still land inside the
  // temporary folder and appear in its tree.
  const std::string dest = dir.Join("a/b");
  const Extracted abs = ExtractFile(samples + "/regression/abspath.lzh", dest);
  EXPECT_TRUE(abs.ok) << abs.error;
  EXPECT_EQ(FolderTree(dest).count("tmp/absolute_path.txt"), 1u);
  const Extracted dots = ExtractFile(samples + "/regression/dotdot.lzh", dest);
  EXPECT_FALSE(dots.ok);
  EXPECT_EQ(dots.summary.refused, 2);
  // The whole temporary folder holds only what abspath.lzh produced, so dotdot.lzh wrote nothing
  // anywhere in it.
  EXPECT_EQ(FolderTree(dir.path()),
            (std::map<std::string, std::string>{
                {"a", "<dir>"},
                {"a/b", "<dir>"},
                {"a/b/tmp", "<dir>"},
                {"a/b/tmp/absolute_path.txt",
                 tarvo::testing::ReadFile(dest + "/tmp/absolute_path.txt")}}));
}

// Our extraction against the reference reader's, archive by archive. Known, deliberate
// differences: names with `..` parts are refused (the reference drops those parts); control
// characters in names become '_' (the reference writes them); a level-0 header with an empty
// name, which the reference does not list, is read (its folders have no name and are skipped);
// names keep their stored letter case (the reference lowercases the upper-case names of MS-DOS
// archives), so names are compared without regard to case. Programs in which the reference finds
// no archive (it scans only their beginning) are compared with nothing.
std::map<std::string, std::string> Lowered(const std::map<std::string, std::string>& tree) {
  std::map<std::string, std::string> out;
  for (const auto& [name, value] : tree) {
    std::string lower = name;
    // The cast to unsigned char keeps bytes above 0x7F valid for std::tolower. Names that differ
    // only in case merge, and the later one wins.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out[lower] = value;
  }
  return out;
}

TEST(SamplesTest, ExtractsAsTheReferenceReaderDoes) {
  const auto samples = LzhSampleFiles();
  if (samples.empty()) GTEST_SKIP() << LzhSamplesAbsent();
  if (!testing::HaveTool("lhasa")) GTEST_SKIP() << "lhasa is not installed";
  // These two samples are left out of the comparison with lhasa.
  const std::set<std::string> skipped = {"regression/dotdot.lzh", "lha_unix114i/h0_subdir.lzh"};
  for (const std::string& path : samples) {
    const std::string name = SampleName(path);
    if (skipped.count(name)) continue;
    SCOPED_TRACE(name);
    TempDir dir;
    const std::string ours = dir.Join("ours");
    const std::string ref = dir.Join("ref");
    fs::create_directories(Utf8Path(ref));
    const Extracted r = ExtractFile(path, ours);
    std::string reference_output;
    const int rc = testing::RunTool("lhasa", {"xqf", path}, &reference_output, ref);
    // Both readers must agree on whether the archive extracts without error.
    EXPECT_EQ(r.ok, rc == 0) << r.error;
    auto expected = FolderTree(ref);
    if (name == "regression/badterm.lzh") {
      std::map<std::string, std::string> mapped;
      for (const auto& [k, v] : expected) {
        std::string key = k;
        for (char& c : key) {
          // Only bytes below 0x20 become '_' in the reference's names, matching how
          // SafeRelativePath treats control characters.
          if (static_cast<unsigned char>(c) < 0x20) c = '_';
        }
        mapped[key] = v;
      }
      expected = mapped;
    }
    if (rc != 0) {
      // The reference leaves what it wrote of a failed member; we remove it.
      continue;
    }
    // An empty reference tree for a program means lhasa found no archive in it, so there is
    // nothing to compare against.
    if (expected.empty() && path.ends_with(".exe")) continue;
    EXPECT_EQ(Lowered(Digest(FolderTree(ours))), Lowered(Digest(expected)));
  }
}

TEST(SamplesTest, LzhHeaderMutationsNeverCrashTheReader) {
  // Flip every byte of the header area of each sample once; the reader must stay in bounds
  // (the sanitizer builds turn any slip into a failure) and end every listing.
  const auto samples = LzhSampleFiles();
  if (samples.empty()) GTEST_SKIP() << LzhSamplesAbsent();
  for (const std::string& path : samples) {
    if (!path.ends_with(".lzh")) continue;
    const std::string bytes = tarvo::testing::ReadFile(path);
    // Each of the first 96 bytes is XORed with 0xA5 once, in its own copy, so each run sees a
    // single damaged byte.
    for (size_t i = 0; i < bytes.size() && i < 96; ++i) {
      std::string copy = bytes;
      copy[i] = static_cast<char>(copy[i] ^ 0xA5);
      MemorySource source(copy.data(), copy.size());
      ArchiveReader reader(source);
      std::string error;
      int guard = 0;
      while (auto m = reader.Next(&error)) {
        std::string e;
        // Decoding is limited to members that claim under 1 << 22 bytes (4 MiB), so a damaged size
        // field cannot make a run huge.
        if (m->original_size < (1u << 22)) reader.Decode(*m, nullptr, &e);
        // A listing that gives 1000 members from one damaged header is taken as never ending.
        ASSERT_LT(++guard, 1000);
      }
    }
  }
}

}  // namespace
}  // namespace tarvo::lzh
