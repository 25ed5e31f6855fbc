// Tests of the platform layer that hold on every system, with real files in temporary folders.
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace tarvo::platform {
namespace {

using tarvo::testing::ChildProcess;
using tarvo::testing::FolderListing;
using tarvo::testing::NativePath;
using tarvo::testing::ReadFile;
using tarvo::testing::SetFolderWritable;
using tarvo::testing::TempDir;
using tarvo::testing::Utf8Path;
using tarvo::testing::WaitForFile;

// The separator as a one-character string, so expected paths can be joined with + and match what
// the functions under test return on either system.
const std::string kSep(1, kPathSeparator);

// FolderPart keeps the trailing separator, so FolderPart plus FileNamePart gives back the whole
// path. A path that ends in a separator has an empty name part. JoinPath adds a separator only
// when the folder lacks one, and adds none to an empty folder.
TEST(PathsTest, NamePartFolderPartAndJoin) {
  const std::string path = kSep + "a" + kSep + "b c" + kSep + "file.ext";
  EXPECT_EQ(FileNamePart(path), "file.ext");
  EXPECT_EQ(FolderPart(path), kSep + "a" + kSep + "b c" + kSep);
  EXPECT_EQ(FileNamePart("plain"), "plain");
  EXPECT_EQ(FolderPart("plain"), "");
  EXPECT_EQ(FileNamePart("dir" + kSep), "");
  EXPECT_EQ(JoinPath("dir", "x"), "dir" + kSep + "x");
  EXPECT_EQ(JoinPath("dir" + kSep, "x"), "dir" + kSep + "x");
  EXPECT_EQ(JoinPath("", "x"), "x");
}

TEST(PathsTest, ProgramFolderIsTheFolderOfThisExecutable) {
  const std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  // The trailing separator lets callers append a bare file name, as the next check does with the
  // child program's name.
  EXPECT_EQ(folder.back(), kPathSeparator);
  // The child program is built into the same folder as this test.
  EXPECT_TRUE(FileExists(folder + FileNamePart(NativePath(TARVO_TEST_CHILD)))) << folder;
}

// Without an address ModulePath names the executable. Given the address of a function, it names
// the module whose code holds that function. SameFile rather than string equality lets the two
// spellings of one file differ.
TEST(PathsTest, ModulePathNamesTheExecutableOrTheLibraryThatHoldsTheCode) {
  const std::string executable = ModulePath();
  ASSERT_FALSE(executable.empty());
  EXPECT_EQ(FolderPart(executable), ProgramFolder());
  // Code of this test lies in the executable; the entry of a loaded library lies in the library.
  EXPECT_TRUE(SameFile(ModulePath(reinterpret_cast<const void*>(&ProgramFolder)), executable));
  // A bare name is loaded through the default LibraryFolders, whose first folder is the program
  // folder, where the test library is built.
  const std::string name = FileNamePart(NativePath(TARVO_TEST_LIBRARY));
  auto library = DynamicLibrary::Load(name);
  ASSERT_NE(library, nullptr) << name;
  // The entry's address lies in the library, so ModulePath must name the library's file, not this
  // executable.
  const std::string in_library = ModulePath(library->Find("TarvoTestEntry"));
  EXPECT_EQ(FileNamePart(in_library), name);
  EXPECT_TRUE(SameFile(in_library, NativePath(TARVO_TEST_LIBRARY))) << in_library;
}

// Each case starts from "x", so the check also proves that AppendUtf8 appends rather than
// replaces. The cases span every encoded length from one byte to four.
TEST(TextTest, OneCodePointInUtf8) {
  const struct {
    char32_t code_point;
    std::string utf8;
  } kCases[] = {
      {U'A', "A"},
      {0x7F, "\x7F"},
      {0xE9, "\xC3\xA9"},              // é: two bytes
      {0x30C6, "\xE3\x83\x86"},        // テ: three bytes
      {0xD800, "\xED\xA0\x80"},        // a lone surrogate, as it stands
      {0x1F600, "\xF0\x9F\x98\x80"},   // four bytes
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},  // the last code point
  };
  for (const auto& c : kCases) {
    std::string out = "x";
    AppendUtf8(out, c.code_point);
    // std::hex makes a failing case print its code point in hexadecimal.
    EXPECT_EQ(out, "x" + c.utf8) << std::hex << static_cast<uint32_t>(c.code_point);
  }
}

// CreateFolders makes all three missing levels in one call and accepts a folder that is already
// there. It fails where the path itself, or a level on the way, is an existing file, and that file
// is left in place.
TEST(FilesTest, CreateFoldersMakesEveryMissingLevelButNotThroughAFile) {
  TempDir dir;
  const std::string deep = dir.Join("a") + kSep + "b" + kSep + "c";
  EXPECT_TRUE(CreateFolders(deep));
  EXPECT_TRUE(FolderExists(deep));
  EXPECT_TRUE(CreateFolders(deep + kSep));  // there already, trailing separator or not
  const std::string file = dir.WriteFile("f", "x");
  EXPECT_FALSE(CreateFolders(file));
  EXPECT_FALSE(CreateFolders(file + kSep + "below"));
  EXPECT_TRUE(FileExists(file));
}

TEST(FilesTest, RandomAccessReadsAtAnyOffsetAndOnlyRegularFiles) {
  TempDir dir;
  std::string content(200000, '\0');
  // Adding i / 251 to i * 7 keeps the pattern from repeating every 256 bytes, so a read from a
  // wrong offset yields other bytes.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 251);
  const std::string path = dir.WriteFile("data.bin", content);
  auto file = RandomAccessFile::Open(path);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Size(), content.size());
  // expected is what ReadAt must return: the full count inside the file, only the 5 bytes left
  // near the end, and 0 at or past the end, even at 2^40, far beyond it.
  const struct {
    uint64_t offset;
    size_t asked;
    size_t expected;
  } kReads[] = {
      {0, 10, 10},
      {123457, 70000, 70000},        // across any buffer the system keeps
      {content.size() - 5, 100, 5},  // fewer only at the end
      {content.size(), 10, 0},       // nothing past it
      {uint64_t{1} << 40, 10, 0},
  };
  for (const auto& r : kReads) {
    std::string got(r.asked, '\0');
    const int64_t n = file->ReadAt(r.offset, got.data(), got.size());
    ASSERT_EQ(n, static_cast<int64_t>(r.expected)) << r.offset;
    // The min keeps substr's start inside content for offsets past the end, where substr would
    // throw. There the expected count is 0, so an empty string is compared.
    EXPECT_EQ(got.substr(0, r.expected),
              content.substr(std::min<size_t>(r.offset, content.size()), r.expected))
        << r.offset;
  }
  // Open refuses a folder and a missing path alike with nullptr.
  EXPECT_EQ(RandomAccessFile::Open(dir.path()), nullptr);
  EXPECT_EQ(RandomAccessFile::Open(dir.Join("missing")), nullptr);
}

