/*
 * Animates values and object transforms over time, alone or laid out in sequences. The factories
 * build a Tween and add it to the manager's list; Update advances the root tweens, Advance turns
 * elapsed time into a cycle and a position, and the virtual Segment puts the target there. A
 * sequence takes its children off the manager and drives them from its own clock. Handles are
 * weak, so setters called through one do nothing once its tween is dead. A callback may kill a
 * tween or destroy its target, which is why Dead and CheckAlive are asked again after callbacks.
 */
#include "engine/tween.h"

// tweeny's headers use fixed-width integers without including them.
#include <cstdint>
#include <tweeny.h>

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/scene.h"

namespace td {

namespace {

// Slack in seconds for rounding in summed frame times, so an end missed by a hair still counts as
// reached.
constexpr double kEps = 1e-9;
constexpr double kPi = 3.14159265358979323846;

template <class F>
void Fire(const F& fn) {
    // A copy: the callback may replace or drop itself while running.
    if (fn) {
        F copy = fn;
        copy();
    }
}

// Value arithmetic for the interpolated types.
inline float Mix(float a, float d, double k) { return a + d * static_cast<float>(k); }
inline Vec2 Mix(const Vec2& a, const Vec2& d, double k) { return a + d * static_cast<float>(k); }
inline Vec3 Mix(const Vec3& a, const Vec3& d, double k) { return a + d * static_cast<float>(k); }
inline Color Mix(const Color& a, const Color& d, double k) {
    float f = static_cast<float>(k);
    return {a.r + d.r * f, a.g + d.g * f, a.b + d.b * f, a.a + d.a * f};
}
inline float Add(float a, float b) { return a + b; }
inline Vec2 Add(const Vec2& a, const Vec2& b) { return a + b; }
inline Vec3 Add(const Vec3& a, const Vec3& b) { return a + b; }
inline Color Add(const Color& a, const Color& b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }
inline float Sub(float a, float b) { return a - b; }
inline Vec2 Sub(const Vec2& a, const Vec2& b) { return a - b; }
inline Vec3 Sub(const Vec3& a, const Vec3& b) { return a - b; }
inline Color Sub(const Color& a, const Color& b) { return {a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a}; }
inline double Magnitude(float d) { return std::fabs(d); }
inline double Magnitude(const Vec2& d) { return glm::length(d); }
inline double Magnitude(const Vec3& d) { return glm::length(d); }
inline double Magnitude(const Color& d) {
    return std::sqrt(d.r * d.r + d.g * d.g + d.b * d.b + d.a * d.a);
}

}  // namespace

float EaseValue(Ease e, float t) {
    // The curves are only ever run over 0..1 (some misbehave with another
    // start), and the ends are pinned so every tween lands exactly.
    if (!(t > 0.f)) return 0.f;
    if (t >= 1.f) return 1.f;
    using E = tweeny::easing;
    switch (e) {
        case Ease::Linear: return t;
        case Ease::InSine: return E::sinusoidalIn.run(t, 0.f, 1.f);
        case Ease::OutSine: return E::sinusoidalOut.run(t, 0.f, 1.f);
        case Ease::InOutSine: return E::sinusoidalInOut.run(t, 0.f, 1.f);
        case Ease::InQuad: return E::quadraticIn.run(t, 0.f, 1.f);
        case Ease::OutQuad: return E::quadraticOut.run(t, 0.f, 1.f);
        case Ease::InOutQuad: return E::quadraticInOut.run(t, 0.f, 1.f);
        case Ease::InCubic: return E::cubicIn.run(t, 0.f, 1.f);
        case Ease::OutCubic: return E::cubicOut.run(t, 0.f, 1.f);
        case Ease::InOutCubic: return E::cubicInOut.run(t, 0.f, 1.f);
        case Ease::InQuart: return E::quarticIn.run(t, 0.f, 1.f);
        case Ease::OutQuart: return E::quarticOut.run(t, 0.f, 1.f);
        case Ease::InOutQuart: return E::quarticInOut.run(t, 0.f, 1.f);
        case Ease::InQuint: return E::quinticIn.run(t, 0.f, 1.f);
        case Ease::OutQuint: return E::quinticOut.run(t, 0.f, 1.f);
        case Ease::InOutQuint: return E::quinticInOut.run(t, 0.f, 1.f);
        case Ease::InExpo: return E::exponentialIn.run(t, 0.f, 1.f);
        case Ease::OutExpo: return E::exponentialOut.run(t, 0.f, 1.f);
        case Ease::InOutExpo: return E::exponentialInOut.run(t, 0.f, 1.f);
        case Ease::InCirc: return E::circularIn.run(t, 0.f, 1.f);
        case Ease::OutCirc: return E::circularOut.run(t, 0.f, 1.f);
        case Ease::InOutCirc: return E::circularInOut.run(t, 0.f, 1.f);
        case Ease::InElastic: return E::elasticIn.run(t, 0.f, 1.f);
        case Ease::OutElastic: return E::elasticOut.run(t, 0.f, 1.f);
        case Ease::InOutElastic: return E::elasticInOut.run(t, 0.f, 1.f);
        case Ease::InBack: return E::backIn.run(t, 0.f, 1.f);
        case Ease::OutBack: return E::backOut.run(t, 0.f, 1.f);
        case Ease::InOutBack: return E::backInOut.run(t, 0.f, 1.f);
        case Ease::InBounce: return E::bounceIn.run(t, 0.f, 1.f);
        case Ease::OutBounce: return E::bounceOut.run(t, 0.f, 1.f);
        case Ease::InOutBounce: return E::bounceInOut.run(t, 0.f, 1.f);
    }
    return t;
}

// ---------------------------------------------------------------------------
// Tween: one timeline of [delay][cycle][cycle]...; subclasses say what a
// point of a cycle looks like (Segment) and read their start values (Startup).

class Tween {
public:
    virtual ~Tween() = default;

    // --- settings ---
    TweenManager* mgr = nullptr;
    Tween* parent = nullptr;  // the owning sequence
    double duration = 0;      // one cycle (a speed until resolved, when speed based)
    double delay = 0;
    int loops = 1;
    LoopType loopType = LoopType::Restart;
    Ease ease = Ease::Linear;
    bool relative = false;
    bool speedBased = false;
    bool independent = false;
    const Object* targetPtr = nullptr;
    // Says whether targetPtr may still be used; with no token the tween counts its target as
    // alive.
    std::shared_ptr<LifeToken> targetTok;
    std::vector<std::shared_ptr<LifeToken>> links;
    std::function<void()> onStart, onUpdate, onStepComplete, onComplete, onKill;
    std::function<void(int)> onWaypoint;

