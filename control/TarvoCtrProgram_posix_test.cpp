// The built program on Linux with no window system (the headless backend in real time, asked for
// by TARVO_UI): nothing can happen, so the session ends as if the user closed the window at once,
// and a first start writes its defaults. The program is copied into a folder of its own, since it
// keeps its settings beside itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "control/testing/FirstStartDefaults.h"
#include "settings/IniFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(TarvoCtrProgram, FirstStartWithoutWindowSystemWritesTheDefaults) {
  tarvo::testing::TempDir folder;
  const std::string exe = folder.Join("TarvoCTR");
  std::filesystem::copy_file(tarvo::testing::BinDir() + "/TarvoCTR", exe);

  tarvo::testing::ChildOptions options;
  options.environment = {"TARVO_UI=headless"};
  tarvo::testing::ChildProcess program(exe, {}, options);
  ASSERT_TRUE(program.WaitFor(std::chrono::seconds(30))) << "the program did not end";
  EXPECT_EQ(program.Wait(), 0);

  tarvo::control::ExpectFirstStartDefaults(folder.path());
}

// The backup drive unplugged when the program starts: nobody is there to answer the question,
// which keeps what is stored as its default, so the session's save writes the folder and the
// missing file back as they were instead of the program folder and a shorter list.
TEST(TarvoCtrProgram, AMissingFolderAndFileAreKeptWhenNobodyAnswers) {
  tarvo::testing::TempDir folder;
  const std::string exe = folder.Join("TarvoCTR");
  std::filesystem::copy_file(tarvo::testing::BinDir() + "/TarvoCTR", exe);
  const std::string present = folder.WriteFile("data/present.txt", "here");
  const std::string gone_file = folder.Join("unplugged/letter.txt");
  const std::string gone_folder = folder.Join("unplugged/bak");
  folder.WriteFile("tarvo.ini", "[FILES]\nNumber=2\nNumber_1=" + present + "\nNumber_2=" +
                                    gone_file + "\n[BACKUP]\nPATH=" + gone_folder + "\n");

  tarvo::testing::ChildOptions options;
  options.environment = {"TARVO_UI=headless"};
  tarvo::testing::ChildProcess program(exe, {}, options);
  ASSERT_TRUE(program.WaitFor(std::chrono::seconds(30))) << "the program did not end";
  EXPECT_EQ(program.Wait(), 0);

  const tarvo::IniFile ini(folder.Join("tarvo.ini"));
  EXPECT_EQ(ini.ReadString("BACKUP", "PATH", "<missing>"), gone_folder);
  EXPECT_EQ(ini.ReadInteger("FILES", "Number", 0), 2);
  EXPECT_EQ(ini.ReadString("FILES", "Number_1", "<missing>"), present);
  EXPECT_EQ(ini.ReadString("FILES", "Number_2", "<missing>"), gone_file);
  // Written by this session's save, not left as it was.
  EXPECT_EQ(ini.ReadString("Version", "TARVO_CTR", "<missing>"), "0.1.2");
}

}  // namespace
