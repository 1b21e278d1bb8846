// The rasteriser for blended triangles on the offscreen surface.
#include <SDL.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gfx.h"
#include "platform/gfx_detail.h"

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

// How the software renderer blends a translucent colour s of alpha a over
// d, in every channel (alpha's own s being 255). Its filled upright
// rectangles: s * a / 255 + d * (255 - a) / 255. Its triangles:
// (s * a >> 8) + (d * (255 - a) >> 8).
enum class BlendRule { Rect, Triangle };

// A run of `n` pixels under one colour, blended by `rule`. The products
// stay within 16 bits, so the run goes eight pixels at a time.
void FlatRun(std::uint32_t* px, std::int64_t n, int a, int r, int g, int b, BlendRule rule) {
    if (a >= 255) {  // written eight at a time, which -O2 does not do by itself
        const std::uint32_t v = 0xff000000u | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(b);
        using U32x8 = std::uint32_t __attribute__((vector_size(32)));
        const U32x8 eight = {v, v, v, v, v, v, v, v};
        std::int64_t i = 0;
        for (; i + 8 <= n; i += 8) std::memcpy(px + i, &eight, sizeof eight);
        for (; i < n; ++i) px[i] = v;
        return;
    }
    const bool rect = rule == BlendRule::Rect;
    auto scaled = [&](int v) { return static_cast<std::uint32_t>(rect ? v * a / 255 : (v * a) >> 8); };
    const std::uint32_t add = (scaled(255) << 24) | (scaled(r) << 16) | (scaled(g) << 8) | scaled(b);
    const auto keep = static_cast<std::uint16_t>(255 - a);
    using U8x32 = std::uint8_t __attribute__((vector_size(32)));
    using U16x32 = std::uint16_t __attribute__((vector_size(64)));
    U8x32 addBytes;
    for (int i = 0; i < 8; ++i) std::memcpy(reinterpret_cast<char*>(&addBytes) + 4 * i, &add, 4);
    const U16x32 bias = __builtin_convertvector(addBytes, U16x32);
    std::int64_t i = 0;
    if (rect) {
        for (; i + 8 <= n; i += 8) {  // x / 255 is (x + 1 + (x >> 8)) >> 8 below 65535
            U8x32 d;
            std::memcpy(&d, px + i, sizeof d);
            const U16x32 m = __builtin_convertvector(d, U16x32) * keep;
            const U8x32 o = __builtin_convertvector(((m + 1 + (m >> 8)) >> 8) + bias, U8x32);
            std::memcpy(px + i, &o, sizeof o);
        }
    } else {
        for (; i + 8 <= n; i += 8) {
            U8x32 d;
            std::memcpy(&d, px + i, sizeof d);
            const U8x32 o = __builtin_convertvector(((__builtin_convertvector(d, U16x32) * keep) >> 8) + bias, U8x32);
            std::memcpy(px + i, &o, sizeof o);
        }
    }
    for (; i < n; ++i) {
        std::uint32_t out = 0;
        for (int sh = 0; sh < 32; sh += 8) {
            const std::uint32_t m = ((px[i] >> sh) & 0xffu) * keep;
            out |= ((rect ? m / 255 : m >> 8) + ((add >> sh) & 0xffu)) << sh;
        }
        px[i] = out;
    }
}

// An edge's test along a row: pixel i of the row is inside where
// r + d * i >= 0. The division by d is a multiply (rows are many, edges few).
class EdgeTest {
public:
    explicit EdgeTest(std::int64_t d) : d_(d), div_(static_cast<std::uint64_t>(d > 0 ? d : d < 0 ? -d : 1)) {}
    // Narrows the run [lo, hi] of a row to the pixels inside.
    void Clip(std::int64_t r, std::int64_t& lo, std::int64_t& hi) const {
        if (d_ > 0) {
            if (r < 0) lo = std::max(lo, static_cast<std::int64_t>(div_(static_cast<std::uint64_t>(-r + d_ - 1))));
        } else if (r < 0) {
            hi = -1;
        } else if (d_ < 0) {
            hi = std::min(hi, static_cast<std::int64_t>(div_(static_cast<std::uint64_t>(r))));
        }
    }

private:
    std::int64_t d_;
    Divider div_;
};

FixPt Snap(float fx, float fy) {
    return {std::int64_t{static_cast<int>(std::clamp(fx, -1e7f, 1e7f))} * 2,
            std::int64_t{static_cast<int>(std::clamp(fy, -1e7f, 1e7f))} * 2};
}

