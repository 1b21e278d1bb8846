// The timeline, the handles and the manager; the kinds of tween are in
// tween_kinds.cpp, sequences in tween_sequence.cpp.
#include "motion/tween.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "motion/tween_timeline.h"
#include "scene/scene.h"

namespace td {

// ---------------------------------------------------------------------------
// Timeline

double Tween::Frac(int c, double p) const {
    // A zero-length tween counts as being at its end, which also avoids dividing by zero. A
    // backward cycle mirrors the fraction: 0.25 s into a 1 s cycle gives 0.75.
    double f = duration > kTweenEps ? std::clamp(p / duration, 0.0, 1.0) : 1.0;
    return Backward(c) ? 1.0 - f : f;
}

double Tween::Eased(int c, double p) const {
    double f = Frac(c, p);
    // The fraction is mirrored before easing, so a backward cycle retraces the same curve.
    return ease == Ease::Linear ? f : static_cast<double>(EaseValue(ease, static_cast<float>(f)));
}

bool Tween::AllAlive() const {
    if (targetTok && !targetTok->alive) return false;
    for (auto& l : links)
        if (!l->alive) return false;
    return true;
}

// The root is asked, so one destroyed target inside a sequence ends the whole sequence. Dropping
// the callbacks here is what keeps onKill from running after a destruction.
bool Tween::CheckAlive() {
    Tween* r = Root();
    if (r->killed) return false;
    if (r->AllAlive()) return true;
    r->killed = true;
    r->DropCallbacks();
    return false;
}

void Tween::DropCallbacks() {
    onComplete = onKill = nullptr;
    onWaypoint = nullptr;
}

void Tween::Advance(double dt, DueCalls& due) {
    if (complete || !CheckAlive()) return;
    // Active time used before this step. With delay 0.5, t 0.4 and dt 0.3, before is 0 and step
    // becomes 0.2, so the rest of the frame after the delay still counts.
    double before = std::max(0.0, t - delay);
    t += dt;
    if (!started) {
        if (t < delay - kTweenEps) return;
        started = true;
        Startup();
        // Matters when the delay was shortened during the wait: at t 0.4 with a new delay of 0.1,
        // before would be 0.3 and that time would be lost.
        before = 0;
    }
    double step = std::max(0.0, t - delay) - before;
    if (duration <= kTweenEps) {
        // A zero-length tween ends at once; an endless one repeats once a frame.
        if (loops >= 0) cycle = std::max(loops - 1, 0);
        pos = duration;
        Segment(cycle, pos, &due);
        if (loops >= 0) complete = true;
    } else {
        // One pass per cycle touched. With duration 1, pos 0.8 and step 0.5, the end at 1 is
        // written first, then 0.3 carries into the next cycle. Writing each end lets waypoints and
        // children passed in one long frame come due.
        for (;;) {
            double room = duration - pos;
            if (step < room - kTweenEps) {
                pos += step;
                Segment(cycle, pos, &due);
                break;
            }
            step = std::max(0.0, step - room);
            pos = duration;
            Segment(cycle, pos, &due);
            if (loops >= 0 && cycle + 1 >= loops) {
                complete = true;
                break;
            }
            ++cycle;
            pos = 0;
            BeginCycle(cycle);
            // The frame ended on the boundary, so the new cycle's first position is written now
            // instead of leaving the old end showing for a frame.
            if (step <= kTweenEps) {
                Segment(cycle, 0, &due);
                break;
            }
        }
    }
    // Queued last, so it runs after the waypoint and child calls gathered by this advance.
    if (complete) due.push_back([this] { FireCopy(onComplete); });
}

// Takes an absolute time on the tween's own clock. A difference of zero must still start a tween
// whose delay is over, or a zero-length child at time 0 would wait.
void Tween::AdvanceTo(double local, DueCalls& due) {
    double d = local - t;
    if (d > 0 || (!started && local >= delay - kTweenEps)) Advance(std::max(d, 0.0), due);
}

// Jumps in either direction and queues no callbacks. Before the start only the time is noted,
// because the start value has not been read yet.
void Tween::SeekTo(double local) {
    t = local;
    if (!started) return;
    double active = std::max(0.0, local - delay);
    int n = std::max(loops, 1);
    // The end belongs to the last cycle: three loops of 2 s at active 6 give cycle 2 and pos 2,
    // not cycle 3 and pos 0.
    if (loops >= 0 && active >= duration * n - kTweenEps) {
        cycle = n - 1;
        pos = duration;
        complete = true;
    } else {
        // Advance returns at once while this is set, so a rewound tween needs it cleared to play
        // again.
        complete = false;
        if (duration <= kTweenEps) {
            cycle = 0;
            pos = 0;
        } else {
            cycle = static_cast<int>(std::floor(active / duration));
            pos = active - cycle * duration;
        }
    }
    Segment(cycle, pos, nullptr);
}

void Tween::Step(double dt) {
    DueCalls due;
    Advance(dt, due);
    RunDue(due);
}

// Runs only after the advance has finished, so callbacks see the frame's final values. The check
// is repeated before each call because the previous one may have ended the tween.
void Tween::RunDue(const DueCalls& due) {
    for (const auto& call : due) {
        if (!CheckAlive()) return;  // an earlier callback killed it or a target
        call();
    }
    if (complete) Finish();
}

// The flag is set before onKill runs, so a Kill made inside that callback returns early and onKill
// runs once.
void Tween::Finish() {
    if (killed) return;
    killed = true;
    FireCopy(onKill);
}

void Tween::Kill(bool completeFirst) {
    if (parent) {
        Log::Warn("tween: a tween inside a sequence is controlled by its sequence");
        return;
    }
    if (killed) return;
    // Steps over all the time left plus a spare second. With delay 0.5, duration 1, two loops and
    // t 0.7 the step is 2.8, well past the end at 2.5. The Finish below then finds the tween
    // already killed.
    if (completeFirst && loops >= 0 && !complete && CheckAlive()) Step(delay + duration * loops - t + 1.0);
    Finish();
}

// ---------------------------------------------------------------------------
// Handles

std::shared_ptr<Tween> TweenRef::Lock() const {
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
        // Position is worked out from t minus delay, so a change after the start would make the
        // tween jump.
        if (p->started)
            Log::Warn("tween: delay set after the tween started; ignored");
        else
            p->delay = std::max(0.0, s);
    }
    return *this;
}
TweenRef& TweenRef::SetLoops(int loops, LoopType type) {
    if (auto p = Lock()) {
        // Zero loops become one, and any negative count becomes -1, the endless mark.
        p->loops = loops < 0 ? -1 : std::max(loops, 1);
        p->loopType = type;
    }
    return *this;
}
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

