// The rasteriser for blended triangles on the offscreen surface.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/gfx.h"

namespace td {
namespace {

// The software renderer's way with one blended triangle, minus the scratch
// surface it allocates and blits for every one: corners on whole pixels,
// samples at pixel centres, the top-left rule on shared edges, colour
// interpolated across the corners, then "over" into an ARGB8888 target.
// Fringes are hundreds of tiny triangles a frame, where that overhead rules.
struct FixPt {
    // The range set by the clamp below gives cross products up to about 3.2e15, and those times a
    // 255 colour still fit 64 bits.
    std::int64_t x, y;  // doubled, so pixel centres land on odd values
};

// Positive when (cx, cy) lies clockwise of a to b with y pointing down: a (0,0), b (8,0) and point
// (0,8) give 64.
std::int64_t Cross(FixPt a, FixPt b, std::int64_t cx, std::int64_t cy) {
    return (b.x - a.x) * (cy - a.y) - (b.y - a.y) * (cx - a.x);
}

// Clockwise, a top edge runs right and a left edge runs up; the other winding mirrors both.
// Neighbours of the same winding walk a shared edge in opposite directions, so just one of them
// owns the pixels on it.
bool TopLeft(FixPt a, FixPt b, bool cw) {
    if (cw) return (a.y == b.y && a.x < b.x) || b.y < a.y;
    return (a.y == b.y && b.x < a.x) || a.y < b.y;
}

void BlendTriangle(SDL_Surface* surf, const SDL_Rect& clip, const SDL_Vertex* v0, const SDL_Vertex* v1,
                   const SDL_Vertex* v2) {
    const SDL_Vertex* v[3] = {v0, v1, v2};
    FixPt p[3];
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int k = 0; k < 3; ++k) {
        float fx = v[k]->position.x, fy = v[k]->position.y;
        // NaN would pass through the clamp, and casting it to int is undefined.
        if (!std::isfinite(fx) || !std::isfinite(fy)) return;
        // The cast drops the fraction towards zero, so 3.9 becomes 3 and -0.5 becomes 0.
        int ix = static_cast<int>(std::clamp(fx, -1e7f, 1e7f));
        int iy = static_cast<int>(std::clamp(fy, -1e7f, 1e7f));
        p[k] = {std::int64_t{ix} * 2, std::int64_t{iy} * 2};
        minX = k ? std::min(minX, ix) : ix;
        maxX = k ? std::max(maxX, ix) : ix;
        minY = k ? std::min(minY, iy) : iy;
        maxY = k ? std::max(maxY, iy) : iy;
    }
    minX = std::max(minX, clip.x);
    minY = std::max(minY, clip.y);
    // The far bounds are exclusive: the last pixel centre inside sits half a pixel before maxX.
    maxX = std::min(maxX, clip.x + clip.w);
    maxY = std::min(maxY, clip.y + clip.h);
    if (minX >= maxX || minY >= maxY) return;
    // In doubled units this is eight times the true area: corners (0,0), (4,0), (0,4) give 64.
    // Zero must leave here, since the colour mix divides by it.
    std::int64_t area = Cross(p[0], p[1], p[2].x, p[2].y);
    if (area == 0) return;
    const bool cw = area > 0;
    const std::int64_t sgn = cw ? 1 : -1;
    area *= sgn;
    // Edge k is the one facing corner k.
    const int ea[3] = {1, 2, 0}, eb[3] = {2, 0, 1};
    std::int64_t row[3], dx[3], dy[3], bias[3];
    const std::int64_t sx = std::int64_t{minX} * 2 + 1, sy = std::int64_t{minY} * 2 + 1;
    for (int k = 0; k < 3; ++k) {
        FixPt a = p[ea[k]], b = p[eb[k]];
        // The weight of corner k at the first pixel centre, made positive inside for either
        // winding. In the triangle above, pixel (0,0) gets 48, 8 and 8, which add up to the area
        // of 64.
        row[k] = Cross(a, b, sx, sy) * sgn;
        // A step of one pixel is 2 in doubled units. One pixel right, the weights 48, 8, 8 become
        // 32, 24, 8.
        dx[k] = -(b.y - a.y) * 2 * sgn;
        dy[k] = (b.x - a.x) * 2 * sgn;
        // With integers, -1 turns "at least zero" into "above zero" for edges that don't own their
        // pixels. It is used in the test alone, so colours aren't skewed.
        bias[k] = TopLeft(a, b, cw) ? 0 : -1;
    }
    const SDL_Color c[3] = {v0->color, v1->color, v2->color};
    auto* base = static_cast<std::uint8_t*>(surf->pixels);
    for (int y = minY; y < maxY; ++y) {
        std::int64_t w[3] = {row[0], row[1], row[2]};
        // The pitch counts bytes, so the row offset is added before the cast to 32-bit pixels.
        auto* px = reinterpret_cast<std::uint32_t*>(base + static_cast<std::size_t>(y) * surf->pitch) + minX;
        for (int x = minX; x < maxX; ++x, ++px) {
            if (w[0] + bias[0] >= 0 && w[1] + bias[1] >= 0 && w[2] + bias[2] >= 0) {
                auto mix = [&](Uint8 SDL_Color::*ch) {
                    return static_cast<int>((w[0] * (c[0].*ch) + w[1] * (c[1].*ch) + w[2] * (c[2].*ch)) / area);
                };
                const int a = mix(&SDL_Color::a);
                if (a > 0) {
                    const int sr = mix(&SDL_Color::r), sg = mix(&SDL_Color::g), sb = mix(&SDL_Color::b);
                    if (a >= 255) {
                        *px = 0xff000000u | (std::uint32_t(sr) << 16) | (std::uint32_t(sg) << 8) | std::uint32_t(sb);
                    } else {
                        const std::uint32_t d = *px;
                        // Shifting by 8 stands in for dividing by 255: source 200 over 100 at
                        // alpha 128 gives 100 + 50 = 150.
                        auto over = [a](int s, int dv) { return static_cast<std::uint32_t>(dv + (((s - dv) * a) >> 8)); };
                        const int da = static_cast<int>(d >> 24);
                        // For 0 to 255, a ^ 0xff is 255 - a. Alpha 128 over 128 gives 128 + 63 =
                        // 191.
                        const std::uint32_t oa = static_cast<std::uint32_t>(a + ((da * (a ^ 0xff)) >> 8));
                        *px = (oa << 24) | (over(sr, (d >> 16) & 0xff) << 16) | (over(sg, (d >> 8) & 0xff) << 8) |
                              over(sb, d & 0xff);
                    }
                }
            }
            for (int k = 0; k < 3; ++k) w[k] += dx[k];
        }
        for (int k = 0; k < 3; ++k) row[k] += dy[k];
    }
}

}  // namespace

