#include "ui/instruction_bottom.h"

#include "engine/registry.h"
#include "engine/tween.h"

namespace td {

// y values are in the banner's canvas space (bottom-left origin, y up).
constexpr float kHiddenY = -50.f;
constexpr float kShownY = 200.f;

void InstructionBottom::Show() {
    if (isShowing) return;
    isShowing = true;
    auto& tw = Tweens();
    tw.KillTarget(&Obj(), true);
    Obj().localPosition.y = kHiddenY;
    Ref<InstructionBottom> self(this);
    tw.LocalMoveY(&Obj(), kShownY, 0.5).OnComplete([self] {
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
    tw.LocalMoveY(&Obj(), kHiddenY, 0.5);
}

TD_REGISTER_COMPONENT(InstructionBottom, {{"Show", [](InstructionBottom& b) { b.Show(); }},
                                          {"Hide", [](InstructionBottom& b) { b.Hide(); }}});

}  // namespace td
