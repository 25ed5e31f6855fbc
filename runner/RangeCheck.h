// The range check of the runner's 16-bit settings fields: a stored value that does not fit is
// an error, never silently cut to 16 bits.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace tarvo::runner {

// What the framework's guard shows when a stored number does not fit its field.
inline constexpr char kRangeCheckErrorText[] = "Range check error";

class RangeCheckError : public std::range_error {
 public:
  RangeCheckError() : std::range_error(kRangeCheckErrorText) {}
};

// `value` as a 16-bit unsigned field; throws RangeCheckError outside 0..65535.
inline uint16_t CheckedWord(int64_t value) {
  if (value < 0 || value > 0xFFFF) throw RangeCheckError();
  return static_cast<uint16_t>(value);
}

}  // namespace tarvo::runner
