/*
 * Drives the analytics pipeline from the controller component down to the backend, with fakes that
 * record calls in place of the real services. A Process stands for one launch of the game: it
 * resets global state, installs the fakes and, on Start, creates the controller; the test then
 * completes the social SDK's initialisation or moves the clock by hand. Results are read back from
 * recorded events and properties, the settings and captured log lines. Processes built one after
 * another on the same settings file act as successive launches of one installation, so each must
 * be gone before the next is built.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analytics/ab_test_utils.h"
#include "analytics/firebase_manager.h"
#include "analytics/game_analytics.h"
#include "analytics/log_policy.h"
#include "analytics/network_utils.h"
#include "analytics/statistics_controller.h"
#include "base/log.h"
#include "files/settings.h"
#include "scene/context.h"
#include "scene/dispatcher.h"
#include "scene/scene.h"
#include "sdk/analytics_backend.h"
#include "sdk/network.h"
#include "sdk/services.h"
#include "sdk/social.h"

namespace td {
namespace {

namespace fs = std::filesystem;

// Everything the pipeline hands to the service; the dependency check
// completes at once.
class RecordingBackend : public AnalyticsBackend {
public:
    struct Event {
        std::string name;
        std::vector<AnalyticsParam> params;
    };
    void CheckDependencies(std::function<void(DependencyStatus)> done) override { done(DependencyStatus::Available); }
    void LogEvent(const std::string& name, const std::vector<AnalyticsParam>& params) override {
        events.push_back({name, params});
    }
    void SetUserProperty(const std::string& name, const std::string& value) override {
        // Name and value are joined so that a test can compare names, values and order in one
        // vector. Setting a property again appends a second entry instead of replacing the first,
        // which is how a repeated report shows up.
        properties.push_back(name + "=" + value);
    }
    // Returns copies in the order they were logged, so the result stays valid while more events
    // arrive. A name that was not logged gives an empty vector.
    std::vector<Event> Named(const std::string& name) const {
        std::vector<Event> out;
        for (const auto& e : events)
            if (e.name == name) out.push_back(e);
        return out;
    }
    std::vector<Event> events;
    std::vector<std::string> properties;
};

// A social SDK whose initialisation the test completes, and whose links are
// whatever the test sets.
class ScriptedSocial : public SocialSdk {
public:
    bool IsInitialized() const override { return initialized; }
    // Keeps the callbacks without running them, so a test can change the clock or start a log
    // capture between Start and FinishInit.
    void Init(InitCallback onInit, HideCallback onHide) override {
        pendingInit = std::move(onInit);
        hide = std::move(onHide);
    }
    void ActivateApp() override { calls.push_back("activate"); }
    void LogAppEvent(const std::string& name) override { calls.push_back("event:" + name); }
    // Answers before returning, as the deferred variant does too. Attribution is therefore
    // finished by the time FinishInit returns, and tests can check it without stepping the scene.
    void GetAppLink(LinkCallback cb) override {
        calls.push_back("applink");
        cb({appLink, {}});
    }
    void FetchDeferredAppLinkData(LinkCallback cb) override {
        calls.push_back("deferred");
        cb({deferredLink, {}});
    }
    // The flag is set before the callback runs, so code that asks IsInitialized from inside the
    // callback sees the outcome. The callback runs on failure as well, which is how the controller
    // learns of it. The assertion leaves just this helper, not the test that called it.
    void FinishInit(bool ok) {
        initialized = ok;
        ASSERT_TRUE(pendingInit) << "Init was never called";
        auto cb = std::move(pendingInit);
        cb();
    }
    bool initialized = false;
    std::string appLink, deferredLink;
    InitCallback pendingInit;
    HideCallback hide;
    std::vector<std::string> calls;
};

// A network whose check fails at once while an interface is up.
class DownNetwork : public NetworkService {
public:
    Reachability GetReachability() override { return Reachability::ViaLocalAreaNetwork; }
    void CheckConnectivity(std::function<void(bool)> done) override { done(false); }
};

// Throws std::bad_variant_access if the parameter holds a number, so a value sent with the wrong
// type fails the test.
std::string Str(const AnalyticsParam& p) { return std::get<std::string>(p.value); }

// One "process": settings on the shared file, fresh singletons and pipeline,
// a scene holding the controller (in a context of its own, so the active
// controller is this process's).
class Process {
public:
    explicit Process(const fs::path& settingsFile, std::string appLink = "", std::string deferredLink = "")
        : settings(settingsFile) {
        Settings::SetCurrent(&settings);
        context.settings = &settings;
        FirebaseManager::ResetForTesting();
        LogPolicy::Instance().ResetForTesting();
        ABTestUtils::ResetForTests();
        // This is static and would carry a start over from an earlier test. At zero, a finish with
        // no start before it reports the whole clock reading, such as 3.0 at clock 3.0.
        GameAnalytics::start_time = 0;
        backend = std::make_shared<RecordingBackend>();
        social = std::make_shared<ScriptedSocial>();
        social->appLink = std::move(appLink);
        social->deferredLink = std::move(deferredLink);
        Services::SetAnalytics(backend);
        Services::SetSocial(social);
        // The lambda reads the live member, so a test moves time by assigning to clock. It holds a
        // pointer to this object, which is why the destructor has to take it out again.
        Services::SetRealtimeClock([this] { return clock; });
    }
    // The scene goes first, while the services and settings its components may use are still in
    // place. After that the globals are cleared, since several of them point into this object.
    ~Process() {
        scene.reset();
        NetworkUtils::SetNetstateReporter(nullptr);
        Services::SetRealtimeClock(nullptr);
        Services::SetAnalytics(nullptr);
        Services::SetSocial(nullptr);
        Services::SetNetwork(nullptr);
        FirebaseManager::ResetForTesting();
        ABTestUtils::ResetForTests();
        Settings::SetCurrent(nullptr);
    }
    // By the time this returns the controller has already called the social SDK's Init, with no
    // frame stepped; FinishInit depends on that. The returned pointer belongs to the scene and is
    // valid as long as the scene keeps the object.
    StatisticsController* Start() {
        scene = std::make_unique<Scene>(context);
        return scene->CreateObject("StatisticsController")->AddComponent<StatisticsController>();
    }
    // Members are destroyed in reverse order, so the settings outlive the context and the scene
    // that point to them.
    Settings settings;
    Context context;
    double clock = 0;
    std::shared_ptr<RecordingBackend> backend;
    std::shared_ptr<ScriptedSocial> social;
    std::unique_ptr<Scene> scene;
};

// Gives each test a folder named after the process id and the test, so tests run in parallel
// processes do not share a settings file. The file itself is not created: a Process on a missing
// file is a new installation.
class StatisticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("td_stats_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = dir / "settings.json";
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir, file;
};

// Each case is a new installation opened with one link. A campaign is required: a non-empty
// utm_campaign is preferred, then campaign. The source is stored as "fb" whatever the link says,
// and the medium falls back to "cpc". So "?utm_campaign=s2&source=google&medium=banner" gives s2,
// fb, banner, while a link with just source and medium stores nothing.
TEST_F(StatisticsTest, AppLinkAttribution) {
    struct Case {
        const char* what;
        std::string url;
        bool attributed;
        const char* campaign;
        const char* medium;
        int logLines;  // lines written while the link is handled
    };
    // A key without "=" counts as empty, so "campaign=c1&utm_campaign" still yields c1. Links that
    // cannot be accepted as a URL cost one log line; a missing link or a missing campaign is
    // silent.
    const Case cases[] = {
        {"campaign only", "https://app.test/open?utm_campaign=summer", true, "summer", "cpc", 0},
        {"own source is replaced, own medium kept", "https://app.test/?utm_campaign=s2&source=google&medium=banner",
         true, "s2", "banner", 0},
        {"utm_campaign wins over campaign", "https://app.test/?campaign=c1&utm_campaign=u1", true, "u1", "cpc", 0},
        {"plain campaign", "fbapp://open?campaign=c1", true, "c1", "cpc", 0},
        {"escapes stay escaped", "https://app.test/?utm_campaign=a%20b", true, "a%20b", "cpc", 0},
        {"no campaign", "https://app.test/?source=google&medium=x", false, "", "", 0},
        {"empty utm_campaign", "https://app.test/?utm_campaign=&medium=x", false, "", "", 0},
        {"empty utm_campaign leaves the link's campaign", "https://app.test/?campaign=c1&utm_campaign", true, "c1",
         "cpc", 0},
        {"empty campaign", "fbapp://open?campaign=", false, "", "", 0},
        {"no link", "", false, "", "", 0},
        {"not absolute", "/open?utm_campaign=x", false, "", "", 1},
        {"control character", "https://app.test/?utm_campaign=a\nb", false, "", "", 1},
        {"far too long", "https://app.test/?utm_campaign=" + std::string(20000, 'a'), false, "", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A campaign left on disk by the previous case would block attribution in this one.
        fs::remove(file);
        Process p(file, c.url);
        p.clock = 4.5;
        p.Start();
        // Capturing begins after Start, so that lines written while the controller is created do
        // not count.
        LogCapture log;
        p.social->FinishInit(true);
        // Both links are asked for in every case, even when the direct one is rejected. The
        // deferred link is empty throughout this test and must add no log line.
        EXPECT_EQ(p.social->calls, (std::vector<std::string>{"activate", "event:start", "applink", "deferred"}));
        // The cast comes before the subtraction: with an unsigned size, an empty log would wrap to
        // a huge number instead of giving -1.
        EXPECT_EQ(static_cast<int>(log.Lines().size()) - 1, c.logLines);  // minus the init debug line

        auto events = p.backend->Named("custom_attribution_confirm");
        if (!c.attributed) {
            EXPECT_FALSE(p.settings.HasKey("campaign") || p.settings.HasKey("source") || p.settings.HasKey("medium"));
            EXPECT_TRUE(p.backend->properties.empty());
            EXPECT_TRUE(events.empty());
            continue;
        }
        EXPECT_EQ(p.settings.GetString("campaign"), c.campaign);
        EXPECT_EQ(p.settings.GetString("source"), "fb");
        EXPECT_EQ(p.settings.GetString("medium"), c.medium);
        EXPECT_EQ(p.backend->properties,
                  (std::vector<std::string>{std::string("utm_campaign=") + c.campaign, "utm_source=fb",
                                            std::string("utm_medium=") + c.medium}));
        // An assertion and not an expectation, because the next line indexes the first event.
        ASSERT_EQ(events.size(), 1u);
        const auto& params = events[0].params;
        ASSERT_EQ(params.size(), 4u);
        EXPECT_EQ(params[0].name, "campaign");
        EXPECT_EQ(Str(params[0]), c.campaign);
        EXPECT_EQ(params[1].name, "source");
        EXPECT_EQ(Str(params[1]), "fb");
        EXPECT_EQ(params[2].name, "medium");
        EXPECT_EQ(Str(params[2]), c.medium);
        // The delay is the clock's reading when the link is handled. Exact comparison works
        // because 4.5 has an exact binary form.
        EXPECT_EQ(params[3], (AnalyticsParam{"delay", 4.5}));
        // Stored on disk at once, not only at exit.
        Settings reread(file);
        EXPECT_EQ(reread.GetString("campaign"), c.campaign);
    }
}

// Attribution is first come, first served, both within a run and across runs. In the first run the
// direct link stores "first", so the deferred link that follows changes nothing: one event and
// three properties, not two and six.
TEST_F(StatisticsTest, AttributionHappensOncePerInstallation) {
    {
        // The deferred link arrives after the direct one in the same run.
        Process first(file, "https://app.test/?utm_campaign=first", "https://app.test/?utm_campaign=deferred");
        first.Start();
        first.social->FinishInit(true);
        EXPECT_EQ(first.settings.GetString("campaign"), "first");
        EXPECT_EQ(first.backend->Named("custom_attribution_confirm").size(), 1u);
        EXPECT_EQ(first.backend->properties.size(), 3u);
        first.settings.Save();
    }
    // The first process has ended here, which matters because its destructor clears the global
    // settings and services that this constructor installs.
    Process later(file, "https://app.test/?utm_campaign=second&medium=email");
    later.Start();
    later.social->FinishInit(true);
    EXPECT_EQ(later.settings.GetString("campaign"), "first");
    // The stored "cpc" and not this link's "email": a later link must not fill in or replace
    // single fields either.
    EXPECT_EQ(later.settings.GetString("medium"), "cpc");
    EXPECT_TRUE(later.backend->Named("custom_attribution_confirm").empty());
    EXPECT_TRUE(later.backend->properties.empty());
}

// A stored campaign is what marks an installation as attributed, so a link with an empty one must
// not write the key at all. The first run leaves it absent, and "spring" is then accepted in the
// second.
TEST_F(StatisticsTest, AnEmptyCampaignDoesNotUseUpTheInstallationsAttribution) {
    {
        Process first(file, "https://app.test/?utm_campaign=");
        first.Start();
        first.social->FinishInit(true);
        EXPECT_FALSE(first.settings.HasKey("campaign"));
        first.settings.Save();
    }
    Process later(file, "https://app.test/?utm_campaign=spring");
    later.Start();
    later.social->FinishInit(true);
    EXPECT_EQ(later.settings.GetString("campaign"), "spring");
    EXPECT_EQ(later.backend->Named("custom_attribution_confirm").size(), 1u);
}

// The callback still runs, but finds the SDK uninitialised: it logs one line and makes no SDK
// call, neither activation nor the start event nor a link request.
TEST_F(StatisticsTest, SocialInitFailureRequestsNoLinks) {
    Process p(file, "https://app.test/?utm_campaign=x");
    p.Start();
    LogCapture log;
    p.social->FinishInit(false);
    EXPECT_TRUE(p.social->calls.empty());
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Failed to Initialize the Facebook SDK"}));
    EXPECT_FALSE(p.settings.HasKey("campaign"));
    // The pipeline is up regardless.
    GameAnalytics::GameStart(1);
    EXPECT_EQ(p.backend->Named("game_start").size(), 1u);
}

// With the flag set before Start, the controller does not hand a callback to Init, so FinishInit
// must not be used here. "activate" appears twice: once for finding the SDK ready, and once from
// the same init handling that the other tests reach through FinishInit.
TEST_F(StatisticsTest, AlreadyInitialisedSdkRunsTheCallbackAtOnce) {
    Process p(file, "https://app.test/?utm_campaign=x");
    p.social->initialized = true;
    p.Start();
    EXPECT_FALSE(p.social->pendingInit);
    EXPECT_EQ(p.social->calls,
              (std::vector<std::string>{"activate", "activate", "event:start", "applink", "deferred"}));
    EXPECT_EQ(p.settings.GetString("campaign"), "x");
}

TEST_F(StatisticsTest, OnlyTheFirstControllerIsActive) {
    Process p(file, "https://app.test/?utm_campaign=x");
    auto* first = p.Start();
    // The second component is created without error but does not take over as the instance, and
    // its object is not marked to survive scene loads.
    auto* second = p.scene->CreateObject("Another")->AddComponent<StatisticsController>();
    EXPECT_EQ(StatisticsController::Instance(), first);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->Obj().keepAcrossLoads);
    EXPECT_FALSE(second->Obj().keepAcrossLoads);
}

// "First" is per scene context: a scene of its own gets its own active
// controller, and the first scene's is active again once it is current.
TEST_F(StatisticsTest, EachContextHasItsOwnActiveController) {
    // Building the inner scene is enough to switch contexts, so Instance is null until that scene
    // has a controller of its own. After ClearAll it is null again; it goes back to the first
    // controller once the inner scene has been destroyed.
    Process p(file);
    auto* first = p.Start();
    {
        Context other;
        other.settings = &p.settings;
        Scene scene(other);
        EXPECT_EQ(StatisticsController::Instance(), nullptr);
        auto* mine = scene.CreateObject("StatisticsController")->AddComponent<StatisticsController>();
        EXPECT_EQ(StatisticsController::Instance(), mine);
        EXPECT_TRUE(mine->Obj().keepAcrossLoads);
        scene.ClearAll();
        EXPECT_EQ(StatisticsController::Instance(), nullptr);
    }
    EXPECT_EQ(StatisticsController::Instance(), first);
}

// The stored text must be a JSON object whose values are all 32-bit integers; negative ones are
// fine. One bad value rejects the whole object: {"a": 1, "b": "x"} gives an empty map, not a
// alone. 4294967296 is 2^32, which would become 0 if it were cut to 32 bits. Each rejection logs
// one line, while an absent key logs none.
TEST_F(StatisticsTest, StoredFirstHappenTime) {
    struct Case {
        const char* stored;  // nullptr: key absent
        std::map<std::string, std::int32_t> expected;
        bool warns;
    };
    const Case cases[] = {
        {nullptr, {}, false},        {R"({"level_1": 12, "shop": -3})", {{"level_1", 12}, {"shop", -3}}, false},
        {"[1, 2]", {}, true},        {R"({"a": 1, "b": "x"})", {}, true},
        {R"({"a": 1.5})", {}, true}, {R"({"a": 4294967296})", {}, true},
        {"{not json", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(absent)");
        fs::remove(file);
        Process p(file);
        // Stored before Start, because the controller reads the value while it is being created.
        if (c.stored) p.settings.SetString("first_happen_time", c.stored);
        LogCapture log;
        StatisticsController* sc = p.Start();
        EXPECT_EQ(sc->first_happen_time, c.expected);
        EXPECT_EQ(log.Lines().size(), c.warns ? 1u : 0u);
    }
}

// A tie goes to the even second: 0.5 gives 0, 1.5 gives 2 and 2.5 gives 2, but one nanosecond past
// 2.5 gives 3. The same holds before the epoch, where -1.5 and -2.5 both give -2.
TEST_F(StatisticsTest, UTCCurrentRoundsHalvesToEven) {
    using std::chrono::nanoseconds;
    struct Case {
        std::int64_t ns;
        std::int64_t seconds;
    };
    const Case cases[] = {
        {0, 0},
        {499'999'999, 0},
        {500'000'000, 0},
        {500'000'001, 1},
        {1'500'000'000, 2},
        {2'500'000'000, 2},
        {2'500'000'001, 3},
        {3'500'000'000, 4},
        {1'700'000'000'499'999'999, 1'700'000'000},
        {1'700'000'000'500'000'000, 1'700'000'000},
        {1'700'000'001'500'000'000, 1'700'000'002},
        {-500'000'000, 0},
        {-1'500'000'000, -2},
        {-2'500'000'000, -2},
        {-2'400'000'000, -2},
        {-2'600'000'000, -3},
    };
    for (const auto& c : cases) {
        // The explicit cast is required wherever the system clock ticks more coarsely than a
        // nanosecond, since that conversion is not implicit.
        std::chrono::system_clock::time_point t{
            std::chrono::duration_cast<std::chrono::system_clock::duration>(nanoseconds(c.ns))};
        EXPECT_EQ(StatisticsController::UTCSecondsRounded(t), c.seconds) << c.ns << " ns";
    }
    // Seconds and milliseconds read the same clock.
    const double s = StatisticsController::GetUTCCurrentTimeStamp(false);
    const double ms = StatisticsController::GetUTCCurrentTimeStamp(true);
    // The readings are taken one after another and one of them is rounded to whole seconds, so the
    // tolerance is loose; it still exposes a wrong unit.
    EXPECT_NEAR(ms / 1000.0, s, 5.0);
    EXPECT_NEAR(static_cast<double>(StatisticsController::UTCCurrent()), s, 5.0);
}

// Time is measured from the latest start or finish. Finishes at 12.5 and 14.0 after a start at
// 10.0 report 2.5 and 1.5, and one at 21.0 after starts at 20.0 and 20.25 reports 0.75. All these
// values are exact in binary, so they can be compared for equality.
TEST_F(StatisticsTest, GameEventsCarryTheTimeSinceTheLastStart) {
    Process p(file);
    p.Start();
    struct Step {
        double clock;
        bool start;  // else finish
        int stage;
        float time;  // expected "time" of a finish
    };
    const Step steps[] = {
        {3.0, false, 1, 3.0f},  // a finish with no start this process: time since start-up
        {10.0, true, 1, 0},      {12.5, false, 1, 2.5f}, {14.0, false, 2, 1.5f},  // a finish restarts the clock too
        {20.0, true, 3, 0},      {20.25, true, 3, 0},                             // a later start wins
        {21.0, false, 3, 0.75f},
    };
    std::vector<AnalyticsParam> starts, finishes;
    for (const auto& s : steps) {
        p.clock = s.clock;
        if (s.start) {
            GameAnalytics::GameStart(s.stage);
            starts.push_back({"stage", std::int64_t{s.stage}});
        } else {
            GameAnalytics::GameFinish(s.stage);
            finishes.push_back({"stage", std::int64_t{s.stage}});
            finishes.push_back({"time", static_cast<double>(s.time)});
        }
    }
    // Parameters are joined into one list per event name, so a single comparison covers count,
    // order and values. The size check on each finish keeps a missing parameter from shifting the
    // pairs after it.
    std::vector<AnalyticsParam> gotStarts, gotFinishes;
    for (auto& e : p.backend->Named("game_start")) gotStarts.insert(gotStarts.end(), e.params.begin(), e.params.end());
    for (auto& e : p.backend->Named("game_finish")) {
        ASSERT_EQ(e.params.size(), 2u);
        gotFinishes.insert(gotFinishes.end(), e.params.begin(), e.params.end());
    }
    EXPECT_EQ(gotStarts, starts);
    EXPECT_EQ(gotFinishes, finishes);
}

// An interface is up but the connectivity check fails, which must be reported as "neterror". The
// event is looked for after the main dispatcher has been drained.
TEST_F(StatisticsTest, NetworkCheckReportsThroughTheController) {
    Process p(file);
    Services::SetNetwork(std::make_shared<DownNetwork>());
    NetworkUtils::ResetForTesting();
    p.Start();
    StatisticsController::SetAdSdkVersion("house-2");
    p.clock = 1.0;
    NetworkUtils::ReportNetState();
    p.clock = 1.25;
    Dispatcher::Main().Drain(0);
    auto events = p.backend->Named("ad_netstate");
    ASSERT_EQ(events.size(), 1u);
    const auto& params = events[0].params;
    ASSERT_EQ(params.size(), 3u);
    // "value": the real seconds the check took (the test's game clock moved 0.25).
    EXPECT_EQ(params[0].name, "value");
    ASSERT_TRUE(std::holds_alternative<double>(params[0].value));
    EXPECT_GE(std::get<double>(params[0].value), 0.0);
    // A duration taken from the game clock would be exactly 1.25 - 1.0 = 0.25, so the bound has to
    // be strict.
    EXPECT_LT(std::get<double>(params[0].value), 0.25);
    EXPECT_EQ(params[1], (AnalyticsParam{"ad_state", std::string("neterror")}));
    EXPECT_EQ(params[2], (AnalyticsParam{"version", std::string("house-2")}));
    // The version is static and Process does not clear it, so it would otherwise reach later
    // tests.
    StatisticsController::SetAdSdkVersion("");
    NetworkUtils::ResetForTesting();
}

TEST_F(StatisticsTest, TheStartedControllerAssignsTheVariantOnceAndReportsIt) {
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        Process p(file);
        // The second run would draw A, so finding B there proves that the stored value was used.
        // The hook is set after the constructor, which resets ABTestUtils.
        ABTestUtils::SetDrawForTesting([&] { return run == 0 ? 1 : 0; });
        p.Start();
        p.scene->Step();  // first start of the variant component
        ABTestUtils* ab = ABTestUtils::Instance();
        ASSERT_NE(ab, nullptr);
        EXPECT_EQ(ab->variant(), Variant::B) << "drawn in the first run, kept after";
        EXPECT_EQ(Settings(file).GetInt("variant_name", -1), 1);
        const auto& props = p.backend->properties;
        // Each Process has a new backend, so this means one report per run, including the run that
        // merely loads the variant.
        EXPECT_EQ(std::count(props.begin(), props.end(), "variant_name=B"), 1);
    }
    // The hook refers to the loop's variable, which no longer exists.
    ABTestUtils::SetDrawForTesting(nullptr);
}

// A stored value beats the draw. For "fresh draws B", run 0 draws 1 and stores it; run 1 would
// draw 0 but still reads 1. The stored 7 matches no variant, so A is used while 7 stays on disk.
TEST_F(StatisticsTest, VariantIsDrawnOnceAndStored) {
    struct Case {
        const char* what;
        std::optional<int> stored;
        int draw;
        Variant expected;
        std::optional<int> storedAfter;
    };
    const Case cases[] = {
        {"fresh draws A", std::nullopt, 0, Variant::A, 0},        {"fresh draws B", std::nullopt, 1, Variant::B, 1},
        {"stored B beats the draw", 1, 0, Variant::B, 1},         {"stored C", 2, 0, Variant::C, 2},
        {"stored nonsense is kept, A used", 7, 1, Variant::A, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file);
        if (c.stored) {
            Settings s(file);
            s.SetInt("variant_name", *c.stored);
            s.Save();
        }
        // Two runs of the same installation: the second keeps the first's variant.
        for (int run = 0; run < 2; ++run) {
            Process p(file);
            ABTestUtils::SetDrawForTesting([&] { return run == 0 ? c.draw : 1 - c.draw; });
            // There is no controller in this scene, so Instance has to create the component
            // itself, on an object with the name checked below.
            p.scene = std::make_unique<Scene>(p.context);
            ABTestUtils* ab = ABTestUtils::Instance();
            ASSERT_NE(ab, nullptr);
            EXPECT_EQ(ab->Obj().name, "__ABTestUtils (Singleton)");
            LogCapture log;
            p.scene->Step();  // first start
            // Just the unknown value 7 logs a line, and it does so in both runs because it is not
            // overwritten.
            EXPECT_EQ(log.Lines().size(), c.expected == Variant::A && c.stored == 7 ? 1u : 0u);
            EXPECT_EQ(ab->variant(), c.expected) << "run " << run;
            // The default of -1 tells a missing key apart from a stored 0, which is variant A.
            EXPECT_EQ(Settings(file).GetInt("variant_name", -1), *c.storedAfter) << "run " << run;
        }
    }
    ABTestUtils::SetDrawForTesting(nullptr);
}

}  // namespace
}  // namespace td
