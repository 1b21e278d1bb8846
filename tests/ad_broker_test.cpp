// The broker over a recording SDK, its platform side and the AppLovin receiver.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ad_fakes.h"
#include "ads/applovin_callback.h"
#include "ads/vantor_broker.h"
#include "analytics/firebase_manager.h"
#include "analytics/log_policy.h"
#include "analytics/statistics_controller.h"
#include "base/log.h"
#include "files/resources.h"
#include "files/settings.h"
#include "scene/dispatcher.h"
#include "scene/game_events.h"
#include "scene/scene.h"
#include "sdk/services.h"

namespace td {
namespace {

using adtest::FakeAdSdk;
using adtest::FakeNative;

// Runs a real broker over a fake SDK. Tests drive it by calling the hooks the fake has stored,
// then compare raised, which holds the names of the broker's events in the order they fired.
class Broker : public ::testing::Test {
protected:
    void SetUp() override {
        Resources::SetRoot(TD_SOURCE_RESOURCES);
        Settings::SetCurrent(&settings);
        sdk = std::make_shared<FakeAdSdk>();
        broker = std::make_unique<VantorBroker>(sdk);
        for (auto* ev : {&broker->OnRewardClose, &broker->OnRewardComplete, &broker->OnRewardSkip,
                         &broker->OnRewardReady, &broker->OnInterClose}) {
            // Found by comparing addresses. The result points at a string literal, so the
            // subscription can keep the bare pointer.
            const char* name = ev == &broker->OnRewardClose      ? "OnRewardClose"
                               : ev == &broker->OnRewardComplete ? "OnRewardComplete"
                               : ev == &broker->OnRewardSkip     ? "OnRewardSkip"
                               : ev == &broker->OnRewardReady    ? "OnRewardReady"
                                                                 : "OnInterClose";
            ev->Subscribe([this, name](const void* sender, const EventArgs&) {
                // Checked on every event in every test: the sender has to be the broker itself.
                EXPECT_EQ(sender, broker.get()) << name;
                raised.push_back(name);
            });
        }
    }
    void TearDown() override {
        Dispatcher::Main().Drain(0);  // a later clock would strand other tests' delayed work
        // The settings object is a member of the fixture and is about to go, so the global pointer
        // must not outlive it.
        Settings::SetCurrent(nullptr);
    }
    // Varies only the event and the unit, the two values these tests depend on; the rest are fixed
    // filler.
    void Collect(const std::string& ev, const std::string& unit) {
        broker->CollectAdData(ev, "house", unit, "", 1.5, 0, 1, 1, "main_reward", "g");
    }

    Settings settings;
    std::shared_ptr<FakeAdSdk> sdk;
    std::unique_ptr<VantorBroker> broker;
    std::vector<std::string> raised;
};

// The flag passed to the close hook picks complete or skip, and the close event has to follow
// either one.
TEST_F(Broker, VideoCloseRaisesOutcomeThenClose) {
    struct Case {
        bool rewarded;
        std::vector<std::string> expect;
    };
    const Case cases[] = {{true, {"OnRewardComplete", "OnRewardClose"}}, {false, {"OnRewardSkip", "OnRewardClose"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rewarded);
        raised.clear();
        broker->ShowReward("main_reward");
        // Stops the test here if no hook was stored, since calling an empty function would throw.
        ASSERT_TRUE(sdk->lastVideoClose);
        sdk->lastVideoClose(c.rewarded);
        EXPECT_EQ(raised, c.expect);
    }
}

TEST_F(Broker, EveryAdOutcomeReachesTheEventStream) {
    std::vector<std::string> seen;  // "kind position [reason]"
    GameEvents::AddListener([&](const nlohmann::json& e) {
        // Other kinds of event share this stream and are ignored.
        if (e.value("event", "") != "ad") return;
        std::string line = e.value("kind", "?") + " " + e.value("position", "?");
        if (e.contains("reason")) line += " " + e.value("reason", "");
        seen.push_back(line);
    });
    broker->ShowReward("main_reward");
    sdk->lastVideoClose(true);
    broker->ShowReward("main_reward");
    sdk->lastVideoClose(false);
    // The fake's state decides the outcome: "showing" gives a shown line and later a closed one,
    // while "no_fill" gives a failed line with that text as its reason.
    sdk->states["main_inter"] = "showing";
    broker->ShowInter("main_inter");
    sdk->lastClose();
    sdk->states["main_inter"] = "no_fill";
    broker->ShowInter("main_inter");
    // From here the fake throws on a reward request, and the exception's text becomes the reason
    // in the failed line.
    sdk->throwOnReward = true;
    broker->ShowReward("main_reward");
    // A reported load error adds a failed line under the scene's name; the ad_loaded report after
    // it adds none.
    broker->CollectAdData("ad_error", "house", "u1", "no_fill", 2, 3, 4, 5, "main_inter", "grp");
    broker->CollectAdData("ad_loaded", "house", "u2", "", 2, 3, 4, 5, "main_inter", "grp");
    // The listener refers to the local seen, so it has to be removed before the test returns.
    GameEvents::ClearListeners();
    // A rewarded video gives three lines (shown, rewarded, closed) and an unrewarded one gives
    // two, with no line for the skip. The interstitial adds two, and the three failures bring the
    // total to ten.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "shown main_reward", "rewarded main_reward", "closed main_reward", "shown main_reward",
                        "closed main_reward", "shown main_inter", "closed main_inter", "failed main_inter no_fill",
                        "failed main_reward video player unavailable", "failed main_inter no_fill"}));
}

