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
// Timing: a tween created outside the manager's update (e.g. from a
// component's Update) gets that frame's delta; one created from a tween
// callback starts advancing on the next frame. Start values are read when
// the tween starts (after its delay), so a chain of tweens on one value
// continues from wherever the previous one ended.
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"

namespace td {

class Scene;
class Tween;

enum class Ease {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InElastic, OutElastic, InOutElastic,
    InBack, OutBack, InOutBack,
    InBounce, OutBounce, InOutBounce,
};

// The eased fraction of `t` (clamped to 0..1). Back and elastic curves
// overshoot 0..1 on the way; every curve gives 0 at 0 and 1 at 1.
float EaseValue(Ease e, float t);
// Interpolation with an ease, for any start (the curves are run over 0..1).
inline float EaseLerp(Ease e, float from, float to, float t) {
    return from + (to - from) * EaseValue(e, t);
}

enum class LoopType {
    Restart,      // every cycle starts again from the start value
    Yoyo,         // odd cycles run backwards along the same curve
    Incremental,  // every cycle continues from where the last one ended
};

enum class RotateMode {
    Shortest,   // along the shortest arc to the end orientation
    Beyond360,  // Euler angles interpolated as given (720 = two turns)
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
    // The end value is an offset from the start value read at start.
    TweenRef& SetRelative(bool on = true);
    // The duration given at creation is a speed (units, or degrees, per
    // second). Paths turn it into seconds at once; other tweens at their
    // start, since only then is the distance known.
    TweenRef& SetSpeedBased(bool on = true);
    // Advances with the unscaled frame delta (ignores the time scale).
    TweenRef& SetIndependentUpdate(bool on = true);
    // The object KillTarget finds it by; the tween dies when it is destroyed.
    TweenRef& SetTarget(const Object* target);
    // Dies silently when `o` is destroyed (e.g. the component whose `this`
    // the callbacks capture).
    TweenRef& LinkTo(const Object* o);

    // --- callbacks (each setter replaces the previous callback) ---
    TweenRef& OnStart(std::function<void()> fn);
    TweenRef& OnUpdate(std::function<void()> fn);
    TweenRef& OnStepComplete(std::function<void()> fn);  // end of each cycle but the last
    TweenRef& OnComplete(std::function<void()> fn);
    // After completion or a kill; not when a target's destruction ended it.
    TweenRef& OnKill(std::function<void()> fn);
    TweenRef& OnWaypointChange(std::function<void(int)> fn);  // path tweens

    // --- control ---
    void Pause();
    void Play();
    // Stops the tween. With `complete` it first jumps to its end and runs
    // its completion (an endless tween simply stops).
    void Kill(bool complete = false);
    void Complete() { Kill(true); }

    // --- state ---
    bool IsActive() const;   // neither completed nor killed
    bool IsPlaying() const;  // active and not paused
    bool IsStarted() const;  // delay over, start values read
    double Elapsed(bool includeLoops = true) const;
    // One cycle, or all of them (infinity for endless tweens).
    double Duration(bool includeLoops = false) const;
    int CompletedLoops() const;
    Object* Target() const;

    explicit operator bool() const { return IsActive(); }
    void reset() { t_.reset(); }
    const std::weak_ptr<Tween>& Raw() const { return t_; }

protected:
    std::shared_ptr<Tween> Lock() const;
    std::weak_ptr<Tween> t_;
};

// A timeline of tweens, intervals and callbacks. Tweens put into a sequence
// belong to it: configure them before adding them, and control the sequence
// instead. Positions are in seconds from the sequence's start.
class SequenceRef : public TweenRef {
public:
    SequenceRef() = default;
    explicit SequenceRef(std::weak_ptr<Tween> t) : TweenRef(std::move(t)) {}

    SequenceRef& Append(const TweenRef& t);
    SequenceRef& Prepend(const TweenRef& t);
    // Starts together with the most recently appended/joined/inserted tween.
    SequenceRef& Join(const TweenRef& t);
    SequenceRef& Insert(double at, const TweenRef& t);
    SequenceRef& AppendInterval(double seconds);
    SequenceRef& PrependInterval(double seconds);
    SequenceRef& AppendCallback(std::function<void()> fn);
    SequenceRef& InsertCallback(double at, std::function<void()> fn);
};

class TweenManager {
public:
    explicit TweenManager(Scene& scene);
    ~TweenManager();
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    // Advances every tween by the scaled `dt`; independent ones use the
    // scene clock's unscaled delta.
    void Update(double dt);
    void Update(double dt, double unscaledDt);
    // Drops every tween at once without running any callback.
    void Clear();

