// The ad manager over a recording SDK: readiness logging, the order of the
// ad event's parameters, reward flows and the stored ads-removed switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ad_fakes.h"
#include "ads/ad_sample.h"
#include "ads/ruxo_ad_manager.h"
#include "ads/vantor_broker.h"
#include "analytics/firebase_manager.h"
#include "analytics/log_policy.h"
#include "analytics/network_utils.h"
#include "analytics/statistics_controller.h"
#include "base/log.h"
#include "draw/canvas.h"
#include "files/resources.h"
#include "files/settings.h"
#include "scene/dispatcher.h"
#include "scene/input.h"
#include "scene/scene.h"
#include "sdk/services.h"

namespace td {
namespace {

using adtest::FakeAdSdk;
using adtest::Journal;
using adtest::QuietNetwork;
using adtest::RecordingBackend;

// Wires a manager to the fakes through the process-wide registries. The SDK and the backend share
// one journal, so a test can see whether an event came before an SDK call. Some tests call
// TearDown and SetUp again inside a loop to give each row a fresh start; this replaces sdk and
// backend, so anything set on them has to be set after SetUp.
class AdManager : public ::testing::Test {
protected:
    void SetUp() override {
        Resources::SetRoot(TD_SOURCE_RESOURCES);
        settings.DeleteAll();
        Settings::SetCurrent(&settings);
        RuxoADManager::ResetForTests();
        StatisticsController::ResetForTests();
        sdk = std::make_shared<FakeAdSdk>(&journal);
        AdMediation::Set(sdk);
        backend = std::make_shared<RecordingBackend>(&journal);
        Services::SetAnalytics(backend);
        Services::SetNetwork(std::make_shared<QuietNetwork>());
        NetworkUtils::ResetForTesting();
        FirebaseManager::ResetForTesting();
        LogPolicy::Instance().ResetForTesting();
        // Initialize leaves its completion in the fake backend's pending field; calling that with
        // Available finishes the start-up before the test body runs. The assertion comes first
        // because calling an empty std::function throws.
        FirebaseManager::Initialize();
        ASSERT_TRUE(backend->pending);
        backend->pending(DependencyStatus::Available);
    }
    void TearDown() override {
        Dispatcher::Main().Drain(0);  // a later clock would strand other tests' delayed work
        scene.ClearAll();
        RuxoADManager::ResetForTests();
        FirebaseManager::ResetForTesting();
        NetworkUtils::ResetForTesting();
        AdMediation::Set(nullptr);
        Services::SetAnalytics(nullptr);
        Services::SetNetwork(nullptr);
        // The settings object is a member of the fixture, so the registered pointer has to be
        // withdrawn before the fixture is destroyed.
        Settings::SetCurrent(nullptr);
    }
    // A started manager with the start-up traffic cleared away.
    RuxoADManager* Start() {
        auto* m = scene.CreateObject("RuxoADManager")->AddComponent<RuxoADManager>();
        // The start-up work, such as the deploy and the preloads, is done by the end of these
        // frames; clearing afterwards leaves the test with just the calls it causes. The recorded
        // ticks are not cleared.
        scene.Step();
        scene.Step();
        journal.clear();
        sdk->calls.clear();
        backend->events.clear();
        return m;
    }
    std::vector<RecordingBackend::Ev> AdEvents() const { return backend->Named("ruxo_ad_event"); }

