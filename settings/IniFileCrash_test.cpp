// Crash safety of the settings file: a writer killed at random moments, a few hundred times,
// always leaves a file that reads whole.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <random>
#include <thread>

#include "platform/Platform.h"
#include "settings/IniFile.h"
#include "settings/WriterValues.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace tarvo {
namespace {

using testing::NativePath;
using testing::ReadFile;
using testing::TempDir;

// Rewrites the file with every key at `round`, the state between two rounds of the writer.
void WriteWholeRound(const std::string& path, const std::string& preamble, int round) {
  std::string text = preamble + "[Run]\r\n";
  for (int key = 0; key < test_writer::kKeys; ++key) {
    text += "Key" + std::to_string(key) + "=" + test_writer::Value(round, key) + "\r\n";
  }
  ASSERT_TRUE(platform::WriteFileAtomically(path, text));
}

TEST(IniFileCrashTest, KilledWriterAlwaysLeavesAWholeFile) {
  TempDir dir;
  const std::string path = dir.Join("tarvo.ini");
  const std::string preamble = "; kept\r\n[Keep]\r\nA=1\r\n\r\n";
  std::mt19937 random(20261217);
  constexpr int kKills = 200;
  int round = 0;
  int cut_rounds = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    WriteWholeRound(path, preamble, round);
    const std::string ready = dir.Join("ready" + std::to_string(kill));
    testing::ChildProcess writer(NativePath(TARVO_TEST_WRITER), {path, ready});
    ASSERT_TRUE(testing::WaitForFile(ready, std::chrono::seconds(60)));
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    writer.Kill();

    // Every key holds a whole value: the keys up to some point the new round, the rest the
    // round before it.
    const IniFile ini(path);
    const std::string text = ReadFile(path);
    ASSERT_EQ(text.substr(0, preamble.size()), preamble) << "after kill " << kill;
    const int newest = test_writer::RoundOf(ini.ReadString("Run", "Key0", ""));
    ASSERT_GT(newest, round) << "after kill " << kill;
    bool older_seen = false;
    for (int key = 0; key < test_writer::kKeys; ++key) {
      const std::string value = ini.ReadString("Run", "Key" + std::to_string(key), "");
      const int r = test_writer::RoundOf(value);
      ASSERT_TRUE(r == newest || r == newest - 1)
          << "kill " << kill << " key " << key << ": " << value;
      if (r == newest - 1) older_seen = true;
      ASSERT_FALSE(older_seen && r == newest) << "kill " << kill << " key " << key;
    }
    if (older_seen) ++cut_rounds;
    round = newest;
  }
  // The kills must have hit the writer in the middle of its rounds, or the test proved nothing.
  EXPECT_GT(cut_rounds, kKills / 4);
  std::cout << "kills: " << kKills << ", rounds cut in the middle: " << cut_rounds << "\n";
}

}  // namespace
}  // namespace tarvo