// The file's content traced step by step: ten digits are written, then "ab" at offset 10, then "X"
// over offset 1, giving 0X23456789ab. Cutting it to 11 bytes leaves 0X23456789a.
TEST(ArchiveFilesTest, ReadWriteFileWritesPatchesReadsBackAndCuts) {
  TempDir dir;
  const std::string path = dir.Join("archive.lzh");
  auto file = ReadWriteFile::CreateNew(path);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ReadWriteFile::CreateNew(path), nullptr);  // never over an existing file
  ASSERT_TRUE(file->Write("0123456789", 10));
  // A read back leaves the write position where it was.
  char got[4] = {};
  ASSERT_TRUE(file->ReadAt(2, got, 3));
  EXPECT_EQ(std::string(got, 3), "234");
  // Only two bytes lie at offsets 8 and 9, so asking four fails instead of returning a short read.
  EXPECT_FALSE(file->ReadAt(8, got, 4));  // exactly n bytes or false
  // "ab" lands at offset 10, right after the digits, which shows the ReadAt calls left the write
  // position at 10.
  ASSERT_TRUE(file->Write("ab", 2));
  ASSERT_TRUE(file->Seek(1) && file->Write("X", 1));
  ASSERT_TRUE(file->Truncate(11));
  ASSERT_TRUE(file->Sync() && file->SyncData());
  ASSERT_TRUE(file->Close());
  EXPECT_EQ(ReadFile(path), "0X23456789a");
}

// The stamp taken through the open handle agrees with StampOf by path in index and modification
// time. After a one-byte append, the size goes from 3 to 4 while the index stays the same, and the
// whole stamp no longer compares equal.
TEST(ArchiveFilesTest, StampOfTheOpenFileIsThePathsAndMovesWithAWrite) {
  TempDir dir;
  const std::string path = dir.WriteFile("archive.lzh", "abc");
  auto file = ReadWriteFile::OpenExisting(path);
  ASSERT_NE(file, nullptr);
  const std::optional<FileStamp> before = file->Stamp();
  ASSERT_TRUE(before.has_value());
  const FileStamp by_path = StampOf(path);
  EXPECT_EQ(before->kind, FileKind::kRegular);
  EXPECT_EQ(before->index, by_path.index);
  EXPECT_EQ(before->size, 3u);
  EXPECT_EQ(before->modified_ns, by_path.modified_ns);
  // Offset 3 is the end of "abc", so "d" appends.
  ASSERT_TRUE(file->Seek(3) && file->Write("d", 1));
  const std::optional<FileStamp> after = file->Stamp();
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->size, 4u);
  EXPECT_EQ(after->index, before->index);
  EXPECT_FALSE(*after == *before);
}

// While a ReadWriteFile holds a file, whether it created that file or opened an existing one, a
// second OpenExisting fails and RemoveIfUnused refuses to remove it.
TEST(ArchiveFilesTest, AHeldFileIsNeitherOpenedByAnotherWriterNorRemoved) {
  TempDir dir;
  const std::string made = dir.Join("new.tmp");
  const std::string old = dir.WriteFile("old.lzh", "x");
  auto held_new = ReadWriteFile::CreateNew(made);
  auto held_old = ReadWriteFile::OpenExisting(old);
  ASSERT_NE(held_new, nullptr);
  ASSERT_NE(held_old, nullptr);
  EXPECT_EQ(ReadWriteFile::OpenExisting(old), nullptr);
  EXPECT_EQ(ReadWriteFile::OpenExisting(made), nullptr);
  EXPECT_FALSE(RemoveIfUnused(made));
  EXPECT_FALSE(RemoveIfUnused(old));
  EXPECT_TRUE(FileExists(made));
  EXPECT_TRUE(FileExists(old));
  // Resetting the unique_ptrs closes both handles, and the files become removable.
  held_new.reset();
  held_old.reset();
  EXPECT_TRUE(RemoveIfUnused(made));
  EXPECT_TRUE(RemoveIfUnused(old));
  EXPECT_FALSE(FileExists(made));
  EXPECT_FALSE(FileExists(old));
  EXPECT_FALSE(RemoveIfUnused(made));  // gone
  ASSERT_TRUE(CreateFolders(dir.Join("folder")));
  // RemoveIfUnused removes only files: it returns false for a folder and leaves the folder
  // standing.
  EXPECT_FALSE(RemoveIfUnused(dir.Join("folder")));
  EXPECT_TRUE(FolderExists(dir.Join("folder")));
}

TEST(ArchiveFilesTest, CopyRangeAppendsAtTheWritePositionAndFailsOnAShortSource) {
  TempDir dir;
  std::string content(3000000, '\0');  // more than one block of the copy by hand
  // As above, i / 997 keeps the bytes from repeating every 256, so a block copied from the wrong
  // offset shows.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 13 + i / 997);
  const std::string source_path = dir.WriteFile("source.bin", content);
  auto source = RandomAccessFile::Open(source_path);
  ASSERT_NE(source, nullptr);
  const std::string target_path = dir.Join("target.bin");
  auto target = ReadWriteFile::CreateNew(target_path);
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(target->Write("head", 4));
  // 2500000 bytes from offset 12345 are appended at the write position, right after "head", not at
  // the target's start.
  ASSERT_TRUE(CopyRange(*source, 12345, 2500000, *target));
  ASSERT_TRUE(target->Write("tail", 4));
  // Only 10 bytes remain from size - 10, so asking for 20 fails. Whatever this failed call may
  // have appended is not checked, hence the ASSERT_GE on the size and the checks of only the first
  // 2500008 bytes (4 + 2500000 + 4).
  EXPECT_FALSE(CopyRange(*source, content.size() - 10, 20, *target));
  ASSERT_TRUE(target->Close());
  const std::string written = ReadFile(target_path);
  ASSERT_GE(written.size(), 2500008u);
  EXPECT_EQ(written.substr(0, 4), "head");
  // EXPECT_TRUE on == keeps a failure from printing two strings of 2.5 million bytes.
  EXPECT_TRUE(written.substr(4, 2500000) == content.substr(12345, 2500000));
  EXPECT_EQ(written.substr(2500004, 4), "tail");
}

// StatFile gives the kind, size, times and attributes of what a path names. The modification time
// need only lie within 60 seconds of now, which leaves room for a slow run, and dos_mtime must
// equal UnixToDosTime of unix_mtime.
TEST(ArchiveFilesTest, FactsNamesAndExistence) {
  TempDir dir;
  const std::string path = dir.WriteFile("a.txt", "hello");
  ASSERT_TRUE(CreateFolders(dir.Join("sub")));
  const std::optional<FileFacts> facts = StatFile(path);
  ASSERT_TRUE(facts.has_value());
  EXPECT_TRUE(facts->is_regular);
  EXPECT_EQ(facts->size, 5u);
  EXPECT_LE(std::abs(facts->unix_mtime - static_cast<int64_t>(std::time(nullptr))), 60);
  EXPECT_EQ(facts->dos_mtime, UnixToDosTime(facts->unix_mtime));
  EXPECT_EQ(facts->attributes & kAttrReadOnly, 0u);
  // The read-only bit set through SetAttributes is read back by StatFile, then cleared again.
  ASSERT_TRUE(SetAttributes(path, kAttrReadOnly));
  EXPECT_EQ(StatFile(path)->attributes & kAttrReadOnly, uint32_t{kAttrReadOnly});
  ASSERT_TRUE(SetAttributes(path, 0));
  ASSERT_TRUE(StatFile(dir.Join("sub")).has_value());
  EXPECT_FALSE(StatFile(dir.Join("sub"))->is_regular);
  // A missing path gives nullopt, not facts of a kind "missing".
  EXPECT_FALSE(StatFile(dir.Join("missing")).has_value());

  EXPECT_TRUE(PathExists(path));
  EXPECT_TRUE(PathExists(dir.Join("sub")));
  EXPECT_FALSE(PathExists(dir.Join("missing")));
  std::vector<std::string> names = FolderNames(dir.path());
  // FolderNames promises no order, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "sub"}));
  // A missing folder yields an empty list rather than an error.
  EXPECT_TRUE(FolderNames(dir.Join("missing")).empty());
}

