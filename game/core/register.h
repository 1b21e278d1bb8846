#pragma once
// The core helpers scenes use (event relays, sandbox set-ups).
// Registered by name for templates and scenes; the program calls this at
// start-up with the other folders' lists.

namespace td {
void RegisterCoreComponents();
}  // namespace td
