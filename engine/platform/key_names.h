#pragma once
// Key names as the window reports them ("Tab", "Return", "Left", "Z"), for
// whoever names keys without a window (input scripts).
#include <string>

namespace td {

// True when a key press reported by the window can carry exactly this name:
// "Return" and "Z" are, "Enter", "z" and "Lefty" are not.
bool IsKeyName(const std::string& name);

}  // namespace td
