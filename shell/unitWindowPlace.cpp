#include "shell/unitWindowPlace.h"

namespace rp {

bool WindowOnScreen(int left, int top, int width, int height,
                    const std::vector<cScreenRect>& screens) {
  if (screens.empty()) return true;
  // Saved values can be anything: the sums are taken wide enough not to
  // overflow.
  const long long l = left, t = top, r = l + width, b = t + height;
  for (const cScreenRect& s : screens) {
    const long long sl = s.Left, st = s.Top, sr = sl + s.Width, sb = st + s.Height;
    if (l < sr && sl < r && t < sb && st < b) return true;
  }
  return false;
}

}  // namespace rp
