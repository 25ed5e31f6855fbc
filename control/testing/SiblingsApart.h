// The desktop tests' check that the toolkit kept the layout's gaps: controls that stand apart in
// the layout stand apart in the window too (a caption widened to fit its font must not run into
// its neighbour). Shared by the Qt and the Win32 desktop tests, which differ only in where they
// read a control's rectangle on the screen.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "ui/Controls.h"

namespace tarvo::control {

inline bool Apart(const ui::Rect& a, const ui::Rect& b) {
  return a.left + a.width <= b.left || b.left + b.width <= a.left || a.top + a.height <= b.top ||
         b.top + b.height <= a.top;
}

// Whether two rectangles on the screen share a pixel (an empty one shares none).
inline bool Overlap(const ui::Rect& a, const ui::Rect& b) {
  const bool empty = a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0;
  return !empty && !Apart(a, b);
}

// A control's rectangle as the toolkit placed it (its siblings' in the same coordinates), or
// nothing for a control without a window of its own.
using ScreenRect = std::function<std::optional<ui::Rect>(ui::Control&)>;

// Checks every pair of siblings below `parent` whose layout bounds stand apart; pages of a page
// control share their place and are left out.
inline void ExpectSiblingsApart(ui::Control& parent, const ScreenRect& on_screen) {
  std::vector<std::pair<ui::Control*, ui::Rect>> placed;
  for (ui::Control* child : parent.children()) {
    if (child->kind() == ui::ControlKind::kTabSheet) continue;
    if (const std::optional<ui::Rect> rect = on_screen(*child)) placed.emplace_back(child, *rect);
  }
  for (size_t i = 0; i < placed.size(); ++i) {
    for (size_t j = i + 1; j < placed.size(); ++j) {
      const auto& [a, a_rect] = placed[i];
      const auto& [b, b_rect] = placed[j];
      if (!Apart(a->bounds(), b->bounds())) continue;
      EXPECT_FALSE(Overlap(a_rect, b_rect)) << a->name() << " runs into " << b->name();
    }
  }
  for (ui::Control* child : parent.children()) ExpectSiblingsApart(*child, on_screen);
}

}  // namespace tarvo::control
