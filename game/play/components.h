#pragma once
// The game's component types, registered by name for templates and scenes.

namespace td {
void RegisterGameComponents();
}  // namespace td
