#pragma once
// The ad stand-ins.
// Registered by name for templates and scenes; the program calls this at
// start-up with the other folders' lists.

namespace td {
void RegisterAdComponents();
}  // namespace td