void BlendTriangle(SDL_Surface* surf, const SDL_Rect& clip, const SDL_Vertex* v0, const SDL_Vertex* v1,
                   const SDL_Vertex* v2) {
    const SDL_Vertex* v[3] = {v0, v1, v2};
    FixPt p[3];
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int k = 0; k < 3; ++k) {
        float fx = v[k]->position.x, fy = v[k]->position.y;
        if (!std::isfinite(fx) || !std::isfinite(fy)) return;
        p[k] = Snap(fx, fy);
        const int ix = static_cast<int>(p[k].x / 2), iy = static_cast<int>(p[k].y / 2);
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
    const EdgeTest test[3] = {EdgeTest(-(p[eb[0]].y - p[ea[0]].y) * 2 * sgn),
                              EdgeTest(-(p[eb[1]].y - p[ea[1]].y) * 2 * sgn),
                              EdgeTest(-(p[eb[2]].y - p[ea[2]].y) * 2 * sgn)};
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
        for (int k = 0; k < 3 && lo <= hi; ++k) test[k].Clip(row[k] + bias[k], lo, hi);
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
                FlatRun(px, last - px + 1, chan[0][0], chan[0][1], chan[0][2], chan[0][3], BlendRule::Triangle);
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

// Flushes the renderer's queue (our drawing must land after it) and gives
// the part of the surface the renderer's clip leaves open; false when none.
bool DrawableArea(SDL_Renderer* renderer, const SDL_Surface* surface, SDL_Rect& clip) {
    SDL_RenderFlush(renderer);
    clip = {0, 0, surface->w, surface->h};
    if (!SDL_RenderIsClipEnabled(renderer)) return true;
    SDL_Rect r;
    SDL_RenderGetClipRect(renderer, &r);
    return SDL_IntersectRect(&clip, &r, &clip) == SDL_TRUE;
}

// Flushes as above and gives the part of the rectangle at that shows; false
// when none.
bool VisiblePart(SDL_Renderer* renderer, const SDL_Surface* surface, const SDL_Rect& at, SDL_Rect& on) {
    SDL_Rect clip;
    return DrawableArea(renderer, surface, clip) && SDL_IntersectRect(&clip, &at, &on) == SDL_TRUE;
}

}  // namespace

bool Gfx::OwnRaster() const {
    return surface_ && surface_->format->format == SDL_PIXELFORMAT_ARGB8888 && !SDL_MUSTLOCK(surface_);
}

