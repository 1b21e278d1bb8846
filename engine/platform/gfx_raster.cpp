// The rasteriser for blended triangles on the offscreen surface.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/gfx.h"

namespace td {
namespace {

// The software renderer's way with one blended triangle, minus the scratch
// surface it allocates and blits for every one: corners on whole pixels,
// samples at pixel centres, the top-left rule on shared edges, colour
// interpolated across the corners, then "over" into an ARGB8888 target.
// Fringes are hundreds of tiny triangles a frame, where that overhead rules.
struct FixPt {
    std::int64_t x, y;  // doubled, so pixel centres land on odd values
};

std::int64_t Cross(FixPt a, FixPt b, std::int64_t cx, std::int64_t cy) {
    return (b.x - a.x) * (cy - a.y) - (b.y - a.y) * (cx - a.x);
}

bool TopLeft(FixPt a, FixPt b, bool cw) {
    if (cw) return (a.y == b.y && a.x < b.x) || b.y < a.y;
    return (a.y == b.y && b.x < a.x) || a.y < b.y;
}

// floor(n / d) for 0 <= n < 2^63 without a division: the product with a
// 64-bit reciprocal is exact or one short, and one compare settles which.
class Divider {
public:
    explicit Divider(std::uint64_t d) : d_(d), inv_(~std::uint64_t{0} / d) {}
    std::uint64_t operator()(std::uint64_t n) const {
        const auto q = static_cast<std::uint64_t>((static_cast<unsigned __int128>(n) * inv_) >> 64);
        return q + ((q + 1) * d_ <= n ? 1 : 0);
    }

private:
    std::uint64_t d_, inv_;
};

// Source colour `a, r, g, b` "over" the pixel.
inline void Put(std::uint32_t* px, int a, int r, int g, int b) {
    if (a >= 255) {
        *px = 0xff000000u | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(b);
        return;
    }
    const std::uint32_t d = *px;
    auto over = [a](int s, int dv) { return static_cast<std::uint32_t>(dv + (((s - dv) * a) >> 8)); };
    const int da = static_cast<int>(d >> 24);
    const std::uint32_t oa = static_cast<std::uint32_t>(a + ((da * (a ^ 0xff)) >> 8));
    *px = (oa << 24) | (over(r, (d >> 16) & 0xff) << 16) | (over(g, (d >> 8) & 0xff) << 8) | over(b, d & 0xff);
}

// Narrows the run [lo, hi] of a row to the pixels i where r + d * i >= 0.
void ClipToEdge(std::int64_t r, std::int64_t d, std::int64_t& lo, std::int64_t& hi) {
    if (d > 0) {
        if (r < 0) lo = std::max(lo, (-r + d - 1) / d);
    } else if (r < 0) {
        hi = -1;
    } else if (d < 0) {
        hi = std::min(hi, r / -d);
    }
}

void BlendTriangle(SDL_Surface* surf, const SDL_Rect& clip, const SDL_Vertex* v0, const SDL_Vertex* v1,
                   const SDL_Vertex* v2) {
    const SDL_Vertex* v[3] = {v0, v1, v2};
    FixPt p[3];
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int k = 0; k < 3; ++k) {
        float fx = v[k]->position.x, fy = v[k]->position.y;
        if (!std::isfinite(fx) || !std::isfinite(fy)) return;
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
    maxX = std::min(maxX, clip.x + clip.w);
    maxY = std::min(maxY, clip.y + clip.h);
    if (minX >= maxX || minY >= maxY) return;
    std::int64_t area = Cross(p[0], p[1], p[2].x, p[2].y);
    if (area == 0) return;
    const bool cw = area > 0;
    const std::int64_t sgn = cw ? 1 : -1;
    area *= sgn;
    // Edge k is the one facing corner k; its value at a pixel is that
    // corner's weight (the three add up to `area`).
    const int ea[3] = {1, 2, 0}, eb[3] = {2, 0, 1};
    std::int64_t row[3], dx[3], dy[3], bias[3];
    const std::int64_t sx = std::int64_t{minX} * 2 + 1, sy = std::int64_t{minY} * 2 + 1;
    for (int k = 0; k < 3; ++k) {
        FixPt a = p[ea[k]], b = p[eb[k]];
        row[k] = Cross(a, b, sx, sy) * sgn;
        dx[k] = -(b.y - a.y) * 2 * sgn;
        dy[k] = (b.x - a.x) * 2 * sgn;
        bias[k] = TopLeft(a, b, cw) ? 0 : -1;
    }
    // Channels in a, r, g, b order; one alike at all corners is that value
    // everywhere (the weights add up to the area), so needs no arithmetic.
    const SDL_Color c[3] = {v0->color, v1->color, v2->color};
    int chan[3][4];
    for (int k = 0; k < 3; ++k) {
        chan[k][0] = c[k].a;
        chan[k][1] = c[k].r;
        chan[k][2] = c[k].g;
        chan[k][3] = c[k].b;
    }
    bool flat[4];
    std::int64_t step[4];
    for (int ch = 0; ch < 4; ++ch) {
        flat[ch] = chan[0][ch] == chan[1][ch] && chan[1][ch] == chan[2][ch];
        step[ch] = dx[0] * chan[0][ch] + dx[1] * chan[1][ch] + dx[2] * chan[2][ch];
    }
    const bool flatRgb = flat[1] && flat[2] && flat[3];
    const Divider div(static_cast<std::uint64_t>(area));
    const std::int64_t width = maxX - minX;
    auto* base = static_cast<std::uint8_t*>(surf->pixels);
    for (int y = minY; y < maxY; ++y, row[0] += dy[0], row[1] += dy[1], row[2] += dy[2]) {
        std::int64_t lo = 0, hi = width - 1;
        for (int k = 0; k < 3 && lo <= hi; ++k) ClipToEdge(row[k] + bias[k], dx[k], lo, hi);
        if (lo > hi) continue;
        auto* px = reinterpret_cast<std::uint32_t*>(base + static_cast<std::size_t>(y) * surf->pitch) + minX + lo;
        auto* const last = px + (hi - lo);
        // Weighted sums at the run's first pixel, stepped along it.
        std::int64_t sum[4];
        for (int ch = 0; ch < 4; ++ch) {
            sum[ch] = 0;
            for (int k = 0; k < 3; ++k) sum[ch] += (row[k] + dx[k] * lo) * chan[k][ch];
        }
        auto at = [&](int ch) { return static_cast<int>(div(static_cast<std::uint64_t>(sum[ch]))); };
        if (flatRgb && flat[0]) {
            if (chan[0][0] > 0)
                for (; px <= last; ++px) Put(px, chan[0][0], chan[0][1], chan[0][2], chan[0][3]);
        } else if (flatRgb) {  // a soft edge: one colour fading out
            for (; px <= last; ++px, sum[0] += step[0])
                if (const int a = at(0); a > 0) Put(px, a, chan[0][1], chan[0][2], chan[0][3]);
        } else {
            for (; px <= last; ++px) {
                if (const int a = at(0); a > 0) Put(px, a, at(1), at(2), at(3));
                for (int ch = 0; ch < 4; ++ch) sum[ch] += step[ch];
            }
        }
    }
}

}  // namespace

bool Gfx::OwnRaster() const {
    return surface_ && surface_->format->format == SDL_PIXELFORMAT_ARGB8888 && !SDL_MUSTLOCK(surface_);
}

void Gfx::BlendGeometry(const SDL_Vertex* verts, int count, const int* indices, int indexCount) {
    if (!renderer_) return;
    if (!OwnRaster()) {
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
    for (int i = 0; i + 2 < indexCount; i += 3) {
        if (std::max({indices[i], indices[i + 1], indices[i + 2]}) >= count) continue;
        BlendTriangle(surface_, clip, &verts[indices[i]], &verts[indices[i + 1]], &verts[indices[i + 2]]);
    }
}

}  // namespace td
