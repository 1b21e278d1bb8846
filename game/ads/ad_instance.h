#pragma once
// The ad broker's shape: virtual operations addressed by ad position and the
// events through which a broker reports how ads end.
#include <string>

#include "base/event.h"

namespace td {

class SceneObject;

// Event arguments; the base carries nothing.
class EventArgs {
public:
    virtual ~EventArgs() = default;
    static const EventArgs& Empty();
};

class LoadedFailedArgs : public EventArgs {
public:
    explicit LoadedFailedArgs(std::string message) : message(std::move(message)) {}
    const std::string& Message() const { return message; }
    std::string message;
};

// (sender, arguments); subscribing is safe from any thread.
using AdEventHandler = AtomicEvent<const void*, const EventArgs&>;

class ADInstance {
public:
    virtual ~ADInstance() = default;

    AdEventHandler OnRewardClose;
    AdEventHandler OnRewardComplete;
    AdEventHandler OnRewardSkip;
    AdEventHandler OnRewardReady;
    AdEventHandler OnRewardClick;
    AdEventHandler OnInterClose;
    AdEventHandler OnInterClick;

    virtual void InitAd(SceneObject* /*root*/) {}
    virtual bool IsNativeReady(const std::string& /*scense*/) { return false; }
    virtual bool IsRewardReady(const std::string& /*scense*/) { return false; }
    virtual bool IsInterReady(const std::string& /*scense*/) { return false; }
    virtual void ShowBanner() {}
    virtual void HideBanner() {}
    virtual void ShowReward(const std::string& /*scense*/) {}
    virtual void ShowInter(const std::string& /*scense*/) {}
    virtual void ShowNative(SceneObject* /*tmpl*/) {}
    virtual void HideNative() {}
    virtual std::string SceneState(const std::string& /*scense*/) { return "unkown"; }
    virtual void LoadInter(const std::string& /*scense*/) {}
    virtual void LoadNative(const std::string& /*scense*/) {}
    virtual void LoadReward(const std::string& /*scense*/) {}

    void HandleRewardReady(const void* sender, const EventArgs& e) { OnRewardReady.Invoke(sender, e); }
    void HandleRewardSkip(const void* sender, const EventArgs& e) { OnRewardSkip.Invoke(sender, e); }
    void HandleRewardClose(const void* sender, const EventArgs& e) { OnRewardClose.Invoke(sender, e); }
    void HandleAdRewarded(const void* sender, const EventArgs& e) { OnRewardComplete.Invoke(sender, e); }
    void HandleAdRewardClick(const void* sender, const EventArgs& e) { OnRewardClick.Invoke(sender, e); }
    void HandleAdInterClick(const void* sender, const EventArgs& e) { OnInterClick.Invoke(sender, e); }
    void HandleAdInterClose(const void* sender, const EventArgs& e) { OnInterClose.Invoke(sender, e); }
    void HandleNativeClick(const void* /*sender*/, const EventArgs& /*e*/) {}  // no native-click event here
};

}  // namespace td
