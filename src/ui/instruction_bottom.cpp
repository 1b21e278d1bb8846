#include "ui/instruction_bottom.h"

#include "engine/registry.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace td {

// y values are in the banner's canvas space (bottom-left origin, y up).
constexpr float kHiddenY = -50.f;
constexpr float kShownY = 200.f;

namespace {
// The banner's y in its own display space: the anchored position of its
// rect when it has one, else its local position.
void SetY(SceneObject& o, float y) {
    if (auto* rt = o.GetComponent<RectTransform>()) {
        rt->anchoredPosition.y = y;
        rt->ApplyLayout();
    } else {
        o.localPosition.y = y;
    }
}
float GetY(SceneObject& o) {
    if (auto* rt = o.GetComponent<RectTransform>()) {
        rt->ApplyLayout();  // picks up any move made since the last layout
        return rt->anchoredPosition.y;
    }
    return o.localPosition.y;
}
TweenRef MoveY(SceneObject& o, float to, double seconds) {
    SceneObject* p = &o;
    return Tweens().To([p] { return GetY(*p); }, [p](float y) { SetY(*p, y); }, to, seconds).SetTarget(p);
}
}  // namespace

void InstructionBottom::Show() {
    if (isShowing) return;
    isShowing = true;
    auto& tw = Tweens();
    tw.KillTarget(&Obj(), true);
    SetY(Obj(), kHiddenY);
    Ref<InstructionBottom> self(this);
    MoveY(Obj(), kShownY, 0.5).OnComplete([self] {
        InstructionBottom* b = self.get();
        if (!b || !b->isShowing) return;
        b->Obj().RotateLocal({0, 0, 5});
        Tweens()
            .Rotate(&b->Obj(), {0, 0, -5}, 0.2, RotateMode::Shortest)
            .SetEase(Ease::Linear)
            .SetLoops(-1, LoopType::Yoyo);
    });
}

void InstructionBottom::Hide() {
    isShowing = false;
    auto& tw = Tweens();
    tw.KillTarget(&Obj(), true);
    Obj().SetRotation(backupRotation);
    MoveY(Obj(), kHiddenY, 0.5);
}

TD_REGISTER_COMPONENT(InstructionBottom, {{"Show", [](InstructionBottom& b) { b.Show(); }},
                                          {"Hide", [](InstructionBottom& b) { b.Hide(); }}});

}  // namespace td
