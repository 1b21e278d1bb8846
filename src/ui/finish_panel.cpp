/*
 * Runs the level-complete panel's entry and exit as tweens on the background alpha, the button
 * scale and the text alpha. Show starts each from zero and plays it towards its shown value; Hide
 * stops those tweens, plays the exit, then deactivates the panel and raises OnNextLevel. Both
 * first record the authored look, which the entry aims for and the exit puts back.
 */
#include "ui/finish_panel.h"

#include "core/i18n.h"
#include "engine/registry.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace td {

void FinishPanel::SetLevel(int level) {
    if (Text* t = Tips.get()) t->text = Tr("Level {n} Completed!", {{"n", std::to_string(level)}});
}

void FinishPanel::TakeAuthoredLook() {
    if (lookTaken_) return;
    lookTaken_ = true;
    // Without a background or button, the defaults of 1 stay in place.
    if (auto* bg = Obj().GetComponent<Image>()) authoredAlpha_ = bg->color.a;
    if (SceneObject* next = Next.get()) authoredScale_ = next->localScale;
}

void FinishPanel::Show() {
    // Taken once: a show or hide cut short must not pass its half-way look
    // on as the one to restore.
    TakeAuthoredLook();
    Obj().SetActive(true);
    auto& tw = Tweens();
    if (auto* bg = Obj().GetComponent<Image>()) {
        bg->color.a = 0;
        // The tween holds a raw pointer to the image; tying it to the panel object lets Hide stop
        // it.
        tw.ToAlpha([bg] { return bg->color; }, [bg](Color c) { bg->color = c; }, authoredAlpha_, 0.35)
            .SetTarget(&Obj());
    }
    if (SceneObject* next = Next.get()) {
        next->localScale = Vec3(0);
        tw.Scale(next, authoredScale_, 0.4).SetEase(Ease::InOutBounce);
    }
    if (Text* t = Tips.get()) {
        t->color.a = 0;
        tw.ToAlpha([t] { return t->color; }, [t](Color c) { t->color = c; }, 1, 0.3).SetTarget(t);
    }
}

void FinishPanel::Hide() {
    TakeAuthoredLook();
    auto& tw = Tweens();
    // The entry animations (or an earlier exit) stop here.
    tw.KillTarget(&Obj());
    if (SceneObject* next = Next.get()) tw.KillTarget(next);
    if (Text* t = Tips.get()) tw.KillTarget(t);
    if (auto* bg = Obj().GetComponent<Image>()) {
        const float a = authoredAlpha_;
        tw.ToAlpha([bg] { return bg->color; }, [bg](Color v) { bg->color = v; }, 0, 0.4)
            .SetTarget(&Obj())
            .OnComplete([bg, a] { bg->color.a = a; });
    }
    // The panel may be destroyed during the 0.4 seconds, so the callbacks check this reference
    // instead of capturing this.
    Ref<FinishPanel> self(this);
    if (SceneObject* next = Next.get()) {
        next->localScale = Vec3(0);
        tw.Scale(next, Vec3(0), 0.4).SetEase(Ease::InOutBounce).OnComplete([self] {
            FinishPanel* p = self.get();
            if (!p) return;
            // The scale is restored and the panel deactivated before the event goes out, so a
            // subscriber finds the panel already reset.
            if (SceneObject* n = p->Next.get()) n->localScale = p->authoredScale_;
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
        }).SetTarget(&Obj());
    }
    if (Text* t = Tips.get()) tw.ToAlpha([t] { return t->color; }, [t](Color c) { t->color = c; }, 0, 0.3).SetTarget(t);
}

void FinishPanel::Serialize(FieldReader& r) {
    r.Field("Next", Next);
    r.Field("Tips", Tips);
}

}  // namespace td