void Gfx::BlendGeometry(const SDL_Vertex* verts, int count, const int* indices, int indexCount) {
    if (!renderer_) return;
    // Direct writes need 32-bit ARGB pixels that can be reached without locking; otherwise SDL
    // draws the same list.
    if (!surface_ || surface_->format->format != SDL_PIXELFORMAT_ARGB8888 || SDL_MUSTLOCK(surface_)) {
        SDL_RenderGeometry(renderer_, nullptr, verts, count, indices, indexCount);
        return;
    }
    SDL_RenderFlush(renderer_);  // keep the order with queued drawing
    SDL_Rect clip{0, 0, surface_->w, surface_->h};
    if (SDL_RenderIsClipEnabled(renderer_)) {
        SDL_Rect r;
        SDL_RenderGetClipRect(renderer_, &r);
        if (!SDL_IntersectRect(&clip, &r, &clip)) return;
    }
    // One or two left-over indices are ignored: with 7, the loop draws two triangles.
    for (int i = 0; i + 2 < indexCount; i += 3) {
        if (std::max({indices[i], indices[i + 1], indices[i + 2]}) >= count) continue;
        BlendTriangle(surface_, clip, &verts[indices[i]], &verts[indices[i + 1]], &verts[indices[i + 2]]);
    }
}

}  // namespace td
