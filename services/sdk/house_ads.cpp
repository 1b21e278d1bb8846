// House ads, SDK side: loads, slot states, shows and the events they report.
#include "sdk/house_ads.h"

#include <algorithm>
#include <set>

#include "base/log.h"
#include "draw/canvas.h"
#include "scene/scene.h"

namespace td {

// ---- native wrapper ----

class HouseAds::Native : public NativeAdWrapper {
public:
    // Holds a raw owner pointer, since the game may keep the wrapper longer than the SDK lives;
    // the weak `alive` tells whether the owner still exists.
    Native(HouseAds* owner, std::weak_ptr<bool> alive, std::string position)
        : owner_(owner), alive_(std::move(alive)), position_(std::move(position)) {}
    // A second call, or one after the owner is gone, does nothing. Otherwise the card is removed
    // and a showing slot goes back to idle, from where Load accepts it again.
    void Dispose() override {
        if (disposed_ || alive_.expired()) return;
        disposed_ = true;
        owner_->Remove(owner_->nativeObj_);
        if (Slot* s = owner_->Find(position_); s && s->state == Slot::Showing) s->state = Slot::Idle;
        // Kept last: this may release the last reference to the wrapper itself, so no member may
        // be touched afterwards.
        if (owner_->native_.get() == this) owner_->native_.reset();
    }
    bool UsesCustomInterface() const override { return false; }  // the house card is drawn here

private:
    HouseAds* owner_;
    std::weak_ptr<bool> alive_;
    std::string position_;
    bool disposed_ = false;
};

HouseAds::HouseAds() : alive_(std::make_shared<bool>(true)) {}

HouseAds::~HouseAds() {
    // Expires the weak copies held by native wrappers and delayed callbacks before anything is
    // torn down, so they return early instead of using a dead owner.
    alive_.reset();
    Remove(overlay_);
}

// ---- SDK ----

void HouseAds::Start(const AdSdkStart& start) {
    // Later calls take the main-thread hook and the collector from this copy. Until it is set,
    // Post runs its actions inline and Collect reports nothing.
    start_ = start;
    root_ = Ref<SceneObject>(start.root);
    started_ = true;
    DebugLog("house ads: started " + std::to_string(start.screenWidth) + "x" + std::to_string(start.screenHeight) +
             " country \"" + start.countryCode + "\"");
}

// Drops all state of the previous configuration before parsing, so a rejected text leaves no old
// positions behind. Clearing the slots also invalidates every Slot pointer that Find gave out
// earlier.
void HouseAds::Deploy(const std::string& cfgText) {
    Remove(overlay_);
    modal_ = Modal{};
    native_.reset();
    slots_.clear();
    deployed_ = false;
    std::string err;
    if (!ParseConfig(cfgText, cfg_, err)) {
        // Never the text itself: in a real configuration it holds ad keys.
        Log::Error("ads: ad configuration \"Json/cfg/AdCfg\" rejected (" + err + "); no ads this run");
        cfg_ = AdConfig{};
        return;
    }
    deployed_ = true;
    std::set<int> channels;
    for (const auto& p : cfg_.positions) {
        Slot s;
        s.cfg = p;
        s.kind = KindOf(p);
        // Each slot has its own generator, so its sequence of fill draws depends on its seed and
        // not on the order in which other positions load.
        s.rng.seed(p.seed);
        if (platform_ && platform_->GenUnit({p.channel, p.position, p.unit}))
            DebugLog("house ads: platform unit for " + p.position + " ignored; house units serve every position");
        channels.insert(p.channel);
        slots_.push_back(std::move(s));
    }
    if (platform_) {
        platform_->Init(cfg_);
        // The set makes this one call per channel, in ascending order and after Init: positions on
        // channels 3, 0 and 3 give InitMobs(0), then InitMobs(3).
        for (int c : channels) platform_->InitMobs(c);
    }
    DebugLog("house ads: deployed " + std::to_string(slots_.size()) + " positions");
}

// With duplicate positions the first one wins. The pointer goes into the slots vector and holds
// only until the next Deploy.
HouseAds::Slot* HouseAds::Find(const std::string& position) {
    for (auto& s : slots_)
        if (s.cfg.position == position) return &s;
    return nullptr;
}

// Without a main-thread hook the action runs at once, inside the caller. Callers must therefore
// have their state in order before they post, as the action may call straight back into this
// class.
void HouseAds::Post(std::function<void()> action) {
    if (start_.mainThread)
        start_.mainThread(std::move(action));
    else
        action();
}

void HouseAds::Collect(const std::string& event, const Slot* s, const std::string& position, const std::string& reason,
                       double loadSec) {
    if (!start_.collector) return;
    // Everything is captured by value, so the report shows the counters as they were at this call
    // and doesn't depend on the slot still existing when it runs. A null slot gives an empty unit
    // and zero counts.
    Post([c = start_.collector, event, unit = s ? s->cfg.unit : std::string(), reason, loadSec, game = shows_,
          fcnt = s ? s->fills : 0, ftotal = s ? s->completed : 0, position,
          group = cfg_.group] { c(event, "house", unit, reason, loadSec, game, fcnt, ftotal, position, group); });
}

void HouseAds::LogEvent(const std::string& event, Attributes attrs) {
    if (!logHook_) return;
    Post([h = logHook_, event, attrs = std::move(attrs)] { h(event, attrs); });
}

void HouseAds::PluginEvent(const std::string& ev) {
    std::string name = cfg_.receiver;
    Ref<SceneObject> root = root_;
    // The receiver is looked up when the action runs, not when it is posted, so a scene change in
    // between is respected. The root and its descendants are tried first, then the current scene.
    Post([name, root, ev] {
        SceneObject* target = nullptr;
        if (SceneObject* r = root.get()) target = r->name == name ? r : r->FindDeep(name);
        if (!target)
            if (Scene* sc = Scene::Current()) target = sc->Find(name);
        if (!target) return;  // no receiver in this scene: the plugin's messages go nowhere
        for (Component* c : target->GetComponents<Component>())
            if (auto* r = dynamic_cast<AdPluginReceiver*>(c)) r->OnPluginEvent(ev);
    });
}

void HouseAds::Load(const std::string& position) {
    Slot* s = Find(position);
    if (!s) {
        DebugLog("house ads: load of unconfigured position " + position);
        Collect("ad_error", nullptr, position, deployed_ ? "not_configured" : "no_config", 0);
        return;
    }
    // Only an idle or unfilled slot starts a load. Repeated calls while one is running, ready or
    // on screen neither restart the timer nor add a report.
    if (s->state == Slot::Loading || s->state == Slot::Ready || s->state == Slot::Showing) return;
    s->state = Slot::Loading;
    s->requestedAt = now_;
    s->dueAt = now_ + s->cfg.loadSeconds;
    // Numbers this load so that a delayed callback can tell it from a later one at the same
    // position.
    std::uint64_t attempt = ++s->attempt;
    // The outcome comes from Tick; this only arranges a notice for slow loads. With a delay of 3,
    // a load of 5 seconds is reported as delayed after about 3, while one of exactly 3 is not.
    if (delayedHook_ && s->cfg.loadSeconds > cfg_.delaySeconds) {
        std::weak_ptr<bool> alive = alive_;
        delayedHook_(
            [this, alive, position, attempt] {
                if (alive.expired()) return;
                Slot* t = Find(position);
                // The load may have finished, been replaced by a newer attempt, or vanished with a
                // new configuration; then there is nothing to report.
                if (!t || t->state != Slot::Loading || t->attempt != attempt) return;
                LogEvent("ad_load_delay",
                         Attributes{{"position", position}, {"unit", t->cfg.unit}, {"waited", now_ - t->requestedAt}});
            },
            cfg_.delaySeconds);
    }
}

void HouseAds::Finish(Slot& s) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // The draw lies in [0, 1), so a rate of 1 fills, a rate of 0 doesn't, and 0.25 fills about one
    // load in four.
    bool filled = u(s.rng) < s.cfg.fillRate;
    double took = now_ - s.requestedAt;
    // Counted before reporting, so the collector's totals include this load: a miss after one fill
    // is sent with fcnt 1 and ftotal 2.
    ++s.completed;
    if (filled) {
        ++s.fills;
        s.state = Slot::Ready;
        LogEvent(
            "ad_load_success",
            Attributes{{"position", s.cfg.position}, {"unit", s.cfg.unit}, {"load_time", took}, {"group", cfg_.group}});
        Collect("ad_loaded", &s, s.cfg.position, "", took);
        if (s.kind == AdKind::Inter || s.kind == AdKind::Reward) PluginEvent(std::string("LOADED") + Suffix(s.kind));
        // ShowBanner was called before the load was done, so the banner goes up now without a
        // second call.
        if (s.kind == AdKind::Banner && s.bannerWanted) {
            s.state = Slot::Showing;
            ++shows_;
            BuildBanner();
        }
    } else {
        s.state = Slot::NoFill;
        LogEvent("ad_load_failed", Attributes{{"position", s.cfg.position},
                                              {"unit", s.cfg.unit},
                                              {"load_time", took},
                                              {"reason", "no_fill"},
                                              {"group", cfg_.group}});
        Collect("ad_error", &s, s.cfg.position, "no_fill", took);
        if (s.kind == AdKind::Inter || s.kind == AdKind::Reward)
            PluginEvent(std::string("LOAD") + Suffix(s.kind) + "FAILED");
    }
}