    // --- state ---
    bool started = false;
    bool complete = false;
    bool killed = false;  // only meaningful on the root
    bool paused = false;
    // Keeps Kill(true) from a callback of this tween from advancing it a second time inside
    // itself.
    bool advancing = false;
    double t = 0;  // own time, delay included
    int cycle = 0;
    double pos = 0;  // within the current cycle

    Tween* Root() {
        Tween* r = this;
        while (r->parent) r = r->parent;
        return r;
    }
    bool Dead() { return Root()->killed; }
    // Cycles count from 0, so a yo-yo runs 1, 3, 5 and so on in reverse.
    bool Backward(int c) const { return loopType == LoopType::Yoyo && (c % 2) == 1; }
    // Whole changes already added by earlier cycles: from 0 with a change of 5, halfway through
    // cycle 2 linearly, ValueTween sets 0 + 5 * (0.5 + 2) = 12.5.
    int Increments(int c) const { return loopType == LoopType::Incremental ? c : 0; }
    // Share of the cycle done, mirrored in reverse cycles: 0.5 s into cycle 1 of a 2 s yo-yo gives
    // 0.75. A zero duration counts as done, so there a reverse cycle gives 0.
    double Frac(int c, double p) const {
        double f = duration > kEps ? std::clamp(p / duration, 0.0, 1.0) : 1.0;
        return Backward(c) ? 1.0 - f : f;
    }
    // Mirroring comes before easing, so a reverse cycle retraces the same curve instead of easing
    // afresh.
    double Eased(int c, double p) const {
        double f = Frac(c, p);
        return ease == Ease::Linear ? f : static_cast<double>(EaseValue(ease, static_cast<float>(f)));
    }
    // The delay counts once and an endless tween counts as one cycle: delay 1, duration 2 and 3
    // loops give 7.
    double FullLength() const { return delay + duration * std::max(loops, 1); }

    virtual bool AllAlive() const {
        if (targetTok && !targetTok->alive) return false;
        for (auto& l : links)
            if (!l->alive) return false;
        return true;
    }
    // False (and the whole tree dead, silently) once a target is gone.
    bool CheckAlive() {
        // Asked of the root, so one lost target inside a sequence ends the whole sequence.
        Tween* r = Root();
        if (r->killed) return false;
        if (r->AllAlive()) return true;
        r->killed = true;
        r->DropCallbacks();
        return false;
    }
    virtual void DropCallbacks() {
        onStart = onUpdate = onStepComplete = onComplete = onKill = nullptr;
        onWaypoint = nullptr;
    }

    // Runs when the delay is over, not at creation, so a tween starts from the value that is there
    // at that moment.
    virtual void Startup() {}
    // Distance for speed-based tweens, valid after Startup unless LengthKnown says otherwise. A
    // type that keeps 0 here gets a zero duration when made speed based.
    virtual double Length() const { return 0; }
    // Whether Length() is known before the start (paths).
    virtual bool LengthKnown() const { return false; }
    // Puts the target where (cycle c, position p) says; not silent may fire events.
    virtual void Segment(int c, double p, bool silent) = 0;
    virtual void BeginCycle(int /*c*/) {}

    // Turns a speed into seconds: length 6 at speed 2 gives 3. The flag is cleared first because
    // duration changes its meaning here, and a second pass would divide again.
    void ResolveSpeed() {
        if (!speedBased) return;
        speedBased = false;
        double speed = duration;
        if (speed <= 0) {
            Log::Warn("tween: speed-based tween with speed <= 0 runs at once");
            duration = 0;
        } else {
            duration = Length() / speed;
        }
    }

    // Forward by dt, with every callback.
    void Advance(double dt) {
        if (complete || Dead() || !CheckAlive()) return;
        bool wasAdvancing = advancing;
        advancing = true;
        AdvanceInner(dt);
        advancing = wasAdvancing;
    }

    void AdvanceInner(double dt) {
        // Time already spent in cycles. Only the part of a frame beyond the delay counts: delay
        // 0.5, t 0.4 and dt 0.2 leave a step of 0.1.
        double before = std::max(0.0, t - delay);
        t += dt;
        if (!started) {
            if (t < delay - kEps) return;
            started = true;
            // Startup has to come before ResolveSpeed, which needs the length measured from the
            // start value, and before onStart, so a change made there does not move the start.
            Startup();
            ResolveSpeed();
            Fire(onStart);
            if (Dead() || !CheckAlive()) return;
            before = 0;
        }
        double step = std::max(0.0, t - delay) - before;
        // Going straight to the last cycle lands where a full run would: a two-loop yo-yo back at
        // its start, an Incremental one at its full sum. onStepComplete is not fired on this way.
        if (duration <= kEps) {
            // A zero-length tween ends at once; an endless one repeats once a frame.
            if (loops >= 0) cycle = std::max(loops - 1, 0);
            pos = duration;
            Segment(cycle, pos, false);
            if (Dead()) return;
            if (loops >= 0) complete = true;
        } else {
            // One long frame may cross several cycles: with duration 1, pos 0.9 and step 2.3 it
            // uses 0.1, 1 and 1, and ends 0.2 into the third cycle after this one.
            for (;;) {
                double room = duration - pos;
                if (step < room - kEps) {
                    pos += step;
                    Segment(cycle, pos, false);
                    if (Dead()) return;
                    break;
                }
                step = std::max(0.0, step - room);
                pos = duration;
                // The exact end is applied before wrapping, so callbacks and waypoints at the very
                // end of a cycle are not skipped.
                Segment(cycle, pos, false);
                if (Dead()) return;
                // The last cycle leaves here, so it fires onComplete but not onStepComplete.
                if (loops >= 0 && cycle + 1 >= loops) {
                    complete = true;
                    break;
                }
                ++cycle;
                pos = 0;
                Fire(onStepComplete);
                if (Dead()) return;
                BeginCycle(cycle);
                if (Dead()) return;
                // The frame ended on the boundary, so the new cycle's first position is applied at
                // once; under Restart the end value is replaced in the same frame.
                if (step <= kEps) {
                    Segment(cycle, 0, false);
                    if (Dead()) return;
                    break;
                }
            }
        }
        Fire(onUpdate);
        if (Dead()) return;
        if (complete) {
            // A child is not finished here: its sequence may rewind and run it again, and its
            // onKill does not fire.
            Fire(onComplete);
            if (!parent) Finish();
        }
    }