bool Gfx::FillConvex(std::span<const Vec2> pts, Color color) {
    if (!OwnRaster() || pts.size() < 3) return false;
    // Corners on whole pixels as the triangles have them, repeats dropped.
    thread_local std::vector<FixPt> p;
    p.clear();
    for (const Vec2& v : pts) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) return false;
        const FixPt q = Snap(v.x, v.y);
        if (p.empty() || q.x != p.back().x || q.y != p.back().y) p.push_back(q);
    }
    if (p.size() > 1 && p.front().x == p.back().x && p.front().y == p.back().y) p.pop_back();
    const std::size_t n = p.size();
    if (n < 3) return false;
    // Still convex once snapped: every turn the same way (or straight on,
    // never back), and y going one way and then the other, once.
    int turn = 0, firstDy = 0, lastDy = 0, flips = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const FixPt a = p[i], b = p[(i + 1) % n], c = p[(i + 2) % n];
        const std::int64_t cross = Cross(a, b, c.x, c.y);
        if (cross == 0) {
            if ((b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y) < 0) return false;
        } else if (const int s = cross > 0 ? 1 : -1; turn == 0) {
            turn = s;
        } else if (s != turn) {
            return false;
        }
        if (const int dy = (b.y > a.y) - (b.y < a.y); dy != 0) {
            if (lastDy != 0 && dy != lastDy) ++flips;
            if (firstDy == 0) firstDy = dy;
            lastDy = dy;
        }
    }
    if (lastDy != firstDy) ++flips;
    if (turn == 0 || flips != 2) return false;

    const SDL_Color s = gfx_detail::ToSdl(color);
    if (s.a == 0) return true;
    // The renderer fills an upright rectangle as one, anything else by triangles.
    const bool upright =
        pts.size() == 4 &&
        ((pts[0].y == pts[1].y && pts[2].y == pts[3].y && pts[0].x == pts[3].x && pts[1].x == pts[2].x) ||
         (pts[0].x == pts[1].x && pts[2].x == pts[3].x && pts[0].y == pts[3].y && pts[1].y == pts[2].y));
    const BlendRule rule = upright ? BlendRule::Rect : BlendRule::Triangle;
    SDL_Rect clip;
    if (!DrawableArea(renderer_, surface_, clip)) return true;
    std::int64_t minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (const FixPt& q : p) {
        minX = std::min(minX, q.x);
        maxX = std::max(maxX, q.x);
        minY = std::min(minY, q.y);
        maxY = std::max(maxY, q.y);
    }
    minX = std::max<std::int64_t>(minX / 2, clip.x);
    maxX = std::min<std::int64_t>(maxX / 2, clip.x + clip.w);
    minY = std::max<std::int64_t>(minY / 2, clip.y);
    maxY = std::min<std::int64_t>(maxY / 2, clip.y + clip.h);
    if (minX >= maxX || minY >= maxY) return true;
    // Each row inside lies strictly within one edge going down and one going
    // up (pixel centres never share a row with a corner), and those two bound
    // it: the other edges pass outside. Level edges bound no row.
    const bool cw = turn > 0;
    const std::int64_t sgn = cw ? 1 : -1;
    const std::size_t rows = static_cast<std::size_t>(maxY - minY);
    scratchLo_.assign(rows, 0);
    scratchHi_.assign(rows, maxX - minX - 1);
    const std::int64_t sx = minX * 2 + 1;
    for (std::size_t i = 0; i < n; ++i) {
        const FixPt a = p[i], b = p[(i + 1) % n];
        if (a.y == b.y) continue;
        const std::int64_t y0 = std::max(std::min(a.y, b.y) / 2, minY), y1 = std::min(std::max(a.y, b.y) / 2, maxY);
        if (y0 >= y1) continue;
        const EdgeTest test(-(b.y - a.y) * 2 * sgn);
        const std::int64_t step = (b.x - a.x) * 2 * sgn;
        std::int64_t r = Cross(a, b, sx, y0 * 2 + 1) * sgn + (TopLeft(a, b, cw) ? 0 : -1);
        for (std::int64_t y = y0; y < y1; ++y, r += step) {
            const auto k = static_cast<std::size_t>(y - minY);
            test.Clip(r, scratchLo_[k], scratchHi_[k]);
        }
    }
    auto* base = static_cast<std::uint8_t*>(surface_->pixels);
    for (std::size_t k = 0; k < rows; ++k) {
        const std::int64_t lo = scratchLo_[k], hi = scratchHi_[k];
        if (lo > hi) continue;
        auto* px = reinterpret_cast<std::uint32_t*>(
                       base + static_cast<std::size_t>(minY + static_cast<std::int64_t>(k)) * surface_->pitch) +
                   minX + lo;
        FlatRun(px, hi - lo + 1, s.a, s.r, s.g, s.b, rule);
    }
    return true;
}

void Gfx::BlendText(const TextEntry& e, int x, int y, const std::uint8_t (&c)[4]) {
    SDL_Rect on;
    if (!VisiblePart(renderer_, surface_, {x, y, e.w, e.h}, on)) return;
    // The renderer's tinted blend: the coverage times the tint's alpha, the
    // tint premultiplied by that unless opaque, then "over".
    const int r = c[0], g = c[1], b = c[2], am = c[3];
    const bool tinted = r != 255 || g != 255 || b != 255 || am != 255;
    auto* base = static_cast<std::uint8_t*>(surface_->pixels);
    for (int row = on.y; row < on.y + on.h; ++row) {
        const std::uint8_t* cov = &e.cover[static_cast<std::size_t>(row - y) * e.w + (on.x - x)];
        auto* px = reinterpret_cast<std::uint32_t*>(base + static_cast<std::size_t>(row) * surface_->pitch) + on.x;
        for (int i = 0; i < on.w; ++i) {
            const int cv = cov[i];
            if (cv == 0) continue;
            const std::uint32_t d = px[i];
            if (!tinted) {  // white, opaque: the renderer's untinted blend, its triangles' rule
                const std::uint32_t add = static_cast<std::uint32_t>((255 * cv) >> 8) * 0x01010101u;
                std::uint32_t out = 0xffffffffu;
                if (cv < 255) {
                    out = 0;
                    for (int sh = 0; sh < 32; sh += 8) out |= (((d >> sh) & 0xffu) * (255 - cv) >> 8) << sh;
                    out += add;
                }
                px[i] = out;
                continue;
            }
            const int sa = cv * am / 255;
            int sr = r, sg = g, sb = b;
            if (sa < 255) {
                sr = sr * sa / 255;
                sg = sg * sa / 255;
                sb = sb * sa / 255;
            }
            const int keep = 255 - sa;
            auto ch = [&](int sv, int sh) {
                return static_cast<std::uint32_t>(sv + keep * static_cast<int>((d >> sh) & 0xff) / 255) << sh;
            };
            px[i] = ch(sa, 24) | ch(sr, 16) | ch(sg, 8) | ch(sb, 0);
        }
    }
}

