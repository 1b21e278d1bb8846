#pragma once
// What the program asks of the game while it runs.

namespace td {
class Scene;

// True while trains move: a run waiting for the board to settle waits.
bool GameBusy(Scene& scene);
// True while the closing screen after the last level shows.
bool EndingShown(Scene& scene);
// The closing screen's "play again": the pack from its first level.
void PlayPackAgain(Scene& scene);
}  // namespace td
