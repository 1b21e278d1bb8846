/*
 * Runs the statistics side of a scene context: the first controller to awake becomes the active
 * one, loads its stored data, and starts the social SDK and the analytics pipeline. Events are
 * forwarded to that pipeline, which samples and holds them. Once the social SDK is ready, it is
 * asked for the launch link and the deferred link; a link's query is turned into campaign, source
 * and medium, which are stored once and then reported.
 */
#include "analytics/statistics_controller.h"

#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>

#include "analytics/ab_test_utils.h"
#include "analytics/firebase_manager.h"
#include "base/log.h"
#include "core/game_state.h"
#include "files/read_file.h"
#include "files/settings.h"
#include "files/stored_keys.h"
#include "scene/context.h"
#include "scene/dispatcher.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "scene/time.h"
#include "sdk/services.h"

namespace td {
namespace {

// The active controller of one scene context.
struct ActiveController {
    Ref<StatisticsController> controller;
    static ActiveController* MakeForContext() { return new ActiveController(); }
};

// Guards the version text, which belongs to the process and not to a scene context.
std::mutex g_versionMu;
std::string g_adSdkVersion;

// A stored text that is not an object of 32-bit integers gives an empty map.
std::map<std::string, std::int32_t> ParseFirstHappenTime(const std::string& text) {
    std::map<std::string, std::int32_t> out;
    nlohmann::json j;
    std::string error;
    if (!ParseJson(text, j, error) || !j.is_object()) {
        Log::Warn("statistics: stored \"first_happen_time\" is not a JSON object; ignored");
        return {};
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        const auto& v = it.value();
        bool ok = v.is_number_integer();
        // The parser stores non-negative numbers as unsigned, so they are compared as unsigned
        // first; a huge one read as int64 could turn negative and pass. 2147483647 is accepted and
        // 2147483648 is not.
        if (ok && v.is_number_unsigned())
            ok = v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
        else if (ok)
            ok = v.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                 v.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
        if (!ok) {
            Log::Warn("statistics: stored \"first_happen_time\" has a non-integer value for '" + it.key() +
                      "'; ignored");
            // One bad value discards the whole map, including entries already read, so callers
            // never see a partly loaded one.
            return {};
        }
        out[it.key()] = static_cast<std::int32_t>(v.get<std::int64_t>());
    }
    return out;
}

}  // namespace

StatisticsController* StatisticsController::Instance() {
    // Null until a controller has awoken in the current context; callers such as the level events
    // test for that.
    return Context::Current().Get<ActiveController>().controller.get();
}

void StatisticsController::ResetForTests() { Context::Current().Drop<ActiveController>(); }

void StatisticsController::Awake() {
    Scene* scene = Obj().GetScene();
    // The object's own scene decides the context, and the current one serves only when the object
    // has no scene.
    Ref<StatisticsController>& active =
        (scene ? scene->context() : Context::Current()).Get<ActiveController>().controller;
    // Leaving here also keeps a second controller from starting the SDKs again or replacing the
    // reporter.
    if (active.get()) return;  // a later controller stays inert
    active = Ref<StatisticsController>(this);
    (void)Dispatcher::Main();

    mLastShowTime.clear();
    Settings& s = Settings::Current();
    first_happen_time = s.HasKey(keys::kFirstHappenTime) ? ParseFirstHappenTime(s.GetString(keys::kFirstHappenTime))
                                                         : std::map<std::string, std::int32_t>{};
    Obj().keepAcrossLoads = true;
    attributionCache.clear();

    // From now on a finished network check becomes an "ad_netstate" event instead of a log line.
    NetworkUtils::SetNetstateReporter(&StatisticsController::LogAdNetstate);

    auto social = Services::Social();
    if (social->IsInitialized()) {
        social->ActivateApp();
        InitCallback();
    } else {
        social->Init(WeakCall(this, &StatisticsController::InitCallback),
                     WeakCall(this, &StatisticsController::OnHideGame));
    }
    // Events logged before this point are held by the pipeline; completion of the check started
    // here releases them.
    FirebaseManager::Initialize();
    // The installation's A/B variant is fixed with the analytics start (made on demand).
    (void)ABTestUtils::Instance();
}

void StatisticsController::LogEvent(const std::string& eventId, std::optional<Attributes> attributes) {
    FirebaseManager::LogEvent(eventId, std::move(attributes));
}

void StatisticsController::LogEventWithParam(const std::string& eventId, std::optional<Attributes> attributes) {
    // Calls the pipeline's LogEvent, not its method of the same name as this one, so sampling and
    // holding still apply.
    FirebaseManager::LogEvent(eventId, std::move(attributes));
}

void StatisticsController::SetAdSdkVersion(std::string version) {
    std::lock_guard lock(g_versionMu);
    g_adSdkVersion = std::move(version);
}

void StatisticsController::LogAdNetstate(const std::string& state, double delay) {
    std::string version;
    {
        std::lock_guard lock(g_versionMu);
        // Copied out so the lock is not held during logging. The text is empty until
        // SetAdSdkVersion has been called.
        version = g_adSdkVersion;
    }
    FirebaseManager::LogEvent("ad_netstate", Attributes{{"value", delay}, {"ad_state", state}, {"version", version}});
}

void StatisticsController::FireBaseLogEvenWithTryCatch(const std::string& eventId) {
    try {
        // Goes straight to the backend, past sampling and holding, so it neither waits for the
        // dependency check nor is dropped by the policy.
        Services::Analytics()->LogEvent(eventId, {});
    } catch (const std::exception& e) {
        Log::Warn("statistics: logging '" + eventId + "' failed: " + e.what());
    }
}

// Rounds to the nearest second, with exact halves going to the even one: 2.5 s gives 2 and 3.5 s
// gives 4.
std::int64_t StatisticsController::UTCSecondsRounded(std::chrono::system_clock::time_point t) {
    constexpr std::int64_t kNs = 1'000'000'000;
    const std::int64_t n = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    std::int64_t q = n / kNs, r = n % kNs;
    // Division truncates toward zero, so -0.25 s first gives q = 0 and r = -250,000,000. The
    // adjustment makes that -1 and 750,000,000, and the rounding below brings it to 0.
    if (r < 0) {  // floor division for times before the epoch
        q -= 1;
        r += kNs;
    }
    if (2 * r > kNs || (2 * r == kNs && (q & 1))) ++q;
    return q;
}

std::int64_t StatisticsController::UTCCurrent() { return UTCSecondsRounded(std::chrono::system_clock::now()); }

double StatisticsController::GetUTCCurrentTimeStamp(bool mill) {
    const double s = UnixTimeSeconds();
    // The fraction is kept in both units: 1.5 seconds becomes 1500.0 milliseconds.
    return mill ? s * 1000.0 : s;
}

void StatisticsController::InitCallback() {
    auto social = Services::Social();
    // Init also reports back here when it failed, so the state is asked again before any other SDK
    // call.
    if (!social->IsInitialized()) {
        Log::Debug("Failed to Initialize the Facebook SDK");
        return;
    }
    Log::Debug("FB to InitCallback the Facebook SDK");
    social->ActivateApp();
    social->LogAppEvent("start");
    // Both links are requested and both end in HandleLink; the first one to yield a full
    // attribution is stored, and the other then changes nothing.
    social->GetAppLink(WeakCall(this, &StatisticsController::OnDeepLinkCallback));
    social->FetchDeferredAppLinkData(WeakCall(this, &StatisticsController::OnDeferredAppLinkCallback));
}

// The argument says whether the game is visible, the opposite of paused, hence the negation.
void StatisticsController::OnHideGame(bool isGameShown) { GameState::Instance().SetPaused(!isGameShown); }

void StatisticsController::OnDeepLinkCallback(const AppLinkResult& result) { HandleLink(result, "app link"); }

void StatisticsController::OnDeferredAppLinkCallback(const AppLinkResult& result) {
    HandleLink(result, "deferred app link");
}

void StatisticsController::HandleLink(const AppLinkResult& result, const char* which) {
    // An error counts only when no address came with it. With neither error nor address,
    // ParseFBDeepLink returns at once and nothing is logged.
    if (!result.error.empty() && result.targetUrl.empty()) {
        Log::Info(std::string("statistics: no ") + which + ": " + result.error);
        return;
    }
    // An address that cannot be parsed throws UrlError; it ends as a warning here, so the
    // exception does not reach the SDK that made the callback.
    try {
        ParseFBDeepLink(result.targetUrl);
    } catch (const std::exception& e) {
        Log::Warn(std::string("statistics: ") + which + " ignored: " + e.what());
    }
}

void StatisticsController::ParseFBDeepLink(const std::string& url) {
    if (url.empty()) return;
    QueryMap q = NetworkUtils::ParseQueryParameters(url);
    // Overwrites a source given in the link, whereas the medium below is just a default for links
    // that carry none.
    q["source"] = "fb";
    if (q.find("medium") == q.end()) q["medium"] = "cpc";
    // An empty campaign names no campaign: it must not take the place of
    // the link's own one.
    if (auto it = q.find("utm_campaign"); it != q.end() && !it->second.empty()) {
        // Copied first because the ordered map keeps its entries in a vector: adding "campaign"
        // may move them and leave a reference into `it` dangling.
        const std::string campaign = it->second;
        q["campaign"] = campaign;
    }
    Attribution(q);
}

void StatisticsController::Attribution(const QueryMap& querys) {
    auto campaign = querys.find("campaign"), source = querys.find("source"), medium = querys.find("medium");
    // All three keys are required; a link without any campaign stops here and leaves the record
    // free for a later one.
    if (campaign == querys.end() || source == querys.end() || medium == querys.end()) return;
    // Once per installation: an empty campaign would use the record up and
    // lose the real one for good.
    if (campaign->second.empty()) return;
    Settings& s = Settings::Current();
    // Any one stored key is enough to count as recorded, so the three values always come from the
    // same link.
    if (s.HasKey(keys::kCampaign) || s.HasKey(keys::kSource) || s.HasKey(keys::kMedium)) return;
    s.SetString(keys::kCampaign, campaign->second);
    s.SetString(keys::kSource, source->second);
    s.SetString(keys::kMedium, medium->second);
    // Written once per installation: a crash before the exit-time save
    // must not lose it (or let a later link take its place).
    s.Save();
    // Properties are set before the event is logged, and the pipeline keeps that order for held
    // items too, so the confirmation arrives after the properties it belongs to.
    FirebaseManager::SetUserProperty("utm_campaign", campaign->second);
    FirebaseManager::SetUserProperty("utm_source", source->second);
    FirebaseManager::SetUserProperty("utm_medium", medium->second);
    // Seconds from start-up until the attribution was recorded, not the time the link request
    // took.
    const float delay = static_cast<float>(Services::RealtimeSinceStartup());
    FirebaseManager::LogEvent(
        "custom_attribution_confirm",
        Attributes{
            {"campaign", campaign->second}, {"source", source->second}, {"medium", medium->second}, {"delay", delay}});
}

}  // namespace td
