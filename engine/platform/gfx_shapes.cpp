// Filled shapes and their soft edges: outlines are cut into triangles, and
// a one-pixel fringe fading to transparent is laid outside each edge.
#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/gfx.h"
#include "platform/gfx_detail.h"

namespace td {
using gfx_detail::kPi;
using gfx_detail::ToSdl;
using gfx_detail::Vert;

namespace {

float SignedArea(std::span<const Vec2> pts) {
    float a = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const Vec2& p = pts[i];
        const Vec2& q = pts[(i + 1) % pts.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return a * 0.5f;
}

Vec2 EdgeNormal(Vec2 a, Vec2 b) {
    Vec2 d = b - a;
    float len = glm::length(d);
    if (len < 1e-6f) return Vec2(0);
    return Vec2(d.y, -d.x) / len;
}

// Offset direction at each point (unit normal scaled by the miter factor,
// clamped so sharp corners do not spike). For a closed ring with positive
// signed area the result points outward.
std::vector<Vec2> MiterNormals(std::span<const Vec2> pts, bool closed, float maxScale) {
    const std::size_t n = pts.size();
    std::vector<Vec2> out(n, Vec2(0));
    for (std::size_t i = 0; i < n; ++i) {
        bool hasPrev = closed || i > 0;
        bool hasNext = closed || i + 1 < n;
        Vec2 np = hasPrev ? EdgeNormal(pts[(i + n - 1) % n], pts[i]) : Vec2(0);
        Vec2 nn = hasNext ? EdgeNormal(pts[i], pts[(i + 1) % n]) : Vec2(0);
        if (!hasPrev || glm::dot(np, np) == 0) np = nn;
        if (!hasNext || glm::dot(nn, nn) == 0) nn = np;
        Vec2 m = np + nn;
        float ml = glm::length(m);
        if (ml < 1e-4f) {  // reversal: fall back to one side's normal
            out[i] = nn;
            continue;
        }
        m /= ml;
        float c = glm::dot(m, nn);
        float scale = c > 1e-3f ? std::min(1.f / c, maxScale) : maxScale;
        out[i] = m * scale;
    }
    return out;
}

// Drops consecutive points closer than a hundredth of a pixel.
std::vector<Vec2> Dedupe(std::span<const Vec2> pts, bool closed) {
    std::vector<Vec2> out;
    out.reserve(pts.size());
    for (const Vec2& p : pts) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        if (out.empty() || glm::distance(out.back(), p) > 0.01f) out.push_back(p);
    }
    if (closed && out.size() > 1 && glm::distance(out.front(), out.back()) <= 0.01f) out.pop_back();
    return out;
}

}  // namespace

void Gfx::Triangles(std::span<const Vec2> pts, Color c) {
    if (pts.size() < 3) return;
    SDL_Color s = ToSdl(c);
    scratch_.clear();
    for (std::size_t i = 0; i + 2 < pts.size(); i += 3)
        for (int k = 0; k < 3; ++k) scratch_.push_back(Vert(pts[i + k], s));
    Geometry(scratch_.data(), static_cast<int>(scratch_.size()));
}

// A strip from `ring` (full colour) to `ring` moved one pixel along
// sign * its miter normals (transparent).
void Gfx::Fringe(std::span<const Vec2> ring, bool closed, Color c, float sign) {
    const std::size_t n = ring.size();
    if (n < 2 || c.a <= 0) return;
    auto normals = MiterNormals(ring, closed, 2.f);
    SDL_Color in = ToSdl(c);
    SDL_Color out = in;
    out.a = 0;
    scratch_.clear();
    scratchIdx_.clear();
    for (std::size_t i = 0; i < n; ++i) {
        scratch_.push_back(Vert(ring[i], in));
        scratch_.push_back(Vert(ring[i] + normals[i] * sign, out));
    }
    std::size_t segs = closed ? n : n - 1;
    for (std::size_t i = 0; i < segs; ++i) {
        int a = static_cast<int>(2 * i), b = static_cast<int>(2 * ((i + 1) % n));
        scratchIdx_.insert(scratchIdx_.end(), {a, a + 1, b, b, a + 1, b + 1});
    }
    BlendGeometry(scratch_.data(), static_cast<int>(scratch_.size()), scratchIdx_.data(),
                  static_cast<int>(scratchIdx_.size()));
}

void Gfx::ConvexPolygon(std::span<const Vec2> input, Color c, bool aa) {
    if (c.a <= 0) return;
    std::vector<Vec2> pts = Dedupe(input, true);
    if (pts.size() < 3) return;
    float area = SignedArea(pts);
    if (std::fabs(area) < 1e-6f) return;
    if (area < 0) std::reverse(pts.begin(), pts.end());
    SDL_Color s = ToSdl(c);
    if ((s.a == 255 ? OwnRaster() : OwnBlending()) && FillConvex(pts, c)) {
        if (aa) Fringe(pts, true, c, 1.f);
        return;
    }
    scratch_.clear();
    scratchIdx_.clear();
    for (const Vec2& p : pts) scratch_.push_back(Vert(p, s));
    // Zig-zag between the two ends rather than a fan, as long thin fan
    // triangles have bounding boxes near the whole shape, all of which the
    // rasteriser walks. The renderer's own blending goes through a scratch
    // surface that drops a seam along edges on its border, so it keeps the fan.
    const int n = static_cast<int>(pts.size());
    const bool fan = s.a != 255 && !OwnBlending();
    if (fan)
        for (int i = 1; i + 1 < n; ++i) scratchIdx_.insert(scratchIdx_.end(), {0, i, i + 1});
    int lo = 0, hi = fan ? 0 : n - 1;
    bool fromLo = true;
    while (hi - lo >= 2) {
        if (fromLo) {
            scratchIdx_.insert(scratchIdx_.end(), {lo, lo + 1, hi});
            ++lo;
        } else {
            scratchIdx_.insert(scratchIdx_.end(), {lo, hi - 1, hi});
            --hi;
        }
        fromLo = !fromLo;
    }
    Geometry(scratch_.data(), static_cast<int>(scratch_.size()), scratchIdx_.data(),
             static_cast<int>(scratchIdx_.size()));
    if (aa) Fringe(pts, true, c, 1.f);
}

void Gfx::Rect(PixelRect r, Color c) {
    Vec2 p[4] = {{r.x, r.y}, {r.x + r.w, r.y}, {r.x + r.w, r.y + r.h}, {r.x, r.y + r.h}};
    ConvexPolygon(p, c, false);
}

int Gfx::CircleSegments(float radius) {
    // About 6 px per segment keeps the chord error near a tenth of a pixel
    // at small sizes, where it matters most.
    int n = static_cast<int>(std::ceil(2 * kPi * std::fabs(radius) / 6.f));
    return std::clamp(n, 8, 96);
}

void Gfx::RoundedRect(PixelRect r, float radius, Color c, bool aa) {
    radius = std::clamp(radius, 0.f, std::min(r.w, r.h) * 0.5f);
    if (radius < 0.5f) {
        Vec2 p[4] = {{r.x, r.y}, {r.x + r.w, r.y}, {r.x + r.w, r.y + r.h}, {r.x, r.y + r.h}};
        ConvexPolygon(p, c, aa);
        return;
    }
    int per = std::max(3, CircleSegments(radius) / 4);
    std::vector<Vec2> pts;
    pts.reserve(4 * (per + 1));
    const Vec2 centres[4] = {{r.x + r.w - radius, r.y + r.h - radius},
                             {r.x + radius, r.y + r.h - radius},
                             {r.x + radius, r.y + radius},
                             {r.x + r.w - radius, r.y + radius}};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i <= per; ++i) {
            float a = (k + static_cast<float>(i) / per) * kPi * 0.5f;
            pts.push_back(centres[k] + Vec2(std::cos(a), std::sin(a)) * radius);
        }
    ConvexPolygon(pts, c, aa);
}

