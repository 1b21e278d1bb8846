#pragma once
// The ad-mediation SDK as the ad broker talks to it: SDK-wide hooks, start-up,
// one ad service addressed by position, the native-ad wrapper, a version
// text, a per-frame tick and a debug log. HouseAds is the one implementation.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/attributes.h"

namespace td {

class SceneObject;
class Camera;

// Settings::Current() key: an integer 1 switches the SDK's debug lines on.
inline constexpr const char* kAdDebugLogKey = "ad_debug_log";

// One ad position of the parsed configuration.
struct AdPositionConfig {
    std::string position;      // "main_inter", "main_reward", "native", "banner"
    std::string unit;          // the unit name reported to the collector
    double fillRate = 1.0;     // share of loads that fill, 0..1
    double loadSeconds = 1.0;  // time from load request to outcome
    std::uint32_t seed = 1;    // fill draws repeat from run to run
    double videoSeconds = 5;   // rewarded only: length of the "video"
    int channel = 0;           // ad network channel, 0..9
};

struct AdConfig {
    std::string group = "default";
    std::string receiver = "ApplovinCallback";  // object that gets plugin event strings
    double delaySeconds = 3;                    // a load still running this long is reported as delayed
    std::vector<AdPositionConfig> positions;
    const AdPositionConfig* Find(std::string_view position) const {
        for (const auto& p : positions)
            if (p.position == position) return &p;
        return nullptr;
    }
};

// A raw unit record the SDK asks the platform to turn into a unit.
struct AdUnitInfo {
    int channel = 0;
    std::string position;
    std::string unit;
};

// A unit built by the platform; the SDK uses its own when it gets none.
class AdUnit {
public:
    virtual ~AdUnit() = default;
};

// The game's side of the SDK, in its slot order.
class AdPlatform {
public:
    virtual ~AdPlatform() = default;
    virtual std::shared_ptr<AdUnit> GenUnit(const AdUnitInfo& info) = 0;
    virtual void InitMobs(int channel) = 0;
    virtual void Init(const AdConfig& cfg) = 0;
    virtual bool HasInited(int channel) const = 0;
};

// A scene component that takes the plugin's event strings (found by the
// configured receiver name on the SDK's root object or among the scene roots).
class AdPluginReceiver {
public:
    virtual ~AdPluginReceiver() = default;
    virtual void OnPluginEvent(const std::string& ev) = 0;
};

class NativeAdWrapper {
public:
    virtual ~NativeAdWrapper() = default;
    virtual void Dispose() = 0;
    virtual bool UsesCustomInterface() const = 0;
};

// Ten values, in this order: event, source, unit, reason, load time,
// game, fcnt, ftotal, scene, group.
using AdCollector = std::function<void(const std::string& event, const std::string& source, const std::string& unit,
                                       const std::string& reason, double loadSec, std::int64_t game, std::int64_t fcnt,
                                       std::int64_t ftotal, const std::string& scene, const std::string& group)>;

struct AdSdkStart {
    SceneObject* root = nullptr;
    int screenWidth = 0, screenHeight = 0;
    float dpi = 160;
    std::function<void(std::function<void()>)> mainThread;
    std::function<Camera*()> mainCamera;
    AdCollector collector;
    std::string countryCode;
    int standardDpi = 160;
    bool bannerCreatedHidden = false;
};

class AdService {
public:
    virtual ~AdService() = default;
    // Takes the configuration text; a malformed one leaves the service without ads.
    virtual void Deploy(const std::string& cfgText) = 0;
    virtual void Load(const std::string& position) = 0;
    virtual void Show(const std::string& position, std::function<void()> onClose) = 0;
    // Rewarded: `onVideoClose(rewarded)`. May throw std::runtime_error.
    virtual void Show(const std::string& position, std::function<void(bool)> onVideoClose) = 0;
    // The callback may receive no wrapper (nothing to show).
    virtual void ShowNative(const std::string& position,
                            std::function<void(std::shared_ptr<NativeAdWrapper>)> onNative) = 0;
    virtual void ShowBanner(const std::string& position) = 0;  // may throw std::runtime_error
    virtual void HideBanner(const std::string& position) = 0;
    virtual bool IsAvailable(const std::string& position) = 0;
    virtual std::string SceneState(const std::string& position) = 0;
};

class AdMediation {
public:
    using LogHook = std::function<void(const std::string& event, std::optional<Attributes> attributes)>;
    using NetstateHook = std::function<std::string()>;
    using VideoStateHook = std::function<void(bool playing)>;
    using DelayedHook = std::function<void(std::function<void()> action, double seconds)>;

    virtual ~AdMediation() = default;

    // SDK-wide hooks, set before start-up.
    virtual void SetLogHook(LogHook hook) = 0;
    virtual void SetNetstateHook(NetstateHook hook) = 0;
    virtual void SetPlatform(std::shared_ptr<AdPlatform> platform) = 0;
    virtual void SetVideoStateHook(VideoStateHook hook) = 0;
    virtual void SetDelayedHook(DelayedHook hook) = 0;

    virtual void Start(const AdSdkStart& start) = 0;
    virtual AdService& Service() = 0;
    virtual std::string Version() const = 0;
    // Per-frame tick with the real seconds since application start.
    virtual void Tick(double now) = 0;

    // The SDK's debug line: written only while kAdDebugLogKey is 1.
    static void DebugLog(std::string_view line);
    static bool DebugEnabled();

    // The process-wide SDK (house ads unless replaced; tests swap in fakes).
    static std::shared_ptr<AdMediation> Get();
    static void Set(std::shared_ptr<AdMediation> sdk);
};

}  // namespace td
