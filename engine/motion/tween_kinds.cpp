// The kinds of tween (a value, a rotation, a path, a punch) and the
// manager's factories for them.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/log.h"
#include "motion/tween.h"
#include "motion/tween_timeline.h"

namespace td {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Path replaces this with Linear, and a punch ignores it because it works from the plain fraction.
constexpr Ease kDefaultEase = Ease::OutQuad;

// A float or a Vec3 through a getter and a setter.
template <class T>
class ValueTween : public Tween {
public:
    std::function<T()> get;
    std::function<void(T)> set;
    T to{};
    T from{}, change{};

    // Runs when the delay is over, not at creation, so the start is whatever value the previous
    // tween or other code left.
    void Startup() override {
        from = get();
        change = to - from;
    }
    // From 2 to 5, an eased 0.5 gives 3.5. An eased 1.1, as OutBack can produce, gives 5.3, so the
    // setter must accept values beyond the target.
    void Segment(int c, double p, DueCalls*) override { set(from + change * static_cast<float>(Eased(c, p))); }
};

// World rotation along the shortest arc.
class RotateTween : public Tween {
public:
    SceneObject* obj = nullptr;
    Vec3 endEuler{0, 0, 0};
    Quat fromQ{1, 0, 0, 0}, toQ{1, 0, 0, 0};

    void Startup() override {
        fromQ = obj->Rotation();
        toQ = EulerToQuat(endEuler);
        // A quaternion and its negative are the same rotation, but slerp between them takes
        // different ways round. A negative dot product means the long way: turning from 0 to 350
        // degrees would go forward 350, and the flip makes it go back 10.
        if (glm::dot(fromQ, toQ) < 0) toQ = -toQ;
    }
    void Segment(int c, double p, DueCalls*) override {
        double k = Eased(c, p);
        // The ends are written as stored, free of slerp rounding.
        if (k == 0.0) return obj->SetRotation(fromQ);
        if (k == 1.0) return obj->SetRotation(toQ);
        // OutBack overshoots: slerp extrapolates past the end.
        obj->SetRotation(glm::normalize(glm::slerp(fromQ, toQ, static_cast<float>(k))));
    }
};

// Moves an object over a polyline by distance, so legs of different length are crossed at the same
// speed under a linear ease. Waypoint reports are queued and the position is written at once.
class PathTween : public Tween {
public:
    SceneObject* obj = nullptr;
    std::vector<Vec3> pts;
    // For points (0,0,0), (3,0,0) and (3,4,0) this holds 0, 3, 7, and total is 7.
    std::vector<double> cum;  // distance along the path to each point
    double total = 0;
    // One flag per waypoint, set once it has been queued or passed in the current cycle.
    std::vector<char> reported;

    // Must run after pts is filled and before the first Segment, which indexes cum and reported by
    // waypoint.
    void Build() {
        cum.assign(pts.size(), 0.0);
        for (size_t i = 1; i < pts.size(); ++i) cum[i] = cum[i - 1] + glm::length(pts[i] - pts[i - 1]);
        total = cum.empty() ? 0.0 : cum.back();
        reported.assign(pts.size(), 0);
    }
    // Without this, waypoints would be reported in the first cycle only.
    void BeginCycle(int) override { std::fill(reported.begin(), reported.end(), 0); }