void TweenRef::Kill(bool complete) {
    if (auto p = Lock()) p->Kill(complete);
}
bool TweenRef::IsActive() const {
    auto p = Lock();
    // A finished child still counts as active, since its sequence may rewind it and play it again.
    return p && !(p->parent == nullptr && p->complete);
}

// ---------------------------------------------------------------------------
// Manager

TweenManager::~TweenManager() {
    // Nothing runs once the scene goes: drop every callback first.
    for (auto* list : {&active_, &pending_})
        for (auto& t : *list)
            if (!t->killed) {
                t->killed = true;
                t->DropCallbacks();
            }
}

void TweenManager::Update(double dt) {
    if (updating_) return;  // a callback stepping the clock again
    updating_ = true;
    // New tweens go to pending_ during this loop, so active_ keeps its size. The copied pointer
    // keeps the tween alive through its own callbacks.
    for (size_t i = 0; i < active_.size(); ++i) {
        std::shared_ptr<Tween> t = active_[i];
        if (t->killed || t->parent) continue;
        t->Step(dt);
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

std::shared_ptr<Tween> TweenManager::Add(std::shared_ptr<Tween> t) {
    t->mgr = this;
    (updating_ ? pending_ : active_).push_back(t);
    return t;
}

void TweenManager::Adopt(const std::shared_ptr<Tween>& t) {
    // While updating, the loop skips it from now on and Sweep drops it.
    if (updating_) return;
    std::erase(active_, t);
    std::erase(pending_, t);
}

// The token is checked as well as the address, because a new object may be given the address of a
// destroyed one.
int TweenManager::KillTarget(const Object* o, bool complete) {
    if (!o) return 0;
    std::vector<std::shared_ptr<Tween>> hit;
    for (auto* list : {&active_, &pending_})
        for (auto& t : *list)
            if (!t->killed && !t->parent && t->targetPtr == o && t->targetTok && t->targetTok->alive) hit.push_back(t);
    // Killed in a second pass, since callbacks may add tweens and so change the lists being
    // searched.
    for (auto& t : hit) t->Kill(complete);
    return static_cast<int>(hit.size());
}

bool TweenManager::IsTweening(const Object* o) const {
    for (auto* list : {&active_, &pending_})
        for (auto& t : *list)
            if (!t->killed && !t->parent && t->targetPtr == o && t->targetTok && t->targetTok->alive) return true;
    return false;
}

TweenManager& Tweens() { return Scene::Get().tweens(); }

}  // namespace td