void Gfx::BlendPicture(const Picture& pic, int x, int y, int alpha) {
    if (alpha <= 0) return;
    SDL_Rect on;
    if (!VisiblePart(renderer_, surface_, {x, y, pic.w_, pic.h_}, on)) return;
    auto* base = static_cast<std::uint8_t*>(surface_->pixels);
    for (int row = on.y; row < on.y + on.h; ++row) {
        const std::uint32_t* src = &pic.argb_[static_cast<std::size_t>(row - y) * pic.w_ + (on.x - x)];
        auto* px = reinterpret_cast<std::uint32_t*>(base + static_cast<std::size_t>(row) * surface_->pitch) + on.x;
        if (alpha == 255) {  // the renderer's plain per-pixel blend; opaque runs copied
            for (int i = 0; i < on.w;) {
                int j = i;
                while (j < on.w && src[j] >= 0xff000000u) ++j;
                if (j > i) {
                    std::memcpy(px + i, src + i, static_cast<std::size_t>(j - i) * 4);
                    i = j;
                    continue;
                }
                const std::uint32_t s = src[i];
                if (s >> 24)
                    Put(px + i, static_cast<int>(s >> 24), static_cast<int>((s >> 16) & 0xff),
                        static_cast<int>((s >> 8) & 0xff), static_cast<int>(s & 0xff));
                ++i;
            }
            continue;
        }
        // Faded: its alpha scaled, the colour premultiplied by that, then
        // over, all /255 (x / 255 is (x + 1 + (x >> 8)) >> 8 below 65535),
        // eight pixels at a time.
        int i = 0;
        if constexpr (std::endian::native == std::endian::little) {
            using U8x32 = std::uint8_t __attribute__((vector_size(32)));
            using U16x32 = std::uint16_t __attribute__((vector_size(64)));
            U16x32 alphaLane, colourLane;
            for (int k = 0; k < 32; ++k) {
                alphaLane[k] = k % 4 == 3 ? 0xffff : 0;
                colourLane[k] = k % 4 == 3 ? 0 : 0xffff;
            }
            const auto fade = static_cast<std::uint16_t>(alpha);
            for (; i + 8 <= on.w; i += 8) {
                U8x32 sb, db;
                std::memcpy(&sb, src + i, sizeof sb);
                std::memcpy(&db, px + i, sizeof db);
                const U16x32 sv = __builtin_convertvector(sb, U16x32), dv = __builtin_convertvector(db, U16x32);
                const U16x32 a =
                    __builtin_shufflevector(sv, sv, 3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15, 19, 19, 19,
                                            19, 23, 23, 23, 23, 27, 27, 27, 27, 31, 31, 31, 31);
                const U16x32 t = a * fade, sa = (t + 1 + (t >> 8)) >> 8;
                const U16x32 c = sv * sa, k = (255 - sa) * dv;
                const U16x32 pre = (((c + 1 + (c >> 8)) >> 8) & colourLane) | (sa & alphaLane);
                const U8x32 o = __builtin_convertvector(pre + ((k + 1 + (k >> 8)) >> 8), U8x32);
                std::memcpy(px + i, &o, sizeof o);
            }
        }
        for (; i < on.w; ++i) {
            const std::uint32_t s = src[i];
            int sa = static_cast<int>(s >> 24);
            const int sr = static_cast<int>((s >> 16) & 0xff), sg = static_cast<int>((s >> 8) & 0xff),
                      sb = static_cast<int>(s & 0xff);
            sa = sa * alpha / 255;
            const int keep = 255 - sa;
            const std::uint32_t d = px[i];
            auto ch = [&](int sv, int sh) {
                return static_cast<std::uint32_t>(sv + keep * static_cast<int>((d >> sh) & 0xff) / 255) << sh;
            };
            const bool pre = sa < 255;
            px[i] = ch(sa, 24) | ch(pre ? sr * sa / 255 : sr, 16) | ch(pre ? sg * sa / 255 : sg, 8) |
                    ch(pre ? sb * sa / 255 : sb, 0);
        }
    }
}

void Gfx::BlendGeometry(const SDL_Vertex* verts, int count, const int* indices, int indexCount) {
    if (!renderer_) return;
    if (!OwnRaster()) {
        SDL_RenderGeometry(renderer_, nullptr, verts, count, indices, indexCount);
        return;
    }
    SDL_Rect clip;
    if (!DrawableArea(renderer_, surface_, clip)) return;
    for (int i = 0; i + 2 < indexCount; i += 3) {
        if (std::max({indices[i], indices[i + 1], indices[i + 2]}) >= count) continue;
        BlendTriangle(surface_, clip, &verts[indices[i]], &verts[indices[i + 1]], &verts[indices[i + 2]]);
    }
}

}  // namespace td