    Scene scene;
    Settings settings;
    Journal journal;
    std::shared_ptr<FakeAdSdk> sdk;
    std::shared_ptr<RecordingBackend> backend;
};

TEST_F(AdManager, StartsOnceDeploysThePackagedConfigAndPreloads) {
    auto* m = scene.CreateObject("RuxoADManager")->AddComponent<RuxoADManager>();
    // Both managers run in the same frame, yet the deploy, the preloads and the tick must each
    // happen once.
    auto* second = scene.CreateObject("Second")->AddComponent<RuxoADManager>();
    scene.Step();
    EXPECT_EQ(RuxoADManager::Instance(), m);
    EXPECT_TRUE(m->Obj().keepAcrossLoads && second->Obj().keepAcrossLoads);
    EXPECT_EQ(sdk->Count("Deploy"), 1);
    EXPECT_EQ(sdk->deployed, Resources::LoadText("Json/cfg/AdCfg").value_or("<none>"));
    EXPECT_EQ(sdk->started.root, m->ObjPtr());
    EXPECT_EQ(sdk->started.standardDpi, 160);
    EXPECT_FALSE(sdk->started.bannerCreatedHidden);
    std::vector<std::string> loads;
    for (auto& c : sdk->calls)
        if (c.rfind("Load:", 0) == 0) loads.push_back(c);
    EXPECT_EQ(loads, (std::vector<std::string>{"Load:main_inter", "Load:main_reward"}));
    EXPECT_FALSE(second->instance) << "a later manager never creates a second broker";
    // Each frame ticks the SDK once.
    size_t before = sdk->ticks.size();
    scene.Step();
    EXPECT_EQ(sdk->ticks.size(), before + 1);
}

// The value returned to the caller and the value sent to analytics are separate expectations,
// because they differ in some cases.
struct ReadinessCase {
    const char* name;
    bool adsRemoved;
    std::function<bool(RuxoADManager&)> call;
    bool expectResult;
    std::vector<std::string> expectEvent;  // {event_type, ad_type, ready}; empty = nothing sent
};

TEST_F(AdManager, ReadinessQueriesLogAsTheRulesSay) {
    // The fake has an ad for all three positions, so the differences come from the manager. The
    // position "mute" returns true and sends nothing. With ads removed, the reward query returns
    // false while its event still says "True", and the interstitial query sends nothing. The
    // native query returns false although its event says "True".
    const std::vector<ReadinessCase> cases = {
        {"mute sends nothing", false, [](RuxoADManager& m) { return m.IsRewardReady("mute", "default"); }, true, {}},
        {"reward is logged",
         false,
         [](RuxoADManager& m) { return m.IsRewardReady("shop", "default"); },
         true,
         {"is_ready", "reward", "True"}},
        {"reward logged while removed",
         true,
         [](RuxoADManager& m) { return m.IsRewardReady("shop", "default"); },
         false,
         {"is_ready", "reward", "True"}},
        {"inter while removed", true, [](RuxoADManager& m) { return m.IsInterReady("shop", "default"); }, false, {}},
        {"inter",
         false,
         [](RuxoADManager& m) { return m.IsInterReady("shop", "default"); },
         true,
         {"is_ready", "inter", "True"}},
        {"native is never ready but says so",
         false,
         [](RuxoADManager& m) { return m.IsNativeAdReady("shop", "default"); },
         false,
         {"is_ready", "native", "True"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        sdk->available = {{"main_inter", true}, {"main_reward", true}, {"native", true}};
        RuxoADManager* m = Start();
        if (c.adsRemoved) m->RemoveAds();
        EXPECT_EQ(c.call(*m), c.expectResult);
        auto evs = AdEvents();
        if (c.expectEvent.empty()) {
            EXPECT_TRUE(evs.empty());
            continue;
        }
        ASSERT_EQ(evs.size(), 1u);
        EXPECT_EQ(evs[0].Text("event_type"), c.expectEvent[0]);
        EXPECT_EQ(evs[0].Text("ad_type"), c.expectEvent[1]);
        EXPECT_EQ(evs[0].Text("ready"), c.expectEvent[2]);
        // No scene state is set, so the fake answers "idle"; with ads removed the manager reports
        // "AdRemoved" in its place.
        EXPECT_EQ(evs[0].Text("reason"), c.adsRemoved ? "AdRemoved" : "idle");
    }
}

TEST_F(AdManager, AdEventParametersComeInOrderForEachAdType) {
    const std::vector<std::string> full = {"netstate",   "position", "reason", "game_type",
                                           "event_type", "ad_type",  "ready"};
    // The first five names, up to event_type. Banner events stop there, without ad_type and ready.
    const std::vector<std::string> bare(full.begin(), full.begin() + 5);
    struct Case {
        const char* adPosition;
        std::vector<std::string> names;
        const char* adType;
    };
    const Case cases[] = {{"main_inter", full, "inter"},
                          {"main_reward", full, "reward"},
                          {"native", full, "native"},
                          {"banner", bare, nullptr}};
    RuxoADManager* m = Start();
    sdk->available = {{"main_inter", true}, {"main_reward", false}, {"native", true}};
    // Each position has a different state, so a reason taken from the wrong position would show.
    // The "x" of the banner has to pass through unchanged.
    sdk->states = {{"main_inter", "ready"}, {"main_reward", "no_fill"}, {"native", "loading"}, {"banner", "x"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.adPosition);
        backend->events.clear();
        m->logAdEvent(c.adPosition, "Shop", "click", "daily");
        auto evs = AdEvents();
        ASSERT_EQ(evs.size(), 1u);
        EXPECT_EQ(evs[0].Names(), c.names);
        // The quiet network reports a local area network and never answers the connectivity check,
        // which gives "wifi".
        EXPECT_EQ(evs[0].Text("netstate"), "wifi");
        EXPECT_EQ(evs[0].Text("position"), "Shop");
        EXPECT_EQ(evs[0].Text("reason"), sdk->states[c.adPosition]);
        EXPECT_EQ(evs[0].Text("game_type"), "daily");
        EXPECT_EQ(evs[0].Text("event_type"), "click");
        if (c.adType) {
            EXPECT_EQ(evs[0].Text("ad_type"), c.adType);
            EXPECT_EQ(evs[0].Text("ready"), sdk->available[c.adPosition] ? "True" : "False");
        }
    }
}

TEST_F(AdManager, ShowLogsBeforeShowingAndNotAtAllWhenNotReady) {
    RuxoADManager* m = Start();
    // Nothing is available in the fresh fake, so the call must end before it logs, shows or
    // changes currentPosition.
    m->ShowInter("Shop", "default");
    EXPECT_TRUE(AdEvents().empty());
    EXPECT_EQ(sdk->Count("Show:main_inter"), 0);
    EXPECT_FALSE(m->currentPosition.has_value());

    sdk->available["main_inter"] = true;
    journal.clear();
    m->ShowInter("Shop", "default");
    EXPECT_EQ(m->currentPosition.value_or(""), "Shop");
    // Both entries lie in the one journal, so comparing the iterators compares the times. The
    // event has to be recorded before the SDK is asked to show.
    auto ev = std::find(journal.begin(), journal.end(), "event:ruxo_ad_event");
    auto show = std::find(journal.begin(), journal.end(), "sdk:Show:main_inter");
    ASSERT_NE(ev, journal.end());
    ASSERT_NE(show, journal.end());
    EXPECT_LT(ev, show);
    EXPECT_EQ(AdEvents().back().Text("event_type"), "show");

    // The close reloads the interstitial and tells the game.
    int closes = 0;
    m->OnInterClose.Subscribe([&](const void*, const EventArgs&) { ++closes; });
    sdk->calls.clear();
    ASSERT_TRUE(sdk->lastClose);
    sdk->lastClose();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(sdk->Count("Load:main_inter"), 1);
}

TEST_F(AdManager, RewardFlowsCallTheCallbackOnceWithTheOutcome) {
    struct Case {
        const char* name;
        bool watched;
        std::vector<std::string> expect;
    };
    // The order matters as much as the content. After a watched video the complete notification
    // comes before the callback; after a skip the callback comes before the skip notification. The
    // close comes last in both.
    const Case cases[] = {
        {"watched: true at the close", true, {"complete", "callback:true", "close"}},
        {"skipped: false at the skip", false, {"callback:false", "skip", "close"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        RuxoADManager* m = Start();
        sdk->available["main_reward"] = true;
        std::vector<std::string> seen;
        m->OnRewardComplete.Subscribe([&](const void*, const EventArgs&) { seen.push_back("complete"); });
        m->OnRewardSkip.Subscribe([&](const void*, const EventArgs&) { seen.push_back("skip"); });
        m->OnRewardClose.Subscribe([&](const void*, const EventArgs&) { seen.push_back("close"); });
        m->ShowReward(
            "Shop", [&](bool ok) { seen.push_back(ok ? "callback:true" : "callback:false"); }, "default");
        ASSERT_TRUE(sdk->lastVideoClose);
        sdk->calls.clear();
        sdk->lastVideoClose(c.watched);
        EXPECT_EQ(seen, c.expect);
        // Both fields are back to their resting state after the close, so a result cannot carry
        // over into the next show.
        EXPECT_FALSE(m->rewardCallBack);
        EXPECT_FALSE(m->rewardComplete);
        EXPECT_EQ(sdk->Count("Load:main_reward"), 1) << "the close preloads the next rewarded ad";
    }
}

TEST_F(AdManager, ASecondRewardShowReplacesTheFirstCallback) {
    RuxoADManager* m = Start();
    sdk->available["main_reward"] = true;
    std::vector<std::string> seen;
    m->ShowReward(
        "A", [&](bool ok) { seen.push_back(std::string("first:") + (ok ? "1" : "0")); }, "default");
    // The second show comes while the first is still open; the fake allows this and keeps the
    // later close callback. The manager holds one reward callback, so the first is dropped without
    // being called.
    m->ShowReward(
        "B", [&](bool ok) { seen.push_back(std::string("second:") + (ok ? "1" : "0")); }, "default");
    sdk->lastVideoClose(true);
    EXPECT_EQ(seen, (std::vector<std::string>{"second:1"}));
    EXPECT_EQ(m->currentPosition.value_or(""), "B");
}

TEST_F(AdManager, NotReadyRewardKeepsTheCallbackPending) {
    RuxoADManager* m = Start();
    bool called = false;
    m->ShowReward(
        "A", [&](bool) { called = true; }, "default");
    EXPECT_FALSE(called);
    // The callback is stored even though no ad was shown, and stays stored without being called.
    EXPECT_TRUE(m->rewardCallBack);
    EXPECT_EQ(sdk->Count("ShowVideo:main_reward"), 0);
}

TEST_F(AdManager, StoredAdsRemovedSwitchesAdsOffOnlyForOne) {
    struct Case {
        int stored;  // -1: no key
        bool removed;
    };
    // A missing key, 0 and 2 all leave ads on; the stored value must be exactly 1.
    const Case cases[] = {{-1, false}, {0, false}, {1, true}, {2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        TearDown();
        SetUp();
        // Written after SetUp, which deletes all settings, and before the manager is created.
        if (c.stored >= 0) settings.SetInt("adremoved", c.stored);
        RuxoADManager* m = Start();
        sdk->available["main_inter"] = true;
        EXPECT_EQ(m->AdRemoved(), c.removed);
        EXPECT_EQ(m->IsInterReady("Shop", "default"), !c.removed);
        m->ShowBanner();
        EXPECT_EQ(sdk->Count("ShowBanner:banner"), c.removed ? 0 : 1);
    }
}

TEST_F(AdManager, RemoveAdsStoresTheSwitch) {
    RuxoADManager* m = Start();
    m->RemoveAds();
    EXPECT_TRUE(m->AdRemoved());
    EXPECT_EQ(settings.GetInt("adremoved", 0), 1);
    EXPECT_EQ(m->getAdState("main_inter"), "AdRemoved");
}

TEST_F(AdManager, ClicksCarryTheLastShowsPosition) {
    RuxoADManager* m = Start();
    sdk->available["main_reward"] = true;
    // This overload takes the position and the game type, with no callback. The reward click below
    // repeats the position "Chest" but reports the game type "default", not "bonus". The native
    // click reports "native" as its position, although the reward was shown last.
    m->ShowReward("Chest", "bonus");
    backend->events.clear();
    m->HandleAdRewardClick(nullptr, EventArgs::Empty());
    m->HandleNativeClick(nullptr, EventArgs::Empty());
    auto evs = AdEvents();
    ASSERT_EQ(evs.size(), 2u);
    EXPECT_EQ(evs[0].Text("position"), "Chest");
    EXPECT_EQ(evs[0].Text("game_type"), "default");
    EXPECT_EQ(evs[0].Text("event_type"), "click");
    EXPECT_EQ(evs[1].Text("position"), "native");
}

// The ad test screen's buttons, each tapped where it is drawn (and only
// where it is the topmost button), reach the ad service; a button of that
// screen with no row here fails.
TEST_F(AdManager, EveryButtonOfTheAdTestScreenReachesTheServiceWhenTapped) {
    std::string error;
    ASSERT_TRUE(Resources::LoadScene("Scenes/AdTest", scene, &error)) << error;
    for (const char* p : {"main_inter", "main_reward"}) sdk->available[p] = true;
    scene.RunFrames(3);
    // The calls are matched by how they begin, so the banner rows accept any position. The rows
    // can follow one another because the fake draws nothing over the screen and its ads stay
    // available after a show.
    const struct {
        const char* button;
        const char* call;  // the service call it makes (its start)
    } rows[] = {{"LoadInter", "Load:main_inter"},   {"ShowInter", "Show:main_inter"},
                {"LoadReward", "Load:main_reward"}, {"ShowReward", "ShowVideo:main_reward"},
                {"ShowBanner", "ShowBanner:"},      {"HideBanner", "HideBanner:"}};
    std::vector<std::string> pressed;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.button);
        SceneObject* b = scene.Find(std::string("Canvas/SafeArea/Buttons/") + r.button);
        ASSERT_NE(b, nullptr);
        LayoutUi(scene);
        const Vec2 at = b->GetComponent<RectTransform>()->ScreenCenter();
        // Walks up from the topmost object under the point to the nearest one with a Button, so a
        // tap that lands on a label inside a button counts for that button. If something else lies
        // on top, the result is another object or null.
        SceneObject* hit = nullptr;
        for (SceneObject* o = HitUi(scene, at) ? HitUi(scene, at)->ObjPtr() : nullptr; o && !hit; o = o->Parent())
            if (o->GetComponent<Button>()) hit = o;
        ASSERT_EQ(hit, b) << "covered";
        sdk->calls.clear();
        scene.input().pointer = {at, true, true};
        scene.Step();
        scene.input().pointer = {at, false, true};
        scene.Step();
        const bool made = std::any_of(sdk->calls.begin(), sdk->calls.end(),
                                      [&](const std::string& c) { return c.rfind(r.call, 0) == 0; });
        EXPECT_TRUE(made) << "no " << r.call << " call; made: " << ::testing::PrintToString(sdk->calls);
        pressed.push_back(b->name);
    }
    std::vector<std::string> missed;
    // Compares the buttons in the scene with the rows pressed, by name, so a newly added button is
    // reported until it gets a row.
    for (Button* b : scene.FindObjectsOfType<Button>(true))
        if (std::find(pressed.begin(), pressed.end(), b->Obj().name) == pressed.end()) missed.push_back(b->Obj().name);
    EXPECT_TRUE(missed.empty()) << ::testing::PrintToString(missed);
}

TEST_F(AdManager, TestScreenShowAsksReadinessFirst) {
    RuxoADManager* m = Start();
    auto* sample = scene.CreateObject("Buttons")->AddComponent<AdSample>();
    scene.Step();
    struct Case {
        const char* name;
        bool ready;
        std::vector<std::string> events;
        int shows;
    };
    // The two events of a ready ad come from the readiness query and from the show that follows; a
    // query that finds nothing ends the sequence after one event.
    const Case cases[] = {{"not ready: only the query", false, {"is_ready"}, 0},
                          {"ready: query, then show", true, {"is_ready", "show"}, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend->events.clear();
        sdk->calls.clear();
        sdk->available["main_reward"] = c.ready;
        sample->ShowReward();
        std::vector<std::string> types;
        for (auto& e : AdEvents()) {
            types.push_back(e.Text("event_type"));
            EXPECT_EQ(e.Text("position"), "AdSample");
            EXPECT_EQ(e.Text("game_type"), "default");
        }
        EXPECT_EQ(types, c.events);
        EXPECT_EQ(sdk->Count("ShowVideo:main_reward"), c.shows);
    }
    // The screen hears the manager's reward notifications.
    settings.SetInt(kAdDebugLogKey, 1);
    LogCapture cap;
    // The close callback is left over from the ready case above. Passing false means a skip, so
    // the skip and close lines appear and the rewarded line does not.
    sdk->lastVideoClose(false);
    EXPECT_TRUE(cap.Contains("AdSample-HandleRewardSkip"));
    EXPECT_TRUE(cap.Contains("AdSample-HandleRewardClose"));
    EXPECT_FALSE(cap.Contains("AdSample-HandleAdRewarded"));
    (void)m;
}

TEST(AdGuiLog, AreaAndButtonSizeFollowTheScreen) {
    struct Case {
        int w, h;
        float areaW, areaH, button;
    };
    // In these rows the buttons are 90 high when the width is at least 720 or the height at least
    // 960, and 40 when both are smaller, as for 540 x 900. The larger area of 400 x 600 goes to
    // 1080 x 1920; 1280 x 900 is wider but keeps the small one.
    const Case cases[] = {{720, 1280, 250, 300, 90},  // both rules hold at exactly 720
                          {1080, 1920, 400, 600, 90},
                          {540, 960, 250, 300, 90},  // height 960 alone gives tall buttons
                          {540, 900, 250, 300, 40},
                          {1280, 900, 250, 300, 90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        ADGUILogUtils log;
        log.FitToScreen(c.w, c.h);
        // The rectangle starts at the bottom, so a height 40 less leaves the gap at the top, and
        // the area has to start at y 40. It sits against the right edge: at a width of 720 and an
        // area of 250, x is 470.
        auto l = log.Area(c.w, c.h, Vec4(0, 0, c.w, c.h - 40));  // 40 px inset at the top
        EXPECT_EQ(l.width, c.areaW);
        EXPECT_EQ(l.height, c.areaH);
        EXPECT_EQ(l.buttonHeight, c.button);
        EXPECT_EQ(l.x, c.w - c.areaW);
        EXPECT_EQ(l.y, 40);
        EXPECT_TRUE(log.Render().empty());
    }
}

}  // namespace
}  // namespace td
