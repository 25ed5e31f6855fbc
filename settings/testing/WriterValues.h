// The values the crash-safety test writes: a round number, the key's number and padding, so
// that a value cut anywhere is told from a whole one.
#pragma once

#include <cstdio>
#include <string>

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

}  // namespace tarvo::test_writer
