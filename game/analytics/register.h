#pragma once
// Statistics and A/B test set-up.
// Registered by name for templates and scenes; the program calls this at
// start-up with the other folders' lists.

namespace td {
void RegisterAnalyticsComponents();
}  // namespace td
