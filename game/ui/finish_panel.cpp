/*
 * Fills in the level-complete texts and runs the panel's entry and exit animations. The first
 * Show, Hide or Dismiss records the authored alpha and scales, and later calls restore from that
 * record instead of from whatever a tween left behind. Hide ends in Leave, which raises
 * OnNextLevel; Dismiss hides at once and raises nothing.
 */
#include "ui/finish_panel.h"

#include "core/i18n.h"
#include "draw/canvas.h"
#include "motion/tween.h"
#include "scene/registry.h"
#include "ui/menus.h"
#include "ui/player_settings.h"

namespace td {

void FinishPanel::SetLevel(int level) {
    if (Text* t = Tips.get()) t->text = Tr("Level {n} Completed!", {{"n", std::to_string(level)}});
}

void FinishPanel::SetResult(int ms, int edits, int bestMs, bool newBest) {
    if (Text* t = timeText.get()) t->text = Tr("Time {time}", {{"time", FormatTime(ms)}});
    if (Text* t = editsText.get()) t->text = Tr("Edits: {n}", {{"n", std::to_string(edits)}});
    if (Text* t = bestText.get())
        t->text = newBest ? std::string(Tr("New best time!")) : Tr("Best {time}", {{"time", FormatTime(bestMs)}});
}

std::vector<SceneObject*> FinishPanel::Bouncing() const {
    std::vector<SceneObject*> out;
    if (SceneObject* next = Next.get()) out.push_back(next);
    // Next may also be listed in buttons; skipping it here keeps it from being animated twice.
    for (auto& b : buttons)
        if (SceneObject* o = b.get(); o && o != Next.get()) out.push_back(o);
    if (SceneObject* m = medal.get()) out.push_back(m);
    return out;
}

std::vector<Text*> FinishPanel::Texts() const {
    std::vector<Text*> out;
    for (Text* t : {Tips.get(), timeText.get(), editsText.get(), bestText.get()})
        if (t) out.push_back(t);
    return out;
}

void FinishPanel::TakeAuthoredLook() {
    if (lookTaken_) return;
    lookTaken_ = true;
    if (auto* bg = Obj().GetComponent<Image>()) authoredAlpha_ = bg->color.a;
    if (SceneObject* next = Next.get()) authoredScale_ = next->localScale;
    for (SceneObject* o : Bouncing()) authoredScales_.emplace_back(Ref<SceneObject>(o), o->localScale);
}

Vec3 FinishPanel::AuthoredScale(const SceneObject* o) const {
    for (auto& [ref, s] : authoredScales_)
        if (ref.get() == o) return s;
    // An object that was not there when the look was recorded falls back to scale 1.
    return Vec3(1);
}

void FinishPanel::Show() {
    // Taken once: a show or hide cut short must not pass its half-way look
    // on as the one to restore.
    TakeAuthoredLook();
    Obj().SetActive(true);
    auto& tw = Tweens();
    if (auto* bg = Obj().GetComponent<Image>()) {
        // The tween fades from the current alpha, so it is set to 0 first.
        bg->color.a = 0;
        tw.ToAlpha([bg] { return bg->color; }, [bg](Color c) { bg->color = c; }, authoredAlpha_, 0.35)
            .SetTarget(&Obj());
    }
    // Reduced motion drops only the bounce; the background and texts still fade in.
    const bool still = PlayerSettings::Current().reducedMotion;
    for (SceneObject* o : Bouncing()) {
        if (still) {  // reduced motion: there at once, no bounce
            o->localScale = AuthoredScale(o);
            continue;
        }
        o->localScale = Vec3(0);
        tw.Scale(o, AuthoredScale(o), 0.4).SetEase(o == medal.get() ? Ease::OutBack : Ease::InOutBounce);
    }
    for (Text* t : Texts()) {
        t->color.a = 0;
        tw.ToAlpha([t] { return t->color; }, [t](Color c) { t->color = c; }, 1, 0.3).SetTarget(t);
    }
}

// Tweens are found by target: the background fade is filed under the panel object, each text fade
// under its Text and each bounce under the object it scales. A new animation needs one of these
// targets to be stopped here.
void FinishPanel::StopAnimations() {
    auto& tw = Tweens();
    tw.KillTarget(&Obj());
    for (SceneObject* o : Bouncing()) tw.KillTarget(o);
    for (Text* t : Texts()) tw.KillTarget(t);
}

void FinishPanel::Dismiss() {
    TakeAuthoredLook();
    // Must come before the look is restored, or a running tween would overwrite the restored
    // values. It also drops a pending Leave, so an interrupted exit does not ask for the next
    // level.
    StopAnimations();
    if (auto* bg = Obj().GetComponent<Image>()) bg->color.a = authoredAlpha_;
    for (SceneObject* o : Bouncing()) o->localScale = AuthoredScale(o);
    Obj().SetActive(false);
}

void FinishPanel::Hide() {
    TakeAuthoredLook();
    auto& tw = Tweens();
    // The entry animations (or an earlier exit) stop here.
    StopAnimations();
    if (auto* bg = Obj().GetComponent<Image>()) {
        // The alpha goes back once the fade is done, so the hidden panel keeps its authored look.
        const float a = authoredAlpha_;
        tw.ToAlpha([bg] { return bg->color; }, [bg](Color v) { bg->color = v; }, 0, 0.4)
            .SetTarget(&Obj())
            .OnComplete([bg, a] { bg->color.a = a; });
    }
    // Other bouncing objects return to full size, as an entry cut short may have left them small.
    for (SceneObject* o : Bouncing())
        if (o != Next.get()) o->localScale = AuthoredScale(o);
    if (SceneObject* next = Next.get()) {
        // The button is at zero already, so the tween from 0 to 0 shows no movement and serves as
        // the 0.4 second wait before NextShrunk.
        next->localScale = Vec3(0);
        tw.Scale(next, Vec3(0), 0.4).SetEase(Ease::InOutBounce).OnComplete(WeakCall(this, &FinishPanel::NextShrunk));
    } else {
        // Without a button the panel still leaves after the same time.
        tw.DelayedCall(0.4, WeakCall(this, &FinishPanel::Leave)).SetTarget(&Obj());
    }
    for (Text* t : Texts()) tw.ToAlpha([t] { return t->color; }, [t](Color c) { t->color = c; }, 0, 0.3).SetTarget(t);
}

void FinishPanel::NextShrunk() {
    // The size returns before the panel is hidden, so the button is not left at zero.
    if (SceneObject* n = Next.get()) n->localScale = authoredScale_;
    Leave();
}

void FinishPanel::Leave() {
    // Hidden before the event, so a listener that shows the panel again is not undone.
    Obj().SetActive(false);
    OnNextLevel();
}

void FinishPanel::Serialize(FieldReader& r) {
    r.Field("Next", Next);
    r.Field("Tips", Tips);
    r.Field("buttons", buttons);
    r.Field("medal", medal);
    r.Field("timeText", timeText);
    r.Field("editsText", editsText);
    r.Field("bestText", bestText);
}

}  // namespace td