    // Used by sequences: bring the child to its own time `local`.
    void AdvanceTo(double local) {
        double d = local - t;
        // The second test lets a child start at the very moment it is due, when no time has passed
        // for it yet. Going backwards is left to SeekTo.
        if (d > 0 || (!started && local >= delay - kEps)) Advance(std::max(d, 0.0));
    }

    // Silent jump to own time `local` (either direction); sequences use it
    // to rewind and to run backwards.
    virtual void SeekTo(double local) {
        t = local;
        // Before the start there are no start values to apply, so just the time is kept.
        if (!started) return;
        double active = std::max(0.0, local - delay);
        int n = std::max(loops, 1);
        // Tested before the division: duration 2 with 3 loops at 6 s must stay at the end of cycle
        // 2, where floor would give cycle 3 at 0.
        if (loops >= 0 && active >= duration * n - kEps) {
            cycle = n - 1;
            pos = duration;
            complete = true;
        } else {
            // Cleared so that Advance will run the tween again after a rewind.
            complete = false;
            if (duration <= kEps) {
                cycle = 0;
                pos = 0;
            } else {
                cycle = static_cast<int>(std::floor(active / duration));
                pos = active - cycle * duration;
            }
        }
        Segment(cycle, pos, true);
    }

    void Finish() {
        if (killed) return;
        killed = true;
        Fire(onKill);
    }

    void Kill(bool completeFirst) {
        if (parent) {
            Log::Warn("tween: a tween inside a sequence is controlled by its sequence");
            return;
        }
        if (killed) return;
        // An endless tween has no end to jump to, and one in the middle of Advance must not
        // re-enter it; both are just ended.
        if (completeFirst && loops >= 0 && !complete && !advancing && CheckAlive()) {
            // The extra second makes sure rounding cannot leave it short of the end; the surplus
            // is dropped at completion. Delay 1, duration 2, 2 loops and t 1.5 give 4.5.
            Advance(delay + duration * loops - t + 1.0);
            if (killed) return;
        }
        Finish();
    }
};

namespace {

// Works for a type that has Mix, Add, Sub and Magnitude. Values are computed from the start value
// each time, so errors do not build up over frames.
template <class T>
class ValueTween : public Tween {
public:
    std::function<T()> get;
    std::function<void(T)> set;
    T endArg{};
    T from{}, change{};

    void Startup() override {
        from = get();
        change = Sub(relative ? Add(from, endArg) : endArg, from);
    }
    double Length() const override { return Magnitude(change); }
    void Segment(int c, double p, bool) override {
        // The setters made by the factories hold a raw object pointer, so the object has to be
        // known alive before set runs.
        if (!CheckAlive()) return;
        set(Mix(from, change, Eased(c, p) + Increments(c)));
    }
};

// Turns an object either along the shortest arc between quaternions or, in Beyond360 mode, through
// Euler angles, where full turns survive.
class RotateTween : public Tween {
public:
    SceneObject* obj = nullptr;
    bool local = false;
    bool byQuat = false;
    RotateMode mode = RotateMode::Shortest;
    Vec3 endEuler{0, 0, 0};
    Quat endQuat{1, 0, 0, 0};
    Quat fromQ{1, 0, 0, 0}, toQ{1, 0, 0, 0};
    Vec3 fromE{0, 0, 0}, toE{0, 0, 0};

    Quat Current() const { return local ? obj->localRotation : obj->Rotation(); }
    void Put(const Quat& q) {
        if (local)
            obj->localRotation = q;
        else
            obj->SetRotation(q);
    }
    void Startup() override {
        fromQ = Current();
        if (byQuat) {
            // Multiplied on the right, so a relative turn is about the object's own axes.
            toQ = relative ? fromQ * endQuat : endQuat;
            mode = RotateMode::Shortest;
        } else {
            fromE = QuatToEuler(fromQ);
            toE = relative ? fromE + endEuler : endEuler;
            toQ = EulerToQuat(toE);
        }
        // q and -q are the same rotation; flipping the end makes slerp take the shorter way round.
        if (glm::dot(fromQ, toQ) < 0) toQ = -toQ;
    }
    double Length() const override {
        if (mode == RotateMode::Beyond360) return glm::length(toE - fromE);
        // In degrees, so speeds are degrees per second. The dot product is the cosine of half the
        // angle, hence the 2: about 0.7071 gives 90.
        return 2.0 * std::acos(std::clamp(std::fabs(glm::dot(fromQ, toQ)), 0.f, 1.f)) * kRad2Deg;
    }
    void Segment(int c, double p, bool) override {
        if (!CheckAlive()) return;
        double k = Eased(c, p);
        // From 0 to 720 about one axis makes two turns here, while as quaternions both ends are
        // the same rotation.
        if (mode == RotateMode::Beyond360) {
            Put(EulerToQuat(fromE + (toE - fromE) * static_cast<float>(k + Increments(c))));
            return;
        }
        if (k == 0.0) return Put(fromQ);
        if (k == 1.0) return Put(toQ);
        // Back and elastic curves overshoot: slerp extrapolates past either end.
        Put(glm::normalize(glm::slerp(fromQ, toQ, static_cast<float>(k))));
    }
};

// Moves an object along straight lines between points, with the ease applied to the distance over
// the whole path, and reports waypoints as they are passed.
class PathTween : public Tween {
public:
    SceneObject* obj = nullptr;
    bool local = false;
    std::vector<Vec3> pts;
    std::vector<double> cum;  // distance along the path to each point
    double total = 0;
    Vec3 offset{0, 0, 0};
    // One flag per point, so a waypoint is reported once a cycle unless a silent seek goes back
    // before it.
    std::vector<char> reported;

    // Has to run after pts changes. Points at x = 10, 13 and 17 give cum 0, 3, 7 and total 7.
    void Build() {
        cum.assign(pts.size(), 0.0);
        for (size_t i = 1; i < pts.size(); ++i)
            cum[i] = cum[i - 1] + glm::length(pts[i] - pts[i - 1]);
        total = cum.empty() ? 0.0 : cum.back();
        reported.assign(pts.size(), 0);
    }
    double Length() const override { return total; }
    bool LengthKnown() const override { return true; }
    void Startup() override {
        if (relative) offset = local ? obj->localPosition : obj->Position();
    }
    // Both cycles around a yo-yo turn therefore report the turning point.
    void BeginCycle(int) override { std::fill(reported.begin(), reported.end(), 0); }

