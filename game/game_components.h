#pragma once
// Every game folder's component types, for the programs beside the game
// (tests, tools, benchmarks); the game's main lists the same calls itself.

namespace td {
void RegisterGameComponents();
}  // namespace td
