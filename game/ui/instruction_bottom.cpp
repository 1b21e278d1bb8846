#include "ui/instruction_bottom.h"

#include "draw/canvas.h"
#include "motion/tween.h"
#include "scene/registry.h"
#include "ui/player_settings.h"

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
        o.localPosition = Vec3(o.localPosition.x, y, o.localPosition.z);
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

void InstructionBottom::Awake() {
    backupRotation = Obj().Rotation();
    if (SceneObject* l = Obj().Find("Label"))
        if (auto* t = l->GetComponent<Text>()) readyText_ = t->text;
    if (SceneObject* c = Obj().Find("Card"))
        if (auto* i = c->GetComponent<Image>()) readyColor_ = i->color;
}

void InstructionBottom::SetLook(const std::string& text, const Color& card) {
    if (SceneObject* l = Obj().Find("Label"))
        if (auto* t = l->GetComponent<Text>()) t->text = text;
    if (SceneObject* c = Obj().Find("Card"))
        if (auto* i = c->GetComponent<Image>()) i->color = card;
}

void InstructionBottom::Uncover() {
    if (SceneObject* o = covered_.get()) o->SetActive(true);
    covered_.reset();
}

void InstructionBottom::ShowNotice(const std::string& text, double seconds, SceneObject* over) {
    if (isShowing && !notice_) return;  // the board is ready: that says more
    notice_ = true;
    if (over && over->ActiveSelf()) {
        over->SetActive(false);
        covered_ = Ref<SceneObject>(over);
    }
    SetLook(text, kNoticeColor);
    if (!isShowing) {
        isShowing = true;
        Tweens().KillTarget(&Obj(), true);
        SetY(Obj(), kHiddenY);
        MoveY(Obj(), kShownY, 0.3);
    }
    noticeTimer_.Kill();
    noticeTimer_ = Tweens().DelayedCall(seconds, WeakCall(this, &InstructionBottom::NoticeTimeUp));
    noticeTimer_.LinkTo(this);
}

void InstructionBottom::NoticeTimeUp() {
    if (notice_) Hide();
}

void InstructionBottom::Show() {
    if (notice_) {
        // The board turned ready while a notice was up.
        noticeTimer_.Kill();
        notice_ = false;
        Uncover();
        SetLook(readyText_, readyColor_);
        isShowing = false;
    }
    if (isShowing) return;
    isShowing = true;
    auto& tw = Tweens();
    tw.KillTarget(&Obj(), true);
    SetY(Obj(), kHiddenY);
    MoveY(Obj(), kShownY, 0.5).OnComplete(WeakCall(this, &InstructionBottom::StartRocking));
}

void InstructionBottom::StartRocking() {
    if (!isShowing || PlayerSettings::Current().reducedMotion) return;
    Obj().RotateLocal({0, 0, 5});
    Tweens().Rotate(&Obj(), {0, 0, -5}, 0.2).SetEase(Ease::Linear).SetLoops(-1, LoopType::Yoyo);
}

void InstructionBottom::Hide() {
    if (notice_) {
        // A notice slides out with its own look, then the banner is itself again.
        notice_ = false;
        noticeTimer_.Kill();
        Uncover();
        isShowing = false;
        Tweens().KillTarget(&Obj(), true);
        MoveY(Obj(), kHiddenY, 0.3).OnComplete(WeakCall(this, &InstructionBottom::NoticeGone));
        return;
    }
    isShowing = false;
    auto& tw = Tweens();
    tw.KillTarget(&Obj(), true);
    Obj().SetRotation(backupRotation);
    MoveY(Obj(), kHiddenY, 0.5);
}

void InstructionBottom::NoticeGone() {
    if (!notice_ && !isShowing) SetLook(readyText_, readyColor_);
}

}  // namespace td
