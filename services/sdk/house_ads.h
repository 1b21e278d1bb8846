#pragma once
// House ads: the desktop stand-in of the ad-mediation SDK. Positions come
// from "Json/cfg/AdCfg" (fill rate, load time, seed per position); loads
// complete in the tick after their load time; shows are drawn over the game
// as a screen canvas above every other one and take the pointer first.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "scene/object.h"
#include "sdk/ad_mediation.h"

namespace td {

class Scene;
class Text;
class RectTransform;

enum class AdKind { Inter, Reward, Native, Banner };

class HouseAds : public AdMediation, public AdService {
public:
    static constexpr const char* kVersion = "house-ads 1.0";
    static constexpr std::size_t kMaxConfigBytes = 64 * 1024;
    // Name of the root object that holds the drawn ads.
    static constexpr const char* kOverlayName = "HouseAds";

    HouseAds();
    ~HouseAds() override;

    // Parses our configuration format. False with a one-line `error` that
    // names the place, never a value from the text.
    static bool ParseConfig(const std::string& text, AdConfig& out, std::string& error);
    static AdKind KindOf(const AdPositionConfig& p);

    // AdMediation
    void SetLogHook(LogHook hook) override { logHook_ = std::move(hook); }
    void SetNetstateHook(NetstateHook hook) override { netHook_ = std::move(hook); }
    void SetPlatform(std::shared_ptr<AdPlatform> platform) override { platform_ = std::move(platform); }
    void SetVideoStateHook(VideoStateHook hook) override { videoHook_ = std::move(hook); }
    void SetDelayedHook(DelayedHook hook) override { delayedHook_ = std::move(hook); }
    void Start(const AdSdkStart& start) override;
    AdService& Service() override { return *this; }
    std::string Version() const override { return kVersion; }
    void Tick(double now) override;

    // AdService
    void Deploy(const std::string& cfgText) override;
    void Load(const std::string& position) override;
    void Show(const std::string& position, std::function<void()> onClose) override;
    void Show(const std::string& position, std::function<void(bool)> onVideoClose) override;
    void ShowNative(const std::string& position,
                    std::function<void(std::shared_ptr<NativeAdWrapper>)> onNative) override;
    void ShowBanner(const std::string& position) override;
    void HideBanner(const std::string& position) override;
    bool IsAvailable(const std::string& position) override;
    std::string SceneState(const std::string& position) override;

    // What is on screen (tests and the e2e look at these).
    bool Deployed() const { return deployed_; }
    bool ShowingModal() const { return modal_.kind != Modal::None; }
    bool BannerVisible() const;
    bool NativeVisible() const;
    // Seconds left of the rewarded video on screen (0 when none or done).
    double RewardSecondsLeft() const;
    // What the modal's buttons do (the overlay buttons call these).
    void CloseModal();
    void SkipReward();

private:
    struct Slot {
        AdPositionConfig cfg;
        AdKind kind = AdKind::Inter;
        enum State { Idle, Loading, Ready, NoFill, Showing } state = Idle;
        double requestedAt = 0, dueAt = 0;
        std::uint64_t attempt = 0;  // identifies the load a delayed report belongs to
        std::mt19937 rng;
        std::int64_t fills = 0, completed = 0;
        bool bannerWanted = false;
    };
    struct Modal {
        enum Kind { None, Inter, Reward } kind = None;
        std::string position;
        std::function<void()> onClose;
        std::function<void(bool)> onVideoClose;
        double startedAt = 0, videoSeconds = 0;
        bool rewarded = false;
    };
    class Native;

    Slot* Find(const std::string& position);
    void Finish(Slot& s);
    void Post(std::function<void()> action);
    void Collect(const std::string& event, const Slot* s, const std::string& position, const std::string& reason,
                 double loadSec);
    void LogEvent(const std::string& event, Attributes attrs);
    void PluginEvent(const std::string& ev);
    static const char* Suffix(AdKind k);
    void EndModal(bool rewarded);

    // Drawing: UI objects under one root canvas.
    Scene* TargetScene() const;
    SceneObject* OverlayRoot();
    void BuildInter();
    void BuildReward();
    void BuildBanner();
    void BuildNative();
    void Remove(Ref<SceneObject>& o);
    void UpdateReward();

    LogHook logHook_;
    NetstateHook netHook_;
    std::shared_ptr<AdPlatform> platform_;
    VideoStateHook videoHook_;
    DelayedHook delayedHook_;
    AdSdkStart start_;
    Ref<SceneObject> root_;
    bool started_ = false;
    bool deployed_ = false;
    AdConfig cfg_;
    std::vector<Slot> slots_;
    double now_ = 0;
    std::int64_t shows_ = 0;
    Modal modal_;
    std::shared_ptr<Native> native_;

    Ref<SceneObject> overlay_, modalObj_, bannerObj_, nativeObj_;
    Ref<Text> countdown_;
    Ref<RectTransform> progress_;
    Ref<SceneObject> skip_, close_;
    std::shared_ptr<bool> alive_;
};

}  // namespace td
