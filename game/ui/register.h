#pragma once
// Menus, panels and hints.
// Registered by name for templates and scenes; the program calls this at
// start-up with the other folders' lists.

namespace td {
void RegisterUiComponents();
}  // namespace td
