#pragma once
// The level loader.
// Registered by name for templates and scenes; the program calls this at
// start-up with the other folders' lists.

namespace td {
void RegisterLevelComponents();
}  // namespace td
