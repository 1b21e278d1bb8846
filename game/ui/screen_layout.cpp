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
    RectTransform* m = menu.get();
    Text* titleText = t->GetComponent<Text>();
    if (!taken_) {
        titlePortrait_ = Take(*t);
        bannerPortrait_ = Take(*b);
        if (m) menuPortrait_ = Take(*m);
        if (titleText) titleAlign_ = titleText->align;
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
        if (m) Put(*m, menuPortrait_);
        if (titleText) titleText->align = titleAlign_;
        return;
    }
    // The board's top corners in canvas units (x from the left, y down from the top).
    const Vec2 topLeft = cam->WorldToScreenPoint({-boardHalfWidth, boardHalfHeight, 0}) / scale;
    const Vec2 topRight = cam->WorldToScreenPoint({boardHalfWidth, boardHalfHeight, 0}) / scale;
    const float inner = std::min(column - 2 * gap, maxColumn);
    const float right = topLeft.x - gap;  // the column's edge against the board
    // The title level with the board's top, against the board.
    Place tp = titlePortrait_;
    tp.anchorMin = tp.anchorMax = Vec2(0, 1);
    tp.pivot = Vec2(1, 1);
    tp.position = Vec2(right, -std::max(0.f, topLeft.y));
    tp.size = Vec2(inner, titlePortrait_.size.y);
    Put(*t, tp);
    if (titleText) titleText->align = HAlign::Right;
    // The banner under it at the board's foot, beside the buttons.
    Place bp = bannerPortrait_;
    bp.anchorMin = bp.anchorMax = Vec2(0, 0);
    const float fit = std::min(1.f, inner / std::max(1.f, bannerWidth));
    bp.scale = Vec3(fit, fit, 1);
    // The slot scales what slides inside it: placed so that the banner rests
    // level with the buttons and still hides below the bottom edge.
    bp.position = Vec2(right - bannerWidth * fit * 0.5f, buttonsY - bannerShownY * fit);
    Put(*b, bp);
    // The menu button at the board's top right.
    if (m) {
        Place mp = menuPortrait_;
        mp.anchorMin = mp.anchorMax = Vec2(0, 1);
        mp.pivot = Vec2(0, 1);
        mp.position = Vec2(std::min(topRight.x + gap, size.x - mp.size.x - 10), -std::max(0.f, topRight.y));
        Put(*m, mp);
    }
}

void ScreenLayout::Serialize(FieldReader& r) {
    r.Field("title", title);
    r.Field("banner", banner);
    r.Field("menu", menu);
    r.Field("boardHalfWidth", boardHalfWidth);
    r.Field("boardHalfHeight", boardHalfHeight);
    r.Field("gap", gap);
    r.Field("buttonsY", buttonsY);
    r.Field("bannerShownY", bannerShownY);
    r.Field("maxColumn", maxColumn);
    r.Field("minColumn", minColumn);
    r.Field("bannerWidth", bannerWidth);
}

}  // namespace td