    Vec3 PointAt(double d) const {
        // Overshooting curves give a distance below 0 or past total, which stays at the nearest
        // end.
        if (pts.size() == 1 || d <= 0) return pts.front();
        if (d >= total) return pts.back();
        // With cum 0, 3, 7 and d = 4 this finds i = 2, and k is (4 - 3) / 4 = 0.25. The tests
        // above keep i between 1 and the last index.
        size_t i = static_cast<size_t>(std::upper_bound(cum.begin(), cum.end(), d) - cum.begin());
        // cum[i-1] <= d < cum[i]
        double len = cum[i] - cum[i - 1];
        double k = len > 0 ? (d - cum[i - 1]) / len : 0.0;
        return pts[i - 1] + (pts[i] - pts[i - 1]) * static_cast<float>(k);
    }
    void Put(const Vec3& p, int c) {
        Vec3 q = p + offset;
        // Incremental cycles begin where the last one ended, moved by the path's end minus its
        // start.
        if (int n = Increments(c)) q += (pts.back() - pts.front()) * static_cast<float>(n);
        if (local)
            obj->localPosition = q;
        else
            obj->SetPosition(q);
    }
    // False when the callback ended the tween.
    bool Report(int i) {
        if (!onWaypoint) return true;
        auto cb = onWaypoint;
        cb(i);
        return !Dead() && CheckAlive();
    }
    void Segment(int c, double p, bool silent) override {
        if (pts.empty() || !CheckAlive()) return;
        double d = Eased(c, p) * total;
        // Distances are compared with a tolerance so a corner reached on
        // this frame is not put off to the next.
        double tol = 1e-7 * std::max(total, 1.0);
        int n = static_cast<int>(pts.size());
        // A jump marks what lies behind as passed without reporting it; a point right at d stays
        // open and is reported when play goes on.
        if (silent) {
            for (int i = 0; i < n; ++i)
                reported[i] = Backward(c) ? (cum[i] > d + tol) : (cum[i] < d - tol);
        } else if (!Backward(c)) {
            for (int i = 0; i < n && cum[i] <= d + tol; ++i) {
                if (reported[i]) continue;
                reported[i] = 1;
                // The object stands on the corner while its callback runs, even if the frame goes
                // far beyond it.
                Put(pts[i], c);
                if (!Report(i)) return;
            }
        } else {
            for (int i = n - 1; i >= 0 && cum[i] >= d - tol; --i) {
                if (reported[i]) continue;
                reported[i] = 1;
                Put(pts[i], c);
                if (!Report(i)) return;
            }
        }
        Put(PointAt(d), c);
    }
};

// Hops along `up` on top of a straight move.
class JumpTween : public Tween {
public:
    SceneObject* obj = nullptr;
    Vec3 endArg{0, 0, 0}, from{0, 0, 0}, to{0, 0, 0}, up{0, 0, -1};
    float power = 1;
    int jumps = 1;

    void Startup() override {
        from = obj->Position();
        to = relative ? from + endArg : endArg;
    }
    double Length() const override { return glm::length(to - from); }
    void Segment(int c, double p, bool) override {
        if (!CheckAlive()) return;
        // Counts hops from uneased time, so they last equally long: 2 jumps at a quarter of the
        // cycle give f = 0.5, the top of the first hop.
        double f = Frac(c, p) * jumps;
        double u = f - std::floor(f);
        if (Frac(c, p) >= 1.0) u = 0;
        // The parabola peaks at 1 when u is 0.5, so power is the height of a hop.
        double h = power * 4.0 * u * (1.0 - u);
        Vec3 base = from + (to - from) * static_cast<float>(Eased(c, p) + Increments(c));
        obj->SetPosition(base + up * static_cast<float>(h));
    }
};

// A decaying swing around the start value.
class PunchTween : public Tween {
public:
    SceneObject* obj = nullptr;
    bool scale = true;
    Vec3 punch{0, 0, 0}, from{0, 0, 0};
    int vibrato = 10;
    float elasticity = 1;

    void Startup() override { from = scale ? obj->localScale : obj->localPosition; }
    void Segment(int c, double p, bool) override {
        if (!CheckAlive()) return;
        double f = Frac(c, p);
        // Vibrato counts half swings over the cycle: with 10, f = 0.05 is the first peak. The ease
        // has no effect, as Frac is used.
        double s = std::sin(f * kPi * vibrato);
        // Elasticity scales the swings to the opposite side; 0 removes them.
        if (s < 0) s *= elasticity;
        // The 1 - f factor fades the swing to nothing, so the cycle ends on the start value.
        Vec3 v = from + punch * static_cast<float>(s * (1.0 - f));
        if (scale)
            obj->localScale = v;
        else
            obj->localPosition = v;
    }
};

}  // namespace

// A tween whose position is a clock for its items. Forward movement runs children with their
// callbacks; backward movement seeks them silently.
class SequenceTween : public Tween {
public:
    struct Item {
        double at = 0;
        std::shared_ptr<Tween> tween;
        std::function<void()> callback;
        bool fired = false;
    };
    std::vector<Item> items;  // by start time; equal times keep insertion order
    // Where Join puts its tween. Appended intervals and callbacks leave it alone, while Shift
    // moves it along with the items.
    double lastStart = 0;
    // Clock reached so far; Segment compares against it to tell forward from backward.
    double lastQ = 0;

    // RunTo holds references into items while callbacks run, so the list must not change after the
    // start.
    bool Locked() const {
        if (started) Log::Warn("tween: a sequence cannot change once it has started");
        return started;
    }
    void Put(Item it) {
        auto at = std::upper_bound(items.begin(), items.end(), it.at,
                                   [](double v, const Item& x) { return v < x.at; });
        items.insert(at, std::move(it));
    }
    void Shift(double by) {
        for (auto& it : items) it.at += by;
        lastStart += by;
        duration += by;
    }

    bool AllAlive() const override {
        if (!Tween::AllAlive()) return false;
        for (auto& it : items)
            if (it.tween && !it.tween->AllAlive()) return false;
        return true;
    }
    void DropCallbacks() override {
        Tween::DropCallbacks();
        for (auto& it : items) {
            it.callback = nullptr;
            if (it.tween) it.tween->DropCallbacks();
        }
    }

