#pragma once
// Small helpers shared by the drawing files (device, shapes, rasteriser,
// text); not part of the engine's surface.
#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "base/math.h"

namespace td::gfx_detail {

constexpr float kPi = 3.14159265f;

inline SDL_Color ToSdl(Color c) {
    auto b = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
    return SDL_Color{b(c.r), b(c.g), b(c.b), b(c.a)};
}

inline SDL_Vertex Vert(Vec2 p, SDL_Color c) { return SDL_Vertex{SDL_FPoint{p.x, p.y}, c, SDL_FPoint{0, 0}}; }

}  // namespace td::gfx_detail
