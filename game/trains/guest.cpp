/*
 * Animates one guest through tweens on its z position, while Update turns that z into a visible
 * lift of the child "Figure". Jump and StopJump share `sequence`; FadeIn runs a sequence of its
 * own, once per guest.
 */
#include "trains/guest.h"

#include "scene/registry.h"

namespace td {

namespace {
constexpr float kLiftPerDepth = 0.8f;
}  // namespace

void Guest::Jump(float delay) {
    // Only the newest sequence can be stopped later, so drop an older one.
    if (sequence) sequence.Kill(false);
    SceneObject* o = &Obj();
    auto& tw = Tweens();
    sequence = tw.Sequence();
    // Up 0.15 s, down 0.15 s, then a move from 0 to 0 that serves as a 1.6 s rest.
    sequence.Append(tw.MoveZ(o, -0.4f, 0.15)).Append(tw.MoveZ(o, 0.f, 0.15)).Append(tw.MoveZ(o, 0.f, 1.6));
    sequence.SetDelay(delay).SetLoops(-1, LoopType::Restart).LinkTo(this);
}

void Guest::StopJump() {
    if (!sequence) return;
    Ref<SceneObject> self(&Obj());
    // Killing leaves the guest wherever it was in mid-hop, so the landing is done here.
    sequence.OnKill([self] {
        if (SceneObject* o = self.get()) {
            Vec3 p = o->Position();
            o->SetPosition({p.x, p.y, 0.f});
        }
    });
    sequence.Kill(false);
}

void Guest::FadeIn(const Vec3& point) {
    if (faded_) return;  // already on its way into the train
    faded_ = true;
    SceneObject* o = &Obj();
    auto& tw = Tweens();
    auto fade = tw.Sequence();
    fade.Append(tw.Move(o, point, 0.3)).Append(tw.Scale(o, 0.f, 0.3));
    fade.LinkTo(this);
}

void Guest::Update() {
    if (!figure_) figure_ = Ref<SceneObject>(Obj().Find("Figure"));
    if (SceneObject* f = figure_.get())
        f->localPosition = Vec3(f->localPosition.x, -Obj().Position().z * kLiftPerDepth, f->localPosition.z);
}

}  // namespace td
