/*
 * Draws a level board as a texture stretched over the component's rect. DrawUi measures the rect
 * in pixels and asks PictureTexture for a picture of that size, which is painted on first use and
 * then reused from one cache shared by all instances. The painting itself is delegated to the
 * function stored in Paint().
 */
#include "ui/level_picture.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "level/stage_manager.h"
#include "scene/registry.h"

namespace td {
namespace {

struct Kept {
    Picture pic;
    int w = 0, h = 0;
};
struct Cache {
    Gfx* owner = nullptr;
    std::map<int, Kept> pictures;
    void Clear() { pictures.clear(); }
};
Cache& TheCache() {
    static Cache c;
    return c;
}

const Picture* PictureTexture(Gfx& gfx, int index, const Level* own, int w, int h) {
    Cache& c = TheCache();
    // Pictures belong to the renderer that made them, so another Gfx empties the cache. Closing
    // resets the owner too, so the next use registers its handler again.
    if (c.owner != &gfx) {
        c.Clear();
        c.owner = &gfx;
        gfx.onClose += [] {
            TheCache().Clear();
            TheCache().owner = nullptr;
        };
    }
    auto it = c.pictures.find(index);
    // A picture made for another size is not scaled but painted again.
    if (it != c.pictures.end() && it->second.w == w && it->second.h == h) return &it->second.pic;
    if (it != c.pictures.end()) c.pictures.erase(it);
    Kept k{Picture(), w, h};
    const Level* level = own ? own : StageManager::Instance().LevelAt(index);  // read when first shown
    if (level) {
        auto& paint = LevelPicture::Paint();
        if (auto img = paint ? paint(*level, w, h) : std::nullopt) k.pic = gfx.MakePicture(*img);
    }
    Kept& kept = c.pictures[index] = std::move(k);  // a failed picture is not retried every frame
    // Map elements stay in place when others are added, so the pointer holds until this entry is
    // erased or the cache cleared.
    return &kept.pic;
}

}  // namespace

void LevelPicture::DrawUi(Gfx& gfx) {
    auto* rt = GetComponent<RectTransform>();
    if (!rt || (index < 0 && !board) || !gfx.IsOpen()) return;
    auto corners = rt->ScreenCorners();
    float x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
    for (auto& p : corners) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    // Rounded to whole pixels for the texture: a width of 80.2 asks for 80, while the drawing
    // below still fills the exact rect.
    int w = static_cast<int>(std::lround(x1 - x0)), h = static_cast<int>(std::lround(y1 - y0));
    if (w < 2 || h < 2) return;
    // A board of its own is kept under a key below every pack index.
    const Picture* pic = PictureTexture(gfx, board ? -2 - boardKey : index, board ? &*board : nullptr, w, h);
    if (!pic || !*pic) return;
    Color c = color;
    // Fading happens at draw time, so dimmed and normal pictures share one texture.
    if (dimmed) c.a *= 0.35f;
    gfx.DrawPicture(*pic, {x0, y0, x1 - x0, y1 - y0}, c.a);
}

void LevelPicture::Serialize(FieldReader& r) {
    r.Field("index", index);
    r.Field("color", color);
}

void LevelPicture::ClearCache() { TheCache().Clear(); }

LevelPicture::Painter& LevelPicture::Paint() {
    // Empty until a painter is assigned. A picture requested before that is kept empty until its
    // size changes or the cache is cleared.
    static Painter painter;
    return painter;
}

}  // namespace td
