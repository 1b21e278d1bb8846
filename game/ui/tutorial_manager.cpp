/*
 * Puts up one hint at a time, built from a template, and keeps the view wide enough for the board.
 * `step` steers the hints: 0 means the first-step hint is up, and anything above 0 belongs to the
 * start hint, which is placed under a world position or flipped above it when it would not fit.
 * Both components compare the screen size with the one they last used and redo their work only
 * when it changed.
 */
#include "ui/tutorial_manager.h"

#include <algorithm>

#include "base/log.h"
#include "draw/camera.h"
#include "draw/canvas.h"
#include "files/resources.h"
#include "level/stage_manager.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace td {

void TutorialManager::SetActiveTutorial(bool /*value*/) {
    const StageManager& sm = StageManager::Instance();
    // Step 0 also guards the other branch: a hint is taken down here only if it was the first-step
    // one, and step 1 then lets the start hint be hidden and placed again.
    if (!sm.IsTutorialFinish() && sm.LevelNumber() == firstStepLevel) {
        step = 0;
        ShowTips(0);
    } else if (step == 0) {
        RemoveTip();
        step = 1;
    }
}

void TutorialManager::RemoveTip() {
    if (SceneObject* t = tips.get()) Scene::Get().DestroyImmediate(t);
    tips.reset();
}

SceneObject* TutorialManager::MakeTip(size_t index) {
    if (index >= StepTips.size()) {
        Log::Error("tutorial: no hint template " + std::to_string(index));
        return nullptr;
    }
    SceneObject* t = Resources::Instantiate(StepTips[index], &Obj());
    tips = Ref<SceneObject>(t);
    return t;
}

void TutorialManager::ShowTips(int stepIndex) {
    // The old hint goes first, since `tips` holds just one; a negative index therefore only
    // clears.
    RemoveTip();
    if (stepIndex < 0) return;
    MakeTip(static_cast<size_t>(stepIndex));
}

namespace {
struct PixelBox {
    float x0, y0, x1, y1;
    // Strict comparisons: boxes that merely share an edge, such as x 0..10 and 10..20, do not
    // overlap.
    bool Overlaps(const PixelBox& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};
PixelBox BoxOf(const RectTransform& rt) {
    auto c = rt.ScreenCorners();
    PixelBox b{c[0].x, c[0].y, c[0].x, c[0].y};
    for (const Vec2& p : c) b = {std::min(b.x0, p.x), std::min(b.y0, p.y), std::max(b.x1, p.x), std::max(b.y1, p.y)};
    return b;
}
}  // namespace

// Judges the hint by its active direct children, not by its own rectangle: each must lie inside
// the screen and miss every active child of the active keepClear bars.
bool TutorialManager::Clear(SceneObject& tip) const {
    std::vector<PixelBox> parts;
    for (SceneObject* c : tip.Children())
        if (auto* rt = c->GetComponent<RectTransform>(); rt && c->ActiveSelf()) parts.push_back(BoxOf(*rt));
    const float w = static_cast<float>(Screen::width), h = static_cast<float>(Screen::height);
    for (const PixelBox& b : parts)
        if (b.y0 < 0 || b.y1 > h || b.x0 < 0 || b.x1 > w) return false;
    for (const auto& ref : keepClear) {
        SceneObject* bar = ref.get();
        if (!bar || !bar->ActiveInHierarchy()) continue;
        for (SceneObject* o : bar->Children()) {
            auto* rt = o->GetComponent<RectTransform>();
            if (!rt || !o->ActiveSelf()) continue;
            const PixelBox ob = BoxOf(*rt);
            for (const PixelBox& b : parts)
                if (b.Overlaps(ob)) return false;
        }
    }
    return true;
}

void TutorialManager::PointUp(SceneObject& tip) {
    // Drawn above its station: the arrow at the foot, pointing down at it.
    for (SceneObject* c : tip.Children()) {
        auto* rt = c->GetComponent<RectTransform>();
        if (!rt) continue;
        rt->anchorMin = rt->anchorMax = Vec2(rt->anchorMin.x, 0);
        rt->pivot = Vec2(rt->pivot.x, 0);
        // The offset is now measured from the bottom edge, so its sign flips: -30 becomes 30.
        rt->anchoredPosition.y = -rt->anchoredPosition.y;
        rt->ApplyLayout();
    }
    if (auto* rt = tip.GetComponent<RectTransform>()) rt->pivot = Vec2(rt->pivot.x, 0);
}

void TutorialManager::ShowTips(const Vec3& p) {
    RemoveTip();
    ++step;
    PlaceStartTip(p);
}

void TutorialManager::Update() {
    SceneObject* t = tips.get();
    if (!t || step <= 0 || (Screen::width == placedW_ && Screen::height == placedH_)) return;
    // Built anew instead of moved, because PointUp may have flipped the old one in place and a
    // fresh copy must start from the template's layout.
    RemoveTip();
    PlaceStartTip(startAt_);
}

void TutorialManager::PlaceStartTip(const Vec3& p) {
    startAt_ = p;
    placedW_ = Screen::width;
    placedH_ = Screen::height;
    SceneObject* t = MakeTip(1);
    Camera* cam = Camera::Main();
    if (!t || !cam) return;
    if (Scene* s = Obj().GetScene()) LayoutUi(*s);
    auto* rt = t->GetComponent<RectTransform>();
    const float h = static_cast<float>(Screen::height);
    // The overlay's world space is screen pixels with y up.
    auto put = [&](const Vec3& at) {
        const Vec2 s = cam->WorldToScreenPoint(at);
        Vec3 cur = t->Position();
        // Screen points count y down from the top: at height 720 a point at y 200 lands at 520.
        t->SetPosition({s.x, h - s.y, cur.z});
        if (rt) rt->ApplyLayout();
        for (SceneObject* c : t->Children())
            if (auto* crt = c->GetComponent<RectTransform>()) crt->ApplyLayout();
    };
    put({p.x, p.y - 0.7f, p.z});
    // Below the station is the first choice. The place above is taken without a second check.
    if (Clear(*t)) return;
    PointUp(*t);
    put({p.x, p.y + 0.7f, p.z});
}

void TutorialManager::HideTips() {
    // The first-step hint (step 0) stays up through this call.
    if (step <= 0) return;
    RemoveTip();
}

void TutorialManager::Serialize(FieldReader& r) {
    r.Field("StepTips", StepTips);
    r.Field("step", step);
    r.Field("firstStepLevel", firstStepLevel);
    r.Field("keepClear", keepClear);
}

void ScreenAdaptor::Fit() {
    Camera* cam = Camera::Main();
    if (!cam) return;
    if (authoredSize_ < 0) authoredSize_ = cam->orthographicSize;
    float aspect = static_cast<float>(Screen::width) / static_cast<float>(Screen::height);
    // Starts from the authored size each time, so a window made wide again loses the earlier
    // widening. With authored size 10, aspect 0.5 and minWith 5.3, 10 * 0.5 = 5 is too narrow and
    // the size becomes 10.6.
    cam->orthographicSize = authoredSize_;
    if (cam->orthographicSize * aspect < minWith) cam->orthographicSize = minWith / aspect;
    lastW_ = Screen::width;
    lastH_ = Screen::height;
}

void ScreenAdaptor::Start() { Fit(); }

void ScreenAdaptor::Update() {
    if (Screen::width != lastW_ || Screen::height != lastH_) Fit();
}

void ScreenAdaptor::Serialize(FieldReader& r) { r.Field("minWith", minWith); }

}  // namespace td