TEST(ArchiveFilesTest, DosTimeFields) {
  // 2000-06-15 12:00:10 UTC: the same year and month in every time zone, and the seconds (in
  // two-second steps) are the same everywhere.
  const uint32_t dos = UnixToDosTime(961070410);
  // The standard DOS layout: years since 1980 in the top seven bits, the month in bits 21 to 24,
  // and halved seconds in the low five bits, so 10 seconds are stored as 5.
  EXPECT_EQ(dos >> 25, 2000u - 1980u);
  EXPECT_EQ((dos >> 21) & 0xF, 6u);
  EXPECT_EQ(dos & 0x1F, 5u);
  // Before 1980 (as the fields cannot hold it): the earliest date.
  EXPECT_EQ(UnixToDosTime(0), (1u << 21) | (1u << 16));
}

TEST(FilesTest, NewFileBelowMakesItsFoldersWritesWholeAndReplacesAnOldFile) {
  TempDir dir;
  // placement starts as kFailed, so a call that never set it could not pass the kDone check.
  Placement placement = Placement::kFailed;
  std::string reason;
  auto file = NewFile::CreateBelow(dir.path(), "sub/deeper/name.txt", &placement, &reason);
  ASSERT_NE(file, nullptr) << reason;
  EXPECT_EQ(placement, Placement::kDone);
  // Small writes and one larger than any buffer, in order.
  const std::string big(300000, 'b');
  EXPECT_TRUE(file->Write("ab", 2));
  EXPECT_TRUE(file->Write(big.data(), big.size()));
  EXPECT_TRUE(file->Write("yz", 2));
  EXPECT_TRUE(file->SetModifiedTime(1000000000));  // 2001-09-09
  EXPECT_TRUE(file->Close(/*sync=*/true));
  const std::string path = dir.Join("sub") + kSep + "deeper" + kSep + "name.txt";
  EXPECT_EQ(ReadFile(path), "ab" + big + "yz");
  // SetModifiedTime takes seconds while the stamp holds nanoseconds, hence the factor of 10^9.
  EXPECT_EQ(StampOf(path).modified_ns, int64_t{1000000000} * 1000000000);

  // An existing (read-only) file is replaced by a new one, never written into.
  ASSERT_TRUE(SetAttributes(path, kAttrReadOnly));
  auto again = NewFile::CreateBelow(dir.path(), "sub/deeper/name.txt", &placement, &reason);
  ASSERT_NE(again, nullptr) << reason;
  EXPECT_TRUE(again->Write("new", 3));
  // Mode 0444 grants nobody write permission, and it reads back as the read-only attribute.
  EXPECT_TRUE(again->SetMode(0444));
  EXPECT_TRUE(again->Close());
  EXPECT_EQ(ReadFile(path), "new");
  EXPECT_EQ(GetAttributes(path).value_or(0) & kAttrReadOnly, kAttrReadOnly);
}

TEST(FilesTest, NewFileBelowRefusesAFolderInItsPlaceAndDiscardLeavesNothing) {
  TempDir dir;
  ASSERT_TRUE(CreateFolders(dir.Join("taken")));
  // placement starts as kDone, so each refusal must be reported actively.
  Placement placement = Placement::kDone;
  std::string reason;
  EXPECT_EQ(NewFile::CreateBelow(dir.path(), "taken", &placement, &reason), nullptr);
  EXPECT_EQ(placement, Placement::kRefused) << reason;
  // A file on the way where a folder must be.
  dir.WriteFile("plain", "x");
  // "plain" is a file where CreateBelow would need a folder. CreateFoldersBelow refuses the same
  // path the same way, and plain's content stays as it was.
  EXPECT_EQ(NewFile::CreateBelow(dir.path(), "plain/inner", &placement, &reason), nullptr);
  EXPECT_EQ(placement, Placement::kRefused) << reason;
  EXPECT_EQ(CreateFoldersBelow(dir.path(), "plain/inner", &reason), Placement::kRefused);
  EXPECT_EQ(ReadFile(dir.Join("plain")), "x");

  auto file = NewFile::CreateBelow(dir.path(), "gone.txt", &placement, &reason);
  ASSERT_NE(file, nullptr) << reason;
  EXPECT_TRUE(file->Write("partial", 7));
  // Discard before Close removes the partly written file.
  file->Discard();
  EXPECT_FALSE(FileExists(dir.Join("gone.txt")));
  // Also after Close, as a check that fails after the file is complete does.
  file = NewFile::CreateBelow(dir.path(), "checked.txt", &placement, &reason);
  ASSERT_NE(file, nullptr) << reason;
  EXPECT_TRUE(file->Close());
  // Discard still works on a closed file and removes it.
  file->Discard();
  EXPECT_FALSE(FileExists(dir.Join("checked.txt")));
}

// FileExists holds only for regular files and FolderExists only for folders; a missing path is
// neither.
TEST(FilesTest, ExistenceTellsFilesFromFolders) {
  TempDir dir;
  const std::string file = dir.WriteFile("f.txt", "x");
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(FolderExists(file));
  EXPECT_FALSE(FileExists(dir.path()));
  EXPECT_TRUE(FolderExists(dir.path()));
  EXPECT_FALSE(FileExists(dir.Join("missing")));
  EXPECT_FALSE(FolderExists(dir.Join("missing")));
}

TEST(FilesTest, ReadOnlyAttributeRoundTrips) {
  TempDir dir;
  const std::string file = dir.WriteFile("f.txt", "x");
  ASSERT_TRUE(GetAttributes(file).has_value());
  EXPECT_EQ(*GetAttributes(file) & kAttrReadOnly, 0u);
  ASSERT_TRUE(SetAttributes(file, *GetAttributes(file) | kAttrReadOnly));
  EXPECT_NE(*GetAttributes(file) & kAttrReadOnly, 0u);
  // Clearing every bit of kBackupAttributeMask clears the read-only bit with the others.
  ASSERT_TRUE(SetAttributes(file, *GetAttributes(file) & ~kBackupAttributeMask));
  EXPECT_EQ(*GetAttributes(file) & kAttrReadOnly, 0u);
  // A missing path yields nullopt from GetAttributes and false from SetAttributes.
  EXPECT_FALSE(GetAttributes(dir.Join("missing")).has_value());
  EXPECT_FALSE(SetAttributes(dir.Join("missing"), 0));
}

