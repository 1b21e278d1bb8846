#pragma once
// Brings the analytics side up (social SDK, app-link attribution, event
// pipeline) and is the one door game code reports events through.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analytics/network_utils.h"
#include "scene/object.h"
#include "sdk/analytics_backend.h"
#include "sdk/attributes.h"
#include "sdk/social.h"

namespace td {

class StatisticsController : public Component {
public:
    // The controller active for the running scene's context: the first one
    // created there (empty once it is destroyed).
    static StatisticsController* Instance();

    // Loaded from the stored "first_happen_time" when it becomes active;
    // nothing else uses it.
    std::map<std::string, std::int32_t> first_happen_time;

    std::map<std::string, double> mLastShowTime;
    bool firebaseInitialized = false;
    std::vector<std::map<std::string, std::vector<AnalyticsParam>>> attributionCache;

    void Awake() override;

    // Both go to the pipeline unchanged (sampled and held there).
    void LogEvent(const std::string& eventId, std::optional<Attributes> attributes = std::nullopt);
    void LogEventWithParam(const std::string& eventId, std::optional<Attributes> attributes = std::nullopt);

    // "ad_netstate" with the measured state and the seconds the check took.
    static void LogAdNetstate(const std::string& state, double delay);
    // The ad-mediation SDK names its version here when it starts; it is
    // sent with "ad_netstate".
    static void SetAdSdkVersion(std::string version);

    // Straight to the backend, bypassing the pipeline; failures become a warning.
    static void FireBaseLogEvenWithTryCatch(const std::string& eventId);

    // Whole seconds since the epoch, rounded to nearest (halves to even).
    static std::int64_t UTCCurrent();
    static std::int64_t UTCSecondsRounded(std::chrono::system_clock::time_point t);
    // Since the epoch with fractions: milliseconds when `mill`, else seconds.
    static double GetUTCCurrentTimeStamp(bool mill);

    // Social SDK callbacks.
    void InitCallback();
    void OnHideGame(bool isGameShown);
    void OnDeepLinkCallback(const AppLinkResult& result);
    void OnDeferredAppLinkCallback(const AppLinkResult& result);

    // Throws UrlError for an address that is not absolute (the link
    // callbacks turn that into one log line).
    void ParseFBDeepLink(const std::string& url);
    // Stores, sets and reports the install attribution, once per installation.
    void Attribution(const QueryMap& querys);

    // Tests only: forget the current context's active controller.
    static void ResetForTests();

private:
    void HandleLink(const AppLinkResult& result, const char* which);
};

}  // namespace td
