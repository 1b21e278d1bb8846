#pragma once
// The application's icon, drawn with the engine's own shapes and the game's
// palette: the window shows it, and the icon tool writes it at every size
// a desktop asks for.
#include <optional>

#include "platform/gfx.h"

namespace td {

// An n×n RGBA picture with real transparency (8 ≤ n ≤ 1024), or nullopt.
std::optional<Image8> DrawAppIcon(int n);

}  // namespace td