TEST(FilesTest, CopyKeepsContentTimeAndReadOnly) {
  TempDir dir;
  // The NUL and the CR LF would show any text-mode translation or a cut at a C string's end, and
  // the explicit length 6 keeps the NUL in the string.
  const std::string from = dir.WriteFile("from.bin", std::string("a\0b\r\nc", 6));
  // Fifty hours back is far from now, so a copy stamped with the current time fails the two-second
  // check.
  const auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(50);
  std::filesystem::last_write_time(Utf8Path(from), old_time);
  ASSERT_TRUE(SetAttributes(from, kAttrReadOnly));
  const std::string to = dir.Join("to.bin");
  ASSERT_TRUE(CopyFile(from, to, false));
  EXPECT_EQ(ReadFile(to), std::string("a\0b\r\nc", 6));
  EXPECT_NE(*GetAttributes(to) & kAttrReadOnly, 0u);
  const auto copied_time = std::filesystem::last_write_time(Utf8Path(to));
  EXPECT_LT(std::chrono::abs(copied_time - old_time), std::chrono::seconds(2));
}

TEST(FilesTest, CopyReplacesOnlyWhenAskedAndNeverAReadOnlyTarget) {
  TempDir dir;
  const std::string from = dir.WriteFile("from", "new");
  const std::string to = dir.WriteFile("to", "old");
  // Without replace, an existing target is refused. With replace, a read-only target is still
  // refused; only after its attribute is cleared does the copy go through.
  EXPECT_FALSE(CopyFile(from, to, false));
  EXPECT_EQ(ReadFile(to), "old");
  ASSERT_TRUE(SetAttributes(to, kAttrReadOnly));
  EXPECT_FALSE(CopyFile(from, to, true));
  EXPECT_EQ(ReadFile(to), "old");
  ASSERT_TRUE(SetAttributes(to, 0));
  EXPECT_TRUE(CopyFile(from, to, true));
  EXPECT_EQ(ReadFile(to), "new");
  // A missing source fails and creates no target.
  EXPECT_FALSE(CopyFile(dir.Join("missing"), dir.Join("x"), true));
  EXPECT_FALSE(FileExists(dir.Join("x")));
}

TEST(FilesTest, MoveNeverReplaces) {
  TempDir dir;
  const std::string a = dir.WriteFile("a", "A");
  const std::string b = dir.WriteFile("b", "B");
  // Unlike ReplaceFile below, MoveFileNoReplace leaves both files intact when the target exists.
  EXPECT_FALSE(MoveFileNoReplace(a, b));
  EXPECT_EQ(ReadFile(a), "A");
  EXPECT_EQ(ReadFile(b), "B");
  ASSERT_TRUE(MoveFileNoReplace(a, dir.Join("c")));
  EXPECT_FALSE(FileExists(a));
  EXPECT_EQ(ReadFile(dir.Join("c")), "A");
}

TEST(FilesTest, ReplaceRenamesOverTheTarget) {
  TempDir dir;
  const std::string a = dir.WriteFile("a", "A");
  const std::string b = dir.WriteFile("b", "B");
  ASSERT_TRUE(ReplaceFile(a, b));
  EXPECT_FALSE(FileExists(a));
  EXPECT_EQ(ReadFile(b), "A");
}

TEST(FilesTest, ReplaceWithCopyReplacesEvenAReadOnlyTarget) {
  // Runs once keeping and once clearing attributes. The copy's read-only bit follows clear, while
  // content and time come from the source, and the target's longer old content is wholly replaced.
  for (const bool clear : {false, true}) {
    SCOPED_TRACE(clear ? "clearing attributes" : "keeping attributes");
    TempDir dir;
    const std::string content("a\0b\r\nc", 6);
    const std::string from = dir.WriteFile("src/from.bin", content);
    const auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(50);
    std::filesystem::last_write_time(Utf8Path(from), old_time);
    ASSERT_TRUE(SetAttributes(from, kAttrReadOnly));
    const std::string to = dir.WriteFile("bak/to.bin", "old copy, longer than the new one");
    ASSERT_TRUE(SetAttributes(to, kAttrReadOnly | kAttrHidden));

    ASSERT_TRUE(ReplaceWithCopy(from, to, clear));
    EXPECT_EQ(ReadFile(to), content);
    EXPECT_EQ(*GetAttributes(to) & kAttrReadOnly, clear ? 0u : kAttrReadOnly);
    EXPECT_LT(std::chrono::abs(std::filesystem::last_write_time(Utf8Path(to)) - old_time),
              std::chrono::seconds(2));
    // Only to.bin in bak shows that no temporary file stayed beside the target.
    EXPECT_EQ(FolderListing(dir.Join("bak")), std::vector<std::string>{"to.bin"});
    // The source is never touched.
    EXPECT_EQ(*GetAttributes(from) & kAttrReadOnly, kAttrReadOnly);
  }
}

TEST(FilesTest, ReplaceWithCopyMakesANewFileAndCopiesLargeOnesWhole) {
  TempDir dir;
  // The extra 17 bytes keep the size off any power-of-two block boundary, so the copy must also
  // handle a short last piece.
  std::string big(3 * 1024 * 1024 + 17, '\0');
  uint32_t x = 1;
  // Each byte is the high byte of the next step of a linear congruential generator, varied data in
  // which a misplaced block would show.
  for (char& c : big) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  const std::string from = dir.WriteFile("big.bin", big);
  const std::string to = dir.Join("new.bin");
  ASSERT_TRUE(ReplaceWithCopy(from, to, true));
  EXPECT_TRUE(ReadFile(to) == big);
  // Copying an empty file over the 3 MiB copy leaves the target empty, not holding old bytes.
  EXPECT_TRUE(ReplaceWithCopy(dir.WriteFile("empty", ""), to, true));
  EXPECT_EQ(ReadFile(to), "");
}

TEST(FilesTest, ReplaceWithCopyFailsLeavingTheTargetAsItWas) {
  TempDir dir;
  const std::string from = dir.WriteFile("from", "new");
  const std::string to = dir.WriteFile("bak/to", "old");
  ASSERT_TRUE(SetAttributes(to, kAttrReadOnly));
  std::filesystem::create_directory(Utf8Path(dir.Join("bak") + kSep + "folder"));
  const struct {
    const char* what;
    std::string from, to;
  } cases[] = {
      {"missing source", dir.Join("missing"), to},
      {"source is a folder", dir.Join("bak"), to},
      {"target is a folder", from, dir.Join("bak") + kSep + "folder"},
      {"target folder missing", from, dir.Join("gone") + kSep + "to"},
  };
  // Every failure must leave the read-only target's content and attribute alone, and bak's listing
  // unchanged with no temporary added.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(ReplaceWithCopy(c.from, c.to, true));
    EXPECT_EQ(ReadFile(to), "old");
    EXPECT_EQ(*GetAttributes(to) & kAttrReadOnly, kAttrReadOnly);
    EXPECT_EQ(FolderListing(dir.Join("bak")), (std::vector<std::string>{"folder", "to"}));
  }
}

#ifdef __linux__
// Pseudo files report a size of 0 and have content all the same.
TEST(FilesTest, ReplaceWithCopyReadsPseudoFiles) {
  TempDir dir;
  const std::string to = dir.Join("status");
  // A copy that trusted the reported size of 0 would write an empty file. Finding "Name:" shows
  // the content was read to its end.
  ASSERT_TRUE(ReplaceWithCopy("/proc/self/status", to, false));
  EXPECT_NE(ReadFile(to).find("Name:"), std::string::npos);
}
#endif