TEST_F(Broker, SdkErrorsOnRewardAndBannerBecomeDebugLines) {
    // The debug lines are written only with this setting on.
    settings.SetInt(kAdDebugLogKey, 1);
    sdk->throwOnReward = sdk->throwOnBanner = true;
    LogCapture cap;
    broker->ShowReward("main_reward");
    broker->ShowBanner();
    EXPECT_TRUE(cap.Contains("video player unavailable"));
    EXPECT_TRUE(cap.Contains("banner view missing"));
    // A show that throws raises no broker event, not even a skip or a close.
    EXPECT_TRUE(raised.empty());
}

TEST_F(Broker, InterCloseRaisesOnInterClose) {
    broker->ShowInter("main_inter");
    ASSERT_TRUE(sdk->lastClose);
    sdk->lastClose();
    EXPECT_EQ(raised, (std::vector<std::string>{"OnInterClose"}));
}

// Whatever position is passed, even an empty one, the SDK is asked once and for "native".
TEST_F(Broker, IsNativeReadyAlwaysAsksForNative) {
    for (const char* pos : {"main_inter", "AdSample", "", "native"}) {
        SCOPED_TRACE(pos);
        // Cleared for each position, so the comparison proves exactly one call.
        sdk->calls.clear();
        broker->IsNativeReady(pos);
        EXPECT_EQ(sdk->calls, (std::vector<std::string>{"IsAvailable:native"}));
    }
}

