#pragma once
// What the program asks of the game while it runs.

namespace td {
class Scene;

// True while trains move: a run waiting for the board to settle waits.
bool GameBusy(Scene& scene);
}  // namespace td