TEST(FilesTest, DeleteRefusesReadOnlyFilesAndFolders) {
  TempDir dir;
  const std::string file = dir.WriteFile("f", "x");
  ASSERT_TRUE(SetAttributes(file, kAttrReadOnly));
  // DeleteFile refuses a read-only file and succeeds once the attribute is cleared. A second
  // delete of the gone file fails, and a folder is never deleted.
  EXPECT_FALSE(DeleteFile(file));
  EXPECT_TRUE(FileExists(file));
  ASSERT_TRUE(SetAttributes(file, 0));
  EXPECT_TRUE(DeleteFile(file));
  EXPECT_FALSE(FileExists(file));
  EXPECT_FALSE(DeleteFile(file));
  EXPECT_FALSE(DeleteFile(dir.path()));
  EXPECT_TRUE(FolderExists(dir.path()));
}

TEST(FilesTest, FileInUseForFreeMissingAndFolder) {
  TempDir dir;
  const std::string file = dir.WriteFile("f", "x");
  EXPECT_FALSE(FileInUse(file));
  // The test closes the file again: a second test finds it free as well.
  EXPECT_FALSE(FileInUse(file));
  // A missing path and a folder both report true, so a caller treats them like a file that is
  // busy.
  EXPECT_TRUE(FileInUse(dir.Join("missing")));
  EXPECT_TRUE(FileInUse(dir.path()));
}

TEST(FilesTest, TemporaryFileNameIsFreshInTheFolder) {
  TempDir dir;
  const std::string folder = dir.path() + kSep;
  const std::string a = TemporaryFileName(folder, "pre");
  EXPECT_EQ(FolderPart(a), folder);
  // rfind with start 0 checks that the name begins with the prefix.
  EXPECT_EQ(FileNamePart(a).rfind("pre", 0), 0u);
  EXPECT_FALSE(FileExists(a));
  dir.WriteFile(FileNamePart(a), "taken");
  // Once a file holds that name, the next call must pick another.
  EXPECT_NE(TemporaryFileName(folder, "pre"), a);
}

TEST(FilesTest, AtomicWriteCreatesReplacesAndLeavesNothingBehind) {
  TempDir dir;
  const std::string file = dir.Join("settings.ini");
  ASSERT_TRUE(WriteFileAtomically(file, "first\r\n"));
  EXPECT_EQ(ReadFile(file), "first\r\n");
  ASSERT_TRUE(WriteFileAtomically(file, std::string("second\0", 7)));
  EXPECT_EQ(ReadFile(file), std::string("second\0", 7));
  // One entry in the folder after two writes means no temporary file was left beside the target.
  EXPECT_EQ(FolderListing(dir.path()).size(), 1u);
}

TEST(FilesTest, AtomicWriteFailsChangesNothingAndSaysTheSystemsReason) {
  TempDir dir;
  const std::string read_only = dir.WriteFile("ro.ini", "keep");
  ASSERT_TRUE(SetAttributes(read_only, kAttrReadOnly));
  // The read-only file is refused and keeps "keep". A folder in the target's place is refused and
  // stays a folder.
  const Status refused = WriteFileAtomically(read_only, "lost");
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(ReadFile(read_only), "keep");

  const std::string folder = dir.Join("folder.ini");
  std::filesystem::create_directory(Utf8Path(folder));
  EXPECT_FALSE(WriteFileAtomically(folder, "lost"));
  EXPECT_TRUE(FolderExists(folder));

  const Status missing = WriteFileAtomically(dir.Join("no-such-folder") + kSep + "x.ini", "lost");
  EXPECT_FALSE(missing.ok());
  // Each failure in the system's own words, and the words tell the causes apart.
  EXPECT_FALSE(refused.reason().empty());
  EXPECT_FALSE(missing.reason().empty());
  // The read-only refusal and the missing folder give different reasons, and a default Status has
  // an empty one.
  EXPECT_NE(refused.reason(), missing.reason());
  EXPECT_EQ(Status().reason(), "");
  EXPECT_TRUE(WriteFileAtomically(dir.Join("fine.ini"), "kept").ok());
}

// Callers tell failures apart by their kind, not by the system's words: a read-only file is a
// refusal, a missing folder is "not found", and each keeps the system's number for its message.
TEST(FilesTest, AFailedWriteSaysWhichKindOfFailureItIs) {
  TempDir dir;
  const std::string read_only = dir.WriteFile("ro.ini", "keep");
  ASSERT_TRUE(SetAttributes(read_only, kAttrReadOnly));
  struct Case {
    const char* label;
    std::string path;
    StatusCode code;
  };
  const Case cases[] = {
      {"read-only file", read_only, StatusCode::kAccessDenied},
      {"missing folder", dir.Join("no-such-folder") + kSep + "x.ini", StatusCode::kNotFound},
  };
  for (const Case& c : cases) {
    const Status status = WriteFileAtomically(c.path, "lost");
    EXPECT_EQ(status.code(), c.code) << c.label << ": " << status.reason();
    // Each failure keeps the system's non-zero error number for its message.
    EXPECT_NE(status.system_error(), 0) << c.label;
    EXPECT_FALSE(status.reason().empty()) << c.label;
  }
  const Status written = WriteFileAtomically(dir.Join("fine.ini"), "kept");
  EXPECT_EQ(written.code(), StatusCode::kOk);
  EXPECT_EQ(written.system_error(), 0);
  // A failure of our own making is never ok, whatever code it is given.
  EXPECT_EQ(Status::Error("").code(), StatusCode::kOther);
  EXPECT_EQ(Status::Error("").reason(), "unknown error");
  EXPECT_FALSE(Status::Error("x", StatusCode::kOk).ok());
  // The read-only bit is cleared again at the end.
  EXPECT_TRUE(SetAttributes(read_only, 0));
}

TEST(FilesTest, ReadWholeFileIsExactOrNothing) {
  TempDir dir;
  // The bytes include a NUL, CR LF and a bare LF. The explicit length 13 keeps them all, and
  // ReadWholeFile must return them untouched.
  const std::string content("\xEF\xBB\xBF[a]\r\nk=\0v\n", 13);
  EXPECT_EQ(ReadWholeFile(dir.WriteFile("f", content)), content);
  EXPECT_EQ(ReadWholeFile(dir.WriteFile("empty", "")), std::string());
  EXPECT_FALSE(ReadWholeFile(dir.Join("missing")).has_value());
  // A missing file and a folder give nullopt, while an empty file gives an empty string.
  EXPECT_FALSE(ReadWholeFile(dir.path()).has_value());
}

TEST(FilesTest, ReadWholeFileIntoABufferHoldsOnlyTheFileNow) {
  TempDir dir;
  const std::string big(200000, 'b');
  std::string buffer = "left over from before";
  // The buffer overload replaces what the buffer held.
  ASSERT_TRUE(ReadWholeFile(dir.WriteFile("big", big), buffer));
  EXPECT_EQ(buffer, big);
  // A shorter file after a longer one: nothing of the longer one stays.
  ASSERT_TRUE(ReadWholeFile(dir.WriteFile("short", "s=1"), buffer));
  EXPECT_EQ(buffer, "s=1");
  ASSERT_TRUE(ReadWholeFile(dir.WriteFile("empty", ""), buffer));
  EXPECT_EQ(buffer, "");
  EXPECT_FALSE(ReadWholeFile(dir.Join("missing"), buffer));
}

