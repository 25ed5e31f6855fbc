/*
 * Checks the bar placement against a table of screen and window sizes for each location, and
 * checks the test that decides when the stored position is read. Location 0 centres, 1 gives the
 * corner, and any other value, negative ones included, returns the stored position unchanged.
 */
#include "runner/Placement.h"

#include <gtest/gtest.h>

namespace tarvo::runner {
namespace {

struct PlacementCase {
  const char* name;
  int32_t location;
  int32_t screen_width, screen_height, window_width, window_height;
  WindowPosition stored;
  WindowPosition expected;
};

TEST(PlaceWindow, CentreCornerOrStoredPosition) {
  // Worked numbers: (800-120)/2 = 340 and (600-40)/2 = 280; 905/2 truncates to 452; (100-121)/2 =
  // -21/2 gives -10, not the floor -11. In the first case, {7, 7} is ignored because location 0
  // never reads it.
  const PlacementCase kCases[] = {
      {"centre, idle box", 0, 800, 600, 120, 40, {7, 7}, {340, 280}},
      {"centre, odd remainder truncates", 0, 1025, 769, 120, 40, {}, {452, 364}},
      {"centre, window wider than the screen truncates toward zero",
       0,
       100,
       30,
       121,
       41,
       {},
       {-10, -5}},
      {"top left corner", 1, 800, 600, 120, 40, {100, 200}, {0, 0}},
      {"stored", 2, 800, 600, 120, 40, {200, 100}, {200, 100}},
      {"stored, negative location", -1, 800, 600, 120, 40, {-5, 9}, {-5, 9}},
  };
  for (const PlacementCase& c : kCases) {
    EXPECT_EQ(PlaceWindow(c.location, c.screen_width, c.screen_height, c.window_width,
                          c.window_height, c.stored),
              c.expected)
        << c.name;
  }
}

TEST(PlaceWindow, OnlyOtherLocationsReadTheStoredPosition) {
  EXPECT_FALSE(UsesStoredPosition(0));
  EXPECT_FALSE(UsesStoredPosition(1));
  EXPECT_TRUE(UsesStoredPosition(2));
  EXPECT_TRUE(UsesStoredPosition(-1));
}

TEST(CentredOffset, TheWideBarOnAn800PixelScreen) {
  EXPECT_EQ(CentredOffset(800, 500), 150);
}

}  // namespace
}  // namespace tarvo::runner