void Gfx::Circle(Vec2 centre, float radius, Color c, bool aa) {
    if (radius <= 0) return;
    int n = CircleSegments(radius);
    std::vector<Vec2> pts(n);
    for (int i = 0; i < n; ++i) {
        float a = 2 * kPi * i / n;
        pts[i] = centre + Vec2(std::cos(a), std::sin(a)) * radius;
    }
    ConvexPolygon(pts, c, aa);
}

void Gfx::Ring(Vec2 centre, float outer, float inner, Color c, bool aa) {
    if (outer < inner) std::swap(outer, inner);
    if (outer <= 0 || c.a <= 0) return;
    if (inner <= 0) {
        Circle(centre, outer, c, aa);
        return;
    }
    int n = CircleSegments(outer);
    std::vector<Vec2> out(n), in(n);
    for (int i = 0; i < n; ++i) {
        float a = 2 * kPi * i / n;
        Vec2 d(std::cos(a), std::sin(a));
        out[i] = centre + d * outer;
        in[i] = centre + d * inner;
    }
    Band(out, in, c, aa);
}

void Gfx::Band(std::span<const Vec2> outer, std::span<const Vec2> inner, Color c, bool aa) {
    const std::size_t n = std::min(outer.size(), inner.size());
    if (n < 3 || c.a <= 0) return;
    // Fringes go outward from the outer outline and inward from the inner one.
    float sign = SignedArea(outer.first(n)) >= 0 ? 1.f : -1.f;
    SDL_Color s = ToSdl(c);
    scratch_.clear();
    scratchIdx_.clear();
    for (std::size_t i = 0; i < n; ++i) {
        scratch_.push_back(Vert(outer[i], s));
        scratch_.push_back(Vert(inner[i], s));
    }
    for (std::size_t i = 0; i < n; ++i) {
        int a = static_cast<int>(2 * i), b = static_cast<int>(2 * ((i + 1) % n));
        scratchIdx_.insert(scratchIdx_.end(), {a, a + 1, b, b, a + 1, b + 1});
    }
    Geometry(scratch_.data(), static_cast<int>(scratch_.size()), scratchIdx_.data(),
             static_cast<int>(scratchIdx_.size()));
    if (aa) {
        std::vector<Vec2> o(outer.begin(), outer.begin() + n), in(inner.begin(), inner.begin() + n);
        Fringe(o, true, c, sign);
        Fringe(in, true, c, -sign);
    }
}

