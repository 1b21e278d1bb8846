/*
 * Tests the analytics path from a logged event to the line written on disk. The first group puts a
 * recording backend behind FirebaseManager and lets each test decide when the dependency check
 * ends, so the order of held and direct calls can be compared exactly. The next group drives
 * LogPolicy with fixed draws instead of random ones to pin down which events are sampled. The last
 * group runs the desktop backend and social SDK against a scratch directory and pumps the main
 * dispatcher to receive their answers. Manager, policy and services are process-wide, so the
 * fixtures reset them around each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "analytics/firebase_manager.h"
#include "analytics/log_policy.h"
#include "base/log.h"
#include "files/settings.h"
#include "scene/dispatcher.h"
#include "sdk/analytics_backend.h"
#include "sdk/locale.h"
#include "sdk/services.h"
#include "sdk/social.h"

namespace td {
namespace {

// Records everything the pipeline hands to the service, in one ordered log.
class FakeBackend : public AnalyticsBackend {
public:
    // Events fill params and leave value empty; properties and callbacks do the reverse.
    struct Call {
        std::string kind;  // "event", "property", "callback"
        std::string name;
        std::vector<AnalyticsParam> params;
        std::string value;
    };

    // Stores the continuation without running it, so the check stays open until a test calls
    // Complete. That gap is where calls have to be held.
    void CheckDependencies(std::function<void(DependencyStatus)> done) override {
        std::lock_guard lock(mu_);
        ++checks_;
        pending_ = std::move(done);
    }
    void LogEvent(const std::string& name, const std::vector<AnalyticsParam>& params) override {
        std::lock_guard lock(mu_);
        // Throws before the push, so a failed send leaves no record; the lock is released as the
        // exception unwinds.
        if (failSends_) throw std::runtime_error("disk full");
        calls_.push_back({"event", name, params, {}});
    }
    void SetUserProperty(const std::string& name, const std::string& value) override {
        std::lock_guard lock(mu_);
        calls_.push_back({"property", name, {}, value});
    }
    // Lets a test's own callbacks write into the same log as the service calls, which makes their
    // relative order visible.
    void Note(const std::string& what, const std::string& value) {
        std::lock_guard lock(mu_);
        calls_.push_back({"callback", what, {}, value});
    }
    // Runs the check's continuation on the calling (main) thread.
    void Complete(DependencyStatus status) {
        std::function<void(DependencyStatus)> done;
        {
            std::lock_guard lock(mu_);
            // The continuation is taken out under the lock but run after it is released. It comes
            // back into LogEvent, SetUserProperty and Note on this object, and mu_ is not
            // recursive, so running it here would deadlock.
            done = std::move(pending_);
        }
        // A failed ASSERT returns from Complete but does not stop the test that called it.
        ASSERT_TRUE(done) << "no dependency check was started";
        done(status);
    }
    std::vector<Call> Calls() {
        std::lock_guard lock(mu_);
        // Returns a copy, so callers can walk the log without holding the lock while other threads
        // still write.
        return calls_;
    }
    std::vector<std::string> Summary() {
        std::vector<std::string> out;
        // Renders a property as "property:p1=a" and an event as "event:e1". Parameters are left
        // out, so tests that care about them look at Calls instead.
        for (auto& c : Calls()) out.push_back(c.kind + ":" + c.name + (c.value.empty() ? "" : "=" + c.value));
        return out;
    }
    int Checks() {
        std::lock_guard lock(mu_);
        return checks_;
    }
    void FailSends(bool f) {
        std::lock_guard lock(mu_);
        failSends_ = f;
    }

private:
    std::mutex mu_;
    std::vector<Call> calls_;
    std::function<void(DependencyStatus)> pending_;
    int checks_ = 0;
    bool failSends_ = false;
};

// Gives each test a manager with no check started, a policy at its reset state and an empty
// recording backend.
class AnalyticsPipeline : public ::testing::Test {
protected:
    // Also called by hand inside a test to start a second scenario, so it has to work on state
    // that an earlier run left behind.
    void SetUp() override {
        FirebaseManager::ResetForTesting();
        LogPolicy::Instance().ResetForTesting();
        backend = std::make_shared<FakeBackend>();
        Services::SetAnalytics(backend);
    }
    void TearDown() override {
        FirebaseManager::ResetForTesting();
        LogPolicy::Instance().ResetForTesting();
        Services::SetAnalytics(nullptr);
    }
    // For tests that start from a finished check. The order is fixed: Complete needs the
    // continuation that Initialize hands to the backend.
    void StartAndComplete(DependencyStatus s = DependencyStatus::Available) {
        FirebaseManager::Initialize();
        backend->Complete(s);
    }
    std::shared_ptr<FakeBackend> backend;
};

// Counts captured lines containing the text, each line once however often the text occurs in it.
// The text is the sole filter here, so pass something specific such as an event name.
int ErrorLines(const LogCapture& cap, const std::string& needle) {
    int n = 0;
    for (auto& l : cap.Lines())
        if (l.find(needle) != std::string::npos) ++n;
    return n;
}

// Events and properties are interleaved on purpose, so plain arrival order (e1, p1, e2, p2, e3)
// would fail. Order is kept within each kind, not across kinds.
TEST_F(AnalyticsPipeline, HeldItemsFlushAsCallbacksThenPropertiesThenEventsInArrivalOrder) {
    FirebaseManager::LogEvent("e1", Attributes{{"n", 1}});
    FirebaseManager::SetUserProperty("p1", "a");
    FirebaseManager::LogEvent("e2");
    FirebaseManager::SetUserProperty("p2", "b");
    FirebaseManager::LogEvent("e3");
    FirebaseManager::Initialize([&](bool ok) { backend->Note("init", ok ? "true" : "false"); });
    // Callbacks are noted in the same log, so an empty log also shows that the init callback has
    // not run yet.
    EXPECT_TRUE(backend->Calls().empty()) << "nothing may reach the service before the check completes";
    EXPECT_FALSE(FirebaseManager::IsInitialized());

    backend->Complete(DependencyStatus::Available);
    EXPECT_TRUE(FirebaseManager::IsInitialized());
    EXPECT_EQ(backend->Summary(), (std::vector<std::string>{"callback:init=true", "property:p1=a", "property:p2=b",
                                                            "event:e1", "event:e2", "event:e3"}));
    // Index 3 is the first event, after one callback and two properties. The int 1 arrives as a
    // 64-bit integer.
    EXPECT_EQ(backend->Calls()[3].params, (std::vector<AnalyticsParam>{{"n", std::int64_t{1}}}));

    // Once initialised both go straight through, after the flushed ones.
    FirebaseManager::LogEvent("e4");
    FirebaseManager::SetUserProperty("p3", "c");
    auto s = backend->Summary();
    // Six flushed entries plus two direct ones. ASSERT rather than EXPECT, because the next lines
    // index into the list.
    ASSERT_EQ(s.size(), 8u);
    EXPECT_EQ(s[6], "event:e4");
    EXPECT_EQ(s[7], "property:p3=c");
}

TEST_F(AnalyticsPipeline, OutcomeReachesEarlyAndLateCallbacksAndEventsGoOutEitherWay) {
    for (auto [status, expect] :
         {std::pair{DependencyStatus::Available, "true"}, std::pair{DependencyStatus::UnavailableDisabled, "false"}}) {
        SCOPED_TRACE(expect);
        // Each pass needs an unfinished check and an empty log. The lambdas below reach backend
        // through the fixture, so they write to the one created here.
        SetUp();
        FirebaseManager::Initialize([&](bool ok) { backend->Note("early", ok ? "true" : "false"); });
        FirebaseManager::LogEvent("held");
        backend->Complete(status);
        // The log is compared right after this call with nothing pumped in between, so a late
        // callback must run before Initialize returns.
        FirebaseManager::Initialize([&](bool ok) { backend->Note("late", ok ? "true" : "false"); });
        EXPECT_EQ(backend->Summary(), (std::vector<std::string>{std::string("callback:early=") + expect, "event:held",
                                                                std::string("callback:late=") + expect}));
    }
}

// Repeated calls, with or without a callback, must join the check in progress, and a call after
// completion must not start another.
TEST_F(AnalyticsPipeline, OnlyOneCheckPerProcess) {
    FirebaseManager::Initialize();
    FirebaseManager::Initialize();
    FirebaseManager::Initialize([](bool) {});
    EXPECT_EQ(backend->Checks(), 1);
    backend->Complete(DependencyStatus::Available);
    FirebaseManager::Initialize();
    EXPECT_EQ(backend->Checks(), 1);
}

// The ratio after a reset is 0.01, so a draw of 0.5 refuses a sampled name and 0.005 lets it pass.
// Names off the list, like game_start, go out at any draw.
TEST_F(AnalyticsPipeline, SampledOutEventsAreNeverHeld) {
    double draw = 0.5;
    LogPolicy::Instance().SetDrawForTesting([&] { return draw; });
    FirebaseManager::LogEvent("ad_load_success");
    FirebaseManager::LogEvent("game_start");
    draw = 0.005;
    FirebaseManager::LogEvent("ad_load_failed");
    // Besides refusing ad_load_delay, this shows that sampling happens once, at the LogEvent call.
    // ad_load_failed was accepted at 0.005 and must still go out although the draw is 0.5 when
    // held events are flushed.
    draw = 0.5;
    FirebaseManager::LogEvent("ad_load_delay");
    StartAndComplete();
    FirebaseManager::LogEvent("ad_load_success");
    FirebaseManager::LogEvent("ad_netstate");
    EXPECT_EQ(backend->Summary(),
              (std::vector<std::string>{"event:game_start", "event:ad_load_failed", "event:ad_netstate"}));
}

TEST_F(AnalyticsPipeline, ParametersArriveConvertedInMapOrder) {
    StartAndComplete();
    FirebaseManager::LogEvent("kinds",
                              Attributes{{"stage", std::int32_t{-7}}, {"time", 0.1f}, {"flag", true}, {"src", "fb"}});
    FirebaseManager::LogEvent("bare");
    auto calls = backend->Calls();
    ASSERT_EQ(calls.size(), 2u);
    // The order is that of insertion, not alphabetical. 0.1f is widened as it stands, to about
    // 0.1000000015, so comparing with the double 0.1 would fail.
    EXPECT_EQ(calls[0].params, (std::vector<AnalyticsParam>{{"stage", std::int64_t{-7}},
                                                            {"time", static_cast<double>(0.1f)},
                                                            {"flag", std::string("True")},
                                                            {"src", std::string("fb")}}));
    EXPECT_TRUE(calls[1].params.empty());
}

// Covers both routes, an event held before the check and one sent directly. A single absent value
// drops the whole event, including its good parameter "ok", while the neighbouring events still
// arrive.
TEST_F(AnalyticsPipeline, AbsentAttributeValueDropsOnlyThatEventWithOneErrorLine) {
    LogCapture cap;
    FirebaseManager::LogEvent("held_bad", Attributes{{"ok", 1}, {"missing", AttrValue::Absent{}}});
    FirebaseManager::LogEvent("held_good");
    StartAndComplete();
    FirebaseManager::LogEvent("direct_bad", Attributes{{"missing", AttrValue{}}});
    FirebaseManager::LogEvent("direct_good");
    EXPECT_EQ(backend->Summary(), (std::vector<std::string>{"event:held_good", "event:direct_good"}));
    // Exactly one line: a held event must not be reported once when stored and again when flushed.
    EXPECT_EQ(ErrorLines(cap, "held_bad"), 1);
    EXPECT_EQ(ErrorLines(cap, "direct_bad"), 1);
    EXPECT_TRUE(cap.Contains("missing"));
}

TEST_F(AnalyticsPipeline, ServiceFailureBecomesAnErrorLine) {
    StartAndComplete();
    // Switched on after the check has completed, so both calls below reach the backend directly
    // and throw there. Logging must not let that exception out into game code.
    backend->FailSends(true);
    LogCapture cap;
    EXPECT_NO_THROW(FirebaseManager::LogEvent("lost"));
    EXPECT_NO_THROW(FirebaseManager::LogEventWithParam("lost2", std::nullopt));
    EXPECT_EQ(ErrorLines(cap, "disk full"), 2);
}

// Runs each kind of attribute value through ConvertParams without a backend. Three kinds come out:
// 64-bit integer, double and string.
TEST(AnalyticsConversion, KindsTable) {
    using V = std::variant<std::int64_t, double, std::string>;
    struct Row {
        const char* what;
        AttrValue in;
        V out;
    };
    // The values are picked to expose a wrong conversion: 1 << 40 does not fit in 32 bits, and a
    // string literal is a pointer, which C++ would rather turn into a bool than into a
    // std::string.
    const Row rows[] = {
        {"int32 sign-extended", std::int32_t{-5}, std::int64_t{-5}},
        {"int32 min", std::int32_t{INT32_MIN}, std::int64_t{-2147483648LL}},
        {"int64 kept", std::int64_t{1} << 40, std::int64_t{1} << 40},
        {"float widened, not rounded to decimal", 0.1f, static_cast<double>(0.1f)},
        {"double kept", 2.5, 2.5},
        {"string", std::string("x"), std::string("x")},
        {"literal is a string, not a bool", "lit", std::string("lit")},
        {"true", true, std::string("True")},
        {"false", false, std::string("False")},
        {"other value's text form", AttrText{"(1, 2, 3)"}, std::string("(1, 2, 3)")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        auto params = FirebaseManager::ConvertParams(Attributes{{"k", r.in}});
        ASSERT_EQ(params.size(), 1u);
        // Comparing the index first makes a wrong type show up as such, not just as an unequal
        // value.
        EXPECT_EQ(params[0].value.index(), r.out.index());
        EXPECT_EQ(params[0].value, r.out);
    }
    EXPECT_TRUE(FirebaseManager::ConvertParams(std::nullopt).empty());

    Attributes a{{"b", 1}, {"a", 2}};
    a.Set("b", 3);  // replacing keeps the first position
    auto p = FirebaseManager::ConvertParams(a);
    ASSERT_EQ(p.size(), 2u);
    // "b" was set to 1 and then to 3, so it stays first with the new value, and two entries remain
    // rather than three.
    EXPECT_EQ(p[0], (AnalyticsParam{"b", std::int64_t{3}}));
    EXPECT_EQ(p[1].name, "a");
}

// Answers each query with the locale given at construction, so a test fixes the country instead of
// depending on the machine.
class FixedLocale : public LocaleSource {
public:
    explicit FixedLocale(std::optional<LocaleInfo> l) : l_(std::move(l)) {}
    std::optional<LocaleInfo> DefaultLocale() override { return l_; }

private:
    std::optional<LocaleInfo> l_;
};

class LogPolicyTest : public ::testing::Test {
protected:
    void SetUp() override { LogPolicy::Instance().ResetForTesting(); }
    // The locale is process-wide too; clearing it keeps a country chosen here out of later tests.
    void TearDown() override {
        LogPolicy::Instance().ResetForTesting();
        Services::SetLocale(nullptr);
    }
};

TEST_F(LogPolicyTest, ShouldLogTable) {
    struct Row {
        const char* name;
        LOGLEVEL level;
        bool exception;
        double draw;
        bool expect;
    };
    // As a float, 0.01 is slightly below the decimal value, about 0.0099999998. The first row
    // draws exactly this number and expects true, so a draw equal to the ratio passes; the 0.5 row
    // at HALF and the 0.0 row at OFF show the same.
    const double pct = static_cast<double>(0.01f);  // the float ratio, widened
    const Row rows[] = {
        {"ad_load_success", LOGLEVEL::ONE_PERCENT, false, pct, true},
        {"ad_load_success", LOGLEVEL::ONE_PERCENT, false, 0.0100001, false},
        {"ad_load", LOGLEVEL::ONE_PERCENT, false, 0.5, false},   // substring of the list: sampled
        {"ad_loaded", LOGLEVEL::ONE_PERCENT, false, 0.5, true},  // not a substring: always
        {"game_start", LOGLEVEL::ONE_PERCENT, false, 0.99, true},
        {"ruxo_ad_event", LOGLEVEL::OFF, false, 0.99, true},
        {"ad_load_failed", LOGLEVEL::ONE_PERCENT, true, 0.99, true},  // country exception
        {"ad_load_failed", LOGLEVEL::FULL, false, 0.99, true},
        {"ad_load_failed", LOGLEVEL::HALF, false, 0.5, true},
        {"ad_load_failed", LOGLEVEL::HALF, false, 0.51, false},
        {"ad_load_delay", LOGLEVEL::OFF, false, 0.0, true},
        {"ad_load_delay", LOGLEVEL::OFF, false, 1e-12, false},
    };
    auto& policy = LogPolicy::Instance();
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.name) + " level " + std::to_string(static_cast<int>(r.level)) + " draw " +
                     std::to_string(r.draw));
        // Comes first so nothing carries over between rows. If the country exception survived its
        // row, the later HALF row with draw 0.51 would pass instead of being refused.
        policy.ResetForTesting();
        policy.LogLovel(r.level);
        if (r.exception) {
            Services::SetLocale(std::make_shared<FixedLocale>(LocaleInfo{"de", "de"}));
            // Written "De" against a locale of "de", so this row also depends on the comparison
            // ignoring case.
            policy.SetExceptCountry("De");
            ASSERT_TRUE(policy.exception());
        }
        policy.SetDrawForTesting([d = r.draw] { return d; });
        EXPECT_EQ(policy.ShouldLog(r.name), r.expect);
    }
}

TEST_F(LogPolicyTest, ARunStartsSendingOneInAHundredAdLoadEvents) {
    // A local object, because SetUp has already reset the shared one. This checks what
    // construction sets, not what the reset restores.
    LogPolicy fresh;  // as the process's policy starts, before anything sets it
    EXPECT_EQ(fresh.logLevel(), LOGLEVEL::ONE_PERCENT);
    EXPECT_EQ(fresh.ratio(), 0.01f);
    EXPECT_FALSE(fresh.exception());
    double draw = 0;
    fresh.SetDrawForTesting([&] { return draw; });
    for (const char* name : {"ad_load_delay", "ad_load_failed", "ad_load_success"}) {
        SCOPED_TRACE(name);
        // 0.0099 and 0.0101 lie just either side of the 0.01 ratio, so a shift of the threshold
        // to, say, 0.02 would be caught.
        draw = 0.0099;
        EXPECT_TRUE(fresh.ShouldLog(name));
        draw = 0.0101;
        EXPECT_FALSE(fresh.ShouldLog(name));
    }
    draw = 0.99;
    for (const char* name : {"game_start", "ad_netstate", "ruxo_ad_event"}) EXPECT_TRUE(fresh.ShouldLog(name)) << name;
}

TEST_F(LogPolicyTest, LevelsSetTheirRatios) {
    // Level 9 has the same ratio as level 5, so a number above the table sends sampled events at
    // 0.0 rather than at full rate. The ratios are float literals, which allows exact comparison.
    const std::pair<int, float> rows[] = {{0, 1.0f},   {1, 0.5f}, {2, 0.1f}, {3, 0.01f},
                                          {4, 0.001f}, {5, 0.0f}, {9, 0.0f}};
    for (auto [level, ratio] : rows) {
        LogPolicy::Instance().LogLovel(static_cast<LOGLEVEL>(level));
        EXPECT_EQ(LogPolicy::Instance().ratio(), ratio) << "level " << level;
    }
}

TEST_F(LogPolicyTest, CountryExceptionAndAppendedNames) {
    auto& policy = LogPolicy::Instance();
    Services::SetLocale(std::make_shared<FixedLocale>(LocaleInfo{"en", "US"}));
    // The locale's country is US: "gb" leaves the exception off, and "us" turns it on despite the
    // different case.
    policy.SetExceptCountry("gb");
    EXPECT_FALSE(policy.exception());
    policy.SetExceptCountry("us");
    EXPECT_TRUE(policy.exception());
    // The exception has to be off again, since it would let ad_show through whatever the draw.
    policy.ResetForTesting();

    policy.AppendFillEvent("ad_show");
    // Added names join the default ones in one string, which ShouldLog searches for the event
    // name. From here on ad_show is sampled, so a draw of 0.9 against 0.01 is refused.
    EXPECT_EQ(policy.fill_events(), "ad_load_delay-ad_load_failed-ad_load_success--ad_show");
    policy.SetDrawForTesting([] { return 0.9; });
    EXPECT_FALSE(policy.ShouldLog("ad_show"));
}

// Several threads log (some sampled names among them) while the main
// thread completes the check; another registers callbacks. Every event that
// passed sampling must arrive exactly once, in its thread's order.
class AnalyticsThreads : public AnalyticsPipeline {};

TEST_F(AnalyticsThreads, LoggingWhileTheCheckCompletes) {
    constexpr int kThreads = 4;
    constexpr int kAfter = 300;  // events each thread logs once the check is done
    // Each thread's sampled events pass and fail in turn.
    LogPolicy::Instance().SetDrawForTesting([] {
        // One counter per thread, advanced on the thread that logs, so each gets a predictable
        // pattern: its first sampled event passes, the second fails, the third passes. A shared
        // counter would make the result depend on scheduling.
        thread_local int n = 0;
        return (n++ % 2 == 0) ? 0.0 : 0.9;
    });
    FirebaseManager::Initialize();

    std::atomic<bool> completed{false};
    std::atomic<int> started{0};
    // Sized before the threads start. Each thread touches its own element alone, so no lock is
    // needed, and the joins below make the contents visible to the main thread.
    std::vector<std::vector<int>> expected(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            int sampled = 0, after = 0;
            bool counted = false;
            // Runs until 300 events have been logged after completion; the upper bound ends the
            // loop even if completion is never seen.
            for (int seq = 0; seq < 200000 && after < kAfter; ++seq) {
                const bool isSampled = seq % 3 == 0;
                FirebaseManager::LogEvent(isSampled ? "ad_load_success" : "stress",
                                          Attributes{{"thread", t}, {"seq", seq}});
                // Mirrors the draw above. sampled advances just for sampled events, so seq 0 is
                // expected, 3 is not, 6 is; the seq values in between are all expected.
                if (!isSampled || sampled++ % 2 == 0) expected[t].push_back(seq);
                // A single thread sets the property, so its values have one defined order: 0, 50,
                // 100 and so on.
                if (t == 0 && seq % 50 == 0) FirebaseManager::SetUserProperty("p", std::to_string(seq));
                // Reports in after 21 events (seq 0 to 20). The main thread waits for all four
                // reports, so each thread has events held when the check completes.
                if (seq == 20 && !counted) {
                    counted = true;
                    started.fetch_add(1);
                }
                if (completed.load()) ++after;
            }
        });
    }
    std::atomic<int> callbacks{0};
    // Its 20 registrations may fall before, during or after completion, and each callback must run
    // exactly once in any of these cases.
    std::thread registrar([&] {
        for (int i = 0; i < 20; ++i) {
            FirebaseManager::Initialize([&](bool) { callbacks.fetch_add(1); });
            std::this_thread::yield();
        }
    });
    while (started.load() < kThreads) std::this_thread::yield();
    backend->Complete(DependencyStatus::Available);
    completed.store(true);
    for (auto& th : threads) th.join();
    registrar.join();

    EXPECT_EQ(callbacks.load(), 20);
    std::vector<std::vector<int>> got(kThreads);
    std::vector<std::string> props;
    for (const auto& c : backend->Calls()) {
        if (c.kind == "property") props.push_back(c.value);
        if (c.kind != "event") continue;
        ASSERT_EQ(c.params.size(), 2u);
        // Parameters keep insertion order, so index 0 is the thread and index 1 the seq.
        got[std::get<std::int64_t>(c.params[0].value)].push_back(
            static_cast<int>(std::get<std::int64_t>(c.params[1].value)));
    }
    // Full equality catches lost, repeated and reordered events within a thread. Order between
    // threads is left open.
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(got[t], expected[t]) << "thread " << t;
    // Entry i must carry i * 50, so a swap or a repeat breaks the match at that point.
    for (std::size_t i = 0; i < props.size(); ++i) ASSERT_EQ(props[i], std::to_string(i * 50));
}

// The desktop stand-ins, against a scratch data dir.
class ServiceFiles : public ::testing::Test {
protected:
    void SetUp() override {
        static int n = 0;
        // The process id separates test processes running at the same time, and the counter
        // separates tests within one process.
        dir = std::filesystem::temp_directory_path() /
              ("td_services_" + std::to_string(::getpid()) + "_" + std::to_string(++n));
        std::filesystem::create_directories(dir);
        Services::SetDataDir(dir);
        Settings::SetCurrent(&settings);
    }
    // Settings holds a pointer to a member of this fixture, so it is cleared before the fixture
    // goes away. The directory is removed last, once the services no longer point to it.
    void TearDown() override {
        Settings::SetCurrent(nullptr);
        Services::SetDataDir({});
        Services::SetOpenUrl("");
        Services::SetDeferredUrl("");
        std::filesystem::remove_all(dir);
    }
    // Drains the main dispatcher until `done` or a generous bound (so a
    // lost continuation fails instead of hanging).
    static bool PumpUntil(const std::function<bool()>& done) {
        // 2000 rounds with a 5 ms sleep give at least ten seconds before giving up. Work posted to
        // the main dispatcher runs inside Drain, on the calling thread.
        for (int i = 0; i < 2000 && !done(); ++i) {
            Dispatcher::Main().Drain(0);
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    // A missing file gives an empty list, and a last line without a newline is still returned.
    std::vector<std::string> Lines(const std::string& rel) {
        std::ifstream in(dir / rel);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    std::filesystem::path dir;
    Settings settings;
};

TEST_F(ServiceFiles, AnalyticsCheckEndsOnTheMainThreadWithTheConfiguredOutcome) {
    for (auto [flag, expect] :
         {std::pair{0, DependencyStatus::Available}, std::pair{1, DependencyStatus::UnavailableDisabled}}) {
        settings.SetInt(kAnalyticsUnavailableKey, flag);
        DesktopAnalyticsBackend backend;
        std::optional<DependencyStatus> got;
        std::thread::id where;
        backend.CheckDependencies([&](DependencyStatus s) {
            got = s;
            where = std::this_thread::get_id();
        });
        // ASSERT because *got is read next. The continuation writes to locals of this pass, so it
        // has to arrive before the pass ends.
        ASSERT_TRUE(PumpUntil([&] { return got.has_value(); }));
        EXPECT_EQ(*got, expect) << "flag " << flag;
        EXPECT_EQ(where, std::this_thread::get_id());
    }
}

TEST_F(ServiceFiles, AnalyticsLinesKeepKindsAndOrderAndSurviveAPartialLine) {
    // Leaves a line without its newline, as an interrupted write would. The backend must begin on
    // a new line, or its first event would be glued to the broken one and the count would be 2.
    std::filesystem::create_directories(dir / "analytics");
    { std::ofstream(dir / "analytics/events.jsonl") << R"({"ts":1,"name":"cut)"; }
    DesktopAnalyticsBackend backend;
    backend.LogEvent("game_finish", {{"stage", std::int64_t{3}}, {"time", 2.0}, {"src", std::string("fb")}});
    backend.SetUserProperty("utm_source", "fb");
    auto lines = Lines("analytics/events.jsonl");  // read while open: flushed per line
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], R"({"ts":1,"name":"cut)");
    auto ev = nlohmann::ordered_json::parse(lines[1]);
    EXPECT_TRUE(ev["ts"].is_number());
    EXPECT_EQ(ev["name"], "game_finish");
    // The ordered type keeps keys as written, so the text also proves parameter order. 3 and 2.0
    // show that integers and doubles stay distinct in the file.
    EXPECT_EQ(ev["params"].dump(), R"({"stage":3,"time":2.0,"src":"fb"})");
    auto prop = nlohmann::json::parse(lines[2]);
    EXPECT_EQ(prop["user_property"], "utm_source");
    EXPECT_EQ(prop["value"], "fb");
}

TEST_F(ServiceFiles, NoDataDirWritesNothingAndWarnsOnce) {
    // Undoes the directory chosen in SetUp, while dir still names the place where nothing may
    // appear.
    Services::SetDataDir({});
    LogCapture cap;
    DesktopAnalyticsBackend backend;
    backend.LogEvent("a", {});
    backend.LogEvent("b", {});
    // Two events but one line in total: the warning is not repeated for each event.
    EXPECT_EQ(cap.Lines().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir / "analytics"));
}

TEST_F(ServiceFiles, SocialInitCompletesLaterAndLinksComeFromTheLaunchUrls) {
    for (int fail : {0, 1}) {
        settings.SetInt(kSocialInitFailKey, fail);
        DesktopSocialSdk sdk;
        bool called = false;
        sdk.Init([&] { called = true; }, [](bool) {});
        // Init must return before the outcome is known. The callback fires for failure as well as
        // success, so callers have to ask IsInitialized for the result.
        EXPECT_FALSE(sdk.IsInitialized());
        ASSERT_TRUE(PumpUntil([&] { return called; }));
        EXPECT_EQ(sdk.IsInitialized(), fail == 0);
    }
    Services::SetOpenUrl("fb123://authorize?utm_campaign=x");
    DesktopSocialSdk sdk;
    // The starting value "unset" tells an answer with no link from an answer that never came.
    std::string link, deferred = "unset";
    sdk.GetAppLink([&](const AppLinkResult& r) { link = r.targetUrl; });
    sdk.FetchDeferredAppLinkData([&](const AppLinkResult& r) { deferred = r.targetUrl; });
    // Waits for the deferred answer alone, so the app link, requested first, must have arrived by
    // then. Init is not called on this sdk: links and event lines work without it.
    ASSERT_TRUE(PumpUntil([&] { return deferred != "unset"; }));
    EXPECT_EQ(link, "fb123://authorize?utm_campaign=x");
    EXPECT_EQ(deferred, "");

    sdk.ActivateApp();
    sdk.LogAppEvent("start");
    auto lines = Lines("social/events.jsonl");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(lines[0])["activate"], true);
    EXPECT_EQ(nlohmann::json::parse(lines[1])["name"], "start");
}

}  // namespace
}  // namespace td
