/*
 * Stands in for the ad SDK, the analytics backend and the network so that a test decides when
 * anything asynchronous happens. The SDK and the backend store the hooks and callbacks they
 * receive and run none of them; the test picks one up from a public field and calls it. Both may
 * be given the same Journal, where SDK calls carry the prefix "sdk:" and analytics events
 * "event:", so the order between the two can be checked. The journal is a plain pointer that the
 * fakes do not own, so it must outlive them.
 */
#pragma once
// Test doubles shared by the ad tests: an ad-mediation SDK that records
// every call and lets the test fire the SDK's callbacks, an analytics
// backend that records events, and a network that never reaches out.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sdk/ad_mediation.h"
#include "sdk/analytics_backend.h"
#include "sdk/network.h"

namespace td::adtest {

// One ordered record of what happened across the fakes.
using Journal = std::vector<std::string>;

// Plays both the mediation layer and the service it hands out: Service() returns the object
// itself, so calls made through either interface land in the same fields.
class FakeAdSdk : public AdMediation, public AdService {
public:
    explicit FakeAdSdk(Journal* journal = nullptr) : journal_(journal) {}

    // A position without an entry counts as not available, so a fresh fake has no ad ready.
    std::map<std::string, bool> available;
    std::map<std::string, std::string> states;
    std::vector<std::string> calls;  // "Load:main_inter", "IsAvailable:native", ...
    std::string deployed;
    AdSdkStart started;
    bool wasStarted = false;
    LogHook logHook;
    NetstateHook netHook;
    std::shared_ptr<AdPlatform> platform;
    VideoStateHook videoHook;
    DelayedHook delayedHook;
    // Each of these holds the callback of the latest show of its kind. A new show overwrites it,
    // and calling it does not clear it.
    std::function<void()> lastClose;
    std::function<void(bool)> lastVideoClose;
    std::function<void(std::shared_ptr<NativeAdWrapper>)> lastNative;
    std::vector<double> ticks;
    bool throwOnReward = false, throwOnBanner = false;

    void SetLogHook(LogHook h) override { logHook = std::move(h); }
    void SetNetstateHook(NetstateHook h) override { netHook = std::move(h); }
    void SetPlatform(std::shared_ptr<AdPlatform> p) override { platform = std::move(p); }
    void SetVideoStateHook(VideoStateHook h) override { videoHook = std::move(h); }
    void SetDelayedHook(DelayedHook h) override { delayedHook = std::move(h); }
    void Start(const AdSdkStart& s) override {
        started = s;
        wasStarted = true;
    }
    AdService& Service() override { return *this; }
    std::string Version() const override { return "fake 0.1"; }
    void Tick(double now) override { ticks.push_back(now); }

    void Deploy(const std::string& text) override {
        deployed = text;
        Note("Deploy");
    }
    void Load(const std::string& p) override { Note("Load:" + p); }
    void Show(const std::string& p, std::function<void()> onClose) override {
        Note("Show:" + p);
        lastClose = std::move(onClose);
    }
    // Noted as "ShowVideo:" so that it can be told from the interstitial overload, whose notes
    // start with "Show:".
    void Show(const std::string& p, std::function<void(bool)> onVideoClose) override {
        Note("ShowVideo:" + p);
        // Thrown after the note and before the callback is stored: the attempt is counted, but
        // lastVideoClose keeps its earlier value.
        if (throwOnReward) throw std::runtime_error("video player unavailable");
        lastVideoClose = std::move(onVideoClose);
    }
    void ShowNative(const std::string& p, std::function<void(std::shared_ptr<NativeAdWrapper>)> cb) override {
        Note("ShowNative:" + p);
        lastNative = std::move(cb);
    }
    void ShowBanner(const std::string& p) override {
        Note("ShowBanner:" + p);
        if (throwOnBanner) throw std::runtime_error("banner view missing");
    }
    void HideBanner(const std::string& p) override { Note("HideBanner:" + p); }
    bool IsAvailable(const std::string& p) override {
        Note("IsAvailable:" + p);
        auto it = available.find(p);
        return it != available.end() && it->second;
    }
    // Leaves no note, unlike IsAvailable, so state lookups do not show in calls.
    std::string SceneState(const std::string& p) override {
        auto it = states.find(p);
        return it == states.end() ? "idle" : it->second;
    }

    // Needs the whole note to match: Count("Show:main_inter") does not count
    // "ShowVideo:main_inter".
    int Count(const std::string& call) const {
        int n = 0;
        for (auto& c : calls) n += c == call;
        return n;
    }

private:
    void Note(const std::string& c) {
        calls.push_back(c);
        if (journal_) journal_->push_back("sdk:" + c);
    }
    Journal* journal_;
};

class FakeNative : public NativeAdWrapper {
public:
    explicit FakeNative(bool custom) : custom_(custom) {}
    void Dispose() override { ++disposed; }
    bool UsesCustomInterface() const override { return custom_; }
    int disposed = 0;

private:
    bool custom_;
};

// Completes the dependency check at once (on the calling thread, after
// Initialize has returned its hold on the pipeline) and records events.
class RecordingBackend : public AnalyticsBackend {
public:
    explicit RecordingBackend(Journal* journal = nullptr) : journal_(journal) {}
    struct Ev {
        std::string name;
        std::vector<AnalyticsParam> params;
        std::vector<std::string> Names() const {
            std::vector<std::string> out;
            for (auto& p : params) out.push_back(p.name);
            return out;
        }
        // Gives the first parameter with this name as text. Integers become plain digits and
        // doubles get six decimals, so 1.5 reads "1.500000"; an absent name gives a marker text
        // instead of throwing.
        std::string Text(const std::string& key) const {
            for (auto& p : params)
                if (p.name == key) {
                    if (auto* s = std::get_if<std::string>(&p.value)) return *s;
                    if (auto* i = std::get_if<std::int64_t>(&p.value)) return std::to_string(*i);
                    return std::to_string(std::get<double>(p.value));
                }
            return "<missing>";
        }
    };
    std::vector<Ev> events;
    std::function<void(DependencyStatus)> pending;

    // Keeps the completion for the test. The check stays open until the test calls pending with
    // the status it wants.
    void CheckDependencies(std::function<void(DependencyStatus)> done) override { pending = std::move(done); }
    void LogEvent(const std::string& name, const std::vector<AnalyticsParam>& params) override {
        events.push_back({name, params});
        if (journal_) journal_->push_back("event:" + name);
    }
    void SetUserProperty(const std::string&, const std::string&) override {}
    // Returns copies in the order logged, so the result survives a later events.clear().
    std::vector<Ev> Named(const std::string& name) const {
        std::vector<Ev> out;
        for (auto& e : events)
            if (e.name == name) out.push_back(e);
        return out;
    }

private:
    Journal* journal_;
};

class QuietNetwork : public NetworkService {
public:
    Reachability GetReachability() override { return Reachability::ViaLocalAreaNetwork; }
    void CheckConnectivity(std::function<void(bool)>) override {}  // never completes: the state stays "wifi"
};

}  // namespace td::adtest
