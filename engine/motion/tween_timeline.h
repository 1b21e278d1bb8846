#pragma once
// Internal to the tween files: the timeline every tween kind shares.
//
// A tween's own time runs [delay][cycle][cycle]...; a kind says what a
// point of a cycle looks like (Segment) and reads its start values when the
// delay ends (Startup). Advancing runs no callback: the ones that come due
// are queued and run afterwards by the top-level tween (RunDue), which
// checks before each that the tween is still alive.
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "motion/ease.h"
#include "motion/tween.h"
#include "scene/object.h"

namespace td {

constexpr double kTweenEps = 1e-9;

// Callbacks due from one advance, in the order they came due.
using DueCalls = std::vector<std::function<void()>>;

template <class F, class... A>
void FireCopy(const F& fn, A... args) {
    // A copy: the callback may replace or drop itself while running.
    if (fn) {
        F copy = fn;
        copy(args...);
    }
}

class Tween {
public:
    virtual ~Tween() = default;

    // --- settings ---
    TweenManager* mgr = nullptr;
    Tween* parent = nullptr;  // the owning sequence
    double duration = 0;      // one cycle
    double delay = 0;
    int loops = 1;  // -1: for ever
    LoopType loopType = LoopType::Restart;
    Ease ease = Ease::Linear;
    const Object* targetPtr = nullptr;
    std::shared_ptr<LifeToken> targetTok;
    std::vector<std::shared_ptr<LifeToken>> links;
    std::function<void()> onComplete, onKill;
    std::function<void(int)> onWaypoint;

    // --- state ---
    bool started = false;
    bool complete = false;
    bool killed = false;  // only meaningful on the root
    double t = 0;         // own time, delay included
    int cycle = 0;
    double pos = 0;  // within the current cycle

    Tween* Root() {
        Tween* r = this;
        while (r->parent) r = r->parent;
        return r;
    }
    bool Dead() { return Root()->killed; }
    bool Backward(int c) const { return loopType == LoopType::Yoyo && (c % 2) == 1; }
    double Frac(int c, double p) const;
    double Eased(int c, double p) const;
    double FullLength() const { return delay + duration * std::max(loops, 1); }

    virtual bool AllAlive() const;
    // False (and the whole tree dead, silently) once a target is gone.
    bool CheckAlive();
    virtual void DropCallbacks();

    virtual void Startup() {}
    // Puts the target where (cycle c, position p) says. With `due` it is a
    // step forward in play and may queue callbacks; without, a silent jump.
    virtual void Segment(int c, double p, DueCalls* due) = 0;
    virtual void BeginCycle(int /*c*/) {}

    // Forward by dt; the callbacks that come due go to `due`.
    void Advance(double dt, DueCalls& due);
    // Used by sequences: bring a child forward to its own time `local`.
    void AdvanceTo(double local, DueCalls& due);
    // Silent jump to own time `local`, either direction (sequences rewind).
    void SeekTo(double local);

    // Top-level only: advance by dt, then run what came due.
    void Step(double dt);
    void RunDue(const DueCalls& due);
    void Finish();
    void Kill(bool completeFirst);
};

}  // namespace td
