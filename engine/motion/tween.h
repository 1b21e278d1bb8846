#pragma once
// Tweens: timed interpolation of transforms and values, owned by the scene's
// TweenManager and advanced once per frame after Update.
//
//   auto t = Tweens().Move(obj, {3, 0, 0}, 0.5).SetEase(Ease::OutQuint);
//   t.OnComplete([] { ... });
//
// Handles (TweenRef) are weak: they read as empty once the tween has
// completed or been killed, and every call on an empty handle does nothing.
// A tween whose target (or any linked object) is destroyed dies silently:
// none of its callbacks run again. A sequence dies with the target of any
// tween inside it.
//
// Callbacks run after the tween's advance for the frame, in the order they
// came due; one that kills its tween or destroys a target stops the rest.
//
// Timing: a tween created outside the manager's update (e.g. from a
// component's Update) gets that frame's delta; one created from a tween
// callback starts advancing on the next frame. Start values are read when
// the tween starts (after its delay), so a chain of tweens on one value
// continues from wherever the previous one ended.
// The pieces: ease.h (curves), tween_timeline.h (the timeline every kind
// shares), tween_kinds.cpp, tween_sequence.cpp.
#include <functional>
#include <memory>
#include <vector>

#include "base/math.h"
#include "motion/ease.h"
#include "scene/object.h"

namespace td {

class Tween;

enum class LoopType {
    Restart,  // every cycle starts again from the start value
    Yoyo,     // odd cycles run backwards along the same curve
};

class TweenRef {
public:
    TweenRef() = default;
    explicit TweenRef(std::weak_ptr<Tween> t) : t_(std::move(t)) {}

    // --- settings (call before the tween starts; chainable) ---
    TweenRef& SetEase(Ease e);
    TweenRef& SetDelay(double seconds);
    // loops: number of cycles, -1 for ever.
    TweenRef& SetLoops(int loops, LoopType type = LoopType::Restart);
    // The object KillTarget finds it by; the tween dies when it is destroyed.
    TweenRef& SetTarget(const Object* target);
    // Dies silently when `o` is destroyed (e.g. the component whose `this`
    // the callbacks capture).
    TweenRef& LinkTo(const Object* o);

    // --- callbacks (each setter replaces the previous callback) ---
    TweenRef& OnComplete(std::function<void()> fn);
    // After completion or a kill; not when a target's destruction ended it.
    TweenRef& OnKill(std::function<void()> fn);
    TweenRef& OnWaypointChange(std::function<void(int)> fn);  // path tweens

    // Stops the tween. With `complete` it first jumps to its end and runs
    // its completion (an endless tween simply stops).
    void Kill(bool complete = false);

    bool IsActive() const;  // neither completed nor killed
    explicit operator bool() const { return IsActive(); }
    const std::weak_ptr<Tween>& Raw() const { return t_; }

protected:
    std::shared_ptr<Tween> Lock() const;
    std::weak_ptr<Tween> t_;
};

// Tweens played one after another. Tweens put into a sequence belong to it:
// configure them before adding them, and control the sequence instead.
class SequenceRef : public TweenRef {
public:
    SequenceRef() = default;
    explicit SequenceRef(std::weak_ptr<Tween> t) : TweenRef(std::move(t)) {}

    SequenceRef& Append(const TweenRef& t);
};

class TweenManager {
public:
    TweenManager() = default;
    ~TweenManager();
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    // Advances every tween by `dt` and runs the callbacks that came due.
    void Update(double dt);

    // --- transforms (ease OutQuad unless set) ---
    TweenRef Move(SceneObject* o, const Vec3& to, double duration);  // world position
    TweenRef MoveZ(SceneObject* o, float to, double duration);
    TweenRef Scale(SceneObject* o, const Vec3& to, double duration);  // local scale
    TweenRef Scale(SceneObject* o, float to, double duration);
    // World rotation to Euler angles in degrees, along the shortest arc.
    TweenRef Rotate(SceneObject* o, const Vec3& eulerDeg, double duration);
    // World position along straight legs through `points` (the object is
    // put on points[0]; no leg is added from where it stands). Linear ease
    // by default, so it moves at constant speed over the polyline's length.
    // Reports every waypoint index in order, once per cycle, even when one
    // frame passes several; the object stands on the waypoint while its
    // index is reported.
    TweenRef Path(SceneObject* o, std::vector<Vec3> points, double duration);
    // Local scale (or position) pushed by `punch` and swinging back to where
    // it started.
    TweenRef PunchScale(SceneObject* o, const Vec3& punch, double duration, int vibrato = 10, float elasticity = 1);
    TweenRef PunchPosition(SceneObject* o, const Vec3& punch, double duration, int vibrato = 10, float elasticity = 1);

    // --- values through a getter and a setter (SetTarget/LinkTo the owner) ---
    TweenRef To(std::function<float()> get, std::function<void(float)> set, float to, double duration);
    // Only the alpha of a colour changes (a fade).
    TweenRef ToAlpha(std::function<Color()> get, std::function<void(Color)> set, float alpha, double duration);
    // Calls `fn` after `delay` seconds (as the tween's completion).
    TweenRef DelayedCall(double delay, std::function<void()> fn);

    SequenceRef Sequence();

    // --- by target (top-level tweens and sequences whose target is `o`) ---
    int KillTarget(const Object* o, bool complete = false);
    bool IsTweening(const Object* o) const;

    // Internal: a new top-level tween.
    std::shared_ptr<Tween> Add(std::shared_ptr<Tween> t);
    // Internal: takes a top-level tween out of the update list (into a sequence).
    void Adopt(const std::shared_ptr<Tween>& t);

private:
    void Sweep();

    std::vector<std::shared_ptr<Tween>> active_;
    std::vector<std::shared_ptr<Tween>> pending_;  // added while updating
    bool updating_ = false;
};

// The current scene's tweens.
TweenManager& Tweens();

}  // namespace td
