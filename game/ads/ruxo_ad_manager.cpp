/*
 * Gives game code one place to query, show and load ads, and logs that use. The first manager to
 * start creates the broker and holds it in `instance`; on other managers that pointer stays empty,
 * and their shows and loads do nothing. Broker events arrive at the bound Handle methods, which
 * request a new ad after a close and pass the event on through the manager's own events. Between
 * OnEnable and OnDisable the manager also listens to those own events, to settle the pending
 * reward callback.
 */
#include "ads/ruxo_ad_manager.h"

#include "ads/vantor_broker.h"
#include "analytics/firebase_manager.h"
#include "analytics/network_utils.h"
#include "analytics/statistics_controller.h"
#include "base/log.h"
#include "files/settings.h"
#include "files/stored_keys.h"
#include "scene/dispatcher.h"
#include "scene/registry.h"
#include "scene/time.h"
#include "sdk/ad_mediation.h"

namespace td {

void RuxoADManager::Awake() {
    if (!instance_) instance_ = Ref<RuxoADManager>(this);
    // The object that starts the broker has to outlast its scene: `inited` is static, so a manager
    // from a later scene would return early from Start and have no broker.
    Obj().keepAcrossLoads = true;
    (void)Dispatcher::Main();
}

void RuxoADManager::Start() {
    if (inited) return;
    inited = true;
    broker_ = std::make_shared<VantorBroker>();
    instance = broker_;
    instance->InitAd(ObjPtr());

    auto bind = [&](AdEventHandler& ev, void (RuxoADManager::*handler)(const void*, const EventArgs&)) {
        // The event's address is kept beside the id so that OnDestroy can unsubscribe. It stays
        // valid because `instance` shares ownership of the broker that contains the event.
        brokerSubs_.push_back({&ev, ev.Subscribe(WeakCall(this, handler))});
    };
    bind(instance->OnInterClose, &RuxoADManager::HandleAdInterClose);
    bind(instance->OnRewardComplete, &RuxoADManager::HandleAdRewarded);
    bind(instance->OnRewardSkip, &RuxoADManager::HandleRewardSkip);
    bind(instance->OnRewardClose, &RuxoADManager::HandleRewardClose);

    // Only the first inter and reward are requested here; the close handlers request the following
    // ones.
    instance->LoadInter(INTER_DEFAULT);
    instance->LoadReward(REWARD_DEFAULT);

    Settings& st = Settings::Current();
    // A stored 1 removes ads, a stored 0 or 2 does not, and a missing key leaves the switch as it
    // was.
    if (st.HasKey(keys::kAdRemoved)) adRemoved_ = st.GetInt(keys::kAdRemoved, 0) == 1;

    NetworkUtils::ReportNetState();
}

void RuxoADManager::OnEnable() {
    // Without this flag a second enable would subscribe the handlers twice and overwrite the ids
    // needed to remove the first set.
    if (ownBound_) return;
    ownClose_ = OnRewardClose.Subscribe(WeakCall(this, &RuxoADManager::onRewardCloseHandler));
    ownComplete_ = OnRewardComplete.Subscribe(WeakCall(this, &RuxoADManager::onRewardCompleteHandler));
    ownSkip_ = OnRewardSkip.Subscribe(WeakCall(this, &RuxoADManager::onRewardSkipHandler));
    ownBound_ = true;
}

void RuxoADManager::OnDisable() {
    if (!ownBound_) return;
    OnRewardClose.Unsubscribe(ownClose_);
    OnRewardComplete.Unsubscribe(ownComplete_);
    OnRewardSkip.Unsubscribe(ownSkip_);
    ownBound_ = false;
}

void RuxoADManager::OnDestroy() {
    // The broker lives for the process; this manager's handlers do not.
    for (auto& s : brokerSubs_) s.event->Unsubscribe(s.id);
    brokerSubs_.clear();
}

void RuxoADManager::Update() {
    // Only the manager that holds the broker ticks the SDK, so further managers in the scene do
    // not add extra ticks per frame.
    if (instance) AdMediation::Get()->Tick(GameTime().realtimeSinceStartup);
}

// ---- readiness ----

bool RuxoADManager::IsInterReady(const std::string& position, const std::string& gameType) {
    if (adRemoved_ || !instance) return false;
    logAdEvent(INTER_DEFAULT, position, "is_ready", gameType);
    return instance->IsInterReady(INTER_DEFAULT);
}

bool RuxoADManager::IsRewardReady(const std::string& position, const std::string& gameType) {
    // The position "mute" queries readiness without logging an event. For other positions the
    // event is logged even when ads are removed, unlike the inter query, which returns before
    // logging.
    if (position != "mute") logAdEvent(REWARD_DEFAULT, position, "is_ready", gameType);
    if (adRemoved_ || !instance) return false;
    return instance->IsRewardReady(REWARD_DEFAULT);
}

bool RuxoADManager::IsNativeAdReady(const std::string& position, const std::string& gameType) {
    logAdEvent(NATIVE_DEFAULT, position, "is_ready", gameType);
    return false;
}

// ---- showing ----

void RuxoADManager::ShowInter(const std::string& position, const std::string& gameType) {
    // A show that is not ready leaves currentPosition and the event log untouched, so "show" is
    // logged only after the broker has said yes.
    if (!instance || !instance->IsInterReady(INTER_DEFAULT)) return;
    currentPosition = position;
    logAdEvent(INTER_DEFAULT, position, "show", gameType);
    instance->ShowInter(INTER_DEFAULT);
}

void RuxoADManager::ShowReward(const std::string& position, const std::string& gameType) {
    if (!instance || !instance->IsRewardReady(REWARD_DEFAULT)) return;
    currentPosition = position;
    logAdEvent(REWARD_DEFAULT, position, "show", gameType);
    instance->ShowReward(REWARD_DEFAULT);
}

void RuxoADManager::ShowReward(const std::string& position, std::function<void(bool)> callback,
                               const std::string& gameType) {
    // Cleared before the show, so a reward completed earlier cannot make the new callback receive
    // true.
    rewardComplete = false;
    rewardCallBack = std::move(callback);
    ShowReward(position, gameType);
}

void RuxoADManager::ShowNative(const std::string& position, SceneObject* tmpl) {
    if (!instance) return;
    // The event depends on readiness, but the broker is called either way because it also stores
    // the template.
    if (instance->IsNativeReady(NATIVE_DEFAULT)) logAdEvent(NATIVE_DEFAULT, position, "show", "default");
    if (!adRemoved_) instance->ShowNative(tmpl);
}

void RuxoADManager::HideNative() {
    if (instance && !adRemoved_) instance->HideNative();
}
void RuxoADManager::ShowBanner() {
    if (instance && !adRemoved_) instance->ShowBanner();
}
void RuxoADManager::HideBanner() {
    if (instance && !adRemoved_) instance->HideBanner();
}

// ---- loading and the switch ----

void RuxoADManager::LoadInter() {
    if (instance) instance->LoadInter(INTER_DEFAULT);
}
void RuxoADManager::LoadReward() {
    if (instance) instance->LoadReward(REWARD_DEFAULT);
}
void RuxoADManager::LoadNative() {
    if (instance) instance->LoadNative(NATIVE_DEFAULT);
}

void RuxoADManager::RemoveAds() {
    adRemoved_ = true;
    Settings::Current().SetInt(keys::kAdRemoved, 1);
}

// ---- the ad event ----

std::string RuxoADManager::getAdState(const std::string& scense) {
    if (adRemoved_) return "AdRemoved";
    // Without a broker the state comes from a temporary base ADInstance, so the "reason" attribute
    // still has a value.
    return instance ? instance->SceneState(scense) : ADInstance().SceneState(scense);
}

void RuxoADManager::logAdEvent(const std::string& adtype, const std::string& position, const std::string& eventType,
                               const std::string& gameType) {
    Attributes a{{"netstate", NetworkUtils::GetNetstate()},
                 {"position", position},
                 {"reason", getAdState(adtype)},
                 {"game_type", gameType},
                 {"event_type", eventType}};
    const char* type = adtype == INTER_DEFAULT    ? "inter"
                       : adtype == REWARD_DEFAULT ? "reward"
                       : adtype == NATIVE_DEFAULT ? "native"
                                                  : nullptr;
    if (type) {
        bool ready = false;
        if (instance) {
            // The reward query is not a pure read: VantorBroker::IsRewardReady also updates its
            // isRewardReady flag and may set rewardName.
            ready = adtype == INTER_DEFAULT    ? instance->IsInterReady(INTER_DEFAULT)
                    : adtype == REWARD_DEFAULT ? instance->IsRewardReady(REWARD_DEFAULT)
                                               : instance->IsNativeReady(NATIVE_DEFAULT);
        }
        a.Set("ad_type", type);
        a.Set("ready", ready);
    }
    if (StatisticsController* sc = StatisticsController::Instance()) {
        sc->LogEventWithParam("ruxo_ad_event", std::move(a));
    } else {
        // The controller belongs in every scene with ads; the event still takes its path.
        FirebaseManager::LogEvent("ruxo_ad_event", std::move(a));
    }
}

// ---- broker events ----

void RuxoADManager::HandleAdInterClose(const void* sender, const EventArgs& e) {
    // The next inter is requested before listeners run, so the request does not depend on what
    // they do.
    if (instance) instance->LoadInter(INTER_DEFAULT);
    OnInterClose.Invoke(sender, e);
}
void RuxoADManager::HandleAdRewarded(const void* sender, const EventArgs& e) { OnRewardComplete.Invoke(sender, e); }
void RuxoADManager::HandleRewardSkip(const void* sender, const EventArgs& e) { OnRewardSkip.Invoke(sender, e); }
void RuxoADManager::HandleRewardClose(const void* sender, const EventArgs& e) {
    if (instance) instance->LoadReward(REWARD_DEFAULT);
    OnRewardClose.Invoke(sender, e);
}
void RuxoADManager::HandleRewardReady(const void* sender, const EventArgs& e) { OnRewardReady.Invoke(sender, e); }
void RuxoADManager::HandleAdRewardClick(const void* sender, const EventArgs& e) {
    OnRewardClick.Invoke(sender, e);
    // The position is that of the latest inter or reward show, as both write the same field; it is
    // empty if nothing has been shown.
    logAdEvent(REWARD_DEFAULT, currentPosition.value_or(""), "click", "default");
}
void RuxoADManager::HandleAdInterClick(const void* sender, const EventArgs& e) {
    logAdEvent(INTER_DEFAULT, currentPosition.value_or(""), "click", "default");
    OnInterClick.Invoke(sender, e);
}
void RuxoADManager::HandleNativeClick(const void* sender, const EventArgs& e) {
    logAdEvent(NATIVE_DEFAULT, NATIVE_DEFAULT, "click", "default");
    OnNativeClick.Invoke(sender, e);
}

// ---- reward bookkeeping ----

void RuxoADManager::onRewardCompleteHandler(const void*, const EventArgs&) { rewardComplete = true; }

void RuxoADManager::onRewardSkipHandler(const void*, const EventArgs&) {
    if (rewardCallBack) {
        // The callback is moved out and the member cleared before the call, so a callback that
        // starts another rewarded show can store a new one without it being wiped here. The
        // explicit nullptr is needed because a moved-from std::function has an unspecified state.
        auto cb = std::move(rewardCallBack);
        rewardCallBack = nullptr;
        cb(false);
    }
    rewardComplete = false;
}

// Settles the callback with what came before the close. Complete then close gives cb(true). After
// skip then close, the skip handler has already called cb(false) and emptied the member, so
// nothing is called a second time.
void RuxoADManager::onRewardCloseHandler(const void*, const EventArgs&) {
    if (rewardCallBack) {
        auto cb = std::move(rewardCallBack);
        rewardCallBack = nullptr;
        cb(rewardComplete);
    }
    rewardComplete = false;
}

// Only the statics are cleared. A manager that is still alive keeps its own `instance` and its
// subscriptions.
void RuxoADManager::ResetForTests() {
    instance_.reset();
    broker_.reset();
    inited = false;
}

}  // namespace td