    // Runs every item due by sequence time q; false once the sequence died.
    bool RunTo(double q) {
        for (size_t i = 0; i < items.size(); ++i) {
            Item& it = items[i];
            if (it.at > q + kEps) break;
            if (it.callback) {
                if (!it.fired) {
                    it.fired = true;
                    Fire(it.callback);
                }
            } else if (it.tween) {
                // Capped at the child's length, so a child already behind the clock is brought
                // exactly to its end.
                it.tween->AdvanceTo(std::min(q - it.at, it.tween->FullLength()));
            }
            if (Dead()) return false;
        }
        return true;
    }

    void Segment(int c, double p, bool silent) override {
        double q = Eased(c, p) * duration;
        if (!silent && q >= lastQ - kEps) {
            // Stop at every start and end inside a long step, so callbacks
            // come in time order however far one frame jumps.
            std::vector<double> stops;
            // With children at 0..1 and 1..2 and one frame from 0 to 1.5, the clock stops at 1
            // before going to 1.5, so the first completes before the second starts.
            for (auto& it : items) {
                double ends[2] = {it.at, it.tween ? it.at + it.tween->FullLength() : it.at};
                for (double e : ends)
                    if (e > lastQ + kEps && e < q - kEps) stops.push_back(e);
            }
            std::sort(stops.begin(), stops.end());
            stops.push_back(q);
            for (double s : stops) {
                lastQ = s;
                if (!RunTo(s)) return;
            }
            return;
        }
        // Backwards (a yo-yo cycle, a rewind): silently, latest first, so
        // the earliest tween on a value has the last word.
        lastQ = q;
        for (size_t i = items.size(); i-- > 0;) {
            Item& it = items[i];
            if (!it.tween) {
                // Callbacks do not run backwards; those at or beyond q are armed again.
                it.fired = it.at < q - kEps;
                continue;
            }
            // A child that has not started just keeps the time, since SeekTo applies nothing
            // before the start.
            it.tween->SeekTo(std::clamp(q - it.at, 0.0, it.tween->FullLength()));
        }
    }