// A lock name of this test run, so parallel runs and earlier crashed runs do not meet.
std::string UniqueLockName() {
  return "TarvoTestLock" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

using Outcome = InstanceLock::Outcome;

// A second Acquire of the same name is refused even from the same process while the first object
// lives. A different name is independent, and after the first lock is reset, the name is free
// again.
TEST(InstanceLockTest, SecondHolderRefusedUntilFirstReleases) {
  const std::string name = UniqueLockName();
  auto first = InstanceLock::Acquire(name);
  ASSERT_EQ(first.outcome, Outcome::kTaken) << first.reason;
  ASSERT_NE(first.lock, nullptr);
  const auto second = InstanceLock::Acquire(name);
  EXPECT_EQ(second.outcome, Outcome::kHeldByAnother);
  EXPECT_EQ(second.lock, nullptr);
  EXPECT_EQ(InstanceLock::Acquire(name + "Other").outcome, Outcome::kTaken);
  first.lock.reset();
  EXPECT_EQ(InstanceLock::Acquire(name).outcome, Outcome::kTaken);
}

TEST(InstanceLockTest, AnotherProcessIsRefusedAndTheLockIsFreeAfterItIsKilled) {
  TempDir dir;
  const std::string name = UniqueLockName();
  {
    // The child writes "held" to ready1 once it holds the lock named name. The block ends the
    // ChildProcess after Kill, before this process tries again.
    ChildProcess holder(NativePath(TARVO_TEST_CHILD), {"lock", name, dir.Join("ready1")});
    // The generous 60 seconds covers a slow start of the child program.
    ASSERT_TRUE(WaitForFile(dir.Join("ready1"), std::chrono::seconds(60)));
    ASSERT_EQ(ReadFile(dir.Join("ready1")), "held");
    EXPECT_EQ(InstanceLock::Acquire(name).outcome, Outcome::kHeldByAnother);
    holder.Kill();
  }
  // The killed child released the lock by ending, so this process takes it.
  auto mine = InstanceLock::Acquire(name);
  ASSERT_EQ(mine.outcome, Outcome::kTaken) << mine.reason;
  ChildProcess second(NativePath(TARVO_TEST_CHILD), {"lock", name, dir.Join("ready2")});
  // Exit code 3 and "refused" in ready2 are the child's way of reporting that this process held
  // the lock.
  EXPECT_EQ(second.Wait(), 3);
  EXPECT_EQ(ReadFile(dir.Join("ready2")), "refused");
}

// The lock of a folder is one lock for every spelling of the folder's path, another for another
// folder, and free again once released; where the folder may not be written it is still had.
TEST(InstanceLockTest, AFolderLockMeetsEverySpellingOfTheFolder) {
  TempDir dir;
  const std::string a = dir.Join("a");
  const std::string b = dir.Join("b");
  ASSERT_TRUE(CreateFolders(a));
  ASSERT_TRUE(CreateFolders(b));
  const std::string sep(1, kPathSeparator);
  auto first = InstanceLock::AcquireForFolder(a, "T");
  ASSERT_EQ(first.outcome, Outcome::kTaken) << first.reason;
  // b/../a and a with a trailing separator both name folder a, so both meet the lock already
  // taken. Folder b gets a lock of its own.
  EXPECT_EQ(InstanceLock::AcquireForFolder(b + sep + ".." + sep + "a", "T").outcome,
            Outcome::kHeldByAnother);
  EXPECT_EQ(InstanceLock::AcquireForFolder(a + sep, "T").outcome, Outcome::kHeldByAnother);
  EXPECT_EQ(InstanceLock::AcquireForFolder(b, "T").outcome, Outcome::kTaken);
  first.lock.reset();
  auto again = InstanceLock::AcquireForFolder(a, "T");
  EXPECT_EQ(again.outcome, Outcome::kTaken) << again.reason;
  again.lock.reset();

  // A folder that cannot be written (sealed for real where this system offers a way; not for
  // root under wine): locked all the same, by two holders alike.
  const std::string sealed = dir.Join("sealed");
  ASSERT_TRUE(CreateFolders(sealed));
  // Where a folder cannot be made unwritable, the rest of the test is skipped rather than failed.
  if (!SetFolderWritable(sealed, false)) GTEST_SKIP() << "no way to seal a folder here";
  auto in_sealed = InstanceLock::AcquireForFolder(sealed, "T");
  EXPECT_EQ(in_sealed.outcome, Outcome::kTaken) << in_sealed.reason;
  // In a sealed folder, a second holder is still refused, so the lock lives where both holders
  // find it.
  EXPECT_EQ(InstanceLock::AcquireForFolder(sealed, "T").outcome, Outcome::kHeldByAnother);
  in_sealed.lock.reset();
  // Writing is allowed again in the folder afterwards.
  SetFolderWritable(sealed, true);
}

TEST(FileLockTest, AWriterWaitsForTheHolderAndAKilledHolderBlocksNobody) {
  TempDir dir;
  const std::string file = dir.WriteFile("tarvo.ini", "");
  // The child holds the FileLock of tarvo.ini and writes the ready file once it does.
  ChildProcess holder(NativePath(TARVO_TEST_CHILD), {"filelock", file, dir.Join("ready")});
  ASSERT_TRUE(WaitForFile(dir.Join("ready"), std::chrono::seconds(60)));
  std::atomic<bool> taken{false};
  std::thread waiter([&] {
    // Another spelling of the name: the settings file is one file in any letter case.
    auto lock = FileLock::Acquire(dir.Join("TARVO.INI"));
    taken = lock != nullptr;
  });
  // Half a second gives the waiter time to reach Acquire. Had it not waited, taken would already
  // be true.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(taken) << "taken while another process held it";
  holder.Kill();
  // Joining after Kill proves the waiter was released by the holder's death, not by a timeout.
  waiter.join();
  EXPECT_TRUE(taken);
  // Released by its object too, and taken again at once.
  {
    auto again = FileLock::Acquire(file);
    ASSERT_NE(again, nullptr);
  }
  EXPECT_NE(FileLock::Acquire(file), nullptr);
}

TEST(FileLockTest, NoLockWhereNoLockFileCanBe) {
  TempDir dir;
  // No lock file can be created in a missing folder, so Acquire returns nullptr instead of
  // waiting.
  EXPECT_EQ(FileLock::Acquire(dir.Join("missing-folder") + kSep + "tarvo.ini"), nullptr);
}

TEST(FilesTest, StampTellsKindsAndChanges) {
  TempDir dir;
  EXPECT_EQ(StampOf(dir.Join("missing")).kind, FileKind::kMissing);
  EXPECT_EQ(StampOf(dir.path()).kind, FileKind::kFolder);
  const std::string file = dir.WriteFile("tarvo.ini", "a=1");
  const FileStamp first = StampOf(file);
  EXPECT_EQ(first.kind, FileKind::kRegular);
  EXPECT_EQ(first.size, 3u);
  // Two stamps of an unchanged file compare equal.
  EXPECT_EQ(StampOf(file), first) << "nothing changed";
  // The same size written by a rename: another file, whatever the clock says.
  ASSERT_TRUE(WriteFileAtomically(file, "a=2"));
  const FileStamp second = StampOf(file);
  EXPECT_EQ(second.size, 3u);
  EXPECT_NE(second, first);
}

TEST(FilesTest, LeftoversOfAtomicWritesAreRemovedAndNothingElse) {
  TempDir dir;
  const std::string file = dir.WriteFile("tarvo.ini", "keep");
  // An atomic write first, so before lists whatever a normal write leaves, which must be just the
  // file itself.
  ASSERT_TRUE(WriteFileAtomically(file, "keep"));
  const std::vector<std::string> before = FolderListing(dir.path());
  // What a write killed before its rename leaves: its temporary file, named as the platform
  // names them.
  const std::string prefix = kPathSeparator == '/' ? ".tarvo.ini.tmp-" : "tarvo.ini.tmp-";
  dir.WriteFile(prefix + "0123456789ab", "left by a killed writer");
  dir.WriteFile(prefix + "ffffffffffff", "left by another");
  dir.WriteFile(prefix + "0123456789a", "too short: not ours");
  dir.WriteFile(prefix + "0123456789abc", "too long: not ours");
  dir.WriteFile(prefix + "0123456789ag", "not hexadecimal: not ours");
  dir.WriteFile("other.ini.tmp-0123456789ab", "another file's");
  std::filesystem::create_directory(Utf8Path(dir.Join(prefix + "aaaaaaaaaaaa")));
  // Only the two names with exactly twelve hexadecimal digits after the prefix are removed. Names
  // one digit short or long, with a non-hexadecimal digit, or of another file stay, and so does a
  // folder of a matching name.
  EXPECT_EQ(RemoveAtomicWriteLeftovers(file), 2);
  std::vector<std::string> expected = before;
  for (const char* kept : {"0123456789a", "0123456789abc", "0123456789ag", "aaaaaaaaaaaa"}) {
    expected.push_back(prefix + kept);
  }
  expected.push_back("other.ini.tmp-0123456789ab");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FolderListing(dir.path()), expected);
  EXPECT_EQ(ReadFile(file), "keep");
}

