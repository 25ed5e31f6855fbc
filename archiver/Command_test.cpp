// The command dialect: every documented form is understood as meant, and anything else is
// refused with a reason.
#include "archiver/Command.h"

#include <gtest/gtest.h>

namespace tarvo::lzh {
namespace {

struct Accepted {
  const char* line;
  UnlhaCommand::Kind kind;
  int level;
  bool keep_attributes;
  bool gui;
  std::vector<std::string> files;
};

// Every documented option, in any order. The lines the runner really composes are read in
// runner/ArchiveCommandLines_test.cpp, built by the runner's own functions.
TEST(ParseUnlhaCommand, TakesEveryDocumentedOptionInAnyOrder) {
  using K = UnlhaCommand::Kind;
  const Accepted cases[] = {
      {R"(a -a1 -h0 -+ -n "D:\BAK\TARVO3.LZH" "D:\BAK\SYSTEM.DAT" )",
       K::kAdd,
       0,
       true,
       false,
       {R"(D:\BAK\SYSTEM.DAT)"}},
      {R"(a -h2 -a0 "D:\BAK\TARVO3.LZH" "D:\BAK\SYSTEM.DAT")",
       K::kAdd,
       2,
       false,
       false,
       {R"(D:\BAK\SYSTEM.DAT)"}},
      {R"(s -y1 -gw2 -x1 -n -+ "D:\BAK\TARVO3.LZH" )", K::kMakeSfx, 2, false, true, {}},
      {R"(s "D:\BAK\TARVO3.LZH")", K::kMakeSfx, 2, false, false, {}},
      // Several files, tabs, no trailing blank, paths with blanks.
      {"a -h1 -a0 \"/tmp/a b.lzh\"\t\"/tmp/x y\" \"/tmp/z\"",
       K::kAdd,
       1,
       false,
       false,
       {"/tmp/x y", "/tmp/z"}},
      {"  a \"/tmp/a.lzh\" \"/tmp/x\"", K::kAdd, 2, false, false, {"/tmp/x"}},
      {R"(t -+ -n "D:\BAK\TARVO3.LZH" )", K::kTest, 2, false, false, {}},
      {R"(t "D:\BAK\TARVO3.LZH")", K::kTest, 2, false, false, {}},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto cmd = ParseUnlhaCommand(c.line, &error);
    ASSERT_TRUE(cmd.has_value()) << c.line << ": " << error;
    EXPECT_EQ(cmd->kind, c.kind) << c.line;
    EXPECT_EQ(cmd->header_level, c.level) << c.line;
    EXPECT_EQ(cmd->keep_attributes, c.keep_attributes) << c.line;
    EXPECT_EQ(cmd->gui_sfx, c.gui) << c.line;
    EXPECT_EQ(cmd->files, c.files) << c.line;
  }
  std::string error;
  EXPECT_EQ(ParseUnlhaCommand(R"(a -n -a1 "D:\BAK\T 3.LZH" "D:\BAK\S.DAT" )", &error)->archive,
            R"(D:\BAK\T 3.LZH)");
}

TEST(ParseUnlhaCommand, RefusesEverythingElse) {
  const char* const lines[] = {
      "",
      "   ",
      "x -n \"a.lzh\" \"f\"",    // unknown command
      "A -n \"a.lzh\" \"f\"",    // commands are lower case
      "e \"a.lzh\"",             // extraction is not offered
      "\"a\" \"a.lzh\" \"f\"",   // quoted command
      "a -q \"a.lzh\" \"f\"",    // unknown option
      "a -h3 \"a.lzh\" \"f\"",   // no such header level
      "a -gw2 \"a.lzh\" \"f\"",  // an option of the other command
      "s -a1 \"a.lzh\"",         // likewise
      "s -x0 \"a.lzh\"",         // the stubs cannot do otherwise
      "a -n",                    // missing archive
      "s -+ -n -x1 -y1 ",        // missing archive
      "a -n \"a.lzh\"",          // nothing to add
      "s \"a.lzh\" \"f\"",       // s takes no file
      "t \"a.lzh\" \"f\"",       // nor does t
      "t -a1 \"a.lzh\"",         // t takes no option of the other commands
      "t -gw2 \"a.lzh\"",
      "t -n",                       // missing archive
      "a -n a.lzh \"f\"",           // missing quotes
      "a -n \"a.lzh\" f",           // missing quotes
      "a -n \"a.lzh \"f\"",         // quotes out of step
      "a -n \"a.lzh\" \"f",         // unterminated quote
      "s -n \"a.lzh",               // unterminated quote
      "a -n \"a.lzh\"\"f\"",        // no blank between paths
      "a -n \"\" \"f\"",            // empty archive path
      "a -n \"a.lzh\" \"f\" -a1",   // option after the paths
      "a - \"a.lzh\" \"f\"",        // a lone dash
      "a -n \"a.lzh\" \"f\" \x01",  // control character
      "a\x0b-n \"a.lzh\" \"f\"",    // vertical tab is not a separator
  };
  for (const char* line : lines) {
    std::string error;
    EXPECT_FALSE(ParseUnlhaCommand(line, &error).has_value()) << "accepted: " << line;
    EXPECT_FALSE(error.empty()) << line;
  }
}

}  // namespace
}  // namespace tarvo::lzh
