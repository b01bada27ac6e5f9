// The screens' available areas, for the logic that decides whether a saved
// window position can still be seen.
#pragma once

#include <vector>

#include "shell/unitWindowPlace.h"

namespace rp::ui {

std::vector<cScreenRect> AvailableScreenAreas();

}  // namespace rp::ui