TEST(DynamicLibraryTest, LoadsFromTheProgramFolderAndFindsEntries) {
  const std::string name = FileNamePart(NativePath(TARVO_TEST_LIBRARY));
  auto library = DynamicLibrary::Load(name);
  ASSERT_NE(library, nullptr) << name;
  // Calling the found entry proves the address is callable code, and its result checks it is the
  // library's own entry.
  auto entry = reinterpret_cast<int (*)()>(library->Find("TarvoTestEntry"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry(), 4217);
  EXPECT_EQ(library->Find("NoSuchEntry"), nullptr);
  EXPECT_EQ(DynamicLibrary::Load("tarvo_no_such_library_here"), nullptr);
  // Given folders, only those are searched.
  EXPECT_NE(DynamicLibrary::Load(name, {ProgramFolder()}), nullptr);
  // An empty folder list searches nothing, and a folder without the library finds nothing. Given
  // folders replace the default search and never add to it.
  EXPECT_EQ(DynamicLibrary::Load(name, {}), nullptr);
  TempDir empty;
  EXPECT_EQ(DynamicLibrary::Load(name, {empty.path()}), nullptr);
}

TEST(DynamicLibraryTest, TheSearchTakesTheFirstFolderThatHoldsTheLibrary) {
  TempDir dir;
  const std::string first = dir.Join("first");
  const std::string second = dir.Join("second");
  dir.WriteFile("second/lib.x", "x");
  const std::string in_second = second + kSep + "lib.x";
  std::filesystem::create_directory(Utf8Path(first));
  // With the library only in second, that folder's path is returned. Once first holds it too,
  // first wins, with or without a trailing separator.
  EXPECT_EQ(FindLibrary("lib.x", {first, second}), in_second);
  dir.WriteFile("first/lib.x", "x");
  const std::string in_first = first + kSep + "lib.x";
  EXPECT_EQ(FindLibrary("lib.x", {first + kSep, second}), in_first);
  EXPECT_EQ(FindLibrary("lib.x", {}), "");
  EXPECT_EQ(FindLibrary("missing.x", {first, second}), "");
  // A folder of that name is no library; a name with a separator is no library name.
  std::filesystem::create_directory(Utf8Path(dir.Join("first") + kSep + "dir.x"));
  // FindLibrary requires a file, so a folder named like the library does not count.
  EXPECT_EQ(FindLibrary("dir.x", {first}), "");
  EXPECT_EQ(FindLibrary("first" + kSep + "lib.x", {dir.path()}), "");
  // A name holding a separator, or "..", is rejected before any folder is searched.
  EXPECT_EQ(FindLibrary("..", {first}), "");
}

TEST(DynamicLibraryTest, TheProgramFolderComesFirstAndNoFolderIsRelative) {
  const std::vector<std::string> folders = LibraryFolders();
  ASSERT_FALSE(folders.empty());
  EXPECT_EQ(folders.front(), ProgramFolder());
  for (const std::string& folder : folders) {
    ASSERT_FALSE(folder.empty());
    // Absolute means a leading '/' or, on Windows, a drive letter followed by ':' at index 1.
    EXPECT_TRUE(folder[0] == '/' || (folder.size() > 2 && folder[1] == ':')) << folder;
  }
}

TEST(DynamicLibraryTest, NeverLoadsFromTheCurrentDirectory) {
  TempDir dir;
  const std::string library = NativePath(TARVO_TEST_LIBRARY);
  const std::string planted_name = "planted_" + FileNamePart(library);
  // A copy under another name ensures that no folder of the normal search holds it.
  ASSERT_TRUE(CopyFile(library, dir.Join(planted_name), false));
  const auto old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(Utf8Path(dir.path()));
  auto planted = DynamicLibrary::Load(planted_name);
  // The working folder is restored before any check, so a failing EXPECT cannot leave later tests
  // running in the temporary folder.
  std::filesystem::current_path(old_cwd);
  EXPECT_EQ(planted, nullptr);
  // A full path is refused as well, so Load cannot be pointed at an arbitrary file.
  EXPECT_EQ(DynamicLibrary::Load(dir.Join(planted_name)), nullptr) << "a path is no library name";
}

TEST(SystemTest, LocalDateIsToday) {
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  const Date date = LocalDate();
  // Around midnight the two calls may see different days; take the date again then.
  const Date again = LocalDate();
  ASSERT_EQ(date.day, again.day);
  EXPECT_EQ(date.year, local->tm_year + 1900);
  EXPECT_EQ(date.month, local->tm_mon + 1);
  EXPECT_EQ(date.day, local->tm_mday);
}

TEST(SystemTest, SystemFoldersExistWithoutTrailingSeparator) {
  for (const std::string& folder : {WindowsDirectory(), SystemDirectory()}) {
    ASSERT_FALSE(folder.empty());
    // Both folders come without a trailing separator and exist.
    EXPECT_NE(folder.back(), kPathSeparator) << folder;
    EXPECT_TRUE(FolderExists(folder)) << folder;
  }
}

TEST(SystemTest, DefaultBackupFilesAreSixFullPaths) {
  const auto files = DefaultBackupFiles();
  // Each of the six entries has both a folder part and a name part, so it is a full path.
  ASSERT_EQ(files.size(), 6u);
  for (const std::string& f : files) {
    EXPECT_FALSE(FolderPart(f).empty()) << f;
    EXPECT_FALSE(FileNamePart(f).empty()) << f;
  }
}

}  // namespace
}  // namespace tarvo::platform

