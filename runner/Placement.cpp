#include "runner/Placement.h"

namespace tarvo::runner {

int32_t CentredOffset(int32_t screen_extent, int32_t window_extent) {
  // C++ division truncates toward zero, as the placement asks; the difference is taken in 64
  // bits so extreme stored sizes cannot overflow.
  return static_cast<int32_t>((static_cast<int64_t>(screen_extent) - window_extent) / 2);
}

WindowPosition PlaceWindow(int32_t bar_location, int32_t screen_width, int32_t screen_height,
                           int32_t window_width, int32_t window_height,
                           const WindowPosition& stored) {
  if (bar_location == 0) {
    return {CentredOffset(screen_width, window_width), CentredOffset(screen_height, window_height)};
  }
  if (bar_location == 1) return {0, 0};
  return stored;
}

}  // namespace tarvo::runner