// Supplies the only clock used here: load times, delays and video time are all differences of
// now_, which moves only with this call.
void HouseAds::Tick(double now) {
    now_ = now;
    // Outcomes first collected, then reported: a report may start a new load.
    std::vector<std::string> due;
    for (auto& s : slots_)
        if (s.state == Slot::Loading && now >= s.dueAt && now > s.requestedAt) due.push_back(s.cfg.position);
    // Positions are looked up and checked again, because reporting one outcome can run callbacks
    // that change the slots of the others.
    for (auto& p : due)
        if (Slot* s = Find(p); s && s->state == Slot::Loading) Finish(*s);
    UpdateReward();
}

bool HouseAds::IsAvailable(const std::string& position) {
    Slot* s = Find(position);
    return s && s->state == Slot::Ready;
}

std::string HouseAds::SceneState(const std::string& position) {
    if (!deployed_) return "no_config";
    Slot* s = Find(position);
    if (!s) return "not_configured";
    switch (s->state) {
        case Slot::Idle: return "idle";
        case Slot::Loading: return "loading";
        case Slot::Ready: return "ready";
        case Slot::NoFill: return "no_fill";
        case Slot::Showing: return "showing";
    }
    return "idle";
}

// Shows nothing unless the slot is ready and no other modal is up; `onClose` is then dropped
// without being called. A kind other than reward is shown as an interstitial.
void HouseAds::Show(const std::string& position, std::function<void()> onClose) {
    Slot* s = Find(position);
    if (!s || s->state != Slot::Ready || ShowingModal()) {
        DebugLog("house ads: nothing to show for " + position + " (" + SceneState(position) + ")");
        return;
    }
    s->state = Slot::Showing;
    ++shows_;
    modal_ = Modal{};
    modal_.kind = s->kind == AdKind::Reward ? Modal::Reward : Modal::Inter;
    modal_.position = position;
    modal_.onClose = std::move(onClose);
    modal_.startedAt = now_;
    modal_.videoSeconds = s->cfg.videoSeconds;
    if (modal_.kind == Modal::Reward) {
        BuildReward();
        if (videoHook_) videoHook_(true);
    } else {
        BuildInter();
    }
    PluginEvent(std::string("DISPLAYED") + Suffix(s->kind));
}