namespace tarvo::platform {

// Holds a file open as a writer of a temporary does (POSIX: an exclusive flock; Windows: open
// with sharing, which an exclusive open then meets); defined in each system's test file.
void* HoldAsWriter(const std::string& path);
// Ends the hold that HoldAsWriter returned.
void ReleaseWriter(void* held);

namespace {

using tarvo::testing::TempDir;

// Holds a file as a writer would for the life of the object, so the hold ends at the end of its
// scope even when a check fails.
class HeldTemporary {
 public:
  explicit HeldTemporary(const std::string& path) : held_(HoldAsWriter(path)) {
    EXPECT_NE(held_, nullptr) << path;
  }
  ~HeldTemporary() { ReleaseWriter(held_); }

 private:
  // The opaque handle from HoldAsWriter, nullptr when the hold failed.
  void* held_;
};

TEST(IdentityTest, SameFileByIdentityOrByNormalisedPath) {
  TempDir dir;
  const std::string sep(1, kPathSeparator);
  const std::string file = dir.WriteFile("bak" + sep + "precious.txt", "x");
  dir.WriteFile("src" + sep + "other.txt", "y");
  const std::string bak = dir.Join("bak");
  struct Case {
    const char* name;
    std::string a, b;
    bool same;
  };
  const Case cases[] = {
      {"one spelling", file, file, true},
      {"through ..", dir.Join("src" + sep + ".." + sep + "bak" + sep + "precious.txt"), file, true},
      {"through .", dir.Join("bak" + sep + "." + sep + "precious.txt"), file, true},
      {"doubled separator", dir.Join("bak" + sep + sep + "precious.txt"), file, true},
      {"another file", dir.Join("src" + sep + "other.txt"), file, false},
      {"folder and file", bak, file, false},
      {"folder through ..", dir.Join("src" + sep + ".." + sep + "bak"), bak, true},
      // Neither exists: the normalised paths decide.
      {"missing, through ..", dir.Join("src" + sep + ".." + sep + "bak" + sep + "new.txt"),
       dir.Join("bak" + sep + "new.txt"), true},
      {"missing below a missing folder", dir.Join("no" + sep + "x" + sep + ".." + sep + "y.txt"),
       dir.Join("no" + sep + "y.txt"), true},
      {"missing, other names", dir.Join("bak" + sep + "a.txt"), dir.Join("bak" + sep + "b.txt"),
       false},
      {"one exists, one not", file, dir.Join("bak" + sep + "new.txt"), false},
  };
  // Each case is checked in both orders, so SameFile must be symmetric.
  for (const Case& c : cases) {
    EXPECT_EQ(SameFile(c.a, c.b), c.same) << c.name << ": " << c.a << " / " << c.b;
    EXPECT_EQ(SameFile(c.b, c.a), c.same) << c.name << " (swapped)";
  }
  // IsInFolder accepts a file reached through "..", a missing file, and a folder given with a
  // trailing separator. It rejects a file one level deeper and a file in another folder.
  EXPECT_TRUE(IsInFolder(dir.Join("src" + sep + ".." + sep + "bak" + sep + "precious.txt"), bak));
  EXPECT_TRUE(IsInFolder(dir.Join("bak" + sep + "missing.txt"), bak + sep));
  EXPECT_FALSE(IsInFolder(dir.Join("bak" + sep + "sub" + sep + "x.txt"), bak));
  EXPECT_FALSE(IsInFolder(dir.Join("src" + sep + "other.txt"), bak));
}

TEST(IdentityTest, KindsOfWhatAPathNames) {
  TempDir dir;
  EXPECT_EQ(KindOf(dir.WriteFile("f.txt", "x")), FileKind::kRegular);
  EXPECT_EQ(KindOf(dir.path()), FileKind::kFolder);
  EXPECT_EQ(KindOf(dir.Join("missing")), FileKind::kMissing);
  // IdentityOf gives a value only for a path that exists.
  EXPECT_TRUE(IdentityOf(dir.Join("f.txt")).has_value());
  EXPECT_FALSE(IdentityOf(dir.Join("missing")).has_value());
}

// Leftovers of interrupted copies go; a copy being written, fresh files, other names, folders
// and links stay.
TEST(IdentityTest, RemoveStaleTemporariesTakesOnlyOurOwnAbandonedFiles) {
  TempDir dir;
  const std::string folder = dir.path();
  // Moves a file's modification time two hours back, old enough for it to count as abandoned.
  const auto age = [&](const std::string& name) {
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
    std::filesystem::last_write_time(Utf8Path(dir.Join(name)), old);
  };
  dir.WriteFile("~copy-abandoned", "half");
  age("~copy-abandoned");
  dir.WriteFile("~copy-readonly", "half");
  age("~copy-readonly");
  ASSERT_TRUE(SetAttributes(dir.Join("~copy-readonly"), kAttrReadOnly));
  dir.WriteFile("~copy-fresh", "being written");
  dir.WriteFile("~copy-held", "being written");
  age("~copy-held");
  dir.WriteFile("precious.txt", "keep");
  age("precious.txt");
  dir.WriteFile("x~copy-1", "keep");
  age("x~copy-1");
  std::filesystem::create_directory(Utf8Path(dir.Join("~copy-folder")));
  {
    // A writer that still holds its temporary (as ReplaceWithCopy does) keeps it.
    HeldTemporary held(dir.Join("~copy-held"));
    // Only ~copy-abandoned and the read-only ~copy-readonly go. ~copy-fresh is too new, ~copy-held
    // is held, and the other names and the folder do not match.
    EXPECT_EQ(RemoveStaleTemporaries(folder, kCopyTemporaryPrefix), 2);
  }
  EXPECT_EQ(FolderListing(folder),
            (std::vector<std::string>{"precious.txt", "x~copy-1", "~copy-folder", "~copy-fresh",
                                      "~copy-held"}));
  // Once its writer is gone, the held one is a leftover too.
  EXPECT_EQ(RemoveStaleTemporaries(folder, kCopyTemporaryPrefix, 0), 2);
}

TEST(IdentityTest, ReplaceWithCopyLeavesNoTemporaryAndRefusesNonFiles) {
  TempDir dir;
  const std::string source = dir.WriteFile("s.txt", "new");
  const std::string target = dir.WriteFile("bak" + std::string(1, kPathSeparator) + "s.txt", "old");
  EXPECT_TRUE(ReplaceWithCopy(source, target, false));
  EXPECT_EQ(tarvo::testing::ReadFile(target), "new");
  // A folder is no file to copy; the reason is there for the run log.
  EXPECT_FALSE(ReplaceWithCopy(dir.path(), target, false));
  // The failure leaves its reason in LastErrorText, the target unchanged and bak holding only
  // s.txt.
  EXPECT_FALSE(LastErrorText().empty());
  EXPECT_EQ(tarvo::testing::ReadFile(target), "new");
  EXPECT_EQ(FolderListing(dir.Join("bak")).size(), 1u);
}

TEST(SystemTest, LocalDateTimeIsNow) {
  const DateTime now = LocalDateTime();
  const Date today = LocalDate();
  EXPECT_EQ(now.date.year, today.year);
  EXPECT_GE(now.hour, 0);
  EXPECT_LT(now.hour, 24);
  EXPECT_LT(now.minute, 60);
  // Up to 60 allows a leap second.
  EXPECT_LT(now.second, 61);
}

}  // namespace
}  // namespace tarvo::platform
