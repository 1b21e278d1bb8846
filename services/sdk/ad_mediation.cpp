/*
 * Keeps the process-wide SDK object behind one mutex, building HouseAds on the first request
 * unless another was set before, and lets debug lines through only while a setting, read afresh on
 * each call, is 1.
 */
#include "sdk/ad_mediation.h"

#include <mutex>

#include "base/log.h"
#include "files/settings.h"
#include "sdk/house_ads.h"

namespace td {
namespace {
std::mutex g_sdkMu;
std::shared_ptr<AdMediation> g_sdk;
}  // namespace

bool AdMediation::DebugEnabled() { return Settings::Current().GetInt(kAdDebugLogKey, 0) == 1; }

void AdMediation::DebugLog(std::string_view line) {
    if (DebugEnabled()) Log::Info(line);
}

std::shared_ptr<AdMediation> AdMediation::Get() {
    std::lock_guard lock(g_sdkMu);
    if (!g_sdk) g_sdk = std::make_shared<HouseAds>();
    return g_sdk;
}

// After a null is set, the next Get builds house ads again.
void AdMediation::Set(std::shared_ptr<AdMediation> sdk) {
    std::lock_guard lock(g_sdkMu);
    g_sdk = std::move(sdk);
}

}  // namespace td
