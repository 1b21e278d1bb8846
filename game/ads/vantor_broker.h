#pragma once
// The broker over the ad-mediation SDK: starts it with the game's hooks,
// deploys the configuration, forwards loads, shows and readiness queries,
// and turns the SDK's completion callbacks into ADInstance events.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "ads/ad_instance.h"
#include "scene/object.h"
#include "sdk/ad_mediation.h"

namespace td {

class Camera;

// The game's side of the SDK's platform interface.
class ADPlatformImp : public AdPlatform {
public:
    std::map<int, bool> inits;
    AdConfig _adCfg;

    std::shared_ptr<AdUnit> GenUnit(const AdUnitInfo& info) override;
    void InitMobs(int channel) override;
    void Init(const AdConfig& cfg) override { _adCfg = cfg; }
    bool HasInited(int channel) const override;
};

class VantorBroker : public ADInstance {
public:
    // The process-wide SDK unless one is given.
    explicit VantorBroker(std::shared_ptr<AdMediation> sdk = nullptr);
    ~VantorBroker() override;

    static inline VantorBroker* _instance = nullptr;  // kept for the SDK's plugin shape; unused
    std::shared_ptr<NativeAdWrapper> _nativeWrapper;
    Ref<SceneObject> NativeTemplate;
    bool isRewardReady = false;
    std::string rewardName;

    void InitAd(SceneObject* root) override;
    bool IsNativeReady(const std::string& scense) override;
    bool IsRewardReady(const std::string& scense) override;
    bool IsInterReady(const std::string& scense) override;
    void ShowBanner() override;
    void HideBanner() override;
    void ShowReward(const std::string& scense) override;
    void ShowInter(const std::string& scense) override;
    void ShowNative(SceneObject* tmpl) override;
    void HideNative() override;
    std::string SceneState(const std::string& scense) override;
    void LoadInter(const std::string& scense) override;
    void LoadNative(const std::string& scense) override;
    void LoadReward(const std::string& scense) override;

    void DeployAd();
    static std::string ReadAdCfg();
    void CollectAdData(const std::string& strEvent, const std::string& source, const std::string& unit,
                       const std::string& reason, double loadSec, std::int64_t game, std::int64_t fcnt,
                       std::int64_t ftotal, const std::string& scene, const std::string& group);
    void OnVideoReward(bool isReward);
    void HandleInterClose();
    void InitNativeAd(SceneObject* tmpl);
    void OnShowNative(std::shared_ptr<NativeAdWrapper> unit);
    void ShowFBNative();
    static Camera* FetchMainCamera();
    static std::string GetCountryCode();
    static int GetStandDpi() { return 160; }
    bool IsSceneReady(const std::string& scense);
    void OnVideoStateChange(bool /*avaiable*/) {}
    void AdaptNativeWrapper() {}

    AdMediation& Sdk() { return *sdk_; }
    const std::shared_ptr<ADPlatformImp>& Platform() const { return platform_; }

private:
    AdService& Ads() { return sdk_->Service(); }
    // The machine-readable event stream sees every ad: shown, closed,
    // rewarded, failed (with the SDK's reason).
    static void ReportAd(const char* kind, const std::string& position, const std::string& reason = {});
    std::string shownInter_, shownReward_;
    std::shared_ptr<AdMediation> sdk_;
    std::shared_ptr<ADPlatformImp> platform_;
    // SDK hooks may outlive the broker (queued actions): they check this first.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace td
