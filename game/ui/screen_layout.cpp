#include "ui/screen_layout.h"

#include <algorithm>

#include "draw/camera.h"
#include "scene/registry.h"

namespace td {

ScreenLayout::Place ScreenLayout::Take(const RectTransform& rt) {
    return {rt.anchorMin, rt.anchorMax, rt.pivot, rt.anchoredPosition, rt.sizeDelta, rt.Obj().localScale};
}

void ScreenLayout::Put(RectTransform& rt, const Place& p) {
    rt.anchorMin = p.anchorMin;
    rt.anchorMax = p.anchorMax;
    rt.pivot = p.pivot;
    rt.anchoredPosition = p.position;
    rt.sizeDelta = p.size;
    rt.Obj().localScale = p.scale;
    rt.ApplyLayout();
}

void ScreenLayout::Fit() {
    RectTransform* t = title.get();
    RectTransform* b = banner.get();
    Canvas* canvas = GetComponent<Canvas>();
    Camera* cam = Camera::Main();
    if (!t || !b || !canvas || !cam || Screen::width <= 0) return;
    if (!taken_) {
        titlePortrait_ = Take(*t);
        bannerPortrait_ = Take(*b);
        taken_ = true;
    }
    canvas->FitScreen();
    const float scale = canvas->ScaleFactor();
    const Vec2 size = canvas->Size();
    const float boardPx = 2.f * boardHalfWidth * cam->PixelsPerUnit();
    const float column = (static_cast<float>(Screen::width) - boardPx) * 0.5f / scale;
    const bool landscape = column >= minColumn;
    if (landscape == landscape_ && (!landscape || column == lastColumn_)) return;
    landscape_ = landscape;
    lastColumn_ = column;
    if (!landscape) {
        Put(*t, titlePortrait_);
        Put(*b, bannerPortrait_);
        return;
    }
    // The left column: the title in its upper part, the banner at its foot.
    const float inner = column - 24;
    Place tp = titlePortrait_;
    tp.anchorMin = tp.anchorMax = Vec2(0, 1);
    tp.pivot = Vec2(0.5f, 1);
    tp.position = Vec2(column * 0.5f, -size.y * 0.3f);
    tp.size = Vec2(inner, titlePortrait_.size.y);
    Put(*t, tp);
    Place bp = bannerPortrait_;
    bp.anchorMin = bp.anchorMax = Vec2(0, 0);
    const float fit = std::min(1.f, inner / std::max(1.f, bannerWidth));
    bp.scale = Vec3(fit, fit, 1);
    // The slot scales what slides inside it: its offset scales along, so the
    // banner still rests above the bottom edge and hides below it.
    bp.position = Vec2(column * 0.5f, bannerPortrait_.position.y * fit);
    Put(*b, bp);
}

void ScreenLayout::Serialize(FieldReader& r) {
    r.Field("title", title);
    r.Field("banner", banner);
    r.Field("boardHalfWidth", boardHalfWidth);
    r.Field("minColumn", minColumn);
    r.Field("bannerWidth", bannerWidth);
}

}  // namespace td