void Gfx::Polyline(std::span<const Vec2> input, float width, Color c, bool closed, bool aa) {
    if (c.a <= 0 || !(width > 0)) return;
    std::vector<Vec2> pts = Dedupe(input, closed);
    if (pts.size() < 2) return;
    if (pts.size() < 3) closed = false;
    if (width < 1.f) {  // thinner than a pixel: keep coverage by fading instead
        c.a *= width;
        width = 1.f;
    }
    const float hw = width * 0.5f;
    const std::size_t n = pts.size();
    auto normals = MiterNormals(pts, closed, 2.f);
    std::vector<Vec2> left(n), right(n);
    for (std::size_t i = 0; i < n; ++i) {
        left[i] = pts[i] + normals[i] * hw;
        right[i] = pts[i] - normals[i] * hw;
    }
    SDL_Color s = ToSdl(c);
    scratch_.clear();
    scratchIdx_.clear();
    for (std::size_t i = 0; i < n; ++i) {
        scratch_.push_back(Vert(left[i], s));
        scratch_.push_back(Vert(right[i], s));
    }
    std::size_t segs = closed ? n : n - 1;
    for (std::size_t i = 0; i < segs; ++i) {
        int a = static_cast<int>(2 * i), b = static_cast<int>(2 * ((i + 1) % n));
        scratchIdx_.insert(scratchIdx_.end(), {a, a + 1, b, b, a + 1, b + 1});
    }
    Geometry(scratch_.data(), static_cast<int>(scratch_.size()), scratchIdx_.data(),
             static_cast<int>(scratchIdx_.size()));
    // Sharp corners: the clamped miter leaves a notch; a disc rounds it off.
    // Only for opaque lines, where the overlap cannot show.
    if (c.a >= 0.999f && hw >= 1.5f) {
        for (std::size_t i = 0; i < n; ++i) {
            if (!closed && (i == 0 || i + 1 == n)) continue;
            Vec2 d0 = glm::normalize(pts[i] - pts[(i + n - 1) % n]);
            Vec2 d1 = glm::normalize(pts[(i + 1) % n] - pts[i]);
            if (glm::dot(d0, d1) < 0.5f) Circle(pts[i], hw, c, aa);
        }
    }
    if (aa) {
        Fringe(left, closed, c, 1.f);
        Fringe(right, closed, c, -1.f);
    }
}

}  // namespace td
