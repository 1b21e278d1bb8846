#pragma once
// Drawn paths, their segments and handles.
// Registered by name for templates and scenes; the program calls this at
// start-up with the other folders' lists.

namespace td {
void RegisterPathComponents();
}  // namespace td
