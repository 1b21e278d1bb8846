#pragma once
// The ad test screen: button operations over the ad manager under the
// position "AdSample", and a fixed log area drawn with Dear ImGui.
#include <string>
#include <vector>

#include "ads/ad_instance.h"
#include "base/event.h"
#include "base/math.h"
#include "scene/object.h"

namespace td {

class RuxoADManager;

class AdSample : public Component {
public:
    void LoadInter();
    void LoadReward();
    void ShowBanner();
    void HideBanner();
    void ShowInter();
    void ShowReward();

    void HandleRewardReady(const void* sender, const EventArgs& e);
    void HandleRewardSkip(const void* sender, const EventArgs& e);
    void HandleRewardClose(const void* sender, const EventArgs& e);
    void HandleAdRewarded(const void* sender, const EventArgs& e);
    void HandleAdRewardClick(const void* sender, const EventArgs& e);
    void HandleAdInterClick(const void* sender, const EventArgs& e);
    void HandleAdInterClose(const void* sender, const EventArgs& e);
    void HandleNativeClick(const void* sender, const EventArgs& e);

    void Start() override;
    void OnDisable() override;

private:
    struct Sub {
        AdEventHandler* event;
        AdEventHandler::Id id;
    };
    Ref<RuxoADManager> subscribedTo_;
    std::vector<Sub> subs_;
};

class ADGUILogUtils : public Component {
public:
    int logWidth = 400;
    int logHeight = 600;

    // Where and how the log area is drawn on a screen of this size.
    struct Layout {
        float x = 0, y = 0, width = 0, height = 0;
        float buttonHeight = 40;
        float buttonFont = 25, labelFont = 20, margin = 10;
    };
    Layout Area(int screenWidth, int screenHeight, Vec4 safeArea) const;
    // The start-up rule: a small screen gets the small area.
    void FitToScreen(int screenWidth, int screenHeight);

    std::string Render() const { return {}; }

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Serialize(FieldReader& r) override;

private:
    void OnGUI();
    Event<>::Id guiSub_ = 0;
    bool subscribed_ = false;
};

}  // namespace td
