/*
 * Simulates an ad service inside the game: it reads a JSON configuration, pretends to load ads
 * after a set time with a seeded chance of success, and draws them on its own overlay canvas.
 * Deploy turns each configured position into a slot, Load starts its timer, and Tick settles due
 * loads and runs the reward countdown. The show methods need a Ready slot, except that a banner
 * request can wait for its load. Interstitial and rewarded ads share one modal, so only one is
 * open at a time. Reports and callbacks go out through Post.
 */
#include "services/house_ads.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/scene.h"
#include "engine/ui.h"

namespace td {
namespace {

using Json = nlohmann::json;

// ParseConfig accepts just these names. A name added here without a matching case in KindOf would
// be treated as an interstitial.
const char* const kKnown[] = {"main_inter", "main_reward", "native", "banner"};

bool IsName(const std::string& s, std::size_t maxLen, bool allowDotDash) {
    if (s.empty() || s.size() > maxLen) return false;
    // The unsigned type matters: std::isalnum is undefined for negative values, which a plain char
    // can hold for non-ASCII bytes.
    for (unsigned char c : s) {
        bool ok = std::isalnum(c) || c == '_' || (allowDotDash && (c == '.' || c == '-'));
        if (!ok) return false;
    }
    return true;
}

// A key as it may appear in an error line: only tame names are echoed.
std::string Shown(const std::string& key) { return IsName(key, 32, false) ? "\"" + key + "\"" : "an unknown key"; }

// Leaves out untouched on failure, so a default already stored there survives. Both bounds are
// inclusive, and whole numbers are accepted too.
bool Number(const Json& j, double lo, double hi, double& out) {
    if (!j.is_number()) return false;
    double v = j.get<double>();
    // NaN compares false with both bounds, so the range test alone would let it through.
    if (!std::isfinite(v) || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Rejects numbers written with a fraction, even 3.0. On a false return out may already hold the
// out-of-range value, so callers must test the result before using it. The upper bound hi must not
// be negative, since it is cast to unsigned.
bool Integer(const Json& j, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
    if (j.is_number_unsigned()) {
        auto v = j.get<std::uint64_t>();
        // Compared while still unsigned: a value such as 2^63 would turn negative in the cast and
        // could be mistaken for a small number.
        if (v > static_cast<std::uint64_t>(hi)) return false;
        out = static_cast<std::int64_t>(v);
    } else if (j.is_number_integer()) {
        out = j.get<std::int64_t>();
    } else {
        return false;
    }
    return out >= lo && out <= hi;
}

std::string Fmt(double v) {
    char b[32];
    // Rounds up so that the countdown shows no 0 while time is left: 0.2 gives "1", and 17.5 gives
    // "18". Negative input gives "0".
    std::snprintf(b, sizeof b, "%.0f", std::ceil(std::max(0.0, v)));
    return b;
}

// ---- overlay building blocks (canvas units, reference 540 x 960) ----

SceneObject* Box(Scene& sc, SceneObject* parent, const char* name, Vec2 aMin, Vec2 aMax, Vec2 pos, Vec2 size,
                 Vec2 pivot = {0.5f, 0.5f}) {
    SceneObject* o = sc.CreateObject(name, parent);
    auto* rt = o->AddComponent<RectTransform>();
    rt->anchorMin = aMin;
    rt->anchorMax = aMax;
    rt->pivot = pivot;
    rt->anchoredPosition = pos;
    rt->sizeDelta = size;
    // Comes last because the layout is computed from the anchors, pivot, position and size set
    // above.
    rt->ApplyLayout();
    return o;
}

// With both anchors at the parent's middle, pos is the offset from that middle and size is the
// full size.
SceneObject* Centered(Scene& sc, SceneObject* parent, const char* name, Vec2 pos, Vec2 size) {
    return Box(sc, parent, name, {0.5f, 0.5f}, {0.5f, 0.5f}, pos, size);
}

// Pass blocks as false for decoration, so that it does not take hits meant for the panel or button
// around it.
Image* Paint(SceneObject* o, Color c, ImageShape shape = ImageShape::Rect, float radius = 12, bool blocks = true) {
    auto* img = o->AddComponent<Image>();
    img->color = c;
    img->shape = shape;
    img->cornerRadius = radius;
    img->raycastTarget = blocks;
    return img;
}

// A box of (0, 0) means "fill the parent", and anchor is then ignored. Any other box gives a fixed
// size placed at pos from anchor.
Text* Label(Scene& sc, SceneObject* parent, const char* name, const std::string& text, float size, Color c,
            bool bold = false, Vec2 pos = {0, 0}, Vec2 box = {0, 0}, Vec2 anchor = {0.5f, 0.5f}) {
    SceneObject* o = box == Vec2(0, 0) ? Box(sc, parent, name, {0, 0}, {1, 1}, pos, {0, 0})
                                       : Box(sc, parent, name, anchor, anchor, pos, box);
    auto* t = o->AddComponent<Text>();
    t->text = text;
    t->fontSize = size;
    t->color = c;
    t->bold = bold;
    return t;
}

SceneObject* MakeButton(Scene& sc, SceneObject* parent, const char* name, const std::string& text, Vec2 pos,
                        Vec2 size, Color fill, std::function<void()> onClick) {
    SceneObject* o = Centered(sc, parent, name, pos, size);
    // A radius of half the height makes the ends round: a button 64 high gets radius 32 and,
    // below, a font size of 26.88.
    Paint(o, fill, ImageShape::Rounded, size.y * 0.5f);
    auto* b = o->AddComponent<Button>();
    b->onClick.Subscribe(std::move(onClick));
    Label(sc, o, "Label", text, size.y * 0.42f, {1, 1, 1, 1}, true);
    return o;
}

const Color kInk{0.07f, 0.09f, 0.13f, 1};
const Color kWhite{1, 1, 1, 1};
const Color kMuted{0.42f, 0.45f, 0.52f, 1};
const Color kAccent{0.23f, 0.51f, 0.96f, 1};
const Color kGreen{0.06f, 0.73f, 0.51f, 1};

}  // namespace

// ---- native wrapper ----

class HouseAds::Native : public NativeAdWrapper {
public:
    // Keeps a raw owner pointer, because the caller may hold this handle longer than HouseAds
    // lives. The weak alive token tells whether that pointer may still be used.
    Native(HouseAds* owner, std::weak_ptr<bool> alive, std::string position)
        : owner_(owner), alive_(std::move(alive)), position_(std::move(position)) {}
    // Takes down the card and returns the slot to Idle, so the position needs a new Load before it
    // can show again. Repeated calls do nothing.
    void Dispose() override {
        if (disposed_ || alive_.expired()) return;
        disposed_ = true;
        owner_->Remove(owner_->nativeObj_);
        if (Slot* s = owner_->Find(position_); s && s->state == Slot::Showing) s->state = Slot::Idle;
        // Stays last: if the owner held the final reference, this destroys the object, and no
        // member may be touched afterwards.
        if (owner_->native_.get() == this) owner_->native_.reset();
    }
    bool UsesCustomInterface() const override { return false; }  // the house card is drawn here

private:
    HouseAds* owner_;
    std::weak_ptr<bool> alive_;
    std::string position_;
    bool disposed_ = false;
};

// The token carries no data of interest. Holders of weak copies only ask whether it has expired.
HouseAds::HouseAds() : alive_(std::make_shared<bool>(true)) {}

HouseAds::~HouseAds() {
    // Expires the token before anything is torn down, so native handles and delayed-load callbacks
    // that outlive this object return without using it.
    alive_.reset();
    // The overlay's buttons capture this object in their callbacks, so they must not stay behind.
    Remove(overlay_);
}

// ---- configuration ----

AdKind HouseAds::KindOf(const AdPositionConfig& p) {
    if (p.position == "main_reward") return AdKind::Reward;
    if (p.position == "native") return AdKind::Native;
    if (p.position == "banner") return AdKind::Banner;
    // Of the names ParseConfig accepts, only main_inter reaches this fallback.
    return AdKind::Inter;
}

// Forms part of the plugin event names, for example "LOADED" + "INTER" or "LOAD" + "REWARDED" +
// "FAILED". EndModal spells out its HIDDEN events in full, so a change here must be matched there.
const char* HouseAds::Suffix(AdKind k) {
    switch (k) {
        case AdKind::Inter: return "INTER";
        case AdKind::Reward: return "REWARDED";
        case AdKind::Native: return "NATIVE";
        case AdKind::Banner: return "BANNER";
    }
    return "";
}

// Stops at the first problem and describes it in error. By then out may be partly filled, so a
// caller has to discard it on false, as Deploy does. The form "return error = ..., false" uses the
// comma operator: it stores the message and returns false.
bool HouseAds::ParseConfig(const std::string& text, AdConfig& out, std::string& error) {
    out = AdConfig{};
    if (text.size() > kMaxConfigBytes) {
        error = "larger than " + std::to_string(kMaxConfigBytes / 1024) + " KiB";
        return false;
    }
    // The last argument turns exceptions off, so malformed text comes back as a discarded value,
    // tested next.
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        error = "not valid JSON";
        return false;
    }
    if (!j.is_object()) {
        error = "the top level is not an object";
        return false;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& k = it.key();
        const Json& v = it.value();
        if (k == "group") {
            if (!v.is_string() || !IsName(v.get<std::string>(), 32, true))
                return error = "\"group\": expected a name of 1-32 letters, digits, '_', '.', '-'", false;
            out.group = v.get<std::string>();
        } else if (k == "receiver") {
            if (!v.is_string() || !IsName(v.get<std::string>(), 64, true))
                return error = "\"receiver\": expected an object name of 1-64 letters, digits, '_', '.', '-'", false;
            out.receiver = v.get<std::string>();
        } else if (k == "delay_report_seconds") {
            if (!Number(v, 0.01, 600, out.delaySeconds))
                return error = "\"delay_report_seconds\": expected a number in 0.01..600", false;
        } else if (k == "positions") {
            // Only the type is checked here. The content is read after this loop, once every
            // top-level key has been accepted.
            if (!v.is_object()) return error = "\"positions\": expected an object", false;
        } else {
            error = Shown(k) + " is not a configuration key";
            return false;
        }
    }
    if (!j.contains("positions")) {
        error = "\"positions\" is missing";
        return false;
    }
    const Json& positions = j["positions"];
    if (positions.size() > 16) return error = "\"positions\": more than 16 positions", false;
    for (auto it = positions.begin(); it != positions.end(); ++it) {
        const std::string& name = it.key();
        if (std::find(std::begin(kKnown), std::end(kKnown), name) == std::end(kKnown)) {
            error = "positions: " + Shown(name) + " is not an ad position (main_inter, main_reward, native, banner)";
            return false;
        }
        std::string at = "positions." + name;
        const Json& p = it.value();
        if (!p.is_object()) return error = at + ": expected an object", false;
        // Starts from the struct's defaults, so keys left out of the configuration keep them.
        AdPositionConfig pc;
        pc.position = name;
        for (auto f = p.begin(); f != p.end(); ++f) {
            const std::string& k = f.key();
            const Json& v = f.value();
            std::int64_t n = 0;
            if (k == "fill") {
                if (!Number(v, 0, 1, pc.fillRate)) return error = at + ".fill: expected a number in 0..1", false;
            } else if (k == "load_seconds") {
                if (!Number(v, 0, 600, pc.loadSeconds))
                    return error = at + ".load_seconds: expected a number in 0..600", false;
            } else if (k == "seed") {
                if (!Integer(v, 0, 0xFFFFFFFFll, n))
                    return error = at + ".seed: expected an integer in 0..4294967295", false;
                // The range check above guarantees that the value fits in 32 bits.
                pc.seed = static_cast<std::uint32_t>(n);
            } else if (k == "video_seconds" && name == "main_reward") {
                // Under any other position this key falls through to the final branch and is
                // rejected as unknown.
                if (!Number(v, 0.5, 120, pc.videoSeconds))
                    return error = at + ".video_seconds: expected a number in 0.5..120", false;
            } else if (k == "channel") {
                if (!Integer(v, 0, 9, n)) return error = at + ".channel: expected an integer in 0..9", false;
                pc.channel = static_cast<int>(n);
            } else if (k == "unit") {
                if (!v.is_string() || !IsName(v.get<std::string>(), 64, true))
                    return error = at + ".unit: expected a name of 1-64 letters, digits, '_', '.', '-'", false;
                pc.unit = v.get<std::string>();
            } else {
                error = at + ": " + Shown(k) + " is not a position key";
                return false;
            }
        }
        if (pc.unit.empty()) {
            // Indexed by the numeric value of AdKind, so the order must follow that enum. A
            // main_reward entry without a unit becomes "house_reward_main_reward".
            static const char* kinds[] = {"inter", "reward", "native", "banner"};
            pc.unit = std::string("house_") + kinds[static_cast<int>(KindOf(pc))] + "_" + name;
        }
        out.positions.push_back(std::move(pc));
    }
    return true;
}

// ---- SDK ----

void HouseAds::Start(const AdSdkStart& start) {
    start_ = start;
    // Held as a Ref, not a raw pointer, because PluginEvent and TargetScene look the root up much
    // later and handle its absence.
    root_ = Ref<SceneObject>(start.root);
    started_ = true;
    DebugLog("house ads: started " + std::to_string(start.screenWidth) + "x" + std::to_string(start.screenHeight) +
             " country \"" + start.countryCode + "\"");
}

// Replaces any earlier deployment. The overlay, modal, native handle and slots go before the new
// text is read, so a rejected configuration leaves no old ads behind and later loads report
// "no_config".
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
    // A set, so that positions sharing a channel initialise it once: channels 2, 0, 2 give
    // InitMobs(0) and InitMobs(2).
    std::set<int> channels;
    for (const auto& p : cfg_.positions) {
        Slot s;
        s.cfg = p;
        s.kind = KindOf(p);
        // Each slot has its own generator, so the outcomes of one position do not depend on how
        // often another one loads.
        s.rng.seed(p.seed);
        if (platform_ && platform_->GenUnit({p.channel, p.position, p.unit}))
            DebugLog("house ads: platform unit for " + p.position + " ignored; house units serve every position");
        channels.insert(p.channel);
        slots_.push_back(std::move(s));
    }
    if (platform_) {
        // The general Init precedes the channel setup, and both wait until each unit has been
        // offered through GenUnit.
        platform_->Init(cfg_);
        for (int c : channels) platform_->InitMobs(c);
    }
    DebugLog("house ads: deployed " + std::to_string(slots_.size()) + " positions");
}

// The result points into slots_, so it dies when Deploy clears them. Code that runs later keeps
// the position name and looks it up again.
HouseAds::Slot* HouseAds::Find(const std::string& position) {
    for (auto& s : slots_)
        if (s.cfg.position == position) return &s;
    return nullptr;
}

// Without a mainThread function the action runs at once, inside the caller. Code that posts must
// therefore expect a callback to re-enter this class before Post returns.
void HouseAds::Post(std::function<void()> action) {
    if (start_.mainThread)
        start_.mainThread(std::move(action));
    else
        action();
}

void HouseAds::Collect(const std::string& event, const Slot* s, const std::string& position,
                       const std::string& reason, double loadSec) {
    if (!start_.collector) return;
    // Every value is copied now, so a report that runs later shows the counters as they were at
    // the event, and it needs neither the slot nor this object. A null slot gives an empty unit
    // and zero counts.
    Post([c = start_.collector, event, unit = s ? s->cfg.unit : std::string(), reason, loadSec, game = shows_,
          fcnt = s ? s->fills : 0, ftotal = s ? s->completed : 0, position, group = cfg_.group] {
        c(event, "house", unit, reason, loadSec, game, fcnt, ftotal, position, group);
    });
}

void HouseAds::LogEvent(const std::string& event, Attributes attrs) {
    if (!logHook_) return;
    Post([h = logHook_, event, attrs = std::move(attrs)] { h(event, attrs); });
}

// The receiver is searched for when the action runs, not when it is queued, because the scene may
// change in between. The deployed root and its descendants come first, then the current scene.
// Every AdPluginReceiver component on the object found gets the event.
void HouseAds::PluginEvent(const std::string& ev) {
    std::string name = cfg_.receiver;
    Ref<SceneObject> root = root_;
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
        // No slot exists to pass, so the position travels by name and the reason tells a missing
        // configuration from a missing position.
        Collect("ad_error", nullptr, position, deployed_ ? "not_configured" : "no_config", 0);
        return;
    }
    // Repeated requests are harmless: only an Idle or NoFill slot starts a new load.
    if (s->state == Slot::Loading || s->state == Slot::Ready || s->state == Slot::Showing) return;
    s->state = Slot::Loading;
    s->requestedAt = now_;
    s->dueAt = now_ + s->cfg.loadSeconds;
    // Numbers this load, so the delay callback below can tell it from a later load of the same
    // position.
    std::uint64_t attempt = ++s->attempt;
    // Only a load that outlasts the delay is worth reporting. With a delay of 5, a load of 8
    // seconds schedules the callback and one of 3 does not.
    if (delayedHook_ && s->cfg.loadSeconds > cfg_.delaySeconds) {
        std::weak_ptr<bool> alive = alive_;
        delayedHook_(
            [this, alive, position, attempt] {
                if (alive.expired()) return;
                Slot* t = Find(position);
                // The load may have finished, or the slots may have been rebuilt, since the
                // callback was scheduled. Then there is no delay left to report.
                if (!t || t->state != Slot::Loading || t->attempt != attempt) return;
                LogEvent("ad_load_delay", Attributes{{"position", position},
                                                     {"unit", t->cfg.unit},
                                                     {"waited", now_ - t->requestedAt}});
            },
            cfg_.delaySeconds);
    }
}

