// The command lines an archive backup passes, composed by the runner's own functions
// (ArchiveCommands for the pieces, ComposeUnlhaLine for the joining), read by the archiver's
// parser: each self-extracting kind must reach the library as the archive it asks for.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "archiver/Command.h"
#include "runner/ArchiveCommands.h"
#include "runner/Lhacall.h"

namespace tarvo::runner {
namespace {

using lzh::ParseUnlhaCommand;
using lzh::UnlhaCommand;

struct KindCase {
  int32_t sfx_kind;
  int header_level;  // of the added members
  bool converts;
  bool gui_stub;  // of the conversion
};

// A Windows path, and a Linux one with blanks: the runner quotes both the same way.
const std::string kArchives[] = {R"(D:\BAK\TARVO3.LZH)", "/home/user/my backups/TARVO3.LZH"};
const std::string kCopies[] = {R"(D:\BAK\SYSTEM.DAT)", "/home/user/my backups/user.dat"};

UnlhaCommand Parse(const std::vector<std::string>& parts) {
  const std::string line = ComposeUnlhaLine(parts);
  std::string error;
  const std::optional<UnlhaCommand> command = ParseUnlhaCommand(line, &error);
  EXPECT_TRUE(command.has_value()) << line << ": " << error;
  return command.value_or(UnlhaCommand{});
}

TEST(ArchiveCommandLines, TheLibraryReadsEachKindsLinesAsTheRunnerMeansThem) {
  const KindCase kinds[] = {
      {0, 2, false, false},  // a plain archive
      {1, 2, true, true},    // self-extracting for Windows
      {2, 0, true, false},   // self-extracting for DOS: level-0 headers
  };
  for (const KindCase& k : kinds) {
    for (size_t p = 0; p < std::size(kArchives); ++p) {
      SCOPED_TRACE("SfxKind " + std::to_string(k.sfx_kind) + ", " + kArchives[p]);
      const std::optional<std::string> add = AddCommandOptions(k.sfx_kind);
      ASSERT_TRUE(add.has_value());
      const UnlhaCommand added = Parse({*add, *Quoted(kArchives[p]), *Quoted(kCopies[p])});
      EXPECT_EQ(added.kind, UnlhaCommand::Kind::kAdd);
      EXPECT_EQ(added.archive, kArchives[p]);
      EXPECT_EQ(added.files, std::vector<std::string>{kCopies[p]});
      EXPECT_EQ(added.header_level, k.header_level);
      EXPECT_TRUE(added.keep_attributes);

      const std::optional<std::string> convert = ConversionOptions(k.sfx_kind);
      EXPECT_EQ(convert.has_value(), k.converts);
      if (!convert) continue;
      const UnlhaCommand converted = Parse({kConversionCommand, *convert, *Quoted(kArchives[p])});
      EXPECT_EQ(converted.kind, UnlhaCommand::Kind::kMakeSfx);
      EXPECT_EQ(converted.archive, kArchives[p]);
      EXPECT_TRUE(converted.files.empty());
      EXPECT_EQ(converted.gui_sfx, k.gui_stub);
    }
  }
}

}  // namespace
}  // namespace tarvo::runner
