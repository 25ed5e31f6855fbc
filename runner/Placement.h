// Where the runner's bar goes on the screen: the centre, the top left corner, or the position
// stored by the last run. Pure computation, tested apart from any window.
#pragma once

#include <cstdint>

namespace tarvo::runner {

struct WindowPosition {
  int32_t left = 0;
  int32_t top = 0;
  friend bool operator==(const WindowPosition&, const WindowPosition&) = default;
};

// `Form` / `Location`: 0 centre of the screen, 1 top left corner, anything else the stored
// position.
inline bool UsesStoredPosition(int32_t bar_location) {
  return bar_location != 0 && bar_location != 1;
}

// Centres `window` on `screen` along one axis, truncating toward zero (a window larger than the
// screen gets a negative offset).
int32_t CentredOffset(int32_t screen_extent, int32_t window_extent);

// The window's top left corner for `bar_location`; `stored` is used only when
// UsesStoredPosition(bar_location).
WindowPosition PlaceWindow(int32_t bar_location, int32_t screen_width, int32_t screen_height,
                           int32_t window_width, int32_t window_height,
                           const WindowPosition& stored);

}  // namespace tarvo::runner
