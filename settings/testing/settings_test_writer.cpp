// The second process of the settings file's crash-safety and concurrency tests.
//
//   settings_test_writer PATH READY_FILE
//     Continues the numbering found in key Key0 of section Run: writes the next number into
//     Key0, Key1, ... in turn, again and again, until it is killed. Creates READY_FILE after its
//     first write, so the test can kill it at any point of a round.
//   settings_test_writer save PATH READY_FILE
//     As the first form, but each round is one save: Key0 .. Key<kKeys-1> of Run and the file
//     list FILES / Number, Number_1 .. Number_<kSaveEntries>, all in one write. Creates
//     READY_FILE after its first save.
//   settings_test_writer keys PATH SECTION COUNT START_FILE
//     Waits until START_FILE exists (so that two writers start together), then writes the keys
//     K0 .. K<COUNT-1> of SECTION, each once, with the value "v" + number, and ends with 0.
#include <chrono>
#include <string>
#include <thread>

#include "platform/Platform.h"
#include "settings/IniFile.h"
#include "settings/testing/WriterValues.h"

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "keys") {
    tarvo::IniFile ini(argv[2]);
    const int count = std::stoi(argv[4]);
    while (!tarvo::platform::FileExists(argv[5])) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int key = 0; key < count; ++key) {
      ini.WriteString(argv[3], "K" + std::to_string(key), "v" + std::to_string(key));
    }
    return 0;
  }
  if (argc == 4 && std::string(argv[1]) == "save") {
    tarvo::IniFile ini(argv[2]);
    int round = tarvo::test_writer::RoundOf(ini.ReadString("Run", "Key0", ""));
    if (round < 0) return 2;
    for (bool ready = false;;) {
      ini.Write(tarvo::test_writer::SaveEntries(++round));
      if (!ready && !tarvo::platform::WriteFileAtomically(argv[3], "ready")) return 3;
      ready = true;
    }
  }
  if (argc != 3) return 1;
  tarvo::IniFile ini(argv[1]);
  int round = tarvo::test_writer::RoundOf(ini.ReadString("Run", "Key0", ""));
  if (round < 0) return 2;
  for (bool ready = false;;) {
    ++round;
    for (int key = 0; key < tarvo::test_writer::kKeys; ++key) {
      ini.WriteString("Run", "Key" + std::to_string(key), tarvo::test_writer::Value(round, key));
      if (!ready && !tarvo::platform::WriteFileAtomically(argv[2], "ready")) return 3;
      ready = true;
    }
  }
}