// Refuses by throwing before any state has changed, where the other overload only logs.
void HouseAds::Show(const std::string& position, std::function<void(bool)> onVideoClose) {
    Slot* s = Find(position);
    if (!s) throw std::runtime_error("house ads: no position " + position);
    if (s->state != Slot::Ready) throw std::runtime_error("house ads: " + position + " is " + SceneState(position));
    if (ShowingModal()) throw std::runtime_error("house ads: another ad is on screen");
    Show(position, std::function<void()>{});
    // Attached after the call, since the other overload resets modal_ and would wipe it.
    modal_.onVideoClose = std::move(onVideoClose);
}

void HouseAds::EndModal(bool rewarded) {
    if (!ShowingModal()) return;
    // The modal is moved out and cleared first, so a callback that runs inline sees no ad on
    // screen and a nested close returns at the top. The slot is idle by then too, so a receiver
    // may load again at once.
    Modal m = std::move(modal_);
    modal_ = Modal{};
    Remove(modalObj_);
    if (Slot* s = Find(m.position); s && s->state == Slot::Showing) s->state = Slot::Idle;
    if (m.kind == Modal::Reward) {
        if (!rewarded) PluginEvent("USERCLOSEDEARLY");
        PluginEvent("HIDDENREWARDED");
        if (videoHook_) videoHook_(false);
    } else {
        PluginEvent("HIDDENINTER");
    }
    // The game's callbacks come after the plugin events and the video hook, so by then the closing
    // has been announced.
    if (m.onVideoClose) Post([cb = std::move(m.onVideoClose), rewarded] { cb(rewarded); });
    if (m.onClose) Post(std::move(m.onClose));
}

