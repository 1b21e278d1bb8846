#include "ui/level_picture.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "level/stage_manager.h"
#include "scene/registry.h"

namespace td {
namespace {

struct Kept {
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0;
};
struct Cache {
    Gfx* owner = nullptr;
    std::map<int, Kept> pictures;
    void Clear() {
        for (auto& [i, k] : pictures)
            if (k.tex) SDL_DestroyTexture(k.tex);
        pictures.clear();
    }
};
Cache& TheCache() {
    static Cache c;
    return c;
}

SDL_Texture* PictureTexture(Gfx& gfx, int index, int w, int h) {
    Cache& c = TheCache();
    if (c.owner != &gfx) {
        c.Clear();
        c.owner = &gfx;
        gfx.onClose += [] {
            TheCache().Clear();
            TheCache().owner = nullptr;
        };
    }
    auto it = c.pictures.find(index);
    if (it != c.pictures.end() && it->second.w == w && it->second.h == h) return it->second.tex;
    if (it != c.pictures.end()) {
        if (it->second.tex) SDL_DestroyTexture(it->second.tex);
        c.pictures.erase(it);
    }
    Kept k{nullptr, w, h};
    const auto& levels = StageManager::Instance().Levels();
    if (index >= 0 && index < static_cast<int>(levels.size())) {
        auto& paint = LevelPicture::Paint();
        if (auto img = paint ? paint(levels[static_cast<size_t>(index)], w, h) : std::nullopt) {
            k.tex = SDL_CreateTexture(gfx.Renderer(), SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, img->width,
                                      img->height);
            if (k.tex) {
                SDL_UpdateTexture(k.tex, nullptr, img->rgba.data(), img->width * 4);
                SDL_SetTextureBlendMode(k.tex, SDL_BLENDMODE_BLEND);
            }
        }
    }
    c.pictures[index] = k;  // a failed picture is not retried every frame
    return k.tex;
}

}  // namespace

void LevelPicture::DrawUi(Gfx& gfx) {
    auto* rt = GetComponent<RectTransform>();
    if (!rt || index < 0 || !gfx.Renderer()) return;
    auto corners = rt->ScreenCorners();
    float x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
    for (auto& p : corners) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    int w = static_cast<int>(std::lround(x1 - x0)), h = static_cast<int>(std::lround(y1 - y0));
    if (w < 2 || h < 2) return;
    SDL_Texture* tex = PictureTexture(gfx, index, w, h);
    if (!tex) return;
    Color c = color;
    if (dimmed) c.a *= 0.35f;
    SDL_SetTextureAlphaMod(tex, static_cast<Uint8>(std::clamp(c.a, 0.f, 1.f) * 255.f));
    SDL_FRect dst{x0, y0, x1 - x0, y1 - y0};
    SDL_RenderCopyF(gfx.Renderer(), tex, nullptr, &dst);
}

void LevelPicture::Serialize(FieldReader& r) {
    r.Field("index", index);
    r.Field("color", color);
}

void LevelPicture::ClearCache() { TheCache().Clear(); }

LevelPicture::Painter& LevelPicture::Paint() {
    static Painter painter;
    return painter;
}

}  // namespace td
