/*
 * Connects the game to the ad SDK: requests go out to the SDK's service, and its callbacks come
 * back as broker events and entries in the game's event stream. InitAd installs the hooks, starts
 * the SDK and then deploys the configuration; loads, shows and queries are forwarded from there.
 * Callbacks that use the broker carry a weak copy of alive_ and do nothing once it has expired.
 * The names of the last shown inter and reward are remembered, because the completion callbacks do
 * not carry them.
 */
#include "ads/vantor_broker.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "analytics/firebase_manager.h"
#include "analytics/iso_language_code.h"
#include "analytics/network_utils.h"
#include "analytics/statistics_controller.h"
#include "base/log.h"
#include "draw/camera.h"
#include "files/resources.h"
#include "scene/dispatcher.h"
#include "scene/game_events.h"

namespace td {

const EventArgs& EventArgs::Empty() {
    // One shared object, built on first use, so the returned reference stays valid after the call.
    static const EventArgs empty;
    return empty;
}

// ---- ADPlatformImp ----

std::shared_ptr<AdUnit> ADPlatformImp::GenUnit(const AdUnitInfo& info) {
    [[maybe_unused]] int channel = info.channel;
    return nullptr;  // the SDK's own units serve every channel
}

// Channel 3 sets inits[3]; channel 10 or -1 adds no entry, and HasInited then answers false for
// it.
void ADPlatformImp::InitMobs(int channel) {
    // 0..9 are the ad networks the SDK knows; 10 means none.
    if (channel >= 0 && channel <= 9) inits[channel] = true;
}

bool ADPlatformImp::HasInited(int channel) const {
    // Uses find because operator[] would insert an entry and cannot be called on a const map.
    auto it = inits.find(channel);
    return it != inits.end() && it->second;
}

// ---- VantorBroker ----

VantorBroker::VantorBroker(std::shared_ptr<AdMediation> sdk) : sdk_(sdk ? std::move(sdk) : AdMediation::Get()) {}

// The broker holds the only strong reference, so this expires the weak copies in the SDK's hooks
// before any member is destroyed.
VantorBroker::~VantorBroker() { alive_.reset(); }

void VantorBroker::InitAd(SceneObject* root) {
    std::weak_ptr<bool> alive = alive_;
    AdMediation& sdk = *sdk_;
    // Set before Start, so events logged while the SDK starts already take this route. The hook
    // captures nothing of the broker and needs no check of alive_.
    sdk.SetLogHook([](const std::string& event, std::optional<Attributes> attrs) {
        if (StatisticsController* sc = StatisticsController::Instance())
            sc->LogEventWithParam(event, std::move(attrs));
        else
            FirebaseManager::LogEvent(event, std::move(attrs));  // where the controller would hand it
    });
    sdk.SetNetstateHook([] { return NetworkUtils::GetNetstate(); });
    platform_ = std::make_shared<ADPlatformImp>();
    sdk.SetPlatform(platform_);

    AdSdkStart st;
    st.root = root;
    st.screenWidth = Screen::width;
    st.screenHeight = Screen::height;
    st.dpi = Screen::dpi;
    // Work the SDK wants on the main thread is queued on the dispatcher.
    st.mainThread = [](std::function<void()> a) { Dispatcher::Main().Enqueue(std::move(a)); };
    st.mainCamera = &VantorBroker::FetchMainCamera;
    st.collector = [this, alive](const std::string& ev, const std::string& source, const std::string& unit,
                                 const std::string& reason, double loadSec, std::int64_t game, std::int64_t fcnt,
                                 std::int64_t ftotal, const std::string& scene, const std::string& group) {
        if (!alive.expired()) CollectAdData(ev, source, unit, reason, loadSec, game, fcnt, ftotal, scene, group);
    };
    st.countryCode = GetCountryCode();
    st.standardDpi = GetStandDpi();
    st.bannerCreatedHidden = false;
    sdk.Start(st);

    sdk.SetVideoStateHook([this, alive](bool available) {
        if (!alive.expired()) OnVideoStateChange(available);
    });
    sdk.SetDelayedHook(
        [](std::function<void()> a, double seconds) { Dispatcher::Main().EnqueueDelayed(std::move(a), seconds); });
    StatisticsController::SetAdSdkVersion(sdk.Version());
    DeployAd();
}

// When the file cannot be read, the error is logged and Deploy still runs, with an empty text.
void VantorBroker::DeployAd() { Ads().Deploy(ReadAdCfg()); }

std::string VantorBroker::ReadAdCfg() {
    std::string err;
    auto text = Resources::LoadText("Json/cfg/AdCfg", &err, FileKind::Config);
    if (!text) {
        Log::Error("ads: cannot read the ad configuration \"Json/cfg/AdCfg\": " + err);
        return {};
    }
    return *text;
}

// Receives the SDK's ad events and reacts to two of them. The first "ad_loaded" for a reward unit
// raises the ready event and sets isRewardReady; further ones are ignored until IsRewardReady
// finds no ad and clears the flag. An "ad_error" is reported as failed for whichever unit it
// names.
void VantorBroker::CollectAdData(const std::string& strEvent, const std::string& source, const std::string& unit,
                                 const std::string& reason, double loadSec, std::int64_t game, std::int64_t fcnt,
                                 std::int64_t ftotal, const std::string& scene, const std::string& group) {
    (void)loadSec, (void)game, (void)fcnt, (void)ftotal;
    std::string lower = unit;
    // Lower case makes "Main_Reward" match "reward". The unsigned char parameter matters because
    // std::tolower is undefined for negative values other than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string fields = strEvent + ":" + source + ":" + unit + " reason: " + reason + " scene:  group:" + group;
    if (strEvent == "ad_error") ReportAd("failed", scene, reason);
    if (strEvent == "ad_loaded" && !isRewardReady && lower.find("reward") != std::string::npos) {
        AdMediation::DebugLog("AdSample-CollectAdData-reward ready:" + fields);
        isRewardReady = true;
        HandleRewardReady(this, EventArgs::Empty());
    } else if (strEvent == "ad_error" && lower.find("banner") != std::string::npos) {
        ShowBanner();  // a banner that failed is requested anew at once
    }
    AdMediation::DebugLog("AdSample-CollectAdData:" + fields);
}

void VantorBroker::LoadInter(const std::string& scense) { Ads().Load(scense); }
void VantorBroker::LoadNative(const std::string& scense) { Ads().Load(scense); }
void VantorBroker::LoadReward(const std::string& scense) { Ads().Load(scense); }

void VantorBroker::ReportAd(const char* kind, const std::string& position, const std::string& reason) {
    nlohmann::json params = {{"kind", kind}, {"position", position}};
    // The key is left out when there is no reason, so readers of the stream must treat it as
    // optional.
    if (!reason.empty()) params["reason"] = reason;
    GameEvents::Emit("ad", std::move(params));
}

void VantorBroker::ShowInter(const std::string& scense) {
    std::weak_ptr<bool> alive = alive_;
    Ads().Show(scense, std::function<void()>([this, alive] {
                   if (!alive.expired()) HandleInterClose();
               }));
    // The outcome is read from the scene state after the call: "showing" counts as shown, and
    // another state becomes the reason of the failure report.
    if (Ads().SceneState(scense) == "showing") {
        shownInter_ = scense;
        ReportAd("shown", scense);
    } else {
        ReportAd("failed", scense, Ads().SceneState(scense));
    }
}

void VantorBroker::HandleInterClose() {
    ReportAd("closed", shownInter_);
    HandleAdInterClose(this, EventArgs::Empty());
}

void VantorBroker::ShowReward(const std::string& scense) {
    std::weak_ptr<bool> alive = alive_;
    // Here failure is signalled by an exception, unlike ShowInter. It is caught and its text
    // becomes the reported reason, so callers see no throw from a failed show.
    try {
        Ads().Show(scense, std::function<void(bool)>([this, alive](bool rewarded) {
                       if (!alive.expired()) OnVideoReward(rewarded);
                   }));
        shownReward_ = scense;
        ReportAd("shown", scense);
    } catch (const std::exception& e) {
        AdMediation::DebugLog(e.what());
        ReportAd("failed", scense, e.what());
    }
}

// Order matters to the manager, which passes its reward flag on at close. With true the sequence
// is rewarded, complete, closed, close; with false it is skip, closed, close. The close event is
// raised in both cases, and the manager's reload relies on it.
void VantorBroker::OnVideoReward(bool isReward) {
    if (isReward) {
        ReportAd("rewarded", shownReward_);
        HandleAdRewarded(this, EventArgs::Empty());
    } else {
        HandleRewardSkip(this, EventArgs::Empty());
    }
    ReportAd("closed", shownReward_);
    HandleRewardClose(this, EventArgs::Empty());
}

bool VantorBroker::IsRewardReady(const std::string& scense) {
    bool ready = Ads().IsAvailable(scense);
    // Storing the answer also re-arms CollectAdData: after a false here, the next loaded reward
    // raises the ready event again.
    isRewardReady = ready;
    if (!ready) rewardName = scense;
    return ready;
}

bool VantorBroker::IsInterReady(const std::string& scense) { return Ads().IsAvailable(scense); }
bool VantorBroker::IsNativeReady(const std::string& /*scense*/) { return Ads().IsAvailable("native"); }
bool VantorBroker::IsSceneReady(const std::string& scense) { return Ads().IsAvailable(scense); }
std::string VantorBroker::SceneState(const std::string& scense) { return Ads().SceneState(scense); }

void VantorBroker::ShowBanner() {
    // CollectAdData calls this from inside an SDK callback, so an exception is logged here and
    // does not travel back into the SDK.
    try {
        Ads().ShowBanner("banner");
    } catch (const std::exception& e) {
        AdMediation::DebugLog(e.what());
    }
}

void VantorBroker::HideBanner() { Ads().HideBanner("banner"); }

void VantorBroker::ShowNative(SceneObject* tmpl) { InitNativeAd(tmpl); }

void VantorBroker::InitNativeAd(SceneObject* tmpl) {
    // The template is replaced on each call, but a new ad is requested only while no wrapper is
    // held and one is available.
    NativeTemplate = Ref<SceneObject>(tmpl);
    if (_nativeWrapper || !Ads().IsAvailable("native")) return;
    std::weak_ptr<bool> alive = alive_;
    Ads().ShowNative("native", [this, alive](std::shared_ptr<NativeAdWrapper> unit) {
        if (!alive.expired()) OnShowNative(std::move(unit));
    });
}

void VantorBroker::OnShowNative(std::shared_ptr<NativeAdWrapper> unit) {
    // A null unit leaves _nativeWrapper as it was, so a later ShowNative can still request an ad.
    if (!unit) return;
    _nativeWrapper = std::move(unit);
    if (_nativeWrapper->UsesCustomInterface()) ShowFBNative();
}

void VantorBroker::ShowFBNative() {
    if (!NativeTemplate) Log::Warn("create ad panel fail");
}

void VantorBroker::HideNative() {
    if (_nativeWrapper) _nativeWrapper->Dispose();  // the record stays
}

Camera* VantorBroker::FetchMainCamera() { return Camera::Main(); }

std::string VantorBroker::GetCountryCode() { return ISOLanguageCode::GetCountryCode(); }

}  // namespace td