// An interstitial always closes as a success; a reward ad does so only once the reward has been
// earned.
void HouseAds::CloseModal() { EndModal(modal_.kind == Modal::Inter || modal_.rewarded); }

void HouseAds::SkipReward() {
    if (modal_.kind == Modal::Reward && !modal_.rewarded) EndModal(false);
}

double HouseAds::RewardSecondsLeft() const {
    if (modal_.kind != Modal::Reward || modal_.rewarded) return 0;
    // A 5-second video started at 10 has 3 seconds left at 12; from 15 on the result stays at 0.
    return std::max(0.0, modal_.videoSeconds - (now_ - modal_.startedAt));
}

// The callback gets a null wrapper when the slot isn't ready, so the caller hears back in either
// case.
void HouseAds::ShowNative(const std::string& position, std::function<void(std::shared_ptr<NativeAdWrapper>)> onNative) {
    Slot* s = Find(position);
    std::shared_ptr<NativeAdWrapper> handed;
    if (s && s->state == Slot::Ready) {
        s->state = Slot::Showing;
        ++shows_;
        BuildNative();
        native_ = std::make_shared<Native>(this, alive_, position);
        handed = native_;
    } else {
        DebugLog("house ads: no native ad for " + position + " (" + SceneState(position) + ")");
    }
    if (onNative) Post([cb = std::move(onNative), handed] { cb(handed); });
}

void HouseAds::ShowBanner(const std::string& position) {
    Slot* s = Find(position);
    if (!s || s->kind != AdKind::Banner) throw std::runtime_error("house ads: no banner configured at " + position);
    // Remembered even if nothing is loaded: Finish shows the banner when the load fills. A load
    // already running is left alone by Load, and an earlier miss is tried again.
    s->bannerWanted = true;
    if (s->state == Slot::Ready) {
        s->state = Slot::Showing;
        ++shows_;
        BuildBanner();
    } else if (s->state != Slot::Showing) {
        Load(position);
    }
}

void HouseAds::HideBanner(const std::string& position) {
    Slot* s = Find(position);
    if (!s || s->kind != AdKind::Banner) return;
    // Cleared even when no banner is up, so a load still in flight won't put one on screen later.
    s->bannerWanted = false;
    Remove(bannerObj_);
    if (s->state == Slot::Showing) s->state = Slot::Ready;  // the loaded banner stays for the next show
}

bool HouseAds::BannerVisible() const { return bannerObj_.get() != nullptr; }
bool HouseAds::NativeVisible() const { return nativeObj_.get() != nullptr; }

}  // namespace td
