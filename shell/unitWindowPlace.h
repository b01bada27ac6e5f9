// Keeping a restored window where the user can see it: a saved position
// from another screen layout, or a damaged one, must not open the window
// off every screen.
#pragma once

#include <vector>

namespace rp {

// A screen's available area (without panels and docks), in desktop
// coordinates.
struct cScreenRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
};

// True when the window's frame overlaps the available area of at least one
// screen, or when no screen is known (nothing to judge by).
bool WindowOnScreen(int left, int top, int width, int height,
                    const std::vector<cScreenRect>& screens);

}  // namespace rp
