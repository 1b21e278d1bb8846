#pragma once
// The sandbox scene's own components.

namespace td {
void RegisterSandboxComponents();
}  // namespace td