// Settles one load as Ready or NoFill and reports it to the event log, the collector and, for
// interstitial and rewarded ads, the plugin receiver.
void HouseAds::Finish(Slot& s) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // The draw lies in [0, 1), so a fill of 0 never succeeds and a fill of 1 always does. One draw
    // per finished load makes the sequence repeat for the same seed.
    bool filled = u(s.rng) < s.cfg.fillRate;
    double took = now_ - s.requestedAt;
    // Both counters move before Collect copies them, so the report includes the load it describes.
    ++s.completed;
    if (filled) {
        ++s.fills;
        s.state = Slot::Ready;
        LogEvent("ad_load_success", Attributes{{"position", s.cfg.position},
                                               {"unit", s.cfg.unit},
                                               {"load_time", took},
                                               {"group", cfg_.group}});
        Collect("ad_loaded", &s, s.cfg.position, "", took);
        if (s.kind == AdKind::Inter || s.kind == AdKind::Reward)
            PluginEvent(std::string("LOADED") + Suffix(s.kind));
        // ShowBanner was called before the ad was there, so the slot goes straight on to Showing
        // without another request.
        if (s.kind == AdKind::Banner && s.bannerWanted) {
            s.state = Slot::Showing;
            ++shows_;
            BuildBanner();
        }
    } else {
        // Stays so until someone calls Load or ShowBanner again; nothing here retries by itself.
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

void HouseAds::Tick(double now) {
    // Load, Show and the countdown all read this stored time, so for them the clock moves only
    // from tick to tick.
    now_ = now;
    // Outcomes first collected, then reported: a report may start a new load.
    std::vector<std::string> due;
    // The second time test keeps even a zero-second load from finishing at the instant it was
    // requested: requested at 10, it settles on the first tick later than 10.
    for (auto& s : slots_)
        if (s.state == Slot::Loading && now >= s.dueAt && now > s.requestedAt) due.push_back(s.cfg.position);
    // Looked up again by name, because a report from an earlier position may have changed or
    // replaced the slots.
    for (auto& p : due)
        if (Slot* s = Find(p); s && s->state == Slot::Loading) Finish(*s);
    UpdateReward();
}

bool HouseAds::IsAvailable(const std::string& position) {
    Slot* s = Find(position);
    return s && s->state == Slot::Ready;
}

// These words also end up in log lines and exception texts. The final return only serves a value
// outside the enum.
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

// When the ad cannot be shown this only logs, and onClose is neither kept nor called.
void HouseAds::Show(const std::string& position, std::function<void()> onClose) {
    Slot* s = Find(position);
    if (!s || s->state != Slot::Ready || ShowingModal()) {
        DebugLog("house ads: nothing to show for " + position + " (" + SceneState(position) + ")");
        return;
    }
    s->state = Slot::Showing;
    ++shows_;
    // Filled in before drawing, because BuildReward calls UpdateReward, which reads the kind,
    // start time and length from here.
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

// The strict variant: where the other overload logs and returns, this one throws. Its checks cover
// the same conditions, so the call below is not refused.
void HouseAds::Show(const std::string& position, std::function<void(bool)> onVideoClose) {
    Slot* s = Find(position);
    if (!s) throw std::runtime_error("house ads: no position " + position);
    if (s->state != Slot::Ready) throw std::runtime_error("house ads: " + position + " is " + SceneState(position));
    if (ShowingModal()) throw std::runtime_error("house ads: another ad is on screen");
    // The explicitly typed empty function selects the other overload.
    Show(position, std::function<void()>{});
    // Set after the call, since Show replaces modal_ with a fresh one and would wipe it.
    modal_.onVideoClose = std::move(onVideoClose);
}

// The single way out of a modal for the Close and Skip buttons. The slot ends Idle, so each
// further display needs a new Load.
void HouseAds::EndModal(bool rewarded) {
    if (!ShowingModal()) return;
    // The state moves to a local and modal_ is cleared before any event goes out. A callback may
    // then open another ad without having it overwritten here, and a second EndModal finds nothing
    // to close.
    Modal m = std::move(modal_);
    modal_ = Modal{};
    Remove(modalObj_);
    if (Slot* s = Find(m.position); s && s->state == Slot::Showing) s->state = Slot::Idle;
    if (m.kind == Modal::Reward) {
        // An early exit sends two events, in this order: USERCLOSEDEARLY, then HIDDENREWARDED. The
        // close callbacks come after both.
        if (!rewarded) PluginEvent("USERCLOSEDEARLY");
        PluginEvent("HIDDENREWARDED");
        if (videoHook_) videoHook_(false);
    } else {
        PluginEvent("HIDDENINTER");
    }
    if (m.onVideoClose) Post([cb = std::move(m.onVideoClose), rewarded] { cb(rewarded); });
    if (m.onClose) Post(std::move(m.onClose));
}

// An interstitial has nothing to earn, so closing it counts as true; a rewarded ad passes true
// only once its countdown has run out.
void HouseAds::CloseModal() { EndModal(modal_.kind == Modal::Inter || modal_.rewarded); }

void HouseAds::SkipReward() {
    // Does nothing once the reward is granted, so a late Skip cannot take it back.
    if (modal_.kind == Modal::Reward && !modal_.rewarded) EndModal(false);
}

// A 30-second video started at 100 has 17.5 seconds left at 112.5. The result is 0 after the grant
// and when no rewarded ad is open.
double HouseAds::RewardSecondsLeft() const {
    if (modal_.kind != Modal::Reward || modal_.rewarded) return 0;
    return std::max(0.0, modal_.videoSeconds - (now_ - modal_.startedAt));
}

void HouseAds::UpdateReward() {
    if (modal_.kind != Modal::Reward) return;
    double left = RewardSecondsLeft();
    if (!modal_.rewarded && left <= 0) {
        // The flag goes up before the event is sent, so the approval is announced once per video,
        // even if the event leads back here.
        modal_.rewarded = true;
        PluginEvent("REWARDAPPROVEDINFO");
        if (SceneObject* o = skip_.get()) o->SetActive(false);
        if (SceneObject* o = close_.get()) o->SetActive(true);
    }
    if (Text* t = countdown_.get()) t->text = modal_.rewarded ? "Reward granted" : "Reward in " + Fmt(left) + " s";
    if (RectTransform* bar = progress_.get()) {
        double done = modal_.videoSeconds > 0 ? 1.0 - left / modal_.videoSeconds : 1.0;
        // The 400 matches the width of the bar in BuildReward. With 12 of 30 seconds left, done is
        // 0.6 and the fill is 240 wide.
        bar->sizeDelta.x = static_cast<float>(400.0 * std::clamp(done, 0.0, 1.0));
    }
}

// The callback, if given, is posted in either case; a null wrapper tells it that no ad was ready.
void HouseAds::ShowNative(const std::string& position,
                          std::function<void(std::shared_ptr<NativeAdWrapper>)> onNative) {
    Slot* s = Find(position);
    std::shared_ptr<NativeAdWrapper> handed;
    if (s && s->state == Slot::Ready) {
        s->state = Slot::Showing;
        ++shows_;
        BuildNative();
        // Shared between the caller and native_, so the handle stays alive even if the caller
        // drops its copy.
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
    // Remembers the wish while the ad loads; Finish reads it and shows the banner. If a load is
    // already under way, the Load call below returns at once and this flag is enough.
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
    // Cleared even while loading, so a load that finishes later stops at Ready and does not pop
    // up.
    s->bannerWanted = false;
    Remove(bannerObj_);
    if (s->state == Slot::Showing) s->state = Slot::Ready;  // the loaded banner stays for the next show
}

bool HouseAds::BannerVisible() const { return bannerObj_.get() != nullptr; }
bool HouseAds::NativeVisible() const { return nativeObj_.get() != nullptr; }

// ---- drawing ----

Scene* HouseAds::TargetScene() const {
    // The root given to Start decides the scene as long as it exists; the current scene is the
    // fallback.
    if (SceneObject* r = root_.get()) return r->GetScene();
    return Scene::Current();
}

// Created on first use and then reused for every kind of ad. Returns null when there is no scene,
// and the builders then draw nothing.
SceneObject* HouseAds::OverlayRoot() {
    if (SceneObject* o = overlay_.get()) return o;
    Scene* sc = TargetScene();
    if (!sc) return nullptr;
    SceneObject* o = sc->CreateObject(kOverlayName);
    o->keepAcrossLoads = true;
    auto* canvas = o->AddComponent<Canvas>();
    canvas->sortingOrder = 10000;  // above every game canvas: drawn last, hit first
    overlay_ = Ref<SceneObject>(o);
    return o;
}

// Does nothing for an empty Ref. Clearing it at once matters because BannerVisible and
// NativeVisible judge by the Ref alone.
void HouseAds::Remove(Ref<SceneObject>& ref) {
    if (SceneObject* o = ref.get()) {
        o->SetActive(false);  // gone from this frame's picture and hit tests
        if (Scene* sc = o->GetScene()) sc->Destroy(o);
    }
    ref.reset();
}

void HouseAds::BuildInter() {
    SceneObject* root = OverlayRoot();
    if (!root) return;
    Scene& sc = *root->GetScene();
    SceneObject* dim = Box(sc, root, "Interstitial", {0, 0}, {1, 1}, {0, 0}, {0, 0});
    Paint(dim, {0.02f, 0.03f, 0.06f, 0.72f});
    // Everything in this ad hangs below the dimmed backdrop, so EndModal needs to remove only this
    // one object.
    modalObj_ = Ref<SceneObject>(dim);
    SceneObject* card = Centered(sc, dim, "Card", {0, -90}, {440, 520});
    Paint(card, kWhite, ImageShape::Rounded, 28);
    SceneObject* art = Centered(sc, card, "Art", {0, 95}, {380, 230});
    Paint(art, kAccent, ImageShape::Rounded, 20, false);
    Paint(Centered(sc, art, "Sun", {120, 60}, {70, 70}), {0.99f, 0.82f, 0.30f, 1}, ImageShape::Circle, 0, false);
    Paint(Centered(sc, art, "Hill", {-60, -80}, {300, 90}), kGreen, ImageShape::Rounded, 40, false);
    Label(sc, card, "Badge", "AD", 18, kMuted, true, {-170, 235}, {60, 30});
    Label(sc, card, "Title", "House Ad", 40, kInk, true, {0, -60}, {400, 56});
    Label(sc, card, "Body", "A message from the house", 24, kMuted, false, {0, -110}, {400, 40});
    MakeButton(sc, card, "Install", "Learn more", {0, -195}, {300, 70}, kAccent, [] {});
    // Placed on the card's corner though its parent is the backdrop: the card reaches x 220 and y
    // 170 (-90 + 260), and this button covers x 158 to 222 and y 108 to 172.
    MakeButton(sc, dim, "Close", "X", {190, 140}, {64, 64}, {0.2f, 0.22f, 0.27f, 1}, [this] { CloseModal(); });
}

void HouseAds::BuildReward() {
    SceneObject* root = OverlayRoot();
    if (!root) return;
    Scene& sc = *root->GetScene();
    SceneObject* bg = Box(sc, root, "Reward", {0, 0}, {1, 1}, {0, 0}, {0, 0});
    Paint(bg, {0.04f, 0.05f, 0.09f, 0.96f});
    modalObj_ = Ref<SceneObject>(bg);
    Label(sc, bg, "Title", "Rewarded video", 36, kWhite, true, {0, 150}, {480, 60});
    SceneObject* screen = Centered(sc, bg, "Screen", {0, -30}, {480, 260});
    Paint(screen, {0.13f, 0.29f, 0.62f, 1}, ImageShape::Rounded, 18, false);
    Paint(Centered(sc, screen, "Play", {0, 0}, {110, 110}), {1, 1, 1, 0.85f}, ImageShape::Circle, 0, false);
    Label(sc, screen, "Glyph", ">", 64, {0.13f, 0.29f, 0.62f, 1}, true, {6, 2}, {110, 110});
    countdown_ = Ref<Text>(Label(sc, bg, "Countdown", "", 30, kWhite, true, {0, -205}, {480, 50}));
    SceneObject* bar = Centered(sc, bg, "Bar", {0, -250}, {400, 14});
    Paint(bar, {1, 1, 1, 0.18f}, ImageShape::Rounded, 7, false);
    // Anchored and pivoted at the left edge with zero width, so it grows to the right as
    // UpdateReward raises sizeDelta.x.
    SceneObject* fill = Box(sc, bar, "Fill", {0, 0}, {0, 1}, {0, 0}, {0, 0}, {0, 0.5f});
    Paint(fill, kGreen, ImageShape::Rounded, 7, false);
    progress_ = Ref<RectTransform>(fill->GetComponent<RectTransform>());
    skip_ = Ref<SceneObject>(
        MakeButton(sc, bg, "Skip", "Skip", {140, -330}, {180, 64}, {0.35f, 0.37f, 0.43f, 1}, [this] { SkipReward(); }));
    SceneObject* close = MakeButton(sc, bg, "Close", "Close", {140, -330}, {180, 64}, kGreen, [this] { CloseModal(); });
    // Skip and Close occupy the same spot. Close starts hidden, and UpdateReward swaps them when
    // the reward is granted.
    close->SetActive(false);
    close_ = Ref<SceneObject>(close);
    // Sets the countdown text and bar now, not on the next tick. It needs the references stored
    // above.
    UpdateReward();
}

void HouseAds::BuildBanner() {
    // Clears a strip that is still up, so there is at most one.
    Remove(bannerObj_);
    SceneObject* root = OverlayRoot();
    if (!root) return;
    Scene& sc = *root->GetScene();
    // The anchors span the parent's full width, so a width of 0 adds nothing to it; the height is
    // 84 from the bottom edge.
    SceneObject* strip = Box(sc, root, "Banner", {0, 0}, {1, 0}, {0, 0}, {0, 84}, {0.5f, 0});
    Paint(strip, {0.12f, 0.16f, 0.24f, 1});
    bannerObj_ = Ref<SceneObject>(strip);
    Paint(Box(sc, strip, "Badge", {0, 0.5f}, {0, 0.5f}, {44, 0}, {56, 30}), {0.99f, 0.82f, 0.30f, 1},
          ImageShape::Rounded, 8, false);
    Label(sc, strip, "BadgeText", "AD", 18, kInk, true, {44, 0}, {56, 30}, {0, 0.5f});
    Label(sc, strip, "Text", "House banner - your message here", 24, kWhite, false, {30, 0}, {420, 40});
}

void HouseAds::BuildNative() {
    Remove(nativeObj_);
    SceneObject* root = OverlayRoot();
    if (!root) return;
    Scene& sc = *root->GetScene();
    // Starts 110 above the same edge, which leaves 26 units clear over the 84-unit banner when
    // both are visible.
    SceneObject* card = Box(sc, root, "Native", {0.5f, 0}, {0.5f, 0}, {0, 110}, {480, 170}, {0.5f, 0});
    Paint(card, kWhite, ImageShape::Rounded, 22);
    nativeObj_ = Ref<SceneObject>(card);
    Paint(Centered(sc, card, "Icon", {-170, 0}, {110, 110}), kAccent, ImageShape::Rounded, 20, false);
    Label(sc, card, "Badge", "Sponsored", 16, kMuted, true, {60, 55}, {300, 24});
    Label(sc, card, "Title", "House native ad", 28, kInk, true, {60, 15}, {300, 40});
    Label(sc, card, "Body", "Drawn by the stand-in SDK", 20, kMuted, false, {60, -30}, {300, 30});
}

}  // namespace td