    // Needs at least one point. On the path above, d 5 finds i 2 and k 0.5, giving (3,2,0).
    Vec3 PointAt(double d) const {
        if (pts.size() == 1 || d <= 0) return pts.front();
        if (d >= total) return pts.back();
        // The early returns leave d strictly between 0 and total, so i is at least 1 and within
        // the array. Repeated waypoints share a distance and upper_bound steps past them all.
        size_t i = static_cast<size_t>(std::upper_bound(cum.begin(), cum.end(), d) - cum.begin());
        // cum[i-1] <= d < cum[i]
        double len = cum[i] - cum[i - 1];
        double k = len > 0 ? (d - cum[i - 1]) / len : 0.0;
        return pts[i - 1] + (pts[i] - pts[i - 1]) * static_cast<float>(k);
    }
    // Queued: the object stands on waypoint i while i is reported.
    void Report(int i, DueCalls& due) {
        // Marked when queued, not when run, so a second Segment call in the same frame does not
        // queue it again.
        reported[static_cast<size_t>(i)] = 1;
        due.push_back([this, i] {
            obj->SetPosition(pts[static_cast<size_t>(i)]);
            FireCopy(onWaypoint, i);
        });
    }
    void Segment(int c, double p, DueCalls* due) override {
        if (pts.empty()) return;
        double d = Eased(c, p) * total;
        // Distances are compared with a tolerance so a corner reached on
        // this frame is not put off to the next.
        double tol = 1e-7 * std::max(total, 1.0);
        int n = static_cast<int>(pts.size());
        // Remembers the queue length, as the queue may already hold calls from earlier segments or
        // other children.
        size_t queued = due ? due->size() : 0;
        if (!due) {
            // A seek reports nothing but brings the flags into line with the new place. Seeking
            // forward to d 3 on a path with distances 0, 3, 7 marks only the first, so the other
            // two are still reported when play goes on.
            for (int i = 0; i < n; ++i) reported[i] = Backward(c) ? (cum[i] > d + tol) : (cum[i] < d - tol);
        } else if (!Backward(c)) {
            // A frame that jumps from d 2 to d 7 queues waypoint 1 and then 2. The flags skip
            // those queued on earlier frames.
            for (int i = 0; i < n && cum[i] <= d + tol; ++i)
                if (!reported[i]) Report(i, *due);
        } else {
            // A backward cycle starts at the far end, so indices are reported from last to first.
            for (int i = n - 1; i >= 0 && cum[i] >= d - tol; --i)
                if (!reported[i]) Report(i, *due);
        }
        const Vec3 at = PointAt(d);
        obj->SetPosition(at);
        // After the reports, back to where this frame leaves it.
        if (due && due->size() > queued) due->push_back([this, at] { obj->SetPosition(at); });
    }
};

// A decaying swing around the start value.
class PunchTween : public Tween {
public:
    SceneObject* obj = nullptr;
    bool scale = true;
    Vec3 punch{0, 0, 0}, from{0, 0, 0};
    // Counts half swings: 10 means five pushes along punch and five the other way.
    int vibrato = 10;
    // Scales only the swings against punch. At 0 the object never passes behind its start value;
    // at 1 both sides swing fully.
    float elasticity = 1;

    void Startup() override { from = scale ? obj->localScale : obj->localPosition; }
    // With vibrato 10, f 0.05 puts the sine at 1 and gives from plus 0.95 of punch. At f 0.15 the
    // sine is -1 and the offset is -0.85 times elasticity. The factor 1 - f shrinks to zero, so
    // the value ends exactly on from.
    void Segment(int c, double p, DueCalls*) override {
        double f = Frac(c, p);
        double s = std::sin(f * kPi * vibrato);
        if (s < 0) s *= elasticity;
        Vec3 v = from + punch * static_cast<float>(s * (1.0 - f));
        if (scale)
            obj->localScale = v;
        else
            obj->localPosition = v;
    }
};

// Called by the object factories before they touch the pointer. On false they return an empty
// handle, on which chained settings do nothing.
bool Usable(SceneObject* o, const char* what) {
    if (o && !o->IsDestroyed()) return true;
    Log::Warn(std::string("tween: ") + what + " on a missing or destroyed object; ignored");
    return false;
}

// The target is optional: without one, the tween does not end with any object until the caller
// uses SetTarget or LinkTo.
template <class T>
TweenRef MakeValue(TweenManager& m, std::function<T()> get, std::function<void(T)> set, T to, double duration,
                   const Object* target) {
    if (!get || !set) {
        Log::Warn("tween: value tween without a getter or setter; ignored");
        return {};
    }
    auto t = std::make_shared<ValueTween<T>>();
    t->get = std::move(get);
    t->set = std::move(set);
    t->to = to;
    // A negative duration is treated as zero, so the tween reaches its end on its first active
    // advance.
    t->duration = std::max(0.0, duration);
    t->ease = kDefaultEase;
    if (target) {
        t->targetPtr = target;
        t->targetTok = target->Token();
    }
    return TweenRef(m.Add(t));
}

// The object must have passed Usable, since its token is read here. The tween is not yet in the
// manager; callers fill in the remaining fields and then Add it.
template <class T>
std::shared_ptr<T> MakeOn(SceneObject* o, double duration) {
    auto t = std::make_shared<T>();
    t->obj = o;
    t->duration = std::max(0.0, duration);
    t->ease = kDefaultEase;
    t->targetPtr = o;
    t->targetTok = o->Token();
    return t;
}

TweenRef MakePunch(TweenManager& m, SceneObject* o, bool scale, const Vec3& punch, double d, int vibrato,
                   float elasticity) {
    if (!Usable(o, "punch")) return {};
    auto t = MakeOn<PunchTween>(o, d);
    t->scale = scale;
    t->punch = punch;
    // Zero would hold the sine at 0 and nothing would move; a negative count would reverse the
    // punch.
    t->vibrato = std::max(vibrato, 1);
    t->elasticity = std::clamp(elasticity, 0.f, 1.f);
    return TweenRef(m.Add(t));
}

}  // namespace

