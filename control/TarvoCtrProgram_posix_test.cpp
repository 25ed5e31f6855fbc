// The built program on Linux with no window system (the headless backend in real time, asked for
// by TARVO_UI): nothing can happen, so the session ends as if the user closed the window at once,
// and a first start writes its defaults. The program is copied into a folder of its own, since it
// keeps its settings beside itself.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "control/FirstStartDefaults_testing.h"
#include "tests/support/TestSupport.h"

extern char** environ;

namespace {

TEST(TarvoCtrProgram, FirstStartWithoutWindowSystemWritesTheDefaults) {
  tarvo::testing::TempDir folder;
  const std::string exe = folder.Join("TarvoCTR");
  std::filesystem::copy_file(tarvo::testing::BinDir() + "/TarvoCTR", exe);

  std::vector<std::string> env_text = {"TARVO_UI=headless"};
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string(*e).rfind("TARVO_UI=", 0) != 0) env_text.emplace_back(*e);
  }
  std::vector<char*> env;
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  std::string arg0 = exe;
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, env.data()), 0);

  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 300 && done == 0; ++i) {
    done = waitpid(pid, &status, WNOHANG);
    if (done == 0) usleep(100 * 1000);
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_NE(done, 0) << "the program did not end";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  tarvo::control::ExpectFirstStartDefaults(folder.path());
}

}  // namespace