    void BeginCycle(int c) override {
        if (Backward(c)) return;
        if (loopType == LoopType::Yoyo) {
            // The reverse cycle has already taken the children back to their beginnings, so just
            // the callbacks and the clock are reset.
            for (auto& it : items) it.fired = false;
            lastQ = 0;
            return;
        }
        // Rewinds without callbacks. Started children stay started, so the next cycle reuses their
        // first start values and does not fire onStart again.
        Segment(c, 0, true);
    }
};

// ---------------------------------------------------------------------------
// Handles

std::shared_ptr<Tween> TweenRef::Lock() const {
    // Null for a dead tween, so the setters below quietly do nothing and still chain.
    auto p = t_.lock();
    if (!p || p->Dead()) return nullptr;
    return p;
}

TweenRef& TweenRef::SetEase(Ease e) {
    if (auto p = Lock()) p->ease = e;
    return *this;
}
TweenRef& TweenRef::SetDelay(double s) {
    if (auto p = Lock()) {
        // Time since the start is measured as t - delay, so a later change would make the tween
        // jump.
        if (p->started)
            Log::Warn("tween: delay set after the tween started; ignored");
        else
            p->delay = std::max(0.0, s);
    }
    return *this;
}
TweenRef& TweenRef::SetLoops(int loops, LoopType type) {
    if (auto p = Lock()) {
        p->loops = loops < 0 ? -1 : std::max(loops, 1);
        p->loopType = type;
    }
    return *this;
}
TweenRef& TweenRef::SetRelative(bool on) {
    if (auto p = Lock()) p->relative = on;
    return *this;
}
TweenRef& TweenRef::SetSpeedBased(bool on) {
    if (auto p = Lock()) {
        if (p->started) return *this;
        p->speedBased = on;
        // A path knows its length now, so sequences can lay it out.
        if (on && p->LengthKnown()) p->ResolveSpeed();
    }
    return *this;
}
TweenRef& TweenRef::SetIndependentUpdate(bool on) {
    if (auto p = Lock()) p->independent = on;
    return *this;
}
// With null the tween no longer ends when the object it moves is destroyed, unless LinkTo names
// that object. KillTarget finds tweens by this target.
TweenRef& TweenRef::SetTarget(const Object* target) {
    if (auto p = Lock()) {
        p->targetPtr = target;
        p->targetTok = target ? target->Token() : nullptr;
    }
    return *this;
}
TweenRef& TweenRef::LinkTo(const Object* o) {
    if (auto p = Lock(); p && o) p->links.push_back(o->Token());
    return *this;
}
// This and the callback setters below replace an earlier callback rather than add to it.
TweenRef& TweenRef::OnStart(std::function<void()> fn) {
    if (auto p = Lock()) p->onStart = std::move(fn);
    return *this;
}
TweenRef& TweenRef::OnUpdate(std::function<void()> fn) {
    if (auto p = Lock()) p->onUpdate = std::move(fn);
    return *this;
}
TweenRef& TweenRef::OnStepComplete(std::function<void()> fn) {
    if (auto p = Lock()) p->onStepComplete = std::move(fn);
    return *this;
}
TweenRef& TweenRef::OnComplete(std::function<void()> fn) {
    if (auto p = Lock()) p->onComplete = std::move(fn);
    return *this;
}
TweenRef& TweenRef::OnKill(std::function<void()> fn) {
    if (auto p = Lock()) p->onKill = std::move(fn);
    return *this;
}
TweenRef& TweenRef::OnWaypointChange(std::function<void(int)> fn) {
    if (auto p = Lock()) p->onWaypoint = std::move(fn);
    return *this;
}

// The update loop reads this flag on roots; a tween inside a sequence follows the sequence's.
void TweenRef::Pause() {
    if (auto p = Lock()) p->paused = true;
}
void TweenRef::Play() {
    if (auto p = Lock()) p->paused = false;
}
void TweenRef::Kill(bool complete) {
    if (auto p = Lock()) p->Kill(complete);
}
bool TweenRef::IsActive() const {
    auto p = Lock();
    // A completed root is inactive even while its onComplete runs, but a completed child may be
    // rewound and stays active.
    return p && !(p->parent == nullptr && p->complete);
}
bool TweenRef::IsPlaying() const {
    auto p = Lock();
    return p && !p->complete && !p->Root()->paused;
}
bool TweenRef::IsStarted() const {
    auto p = Lock();
    return p && p->started;
}
double TweenRef::Elapsed(bool includeLoops) const {
    // Reads the weak pointer directly, so a killed tween still answers while something holds it.
    // The delay is left out: cycle 2, duration 1.5 and pos 0.5 give 3.5.
    auto p = t_.lock();
    if (!p || !p->started) return 0;
    return includeLoops ? p->cycle * p->duration + p->pos : p->pos;
}
double TweenRef::Duration(bool includeLoops) const {
    auto p = t_.lock();
    if (!p) return 0;
    // A speed-based tween gives its speed here until ResolveSpeed has run.
    if (!includeLoops) return p->duration;
    if (p->loops < 0) return std::numeric_limits<double>::infinity();
    return p->duration * p->loops;
}
int TweenRef::CompletedLoops() const {
    auto p = t_.lock();
    if (!p) return 0;
    // On completion cycle stays at the last index, one short of the count.
    return p->complete ? std::max(p->loops, 1) : p->cycle;
}
Object* TweenRef::Target() const {
    auto p = Lock();
    if (!p || !p->targetTok || !p->targetTok->alive) return nullptr;
    return const_cast<Object*>(p->targetPtr);
}

// --- sequences ---

namespace {

// The tween to put into `seq`, taken out of the manager's list; null (with
// a warning) when it cannot go in.
std::shared_ptr<Tween> TakeChild(SequenceTween& seq, const TweenRef& ref, TweenManager& mgr) {
    auto c = ref.Raw().lock();
    if (!c || c->Dead()) {
        Log::Warn("tween: adding an empty tween handle to a sequence; ignored");
        return nullptr;
    }
    if (c.get() == &seq || c->parent) {
        Log::Warn("tween: a tween can belong to one sequence only; ignored");
        return nullptr;
    }
    // A sequence put into its own descendant would make a parent ring, and Root would never
    // return.
    for (Tween* a = &seq; a; a = a->parent)
        if (a == c.get()) return nullptr;
    if (c->complete) return nullptr;
    if (c->loops < 0) {
        Log::Warn("tween: an endless tween inside a sequence runs once");
        c->loops = 1;
    }
    // The length is unknown before the start, so it cannot be laid out in seconds. Paths resolve
    // their speed in SetSpeedBased and arrive with the flag cleared.
    if (c->speedBased) {
        Log::Warn("tween: a speed-based value tween inside a sequence uses its speed as seconds");
        c->speedBased = false;
    }
    mgr.Adopt(c);
    c->parent = &seq;
    return c;
}

}  // namespace

// The sequence and its manager, or nulls.
static std::pair<std::shared_ptr<SequenceTween>, TweenManager*> SeqOf(const TweenRef& r) {
    auto p = std::dynamic_pointer_cast<SequenceTween>(r.Raw().lock());
    if (!p || p->Dead() || !p->mgr || p->Locked()) return {nullptr, nullptr};
    return {p, p->mgr};
}

// The child's delay, loops and speed have to be set before this call, because its length is read
// here and later changes do not move the items behind it. Appending a 2 s tween and then a 3 s one
// gives starts 0 and 2 and a duration of 5.
SequenceRef& SequenceRef::Append(const TweenRef& t) {
    auto [s, m] = SeqOf(*this);
    if (!s) return *this;
    if (auto c = TakeChild(*s, t, *m)) {
        double at = s->duration;
        s->lastStart = at;
        s->duration = at + c->FullLength();
        s->Put({at, c, nullptr, false});
    }
    return *this;
}
SequenceRef& SequenceRef::Prepend(const TweenRef& t) {
    auto [s, m] = SeqOf(*this);
    if (!s) return *this;
    if (auto c = TakeChild(*s, t, *m)) {
        s->Shift(c->FullLength());
        s->lastStart = 0;
        s->Put({0, c, nullptr, false});
    }
    return *this;
}
SequenceRef& SequenceRef::Join(const TweenRef& t) {
    auto [s, m] = SeqOf(*this);
    if (!s) return *this;
    if (auto c = TakeChild(*s, t, *m)) {
        // Starts with the latest placed tween: after appending 2 s to an empty sequence, joining 3
        // s starts at 0 and stretches the sequence to 3.
        double at = s->lastStart;
        s->duration = std::max(s->duration, at + c->FullLength());
        s->Put({at, c, nullptr, false});
    }
    return *this;
}
SequenceRef& SequenceRef::Insert(double at, const TweenRef& t) {
    auto [s, m] = SeqOf(*this);
    if (!s) return *this;
    if (auto c = TakeChild(*s, t, *m)) {
        at = std::max(0.0, at);
        s->lastStart = at;
        s->duration = std::max(s->duration, at + c->FullLength());
        s->Put({at, c, nullptr, false});
    }
    return *this;
}
SequenceRef& SequenceRef::AppendInterval(double seconds) {
    auto [s, m] = SeqOf(*this);
    // Just extends the end: the next Append starts after the gap, while a Join still goes to the
    // tween before it.
    if (s) s->duration += std::max(0.0, seconds);
    return *this;
}
SequenceRef& SequenceRef::PrependInterval(double seconds) {
    auto [s, m] = SeqOf(*this);
    if (s) s->Shift(std::max(0.0, seconds));
    return *this;
}
SequenceRef& SequenceRef::AppendCallback(std::function<void()> fn) {
    auto [s, m] = SeqOf(*this);
    if (s && fn) s->Put({s->duration, nullptr, std::move(fn), false});
    return *this;
}
SequenceRef& SequenceRef::InsertCallback(double at, std::function<void()> fn) {
    auto [s, m] = SeqOf(*this);
    if (s && fn) {
        at = std::max(0.0, at);
        s->duration = std::max(s->duration, at);
        s->Put({at, nullptr, std::move(fn), false});
    }
    return *this;
}

// ---------------------------------------------------------------------------
// Manager

TweenManager::TweenManager(Scene& scene) : scene_(scene) {}
// Ends the tweens without onComplete or onKill, as Clear drops the callbacks.
TweenManager::~TweenManager() { Clear(); }

void TweenManager::Update(double dt) { Update(dt, scene_.time().unscaledDeltaTime); }

void TweenManager::Update(double dt, double unscaledDt) {
    if (updating_) return;  // a callback stepping the clock again
    updating_ = true;
    // By index over active_, which does not grow meanwhile: tweens added by callbacks go to
    // pending_ and first move on the next update.
    for (size_t i = 0; i < active_.size(); ++i) {
        std::shared_ptr<Tween> t = active_[i];
        if (t->killed || t->parent) continue;
        if (t->paused) {
            // A paused tween still dies with its target.
            t->CheckAlive();
            continue;
        }
        t->Advance(t->independent ? unscaledDt : dt);
    }
    updating_ = false;
    Sweep();
}

void TweenManager::Sweep() {
    auto gone = [](const std::shared_ptr<Tween>& t) { return t->killed || t->parent; };
    std::erase_if(active_, gone);
    for (auto& t : pending_)
        if (!gone(t)) active_.push_back(std::move(t));
    pending_.clear();
}

void TweenManager::Clear() {
    for (auto* list : {&active_, &pending_})
        for (auto& t : *list)
            if (!t->killed) {
                t->killed = true;
                t->DropCallbacks();
            }
    pending_.clear();
    // During an update the loop is still indexing active_; the killed tweens go in the following
    // Sweep.
    if (!updating_) active_.clear();
}

std::shared_ptr<Tween> TweenManager::Add(std::shared_ptr<Tween> t) {
    t->mgr = this;
    (updating_ ? pending_ : active_).push_back(t);
    return t;
}

bool TweenManager::Adopt(const std::shared_ptr<Tween>& t) {
    // The update loop skips it from now on; Sweep drops it from the list.
    bool found = false;
    for (auto* list : {&active_, &pending_})
        for (auto& x : *list)
            if (x == t) found = true;
    // Erasing during an update would shift the indices under the loop.
    if (!updating_) {
        std::erase(active_, t);
        std::erase(pending_, t);
    }
    return found;
}

int TweenManager::KillTarget(const Object* o, bool complete) {
    if (!o) return 0;
    // Collected first, because Kill runs callbacks that may change both lists. Sequence children
    // are not matched, just the sequence's own target. The token test guards against a new object
    // at an old address.
    std::vector<std::shared_ptr<Tween>> hit;
    for (auto* list : {&active_, &pending_})
        for (auto& t : *list)
            if (!t->killed && !t->parent && t->targetPtr == o && t->targetTok && t->targetTok->alive)
                hit.push_back(t);
    for (auto& t : hit) t->Kill(complete);
    return static_cast<int>(hit.size());
}

void TweenManager::KillAll(bool complete) {
    // Copied for the same reason as in KillTarget; unlike Clear, this fires onKill.
    std::vector<std::shared_ptr<Tween>> all;
    for (auto* list : {&active_, &pending_})
        for (auto& t : *list)
            if (!t->killed && !t->parent) all.push_back(t);
    for (auto& t : all) t->Kill(complete);
}

bool TweenManager::IsTweening(const Object* o) const {
    for (auto* list : {&active_, &pending_})
        for (auto& t : *list)
            if (!t->killed && !t->parent && t->targetPtr == o && t->targetTok && t->targetTok->alive)
                return true;
    return false;
}

int TweenManager::ActiveCount() const {
    int n = 0;
    for (auto* list : {&active_, &pending_})
        for (auto& t : *list)
            if (!t->killed && !t->parent) ++n;
    return n;
}

// --- factories ---

namespace {

bool Usable(SceneObject* o, const char* what) {
    if (o && !o->IsDestroyed()) return true;
    Log::Warn(std::string("tween: ") + what + " on a missing or destroyed object; ignored");
    return false;
}

// The getter is not called here but in Startup. Negative durations become 0, and the default ease
// is read at creation, so changing it later leaves existing tweens alone.
template <class T>
TweenRef MakeValue(TweenManager& m, std::function<T()> get, std::function<void(T)> set, T to,
                   double duration, const Object* target) {
    if (!get || !set) {
        Log::Warn("tween: value tween without a getter or setter; ignored");
        return {};
    }
    auto t = std::make_shared<ValueTween<T>>();
    t->get = std::move(get);
    t->set = std::move(set);
    t->endArg = to;
    t->duration = std::max(0.0, duration);
    t->ease = TweenManager::defaultEase;
    if (target) {
        t->targetPtr = target;
        t->targetTok = target->Token();
    }
    return TweenRef(m.Add(t));
}

template <class T>
std::shared_ptr<T> MakeOn(SceneObject* o, double duration) {
    auto t = std::make_shared<T>();
    t->obj = o;
    t->duration = std::max(0.0, duration);
    t->ease = TweenManager::defaultEase;
    t->targetPtr = o;
    t->targetTok = o->Token();
    return t;
}

// One world or local position component.
TweenRef MoveAxis(TweenManager& m, SceneObject* o, int axis, bool local, float to, double d) {
    if (!Usable(o, "move")) return {};
    std::function<float()> get;
    std::function<void(float)> set;
    if (local) {
        get = [o, axis] { return o->localPosition[axis]; };
        set = [o, axis](float v) { o->localPosition[axis] = v; };
    } else {
        get = [o, axis] { return o->Position()[axis]; };
        set = [o, axis](float v) {
            // Read afresh each time, so tweens on the other axes can run alongside.
            Vec3 p = o->Position();
            p[axis] = v;
            o->SetPosition(p);
        };
    }
    return MakeValue<float>(m, std::move(get), std::move(set), to, d, o);
}

}  // namespace

TweenRef TweenManager::Move(SceneObject* o, const Vec3& to, double d) {
    if (!Usable(o, "move")) return {};
    return MakeValue<Vec3>(
        *this, [o] { return o->Position(); }, [o](Vec3 v) { o->SetPosition(v); }, to, d, o);
}
TweenRef TweenManager::LocalMove(SceneObject* o, const Vec3& to, double d) {
    if (!Usable(o, "move")) return {};
    return MakeValue<Vec3>(
        *this, [o] { return o->localPosition; }, [o](Vec3 v) { o->localPosition = v; }, to, d, o);
}
TweenRef TweenManager::MoveX(SceneObject* o, float to, double d) { return MoveAxis(*this, o, 0, false, to, d); }
TweenRef TweenManager::MoveY(SceneObject* o, float to, double d) { return MoveAxis(*this, o, 1, false, to, d); }
TweenRef TweenManager::MoveZ(SceneObject* o, float to, double d) { return MoveAxis(*this, o, 2, false, to, d); }
TweenRef TweenManager::LocalMoveX(SceneObject* o, float to, double d) { return MoveAxis(*this, o, 0, true, to, d); }
TweenRef TweenManager::LocalMoveY(SceneObject* o, float to, double d) { return MoveAxis(*this, o, 1, true, to, d); }
TweenRef TweenManager::LocalMoveZ(SceneObject* o, float to, double d) { return MoveAxis(*this, o, 2, true, to, d); }

TweenRef TweenManager::Scale(SceneObject* o, const Vec3& to, double d) {
    if (!Usable(o, "scale")) return {};
    return MakeValue<Vec3>(
        *this, [o] { return o->localScale; }, [o](Vec3 v) { o->localScale = v; }, to, d, o);
}
TweenRef TweenManager::Scale(SceneObject* o, float to, double d) { return Scale(o, Vec3(to), d); }

TweenRef TweenManager::Rotate(SceneObject* o, const Vec3& euler, double d, RotateMode mode) {
    if (!Usable(o, "rotate")) return {};
    auto t = MakeOn<RotateTween>(o, d);
    t->endEuler = euler;
    t->mode = mode;
    return TweenRef(Add(t));
}
TweenRef TweenManager::LocalRotate(SceneObject* o, const Vec3& euler, double d, RotateMode mode) {
    if (!Usable(o, "rotate")) return {};
    auto t = MakeOn<RotateTween>(o, d);
    t->endEuler = euler;
    t->mode = mode;
    t->local = true;
    return TweenRef(Add(t));
}
TweenRef TweenManager::RotateQuaternion(SceneObject* o, const Quat& to, double d) {
    if (!Usable(o, "rotate")) return {};
    auto t = MakeOn<RotateTween>(o, d);
    t->byQuat = true;
    t->endQuat = to;
    return TweenRef(Add(t));
}

TweenRef TweenManager::Path(SceneObject* o, std::vector<Vec3> points, double d) {
    if (!Usable(o, "path")) return {};
    if (points.empty()) Log::Warn("tween: path without waypoints; it only waits");
    auto t = MakeOn<PathTween>(o, d);
    // Overrides the default ease, for even speed along the path unless the caller sets another.
    t->ease = Ease::Linear;
    t->pts = std::move(points);
    // Needed before the handle is returned, as SetSpeedBased uses the length right away.
    t->Build();
    return TweenRef(Add(t));
}
TweenRef TweenManager::LocalPath(SceneObject* o, std::vector<Vec3> points, double d) {
    TweenRef r = Path(o, std::move(points), d);
    // Setting this late is fine because nothing reads it before Startup; a refused path gives an
    // empty handle and the cast yields null.
    if (auto p = std::dynamic_pointer_cast<PathTween>(r.Raw().lock())) p->local = true;
    return r;
}

TweenRef TweenManager::Jump(SceneObject* o, const Vec3& to, float power, int jumps, double d,
                            const Vec3& up) {
    if (!Usable(o, "jump")) return {};
    auto t = MakeOn<JumpTween>(o, d);
    t->endArg = to;
    t->power = power;
    t->jumps = std::max(jumps, 1);
    t->up = up;
    return TweenRef(Add(t));
}

TweenRef TweenManager::PunchScale(SceneObject* o, const Vec3& punch, double d, int vibrato,
                                  float elasticity) {
    if (!Usable(o, "punch")) return {};
    auto t = MakeOn<PunchTween>(o, d);
    t->punch = punch;
    t->vibrato = std::max(vibrato, 1);
    t->elasticity = std::clamp(elasticity, 0.f, 1.f);
    return TweenRef(Add(t));
}
TweenRef TweenManager::PunchPosition(SceneObject* o, const Vec3& punch, double d, int vibrato,
                                     float elasticity) {
    TweenRef r = PunchScale(o, punch, d, vibrato, elasticity);
    if (auto p = std::dynamic_pointer_cast<PunchTween>(r.Raw().lock())) p->scale = false;
    return r;
}

// No target is set, so nothing ends this tween when the owner of the value goes away; callers tie
// it to an object with SetTarget or LinkTo.
TweenRef TweenManager::To(std::function<float()> get, std::function<void(float)> set, float to,
                          double d) {
    return MakeValue<float>(*this, std::move(get), std::move(set), to, d, nullptr);
}
TweenRef TweenManager::To(std::function<Vec2()> get, std::function<void(Vec2)> set, Vec2 to,
                          double d) {
    return MakeValue<Vec2>(*this, std::move(get), std::move(set), to, d, nullptr);
}
TweenRef TweenManager::To(std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 to,
                          double d) {
    return MakeValue<Vec3>(*this, std::move(get), std::move(set), to, d, nullptr);
}
TweenRef TweenManager::To(std::function<Color()> get, std::function<void(Color)> set, Color to,
                          double d) {
    return MakeValue<Color>(*this, std::move(get), std::move(set), to, d, nullptr);
}
TweenRef TweenManager::ToAlpha(std::function<Color()> get, std::function<void(Color)> set,
                               float alpha, double d) {
    // Checked here because the lambdas below are never empty and would pass the test in MakeValue.
    if (!get || !set) {
        Log::Warn("tween: fade without a getter or setter; ignored");
        return {};
    }
    return MakeValue<float>(
        *this, [get] { return get().a; },
        [get, set](float a) {
            // The colour is read again at each step, so red, green and blue may change during the
            // fade.
            Color c = get();
            c.a = a;
            set(c);
        },
        alpha, d, nullptr);
}

// A zero-length tween whose delay is the wait. Even with delay 0 the function runs in an update,
// not inside this call.
TweenRef TweenManager::DelayedCall(double delay, std::function<void()> fn) {
    TweenRef r = MakeValue<float>(
        *this, [] { return 0.f; }, [](float) {}, 0.f, 0.0, nullptr);
    r.SetDelay(delay).OnComplete(std::move(fn));
    return r;
}

// Joins the manager's list at once, so it has to be filled before the update in which it starts
// and locks. The ease is linear because another curve would warp the clock the children run on.
SequenceRef TweenManager::Sequence() {
    auto s = std::make_shared<SequenceTween>();
    s->ease = Ease::Linear;
    return SequenceRef(Add(s));
}

TweenManager& Tweens() { return Scene::Get().tweens(); }

}  // namespace td
