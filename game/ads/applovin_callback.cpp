/*
 * Turns the AppLovin plugin's text events into calls on separate event members of one component. A
 * text enters at onAppLovinEventReceived, Route picks the member, and that event is invoked only
 * if it has subscribers.
 */
#include "ads/applovin_callback.h"

#include "scene/registry.h"

namespace td {

void ApplovinCallback::Awake() {
    if (!instance_) instance_ = Ref<ApplovinCallback>(this);
}

Event<>* ApplovinCallback::Route(const std::string& ev) {
    // Order matters: a text may hold several keys and the first one listed wins.
    const std::pair<const char*, Event<> ApplovinCallback::*> table[] = {
        {"LOADEDINTER", &ApplovinCallback::OnInterLoaded},
        {"LOADEDREWARDED", &ApplovinCallback::OnRewardLoaded},
        {"LOADINTERFAILED", &ApplovinCallback::OnInterLoadFailed},
        {"LOADREWARDEDFAILED", &ApplovinCallback::OnRewardLoadFailed},
        {"HIDDENINTER", &ApplovinCallback::OnInterClose},
        {"HIDDENREWARDED", &ApplovinCallback::OnRewardClose},
        {"USERCLOSEDEARLY", &ApplovinCallback::OnRewardSkip},
        {"REWARDAPPROVEDINFO", &ApplovinCallback::OnRewardComplete},
        {"DISPLAYEDINTER", &ApplovinCallback::OnInterShow},
        {"DISPLAYEDREWARDED", &ApplovinCallback::OnRewardShow},
    };
    // The test is a case-sensitive substring search, so a key may sit anywhere in the text. With
    // "HIDDENINTER LOADEDINTER" the result is OnInterLoaded, since its row comes first in the
    // table.
    for (const auto& [key, member] : table)
        if (ev.find(key) != std::string::npos) return &(this->*member);
    // A text without a known key ends here, and the caller then does no more than its debug line.
    return nullptr;
}

void ApplovinCallback::onAppLovinEventReceived(const std::string& ev) {
    AdMediation::DebugLog("Applovin-onAppLovinEventReceived:" + ev);
    if (Event<>* cb = Route(ev); cb && cb->HasSubscribers()) cb->Invoke();
}

}  // namespace td
