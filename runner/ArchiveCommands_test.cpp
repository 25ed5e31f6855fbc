/*
 * Pins the exact option strings for each kind, the unpadded stem, and the refusal of paths holding
 * a quote. Strings are compared whole, so any change to their spacing or order must be made here
 * too.
 */
#include "runner/ArchiveCommands.h"

#include <gtest/gtest.h>

#include "platform/Platform.h"

namespace tarvo::runner {
namespace {

TEST(ArchiveCommands, OptionsForEachSelfExtractingKind) {
  EXPECT_EQ(AddCommandOptions(0), "a -n -a1");
  EXPECT_EQ(AddCommandOptions(1), "a -+ -n -a1");
  EXPECT_EQ(AddCommandOptions(2), "a -+ -n -a1 -h0");
  // Kinds 3 and -1 reach the default from above and from below.
  EXPECT_EQ(AddCommandOptions(3), std::nullopt);
  EXPECT_EQ(AddCommandOptions(-1), std::nullopt);
  EXPECT_EQ(ConversionOptions(0), std::nullopt);
  EXPECT_EQ(ConversionOptions(1), "-+ -n -gw2 -x1 -y1");
  EXPECT_EQ(ConversionOptions(2), "-+ -n -x1 -y1");
  EXPECT_EQ(ConversionOptions(3), std::nullopt);
}

TEST(ArchiveCommands, StemIsBaseAndNumberWithoutPadding) {
  EXPECT_EQ(ArchiveStem("TARVO", 3), "TARVO3");
  EXPECT_EQ(ArchiveStem("TARVO", 12), "TARVO12");
  EXPECT_EQ(ArchiveStem("TARVO", 0), "TARVO0");
  EXPECT_EQ(ArchiveStem("", 1), "1");
}

TEST(ArchiveCommands, QuotingRefusesPathsWithAQuote) {
  EXPECT_EQ(Quoted("D:\\BAK\\TARVO3.LZH"), "\"D:\\BAK\\TARVO3.LZH\"");
  EXPECT_EQ(Quoted("/tmp/a b"), "\"/tmp/a b\"");
  // A quote in the middle of the path would end the argument early and leave -r to be read as an
  // option.
  EXPECT_EQ(Quoted("/tmp/x\" -r \"y"), std::nullopt);
  EXPECT_EQ(Quoted("\""), std::nullopt);
}

}  // namespace
}  // namespace tarvo::runner
