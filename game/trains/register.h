#pragma once
// Trains, stations and their guests.
// Registered by name for templates and scenes; the program calls this at
// start-up with the other folders' lists.

namespace td {
void RegisterTrainComponents();
}  // namespace td
