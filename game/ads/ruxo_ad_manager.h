#pragma once
// The game-facing ad facade: fixed ad positions, the switch that removes
// ads, and a "ruxo_ad_event" for every readiness query, show and click.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ads/ad_instance.h"
#include "scene/object.h"

namespace td {

class RuxoADManager : public Component {
public:
    static constexpr const char* INTER_DEFAULT = "main_inter";
    static constexpr const char* REWARD_DEFAULT = "main_reward";
    static constexpr const char* NATIVE_DEFAULT = "native";

    // The first manager created (empty once it is destroyed).
    static RuxoADManager* Instance() { return instance_.get(); }

    std::optional<std::string> currentPosition;
    bool AdRemoved() const { return adRemoved_; }

    AdEventHandler OnRewardClose, OnRewardComplete, OnRewardSkip, OnRewardReady, OnRewardClick, OnInterClose,
        OnInterClick, OnNativeClick;

    std::shared_ptr<ADInstance> instance;  // the broker (only on the manager that started it)
    std::function<void(bool)> rewardCallBack;
    static inline bool inited = false;
    bool rewardComplete = false;

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

    bool IsInterReady(const std::string& position, const std::string& gameType);
    bool IsRewardReady(const std::string& position, const std::string& gameType);
    bool IsNativeAdReady(const std::string& position, const std::string& gameType);

    void ShowInter(const std::string& position, const std::string& gameType);
    void ShowReward(const std::string& position, const std::string& gameType);
    void ShowReward(const std::string& position, std::function<void(bool)> callback, const std::string& gameType);
    void ShowNative(const std::string& position, SceneObject* tmpl);
    void HideNative();
    void ShowBanner();
    void HideBanner();

    void LoadInter();
    void LoadReward();
    void LoadNative();

    void RemoveAds();

    void logAdEvent(const std::string& adtype, const std::string& position, const std::string& eventType,
                    const std::string& gameType);
    std::string getAdState(const std::string& scense);

    // Bound to the broker's events.
    void HandleAdInterClose(const void* sender, const EventArgs& e);
    void HandleAdRewarded(const void* sender, const EventArgs& e);
    void HandleRewardSkip(const void* sender, const EventArgs& e);
    void HandleRewardClose(const void* sender, const EventArgs& e);
    // For a broker that reports these; nothing binds them here.
    void HandleRewardReady(const void* sender, const EventArgs& e);
    void HandleAdRewardClick(const void* sender, const EventArgs& e);
    void HandleAdInterClick(const void* sender, const EventArgs& e);
    void HandleNativeClick(const void* sender, const EventArgs& e);

    // The broker every later start shares (created by the first start).
    static std::shared_ptr<ADInstance> Broker() { return broker_; }
    // Tests only: forget the registered manager, the broker and `inited`.
    static void ResetForTests();

private:
    void onRewardCompleteHandler(const void* sender, const EventArgs& e);
    void onRewardSkipHandler(const void* sender, const EventArgs& e);
    void onRewardCloseHandler(const void* sender, const EventArgs& e);

    static inline Ref<RuxoADManager> instance_;
    static inline std::shared_ptr<ADInstance> broker_;
    bool adRemoved_ = false;
    AdEventHandler::Id ownClose_ = 0, ownComplete_ = 0, ownSkip_ = 0;
    bool ownBound_ = false;
    struct BrokerSub {
        AdEventHandler* event;
        AdEventHandler::Id id;
    };
    std::vector<BrokerSub> brokerSubs_;
};

}  // namespace td
