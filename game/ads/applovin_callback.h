#pragma once
// Receives the AppLovin plugin's event strings and calls the callback of the
// first key that occurs in the text.
#include <string>

#include "base/event.h"
#include "scene/object.h"
#include "sdk/ad_mediation.h"

namespace td {

class ApplovinCallback : public Component, public AdPluginReceiver {
public:
    Event<> OnRewardClose, OnRewardComplete, OnRewardSkip, OnRewardReady, OnRewardClick, OnRewardShow,
        OnRewardLoadFailed, OnRewardLoaded, OnInterLoaded, OnInterShow, OnInterLoadFailed, OnInterClose, OnInterClick,
        OnNativeClick;

    // The first receiver created.
    static ApplovinCallback* Instance() { return instance_.get(); }
    static void ResetForTests() { instance_.reset(); }

    void Awake() override;
    void onAppLovinEventReceived(const std::string& ev);
    void OnPluginEvent(const std::string& ev) override { onAppLovinEventReceived(ev); }

    // The callback the text is routed to, or nullptr (first matching key wins).
    Event<>* Route(const std::string& ev);

private:
    static inline Ref<ApplovinCallback> instance_;
};

}  // namespace td
