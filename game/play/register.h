#pragma once
// Play: the level in progress, its editing and hints; it also gives the level
// select its board pictures.
// Registered by name for templates and scenes; the program calls this at
// start-up with the other folders' lists.

namespace td {
void RegisterPlayComponents();
}  // namespace td
