#pragma once
// The analytics stand-ins' place in the program: where they write, the
// launch links, the clock they read, and the wait for work in flight.
#include <filesystem>
#include <string>

namespace td {

// As soon as the stored settings are read (they name where it goes): the
// helper loads its libraries while the window opens and the scene loads,
// so a short run finds it done at exit instead of waiting for it.
void StartConnectivityCheck();
// Before the scene loads: its components log and read the clock at creation.
void StartAnalytics(const std::filesystem::path& dataDir, const std::string& openUrl, const std::string& deferredUrl);
// At exit, before the final save: held events land (at most 2 s of real time).
void StopAnalytics();

}  // namespace td
