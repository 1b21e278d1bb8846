#include "analytics/analytics_hooks.h"

#include <chrono>

#include "scene/dispatcher.h"
#include "scene/time.h"
#include "sdk/network.h"
#include "sdk/services.h"

namespace td {

void StartAnalytics(const std::filesystem::path& dataDir, const std::string& openUrl, const std::string& deferredUrl) {
    Services::SetDataDir(dataDir);
    Services::SetOpenUrl(openUrl);
    Services::SetDeferredUrl(deferredUrl);
    // The scene clock (virtual when headless).
    Services::SetRealtimeClock([] { return GameTime().realtimeSinceStartup; });
    // Under way on its worker since launch (started here when it was not);
    // the ad manager's network report picks it up.
    StartConnectivityCheck();
}

void StartConnectivityCheck() { Services::Network()->StartCheck(); }

void StopAnalytics() {
    // Held events land once the dependency check's continuation has run.
    Services::WaitIdle(std::chrono::seconds(2),
                       [] { return Dispatcher::Main().Drain(GameTime().realtimeSinceStartup) > 0; });
    Services::Shutdown();
    Services::SetRealtimeClock(nullptr);
}

}  // namespace td