// Ready is raised on the change from not ready to ready, not on each load. A false answer from
// IsRewardReady counts as a change back, so the next load raises it again.
TEST_F(Broker, RewardLoadReportRaisesReadyOncePerReadinessChange) {
    struct Step {
        const char* what;  // "loaded:<unit>", "error:<unit>", "query"
        std::vector<std::string> expectRaised;
    };
    // The steps run in order against one broker and each depends on those before it, so they
    // cannot be reordered or run alone.
    const Step steps[] = {
        {"loaded:house_inter_main", {}},
        {"loaded:Main_Reward_Unit", {"OnRewardReady"}},  // upper case still counts
        {"loaded:main_reward_unit", {}},                 // already ready: nothing
        {"query", {}},                                   // answers false
        {"loaded:main_reward_unit", {"OnRewardReady"}},  // ready again after a false answer
        {"error:main_reward_unit", {}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        raised.clear();
        std::string w = s.what;
        if (w == "query") {
            // No reward was made available in the fake, so the answer is false; asking also
            // records the position in rewardName.
            EXPECT_FALSE(broker->IsRewardReady("main_reward"));
            EXPECT_EQ(broker->rewardName, "main_reward");
        } else if (w.rfind("loaded:", 0) == 0) {
            // Drops the prefix to leave the unit: "loaded:" is 7 characters, and "error:" below is
            // 6.
            Collect("ad_loaded", w.substr(7));
        } else {
            Collect("ad_error", w.substr(6));
        }
        EXPECT_EQ(raised, s.expectRaised);
    }
}

TEST_F(Broker, CollectorWritesItsDebugLineOnlyWithDebugOn) {
    {
        LogCapture quiet;
        broker->CollectAdData("ad_error", "house", "u1", "no_fill", 2, 3, 4, 5, "the_scene", "grp");
        // The setting is absent here, so the same report has to leave the log empty.
        EXPECT_TRUE(quiet.Lines().empty());
    }
    settings.SetInt(kAdDebugLogKey, 1);
    LogCapture cap;
    broker->CollectAdData("ad_error", "house", "u1", "no_fill", 2, 3, 4, 5, "the_scene", "grp");
    // The scene slot in the line stays blank although a scene is passed, and the next check pins
    // that its name appears nowhere.
    EXPECT_TRUE(cap.Contains("AdSample-CollectAdData:ad_error:house:u1 reason: no_fill scene:  group:grp"));
    EXPECT_FALSE(cap.Contains("the_scene"));
}

// Needs both an ad_error and a unit naming a banner in any letter case. Each of the other two rows
// changes one of these and expects no request.
TEST_F(Broker, FailedBannerIsRequestedAgainAtOnce) {
    struct Case {
        const char* event;
        const char* unit;
        int bannerShows;
    };
    const Case cases[] = {{"ad_error", "House_BANNER_main", 1},
                          {"ad_error", "house_inter_main", 0},
                          {"ad_loaded", "house_banner_main", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        // Earlier cases' calls are dropped, so the count belongs to this case alone.
        sdk->calls.clear();
        Collect(c.event, c.unit);
        EXPECT_EQ(sdk->Count("ShowBanner:banner"), c.bannerShows);
    }
}

TEST_F(Broker, NativeIsRequestedAtMostOncePerProcess) {
    sdk->available["native"] = true;
    broker->ShowNative(nullptr);
    ASSERT_EQ(sdk->Count("ShowNative:native"), 1);
    auto wrapper = std::make_shared<FakeNative>(true);
    LogCapture cap;
    // Plays the SDK's answer by hand. No parent object or template was given, so building the
    // panel fails and is logged.
    sdk->lastNative(wrapper);
    EXPECT_TRUE(cap.Contains("create ad panel fail")) << "custom interface without a template";
    broker->HideNative();
    EXPECT_EQ(wrapper->disposed, 1);
    EXPECT_EQ(broker->_nativeWrapper, wrapper) << "the disposed wrapper stays recorded";
    broker->ShowNative(nullptr);
    // The count is still 1: showing again after a hide sends the SDK no second request.
    EXPECT_EQ(sdk->Count("ShowNative:native"), 1);
}

TEST_F(Broker, InitAdWiresTheSdkInOrderAndDeploysTheConfig) {
    Scene scene;
    SceneObject* root = scene.CreateObject("RuxoADManager");
    broker->InitAd(root);
    EXPECT_TRUE(sdk->wasStarted);
    EXPECT_EQ(sdk->started.root, root);
    EXPECT_EQ(sdk->started.standardDpi, 160);
    EXPECT_TRUE(sdk->logHook && sdk->netHook && sdk->platform && sdk->videoHook && sdk->delayedHook);
    EXPECT_EQ(sdk->deployed, Resources::LoadText("Json/cfg/AdCfg").value_or("<none>"));
    // The main-thread and delayed hooks run work on the main-thread dispatcher.
    int ran = 0;
    // Runs whatever InitAd queued and puts the clock at 0, so the delay below is counted from
    // there.
    Dispatcher::Main().Drain(0);
    sdk->started.mainThread([&] { ++ran; });
    sdk->delayedHook([&] { ran += 10; }, 5.0);
    // Neither hook may run its work inline.
    EXPECT_EQ(ran, 0);
    // At time 1 only the first job is due and adds 1; at time 5 the delayed one adds 10, making
    // 11. The different amounts show which job ran.
    Dispatcher::Main().Drain(1);
    EXPECT_EQ(ran, 1);
    Dispatcher::Main().Drain(5);
    EXPECT_EQ(ran, 11);
    // The collector hook is the broker's.
    raised.clear();
    // The unit contains "reward", so a load reported through the SDK's hook has to reach the
    // broker and raise ready.
    sdk->started.collector("ad_loaded", "house", "x_reward", "", 1, 0, 1, 1, "main_reward", "g");
    EXPECT_EQ(raised, (std::vector<std::string>{"OnRewardReady"}));
}

TEST_F(Broker, LogHookReachesTheAnalyticsPipeline) {
    auto backend = std::make_shared<adtest::RecordingBackend>();
    // The backend has to be in place before Initialize, which leaves its callback in pending for
    // the test to answer.
    Services::SetAnalytics(backend);
    FirebaseManager::ResetForTesting();
    LogPolicy::Instance().ResetForTesting();
    LogPolicy::Instance().LogLovel(LOGLEVEL::FULL);  // load events are sampled otherwise
    FirebaseManager::Initialize();
    backend->pending(DependencyStatus::Available);
    Scene scene;
    broker->InitAd(scene.CreateObject("root"));
    sdk->logHook("ad_load_success", Attributes{{"position", "main_inter"}});
    // An assertion, because the next line indexes the first entry.
    ASSERT_EQ(backend->Named("ad_load_success").size(), 1u);
    EXPECT_EQ(backend->Named("ad_load_success")[0].Text("position"), "main_inter");
    // These singletons outlive the test, so they are reset and the recording backend is removed
    // for the tests that follow.
    FirebaseManager::ResetForTesting();
    LogPolicy::Instance().ResetForTesting();
    Services::SetAnalytics(nullptr);
}

TEST(AdPlatform, MarksOnlyKnownNetworks) {
    ADPlatformImp p;
    EXPECT_FALSE(p.HasInited(3));
    struct Case {
        int channel;
        bool inited;
    };
    // Tries both ends of the accepted range, 0 and 9, then 10 just past it, a negative number and
    // one far outside.
    const Case cases[] = {{0, true}, {9, true}, {10, false}, {-1, false}, {42, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        p.InitMobs(c.channel);
        EXPECT_EQ(p.HasInited(c.channel), c.inited);
    }
    EXPECT_EQ(p.GenUnit({3, "main_inter", "u"}), nullptr);
}

TEST(ApplovinReceiver, RoutesByTheFirstMatchingKey) {
    Scene scene;
    ApplovinCallback::ResetForTests();
    auto* cb = scene.CreateObject("ApplovinCallback")->AddComponent<ApplovinCallback>();
    auto* other = scene.CreateObject("Other")->AddComponent<ApplovinCallback>();
    // The first component created stays the instance; adding a second does not replace it.
    EXPECT_EQ(ApplovinCallback::Instance(), cb);
    (void)other;
    std::vector<std::string> got;
    // Pointers to members let one loop subscribe to all the events, so a wrongly routed message
    // shows up under the wrong name.
    const std::pair<const char*, Event<> ApplovinCallback::*> all[] = {
        {"OnRewardClose", &ApplovinCallback::OnRewardClose},
        {"OnRewardComplete", &ApplovinCallback::OnRewardComplete},
        {"OnRewardSkip", &ApplovinCallback::OnRewardSkip},
        {"OnRewardReady", &ApplovinCallback::OnRewardReady},
        {"OnRewardClick", &ApplovinCallback::OnRewardClick},
        {"OnRewardShow", &ApplovinCallback::OnRewardShow},
        {"OnRewardLoadFailed", &ApplovinCallback::OnRewardLoadFailed},
        {"OnRewardLoaded", &ApplovinCallback::OnRewardLoaded},
        {"OnInterLoaded", &ApplovinCallback::OnInterLoaded},
        {"OnInterShow", &ApplovinCallback::OnInterShow},
        {"OnInterLoadFailed", &ApplovinCallback::OnInterLoadFailed},
        {"OnInterClose", &ApplovinCallback::OnInterClose},
        {"OnInterClick", &ApplovinCallback::OnInterClick},
        {"OnNativeClick", &ApplovinCallback::OnNativeClick},
    };
    for (const auto& [name, member] : all) (cb->*member).Subscribe([&got, n = std::string(name)] { got.push_back(n); });
    struct Case {
        const char* ev;
        const char* expect;  // nullptr: nothing
    };
    // Keys are found inside longer text, such as one followed by a code. When a close and an early
    // exit arrive together, the close wins and no skip is raised.
    const Case cases[] = {
        {"HIDDENREWARDED", "OnRewardClose"},
        {"HIDDENINTER|LOADEDINTER", "OnInterLoaded"},  // both keys: the earlier table entry wins
        {"LOADEDREWARDED", "OnRewardLoaded"},
        {"LOADINTERFAILED:code=204", "OnInterLoadFailed"},
        {"LOADREWARDEDFAILED", "OnRewardLoadFailed"},
        {"USERCLOSEDEARLY,HIDDENREWARDED", "OnRewardClose"},
        {"USERCLOSEDEARLY", "OnRewardSkip"},
        {"REWARDAPPROVEDINFO:10", "OnRewardComplete"},
        {"DISPLAYEDINTER", "OnInterShow"},
        {"DISPLAYEDREWARDED", "OnRewardShow"},
        {"CLICKED", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ev);
        got.clear();
        cb->onAppLovinEventReceived(c.ev);
        // The comparison demands exactly one event, so a message that raised two would fail as
        // well.
        if (c.expect)
            EXPECT_EQ(got, (std::vector<std::string>{c.expect}));
        else
            EXPECT_TRUE(got.empty());
    }
    // Leaves no instance from this test's scene behind for later tests.
    ApplovinCallback::ResetForTests();
}

TEST(LoadedFailedArgsTest, CarriesItsMessage) {
    LoadedFailedArgs a("no fill");
    EXPECT_EQ(a.Message(), "no fill");
}

}  // namespace
}  // namespace td
