#include "ui/finish_panel.h"

#include "core/i18n.h"
#include "engine/registry.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace td {

void FinishPanel::SetLevel(int level) {
    if (Text* t = Tips.get()) t->text = Tr("Level {n} Completed!", {{"n", std::to_string(level)}});
}

void FinishPanel::Show() {
    Obj().SetActive(true);
    auto& tw = Tweens();
    if (auto* bg = Obj().GetComponent<Image>()) {
        float a = bg->color.a;
        bg->color.a = 0;
        tw.ToAlpha([bg] { return bg->color; }, [bg](Color c) { bg->color = c; }, a, 0.35).SetTarget(&Obj());
    }
    if (SceneObject* next = Next.get()) {
        Vec3 s = next->localScale;
        next->localScale = Vec3(0);
        tw.Scale(next, s, 0.4).SetEase(Ease::InOutBounce);
    }
    if (Text* t = Tips.get()) {
        t->color.a = 0;
        tw.ToAlpha([t] { return t->color; }, [t](Color c) { t->color = c; }, 1, 0.3).SetTarget(t);
    }
}

void FinishPanel::Hide() {
    auto& tw = Tweens();
    if (auto* bg = Obj().GetComponent<Image>()) {
        Color c = bg->color;
        tw.ToAlpha([bg] { return bg->color; }, [bg](Color v) { bg->color = v; }, 0, 0.4)
            .SetTarget(&Obj())
            .OnComplete([bg, c] { bg->color = c; });
    }
    Ref<FinishPanel> self(this);
    if (SceneObject* next = Next.get()) {
        Vec3 s = next->localScale;
        next->localScale = Vec3(0);
        tw.Scale(next, Vec3(0), 0.4).SetEase(Ease::InOutBounce).OnComplete([self, s] {
            FinishPanel* p = self.get();
            if (!p) return;
            if (SceneObject* n = p->Next.get()) n->localScale = s;
            p->Obj().SetActive(false);
            p->OnNextLevel();
        });
    } else {
        // Without a button the panel still leaves after the same time.
        tw.DelayedCall(0.4, [self] {
            if (FinishPanel* p = self.get()) {
                p->Obj().SetActive(false);
                p->OnNextLevel();
            }
        });
    }
    if (Text* t = Tips.get()) tw.ToAlpha([t] { return t->color; }, [t](Color c) { t->color = c; }, 0, 0.3).SetTarget(t);
}

void FinishPanel::Serialize(FieldReader& r) {
    r.Field("Next", Next);
    r.Field("Tips", Tips);
}

TD_REGISTER_COMPONENT(FinishPanel, {{"NextLevel", [](FinishPanel& p) { p.NextLevel(); }},
                                    {"Show", [](FinishPanel& p) { p.Show(); }}});

}  // namespace td
