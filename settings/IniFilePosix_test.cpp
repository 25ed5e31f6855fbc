// The settings file on POSIX: what may lie at its name besides a regular file.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "settings/IniFile.h"
#include "settings/IniText.h"
#include "settings/SettingsReader.h"
#include "tests/support/TestSupport.h"

namespace tarvo {
namespace {

using testing::TempDir;

TEST(IniFilePosixTest, ANameThatIsNoRegularFileIsRefusedWithoutBlocking) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> make;
  };
  const Case cases[] = {
      {"FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
      {"link to a device",
       [](const std::string& path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); }},
      {"link to a FIFO",
       [](const std::string& path) {
         ASSERT_EQ(mkfifo((path + ".fifo").c_str(), 0600), 0);
         ASSERT_EQ(symlink((path + ".fifo").c_str(), path.c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.Join("tarvo.ini");
    c.make(path);
    IniFile ini(path);
    // A FIFO opened for reading would block here for ever; the test would hang, not fail.
    try {
      ini.ReadInteger("FILES", "Number", 0);
      ADD_FAILURE() << "read without an error";
    } catch (const SettingsReadError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
    }
    EXPECT_THROW(ini.ReadNumberedStrings("FILES", "Number_", 5), SettingsReadError);
    EXPECT_THROW(ini.WriteInteger("Option", "Delay", 1), SettingsWriteError);
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode)) << "left as it was";
  }
}

TEST(IniFilePosixTest, ALinkToARegularFileIsReadAndWrittenThrough) {
  TempDir dir;
  const std::string real = dir.WriteFile("real.ini", "[Option]\r\nDelay=4\r\n");
  const std::string path = dir.Join("tarvo.ini");
  ASSERT_EQ(symlink(real.c_str(), path.c_str()), 0);
  EXPECT_EQ(IniFile(path).ReadInteger("Option", "Delay", 0), 4);
}

TEST(IniFilePosixTest, PathBytesThatAreNoUtf8SurviveAUtf16File) {
  // A POSIX file name may hold any bytes; written into a UTF-16 file and read back, 0xFF must
  // stay 0xFF (not C3 BF), or the backup folder "does not exist".
  TempDir dir;
  const std::string folder = dir.Join("caf\xFF\xE9");
  IniFile ini(dir.WriteFile("tarvo.ini", "\xFF\xFE" + Utf8ToUtf16("[BACKUP]\r\n", false)));
  ini.Write({{"BACKUP", "PATH", folder}, {"FILES", "Number_1", folder + "/x\xC3"}});
  const IniFile again(ini.path());
  EXPECT_EQ(again.ReadString("BACKUP", "PATH", ""), folder);
  EXPECT_EQ(again.ReadNumberedStrings("FILES", "Number_", 1),
            std::vector<std::string>{folder + "/x\xC3"});
  EXPECT_EQ(testing::ReadFile(ini.path()).substr(0, 2), "\xFF\xFE") << "still UTF-16";
}

TEST(IniFilePosixTest, AFileThatCannotBeReadIsNotUnderstood) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 000";
  TempDir dir;
  const std::string path = dir.WriteFile("tarvo.ini", "[FILES]\r\nNumber=1\r\n");
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  const IniFile ini(path);
  EXPECT_EQ(ini.content(), IniFile::Content::kUnreadable);
  EXPECT_FALSE(SettingsReader(ini, schema::Program::kRunner).Understood());
  chmod(path.c_str(), 0600);
}

}  // namespace
}  // namespace tarvo
