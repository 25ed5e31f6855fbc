/*
 * Checks upper-casing and case-blind comparison of UTF-8 text: a table of inputs across scripts,
 * each matched against UpperCaseText, then pairs given to SameTextIgnoringCase.
 */
#include "control/TextCase.h"

#include <gtest/gtest.h>

namespace tarvo::control {
namespace {

TEST(TextCase, UpperCaseMapsLettersOfEveryCommonScript) {
  struct Case {
    const char* text;
    const char* upper;
  };
  const Case cases[] = {
      {"x.dat", "X.DAT"},
      {"C:\\Windows", "C:\\WINDOWS"},
      {"äpfel.txt", "ÄPFEL.TXT"},
      {"œuvre ÿ", "ŒUVRE Ÿ"},
      {"łódź", "ŁÓDŹ"},
      {"αβγ", "ΑΒΓ"},
      {"файл", "ФАЙЛ"},
      {"ｆｉｌｅ", "ＦＩＬＥ"},
      {"バックアップ.txt", "バックアップ.TXT"},  // no case: unchanged
      {"ﾊﾞｯｸｱｯﾌﾟ", "ﾊﾞｯｸｱｯﾌﾟ"},
      {"\xff\xfe"
       "ab",
       "\xff\xfe"
       "AB"},  // bytes that are no UTF-8 pass through
  };
  for (const Case& c : cases) {
    // The input is streamed into the failure message, so a failing row names itself.
    EXPECT_EQ(UpperCaseText(c.text), c.upper) << c.text;
  }
}

TEST(TextCase, SameTextIgnoringCase) {
  EXPECT_TRUE(SameTextIgnoringCase("c:\\windows", "C:\\WINDOWS"));
  EXPECT_TRUE(SameTextIgnoringCase("Ärger", "äRGER"));
  // Upper case changes letters only, so a trailing separator still makes the texts differ.
  EXPECT_FALSE(SameTextIgnoringCase("C:\\WINDOWS", "C:\\WINDOWS\\"));
  EXPECT_FALSE(SameTextIgnoringCase("a", "b"));
}

}  // namespace
}  // namespace tarvo::control
