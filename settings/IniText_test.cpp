// Changes to the text of a profile file: where a write puts its line, and that nothing else moves.
#include "settings/IniText.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

std::string Same(std::string_view s) {
  return std::string(s);
}

struct SetCase {
  const char* name;
  std::string before;
  std::string section, key, value;
  std::string after;
};

TEST(IniTextTest, WritesGoWhereTheRulesSay) {
  const SetCase cases[] = {
      {"value replaced in place", "; top\r\n[A]\r\nk=old\r\nj=1\r\n[B]\r\nk=b\r\n", "A", "k", "new",
       "; top\r\n[A]\r\nk=new\r\nj=1\r\n[B]\r\nk=b\r\n"},
      {"key spelling and blanks before = kept", "[A]\r\n  KEY = old  \r\n", "a", "key", "v",
       "[A]\r\n  KEY =v\r\n"},
      {"LF line ends of untouched lines kept", "[A]\nk=old\nj=1\n", "A", "k", "new",
       "[A]\nk=new\nj=1\n"},
      {"first of duplicate sections and keys", "[A]\r\nk=1\r\nk=2\r\n[A]\r\nk=3\r\n", "A", "k", "9",
       "[A]\r\nk=9\r\nk=2\r\n[A]\r\nk=3\r\n"},
      {"key line without = gets one", "[A]\r\nk\r\n", "A", "k", "v", "[A]\r\nk=v\r\n"},
      {"new key at the end of its section", "[A]\r\nk=1\r\n\r\n[B]\r\nx=2\r\n", "A", "n", "5",
       "[A]\r\nk=1\r\nn=5\r\n\r\n[B]\r\nx=2\r\n"},
      {"new key after a LF line", "[A]\nk=1\n\n[B]\n", "A", "n", "5", "[A]\nk=1\nn=5\r\n\n[B]\n"},
      {"new key in an empty section", "[A]\r\n[B]\r\n", "A", "n", "5", "[A]\r\nn=5\r\n[B]\r\n"},
      {"new key where the file has no final line end", "[A]\r\nk=1", "A", "n", "5",
       "[A]\r\nk=1\r\nn=5\r\n"},
      {"new key not in a later duplicate section", "[A]\r\nk=1\r\n[B]\r\n[A]\r\n", "A", "n", "5",
       "[A]\r\nk=1\r\nn=5\r\n[B]\r\n[A]\r\n"},
      {"new section at the end", "[A]\r\nk=1\r\n", "B", "x", "2",
       "[A]\r\nk=1\r\n\r\n[B]\r\nx=2\r\n"},
      {"new section after a blank line", "[A]\r\nk=1\r\n\r\n", "B", "x", "2",
       "[A]\r\nk=1\r\n\r\n[B]\r\nx=2\r\n"},
      {"new section where the file has no final line end", "[A]\r\nk=1", "B", "x", "2",
       "[A]\r\nk=1\r\n\r\n[B]\r\nx=2\r\n"},
      {"empty file", "", "B", "x", "2", "[B]\r\nx=2\r\n"},
      {"section only in other case", "[files]\r\nnumber=1\r\n", "FILES", "Number", "2",
       "[files]\r\nnumber=2\r\n"},
      {"byte order mark kept", "\xEF\xBB\xBF", "B", "x", "2", "\xEF\xBB\xBF[B]\r\nx=2\r\n"},
  };
  for (const SetCase& c : cases) {
    IniText text(c.before, Same, Same);
    text.Set(c.section, c.key, c.value);
    EXPECT_EQ(text.raw(), c.after) << c.name;
    EXPECT_EQ(text.Find(c.section, c.key), c.value) << c.name;
  }
}

TEST(IniTextTest, NewLinesAreEncodedAndOldOnesNot) {
  // An encoder that marks what it touched: only the written line may carry the mark.
  const auto upper = [](std::string_view s) {
    std::string out(s);
    for (char& ch : out) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
  };
  IniText text("[a]\r\nold=x\r\n", Same, +upper);
  text.Set("a", "new", "value");
  EXPECT_EQ(text.raw(), "[a]\r\nold=x\r\nNEW=VALUE\r\n");
}

TEST(IniTextTest, ClipCountsUnitsOfTheFileEncoding) {
  // Two units for every character outside ASCII, as a double-byte code page has them.
  const auto units = [](std::string_view ch) -> size_t {
    return static_cast<unsigned char>(ch[0]) < 0x80 ? 1 : 2;
  };
  const std::string kana = "\xEF\xBD\xB1";  // a half-width katakana letter, 3 bytes of UTF-8
  EXPECT_EQ(ClipProfileValue("ab" + kana + "c", 3, +units), "ab") << "never half a character";
  EXPECT_EQ(ClipProfileValue("ab" + kana + "c", 4, +units), "ab" + kana);
  EXPECT_EQ(ClipProfileValue("\"" + kana + "\"", 10, +units), kana);
}

}  // namespace
}  // namespace tarvo