    // Default ease of new tweens (sequences and path tweens use Linear).
    static inline Ease defaultEase = Ease::OutQuad;

    // --- transforms ---
    TweenRef Move(SceneObject* o, const Vec3& to, double duration);
    TweenRef LocalMove(SceneObject* o, const Vec3& to, double duration);
    TweenRef MoveX(SceneObject* o, float to, double duration);
    TweenRef MoveY(SceneObject* o, float to, double duration);
    TweenRef MoveZ(SceneObject* o, float to, double duration);
    TweenRef LocalMoveX(SceneObject* o, float to, double duration);
    TweenRef LocalMoveY(SceneObject* o, float to, double duration);
    TweenRef LocalMoveZ(SceneObject* o, float to, double duration);
    TweenRef Scale(SceneObject* o, const Vec3& to, double duration);  // local scale
    TweenRef Scale(SceneObject* o, float to, double duration);
    // World rotation to Euler angles in degrees (incremental loops only
    // continue in Beyond360 mode).
    TweenRef Rotate(SceneObject* o, const Vec3& eulerDeg, double duration,
                    RotateMode mode = RotateMode::Shortest);
    TweenRef LocalRotate(SceneObject* o, const Vec3& eulerDeg, double duration,
                         RotateMode mode = RotateMode::Shortest);
    TweenRef RotateQuaternion(SceneObject* o, const Quat& to, double duration);
    // World position along straight legs through `points` (the object is
    // put on points[0]; no leg is added from where it stands). Linear ease
    // by default, so it moves at constant speed over the polyline's length.
    // Reports every waypoint index in order, once per cycle, even when one
    // frame passes several; the object stands on the waypoint while its
    // index is reported.
    TweenRef Path(SceneObject* o, std::vector<Vec3> points, double duration);
    TweenRef LocalPath(SceneObject* o, std::vector<Vec3> points, double duration);
    // World move to `to` with `jumps` hops of height `power` along `up`
    // (off the board by default). The ease drives the move, not the hops.
    TweenRef Jump(SceneObject* o, const Vec3& to, float power, int jumps, double duration,
                  const Vec3& up = Vec3(0, 0, -1));
    // Local scale pushed by `punch` and swinging back to where it started.
    TweenRef PunchScale(SceneObject* o, const Vec3& punch, double duration, int vibrato = 10,
                        float elasticity = 1);
    TweenRef PunchPosition(SceneObject* o, const Vec3& punch, double duration, int vibrato = 10,
                           float elasticity = 1);

    // --- values through a getter and a setter (SetTarget/LinkTo the owner) ---
    TweenRef To(std::function<float()> get, std::function<void(float)> set, float to,
                double duration);
    TweenRef To(std::function<Vec2()> get, std::function<void(Vec2)> set, Vec2 to,
                double duration);
    TweenRef To(std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 to,
                double duration);
    TweenRef To(std::function<Color()> get, std::function<void(Color)> set, Color to,
                double duration);
    // Only the alpha of a colour changes (a fade).
    TweenRef ToAlpha(std::function<Color()> get, std::function<void(Color)> set, float alpha,
                     double duration);
    // Calls `fn` after `delay` seconds (as the tween's completion).
    TweenRef DelayedCall(double delay, std::function<void()> fn);

    SequenceRef Sequence();

    // --- by target (top-level tweens and sequences whose target is `o`) ---
    int KillTarget(const Object* o, bool complete = false);
    int CompleteTarget(const Object* o) { return KillTarget(o, true); }
    void KillAll(bool complete = false);
    bool IsTweening(const Object* o) const;
    int ActiveCount() const;

    // Internal: a new top-level tween.
    std::shared_ptr<Tween> Add(std::shared_ptr<Tween> t);
    // Internal: takes a top-level tween out of the update list (into a sequence).
    bool Adopt(const std::shared_ptr<Tween>& t);

private:
    void Sweep();

    Scene& scene_;
    std::vector<std::shared_ptr<Tween>> active_;
    std::vector<std::shared_ptr<Tween>> pending_;  // added while updating
    bool updating_ = false;
};

// The current scene's tweens.
TweenManager& Tweens();

}  // namespace td
