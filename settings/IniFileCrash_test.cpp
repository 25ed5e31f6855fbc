// Crash safety and concurrency of the settings file: a writer killed at random moments, a few
// hundred times, always leaves a file that reads whole and no leftovers once the next write has
// run; two programs writing at once lose none of each other's keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>
#include <thread>

#include "platform/Platform.h"
#include "settings/IniFile.h"
#include "settings/testing/WriterValues.h"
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

// The names in the folder, without the write lock's own file and the test's ready files.
std::vector<std::string> FolderEntries(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(
           std::filesystem::path(std::u8string(dir.path().begin(), dir.path().end())))) {
    const auto u8 = e.path().filename().u8string();
    std::string name(u8.begin(), u8.end());
    if (name == ".tarvo.ini.lock" || name == "tarvo.ini.lock" || name.rfind("ready", 0) == 0) {
      continue;
    }
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(IniFileCrashTest, TwoWritersAtOnceLoseNothing) {
  TempDir dir;
  const std::string path = dir.WriteFile("tarvo.ini", "[Keep]\r\nA=1\r\n");
  const std::string start = dir.Join("start");
  constexpr int kKeys = 300;
  testing::ChildProcess a(NativePath(TARVO_TEST_WRITER),
                          {"keys", path, "Runner", std::to_string(kKeys), start});
  testing::ChildProcess b(NativePath(TARVO_TEST_WRITER),
                          {"keys", path, "Control", std::to_string(kKeys), start});
  dir.WriteFile("start", "go");
  ASSERT_EQ(a.Wait(), 0);
  ASSERT_EQ(b.Wait(), 0);
  const IniFile ini(path);
  int survived = 0;
  for (const char* section : {"Runner", "Control"}) {
    for (int key = 0; key < kKeys; ++key) {
      const std::string value = ini.ReadString(section, "K" + std::to_string(key), "<lost>");
      EXPECT_EQ(value, "v" + std::to_string(key)) << section << " K" << key;
      if (value != "<lost>") ++survived;
    }
  }
  EXPECT_EQ(ini.ReadString("Keep", "A", ""), "1");
  std::cout << "keys written: " << 2 * kKeys << ", kept: " << survived << "\n";
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"start", "tarvo.ini"}));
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
    if (kill % 20 == 19) {
      // A writer killed before its rename leaves its temporary file; the next write, holding
      // the lock that every living writer holds, removes what the dead ones left.
      IniFile(path).WriteString("Keep", "A", "1");
      ASSERT_EQ(FolderEntries(dir), (std::vector<std::string>{"tarvo.ini"})) << "kill " << kill;
    }
  }
  // The kills must have hit the writer in the middle of its rounds, or the test proved nothing.
  EXPECT_GT(cut_rounds, kKills / 4);
  std::cout << "kills: " << kKills << ", rounds cut in the middle: " << cut_rounds << "\n";
}

TEST(IniFileCrashTest, KilledSaveLeavesTheWholeOldOrTheWholeNewFile) {
  // A save of many keys is one write: killed at any moment, the file holds every key of one
  // round (the list count with its entries, the options with them), never a mix.
  TempDir dir;
  const std::string path = dir.Join("tarvo.ini");
  const std::string preamble = "; kept\r\n[Keep]\r\nA=1\r\n\r\n";
  std::mt19937 random(20261218);
  constexpr int kKills = 200;
  int round = 0;
  int rounds_seen = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    WriteWholeRound(path, preamble, round);
    const std::string ready = dir.Join("ready" + std::to_string(kill));
    testing::ChildProcess writer(NativePath(TARVO_TEST_WRITER), {"save", path, ready});
    ASSERT_TRUE(testing::WaitForFile(ready, std::chrono::seconds(60)));
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    writer.Kill();

    const IniFile ini(path);
    ASSERT_EQ(ReadFile(path).substr(0, preamble.size()), preamble) << "after kill " << kill;
    const int newest = test_writer::RoundOf(ini.ReadString("Run", "Key0", ""));
    ASSERT_GT(newest, round) << "after kill " << kill;
    ASSERT_EQ(ini.ReadInteger("FILES", "Number", 0), newest) << "after kill " << kill;
    const std::vector<std::string> entries =
        ini.ReadNumberedStrings("FILES", "Number_", test_writer::kSaveEntries);
    ASSERT_EQ(entries.size(), static_cast<size_t>(test_writer::kSaveEntries));
    for (int n = 1; n <= test_writer::kSaveEntries; ++n) {
      ASSERT_EQ(entries[n - 1], test_writer::Value(newest, n)) << "kill " << kill << " entry " << n;
    }
    for (int key = 0; key < test_writer::kKeys; ++key) {
      ASSERT_EQ(ini.ReadString("Run", "Key" + std::to_string(key), ""),
                test_writer::Value(newest, key))
          << "kill " << kill << " key " << key;
    }
    rounds_seen += newest - round;
    round = newest;
    if (kill % 20 == 19) {
      IniFile(path).WriteString("Keep", "A", "1");
      ASSERT_EQ(FolderEntries(dir), (std::vector<std::string>{"tarvo.ini"})) << "kill " << kill;
    }
  }
  std::cout << "kills: " << kKills << ", saves finished before them: " << rounds_seen << "\n";
}

}  // namespace
}  // namespace tarvo
