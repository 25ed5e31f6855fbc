// The second process of the crash-safety test of the settings file.
//
//   settings_test_writer PATH READY_FILE
//     Continues the numbering found in key Key0 of section Run: writes the next number into
//     Key0, Key1, ... in turn, again and again, until it is killed. Creates READY_FILE after its
//     first write, so the test can kill it at any point of a round.
#include <string>

#include "platform/Platform.h"
#include "settings/IniFile.h"
#include "settings/WriterValues.h"

int main(int argc, char** argv) {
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