TweenRef TweenManager::Move(SceneObject* o, const Vec3& to, double d) {
    if (!Usable(o, "move")) return {};
    // The lambdas hold a plain pointer. Passing the object as target too is what ends the tween
    // when the object is destroyed.
    return MakeValue<Vec3>(
        *this, [o] { return o->Position(); }, [o](Vec3 v) { o->SetPosition(v); }, to, d, o);
}

TweenRef TweenManager::MoveZ(SceneObject* o, float to, double d) {
    if (!Usable(o, "move")) return {};
    return MakeValue<float>(
        *this, [o] { return o->Position().z; },
        [o](float v) {
            // The position is read afresh on each write, so x and y changes made by other code
            // during the tween are kept.
            Vec3 p = o->Position();
            p.z = v;
            o->SetPosition(p);
        },
        to, d, o);
}

TweenRef TweenManager::Scale(SceneObject* o, const Vec3& to, double d) {
    if (!Usable(o, "scale")) return {};
    return MakeValue<Vec3>(
        *this, [o]() -> Vec3 { return o->localScale; }, [o](Vec3 v) { o->localScale = v; }, to, d, o);
}
TweenRef TweenManager::Scale(SceneObject* o, float to, double d) { return Scale(o, Vec3(to), d); }

TweenRef TweenManager::Rotate(SceneObject* o, const Vec3& euler, double d) {
    if (!Usable(o, "rotate")) return {};
    auto t = MakeOn<RotateTween>(o, d);
    t->endEuler = euler;
    return TweenRef(Add(t));
}

TweenRef TweenManager::Path(SceneObject* o, std::vector<Vec3> points, double d) {
    if (!Usable(o, "path")) return {};
    // An empty path still gets a tween: Segment returns early, but the duration runs and
    // completion fires.
    if (points.empty()) Log::Warn("tween: path without waypoints; it only waits");
    auto t = MakeOn<PathTween>(o, d);
    t->ease = Ease::Linear;
    t->pts = std::move(points);
    t->Build();
    return TweenRef(Add(t));
}

TweenRef TweenManager::PunchScale(SceneObject* o, const Vec3& punch, double d, int vibrato, float elasticity) {
    return MakePunch(*this, o, true, punch, d, vibrato, elasticity);
}
TweenRef TweenManager::PunchPosition(SceneObject* o, const Vec3& punch, double d, int vibrato, float elasticity) {
    return MakePunch(*this, o, false, punch, d, vibrato, elasticity);
}

TweenRef TweenManager::To(std::function<float()> get, std::function<void(float)> set, float to, double d) {
    return MakeValue<float>(*this, std::move(get), std::move(set), to, d, nullptr);
}

TweenRef TweenManager::ToAlpha(std::function<Color()> get, std::function<void(Color)> set, float alpha, double d) {
    // Checked here because the lambdas below are never empty, so the same test in MakeValue would
    // let a missing getter or setter through.
    if (!get || !set) {
        Log::Warn("tween: fade without a getter or setter; ignored");
        return {};
    }
    return MakeValue<float>(
        *this, [get] { return get().a; },
        [get, set](float a) {
            // Reading the whole colour each time preserves red, green and blue changes made during
            // the fade.
            Color c = get();
            c.a = a;
            set(c);
        },
        alpha, d, nullptr);
}

// A zero-length tween with a dummy value: all the waiting is its delay, and it starts and
// completes in the same advance. SetDelay turns a negative delay into 0.
TweenRef TweenManager::DelayedCall(double delay, std::function<void()> fn) {
    TweenRef r = MakeValue<float>(
        *this, [] { return 0.f; }, [](float) {}, 0.f, 0.0, nullptr);
    r.SetDelay(delay).OnComplete(std::move(fn));
    return r;
}

}  // namespace td
