// The values the crash-safety test writes: a round number, the key's number and padding, so
// that a value cut anywhere is told from a whole one.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "settings/IniText.h"

namespace tarvo::test_writer {

inline constexpr int kKeys = 16;

inline std::string Value(int round, int key) {
  return "round " + std::to_string(round) + " key " + std::to_string(key) + " " +
         std::string(160, static_cast<char>('a' + key % 26)) + " end";
}

// The round of a whole value of any key, or -1 for anything else.
inline int RoundOf(const std::string& value) {
  int round = 0;
  int key = 0;
  if (std::sscanf(value.c_str(), "round %d key %d ", &round, &key) != 2) return -1;
  return Value(round, key) == value ? round : -1;
}

// The save of the "save" form: every key of Run and a file list, all of round `round`.
inline constexpr int kSaveEntries = 300;
inline std::vector<IniEntry> SaveEntries(int round) {
  std::vector<IniEntry> entries;
  entries.push_back({"FILES", "Number", std::to_string(round)});
  for (int n = 1; n <= kSaveEntries; ++n) {
    entries.push_back({"FILES", "Number_" + std::to_string(n), Value(round, n)});
  }
  for (int key = 0; key < kKeys; ++key) {
    entries.push_back({"Run", "Key" + std::to_string(key), Value(round, key)});
  }
  return entries;
}

}  // namespace tarvo::test_writer
