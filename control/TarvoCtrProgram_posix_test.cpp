// The built program on Linux with no window system (the headless backend in real time, asked for
// by TARVO_UI): nothing can happen, so the session ends as if the user closed the window at once,
// and a first start writes its defaults. The program is copied into a folder of its own, since it
// keeps its settings beside itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "control/testing/FirstStartDefaults.h"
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

}  // namespace
