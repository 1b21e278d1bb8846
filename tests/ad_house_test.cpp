// House ads: the configuration format, loads in the tick, the reports they
// make, and the drawn shows that take the pointer before the game.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/log.h"
#include "draw/camera.h"
#include "draw/canvas.h"
#include "files/resources.h"
#include "scene/input.h"
#include "scene/scene.h"
#include "sdk/house_ads.h"

namespace td {
namespace {

TEST(HouseAdsConfig, ShippedConfigurationParses) {
    Resources::SetRoot(TD_SOURCE_RESOURCES);
    auto text = Resources::LoadText("Json/cfg/AdCfg");
    ASSERT_TRUE(text);
    AdConfig cfg;
    std::string err;
    ASSERT_TRUE(HouseAds::ParseConfig(*text, cfg, err)) << err;
    for (const char* p : {"main_inter", "main_reward", "native", "banner"}) EXPECT_TRUE(cfg.Find(p)) << p;
    EXPECT_NE(cfg.Find("main_reward")->unit.find("reward"), std::string::npos)
        << "the broker spots reward units by name";
    EXPECT_NE(cfg.Find("banner")->unit.find("banner"), std::string::npos);
}

// Each row breaks the format in one place, and the error must contain the path or phrase that
// leads there. A rejected text must also leave the configuration without positions.
TEST(HouseAdsConfig, MalformedTextIsRejectedWithThePlace) {
    struct Case {
        std::string text;
        const char* where;
    };
    // The seed 4294967296 is 2 to the power 32, one more than a 32-bit unsigned number can hold.
    // The last row is one byte over the size limit and holds spaces alone, yet the size is what
    // must be reported, not the broken JSON.
    const Case cases[] = {
        {"", "not valid JSON"},
        {"{\"positions\": {", "not valid JSON"},
        {"[1, 2]", "top level"},
        {"{}", "\"positions\" is missing"},
        {R"({"positions": []})", "\"positions\""},
        {R"({"positions": {"main_inter": {"fill": 1.5}}})", "positions.main_inter.fill"},
        {R"({"positions": {"main_inter": {"fill": "all"}}})", "positions.main_inter.fill"},
        {R"({"positions": {"main_reward": {"load_seconds": -1}}})", "positions.main_reward.load_seconds"},
        {R"({"positions": {"native": {"seed": 1.5}}})", "positions.native.seed"},
        {R"({"positions": {"native": {"seed": 4294967296}}})", "positions.native.seed"},
        {R"({"positions": {"banner": {"channel": 10}}})", "positions.banner.channel"},
        {R"({"positions": {"banner": {"video_seconds": 3}}})", "positions.banner"},
        {R"({"positions": {"main_inter": {"unit": "a b"}}})", "positions.main_inter.unit"},
        {R"({"positions": {"splash": {}}})", "\"splash\" is not an ad position"},
        {R"({"positions": {}, "apiKey": "x"})", "\"apiKey\" is not a configuration key"},
        {R"({"positions": {}, "delay_report_seconds": 0})", "delay_report_seconds"},
        {std::string(HouseAds::kMaxConfigBytes + 1, ' '), "larger than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        AdConfig cfg;
        std::string err;
        EXPECT_FALSE(HouseAds::ParseConfig(c.text, cfg, err));
        EXPECT_NE(err.find(c.where), std::string::npos) << err;
        EXPECT_TRUE(cfg.positions.empty());
    }
}

// The unit is well formed and the fill of 7 is the error, so the log line has to name the path of
// the fill without quoting the unit next to it.
TEST(HouseAdsConfig, MalformedDeployIsOneLineNoAdsAndNoSecrets) {
    HouseAds ads;
    LogCapture cap;
    ads.Deploy(R"({"positions": {"main_inter": {"unit": "KEY_abc123secret", "fill": 7}}})");
    ASSERT_EQ(cap.Lines().size(), 1u);
    EXPECT_NE(cap.Lines()[0].find("positions.main_inter.fill"), std::string::npos);
    EXPECT_EQ(cap.Lines()[0].find("KEY_abc123secret"), std::string::npos);
    EXPECT_FALSE(ads.Deployed());
    // With no valid configuration a load is accepted but yields nothing even after 100 seconds,
    // and the state says why. Showing a banner throws instead.
    ads.Load("main_inter");
    ads.Tick(100);
    EXPECT_FALSE(ads.IsAvailable("main_inter"));
    EXPECT_EQ(ads.SceneState("main_inter"), "no_config");
    EXPECT_THROW(ads.ShowBanner("banner"), std::runtime_error);
}

// A house-ads SDK started on a scene, with every report recorded in order.
class HouseAdsRun : public ::testing::Test {
protected:
    void SetUp() override {
        root = scene.CreateObject("AdRoot");
        receiver = root->AddComponent<Receiver>();
        receiver->seen = &seen;
        ads = std::make_unique<HouseAds>();
        // Reports from the log hook, the collector and the receiver go into one list, so their
        // order can be compared. The attributes of a log event are dropped.
        ads->SetLogHook([this](const std::string& ev, std::optional<Attributes>) { seen.push_back("log:" + ev); });
        // Delayed actions are kept with their delay and not run; a test calls them when it wants.
        ads->SetDelayedHook([this](std::function<void()> a, double s) { delayed.push_back({s, std::move(a)}); });
        AdSdkStart st;
        st.root = root;
        // Joins the ten arguments with bars. The load time is written in whole tenths of a second,
        // so 2 seconds appear as 20.
        st.collector = [this](const std::string& ev, const std::string& source, const std::string& unit,
                              const std::string& reason, double loadSec, std::int64_t game, std::int64_t fcnt,
                              std::int64_t ftotal, const std::string& sc, const std::string& group) {
            seen.push_back("collect:" + ev + "|" + source + "|" + unit + "|" + reason + "|" +
                           std::to_string(static_cast<int>(loadSec * 10)) + "|" + std::to_string(game) + "|" +
                           std::to_string(fcnt) + "|" + std::to_string(ftotal) + "|" + sc + "|" + group);
        };
        ads->Start(st);
    }
    // Takes the inside of the "positions" object. The receiver name matches the object made in
    // SetUp, which carries the Receiver component, and 3 seconds is the delay after which a slow
    // load is reported. The assertion ends this helper alone, so the calling test goes on after a
    // failure.
    void Deploy(const std::string& positions) {
        ads->Deploy(R"({"group": "g1", "receiver": "AdRoot", "delay_report_seconds": 3, "positions": {)" + positions +
                    "}}");
        ASSERT_TRUE(ads->Deployed());
    }
    struct Receiver : Component, AdPluginReceiver {
        std::vector<std::string>* seen = nullptr;
        void OnPluginEvent(const std::string& ev) override { seen->push_back("plugin:" + ev); }
    };

    Context context;  // a 540 x 960 screen of its own
    // Built from the context and therefore declared after it. The SDK is declared later still, so
    // it is destroyed before the scene that holds its root object.
    Scene scene{context};
    SceneObject* root = nullptr;
    Receiver* receiver = nullptr;
    std::unique_ptr<HouseAds> ads;
    std::vector<std::string> seen;
    std::vector<std::pair<double, std::function<void()>>> delayed;
    // Keeps growing across deploys within a test; it is not set back, so each case measures its
    // load from the current value.
    double clock = 0;
    // Moves the SDK's clock on by `dt` seconds and ticks it.
    void Advance(double dt) { ads->Tick(clock += dt); }
};

// A load at clock 10 with a load time of 2 is still open at 11.9 and ends in the tick at 12. Both
// outcomes report in the same order: log, collector, plugin.
TEST_F(HouseAdsRun, LoadsCompleteInTheTickAfterTheirLoadTime) {
    struct Case {
        const char* position;
        double fill;
        std::vector<std::string> expect;
        const char* state;
    };
    // The collector fields after the unit are the reason, the load time in tenths, the game value,
    // the two counts, the position and the group. A fill of 1.0 gives the counts 1 and 1; a fill
    // of 0.0 gives 0 and 1 with the reason no_fill.
    const Case cases[] = {
        {"main_reward",
         1.0,
         {"log:ad_load_success", "collect:ad_loaded|house|u_reward||20|0|1|1|main_reward|g1", "plugin:LOADEDREWARDED"},
         "ready"},
        {"main_inter",
         0.0,
         {"log:ad_load_failed", "collect:ad_error|house|u_inter|no_fill|20|0|0|1|main_inter|g1",
          "plugin:LOADINTERFAILED"},
         "no_fill"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        std::string unit = std::string(c.position) == "main_reward" ? "u_reward" : "u_inter";
        Deploy("\"" + std::string(c.position) + "\": {\"unit\": \"" + unit + "\", \"fill\": " + std::to_string(c.fill) +
               ", \"load_seconds\": 2}");
        seen.clear();
        Advance(10);
        ads->Load(c.position);
        EXPECT_EQ(ads->SceneState(c.position), "loading");
        Advance(1.9);
        EXPECT_TRUE(seen.empty());
        Advance(0.1);
        EXPECT_EQ(seen, c.expect);
        EXPECT_EQ(ads->SceneState(c.position), c.state);
        EXPECT_EQ(ads->IsAvailable(c.position), std::string(c.state) == "ready");
    }
}

TEST_F(HouseAdsRun, FillDrawsRepeatForTheSameSeed) {
    // Makes 24 loads at even odds from a given seed and writes each as 1 for filled or 0 for not.
    // Deploying again with the same seed has to restart the sequence, since all three runs use one
    // SDK.
    auto outcomes = [&](std::uint32_t seed) {
        Deploy(R"("main_inter": {"fill": 0.5, "load_seconds": 0, "seed": )" + std::to_string(seed) + "}");
        std::string out;
        for (int i = 0; i < 24; ++i) {
            ads->Load("main_inter");
            Advance(1);
            out += ads->IsAvailable("main_inter") ? '1' : '0';
            // A filled ad is shown and closed so that the next round starts without one. The empty
            // std::function names the type, which selects the interstitial overload of Show.
            if (ads->IsAvailable("main_inter")) {
                ads->Show("main_inter", std::function<void()>{});
                ads->CloseModal();
            }
        }
        return out;
    };
    std::string a = outcomes(7), b = outcomes(7), c = outcomes(8);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(a.find('0'), std::string::npos);
    EXPECT_NE(a.find('1'), std::string::npos);
}

// The delay is the 3 seconds set by the Deploy helper. A load of 1 second is below it and
// schedules nothing; one of 10 seconds schedules a single check.
TEST_F(HouseAdsRun, SlowLoadIsReportedAsDelayedOnlyWhileStillLoading) {
    Deploy(R"("main_inter": {"load_seconds": 10}, "native": {"load_seconds": 1})");
    ads->Load("native");
    EXPECT_TRUE(delayed.empty()) << "a quick load has nothing to report";
    ads->Load("main_inter");
    ASSERT_EQ(delayed.size(), 1u);
    EXPECT_DOUBLE_EQ(delayed[0].first, 3);
    // The native load also ends in this tick, so its reports are cleared before the check runs.
    Advance(3);
    seen.clear();
    delayed[0].second();
    EXPECT_EQ(seen, (std::vector<std::string>{"log:ad_load_delay"}));
    Advance(7);
    seen.clear();
    delayed[0].second();  // a late report for a finished load says nothing
    EXPECT_TRUE(seen.empty());
}

TEST_F(HouseAdsRun, RewardedVideoSkipOrWatchDecidesTheReward) {
    struct Case {
        const char* name;
        bool watch;
        std::vector<std::string> plugin;
        bool rewarded;
    };
    const Case cases[] = {
        {"skip", false, {"plugin:DISPLAYEDREWARDED", "plugin:USERCLOSEDEARLY", "plugin:HIDDENREWARDED"}, false},
        {"watch", true, {"plugin:DISPLAYEDREWARDED", "plugin:REWARDAPPROVEDINFO", "plugin:HIDDENREWARDED"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Deploy(R"("main_reward": {"load_seconds": 0, "video_seconds": 5})");
        ads->Load("main_reward");
        Advance(1);
        seen.clear();
        // Collects every call of the callback, so a second call would show up as an extra entry.
        std::vector<int> got;
        ads->Show("main_reward", std::function<void(bool)>([&](bool r) { got.push_back(r); }));
        ASSERT_TRUE(scene.Find("HouseAds/Reward/Skip"));
        EXPECT_FALSE(ads->IsAvailable("main_reward")) << "a shown ad is used up";
        EXPECT_THROW(ads->Show("main_reward", std::function<void(bool)>([](bool) {})), std::runtime_error);
        // Two of the five seconds have passed, which leaves 3. The watching case adds the other 3
        // to reach the end of the video.
        Advance(2);
        EXPECT_DOUBLE_EQ(ads->RewardSecondsLeft(), 3);
        if (c.watch) {
            Advance(3);
            ads->SkipReward();  // too late to skip: the reward is granted
            EXPECT_TRUE(ads->ShowingModal());
            ASSERT_TRUE(scene.Find("HouseAds/Reward/Close")->ActiveSelf());
            scene.Find("HouseAds/Reward/Close")->GetComponent<Button>()->Click();
        } else {
            scene.Find("HouseAds/Reward/Skip")->GetComponent<Button>()->Click();
        }
        std::vector<std::string> plugin;
        for (auto& s : seen)
            if (s.rfind("plugin:", 0) == 0) plugin.push_back(s);
        EXPECT_EQ(plugin, c.plugin);
        EXPECT_EQ(got, (std::vector<int>{c.rewarded}));
        EXPECT_FALSE(ads->ShowingModal());
        EXPECT_EQ(ads->SceneState("main_reward"), "idle");
        scene.Step();
        EXPECT_FALSE(scene.Find("HouseAds/Reward")) << "the drawn ad is gone";
    }
}

TEST_F(HouseAdsRun, ShownAdTakesThePointerBeforeTheGameUi) {
    // A game canvas with one full-screen button under the ad.
    SceneObject* canvasObj = scene.CreateObject("Canvas");
    canvasObj->AddComponent<Canvas>();
    SceneObject* gameButton = scene.CreateObject("Play", canvasObj);
    auto* rt = gameButton->AddComponent<RectTransform>();
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    rt->sizeDelta = {0, 0};
    gameButton->AddComponent<Image>();
    int gameClicks = 0;
    gameButton->AddComponent<Button>()->onClick.Subscribe([&] { ++gameClicks; });

    Deploy(R"("main_inter": {"load_seconds": 0})");
    ads->Load("main_inter");
    Advance(1);
    bool closed = false;
    ads->Show("main_inter", std::function<void()>([&] { closed = true; }));
    // A click takes two frames: pointer down in the first, up in the second, both at the point
    // where the named object is drawn. The point is looked up again at each press, because the
    // scene changes between them.
    auto press = [&](const std::string& path) {
        auto at = UiObjectScreenPoint(scene, path);
        ASSERT_TRUE(at) << path;
        scene.input().pointer = {*at, true, true};
        scene.Step();
        scene.input().pointer = {*at, false, true};
        scene.Step();
    };
    press("Canvas/Play");  // the same spot is covered by the ad's backdrop
    EXPECT_EQ(gameClicks, 0);
    EXPECT_FALSE(closed);
    press("HouseAds/Interstitial/Close");
    EXPECT_TRUE(closed);
    EXPECT_EQ(gameClicks, 0);
    press("Canvas/Play");
    EXPECT_EQ(gameClicks, 1) << "with the ad gone the game gets its presses again";
}

TEST_F(HouseAdsRun, BannerLoadsOnDemandAndHides) {
    Deploy(R"("banner": {"load_seconds": 1})");
    // No Load comes first: the show starts it, and the banner appears in the tick that completes
    // it.
    ads->ShowBanner("banner");
    EXPECT_FALSE(ads->BannerVisible());
    Advance(1);
    EXPECT_TRUE(ads->BannerVisible());
    ASSERT_TRUE(scene.Find("HouseAds/Banner"));
    ads->HideBanner("banner");
    EXPECT_FALSE(ads->BannerVisible());
    EXPECT_TRUE(ads->IsAvailable("banner")) << "the loaded banner stays for the next show";
    ads->ShowBanner("banner");
    EXPECT_TRUE(ads->BannerVisible());
}

TEST_F(HouseAdsRun, NativeHandsOverAWrapperThatRemovesItsCard) {
    Deploy(R"("native": {"load_seconds": 0})");
    std::vector<std::shared_ptr<NativeAdWrapper>> got;
    // The callback runs before ShowNative returns, with a null wrapper when nothing is loaded, so
    // a caller has to test it.
    ads->ShowNative("native", [&](std::shared_ptr<NativeAdWrapper> w) { got.push_back(w); });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0]) << "nothing loaded: no wrapper";
    ads->Load("native");
    Advance(1);
    ads->ShowNative("native", [&](std::shared_ptr<NativeAdWrapper> w) { got.push_back(w); });
    ASSERT_EQ(got.size(), 2u);
    ASSERT_TRUE(got[1]);
    EXPECT_FALSE(got[1]->UsesCustomInterface());
    EXPECT_TRUE(ads->NativeVisible());
    got[1]->Dispose();
    EXPECT_FALSE(ads->NativeVisible());
    // The test still owns the wrapper while the SDK is destroyed, so the wrapper has to cope with
    // outliving it.
    ads.reset();
    got[1]->Dispose();  // after the SDK is gone: nothing happens
}

}  // namespace
}  // namespace td
