#pragma once
// The game's sound player.
// Registered by name for templates and scenes; the program calls this at
// start-up with the other folders' lists.

namespace td {
void RegisterSoundComponents();
}  // namespace td
