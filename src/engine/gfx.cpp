/*
 * Draws shapes and text through an SDL renderer that targets either a window or an offscreen
 * surface, and reads the result back for PNG screenshots. Shapes are turned into triangles in
 * shared scratch buffers, sent through Geometry, and then optionally edged by Fringe, a one pixel
 * strip fading to transparent that serves as antialiasing. Since the buffers are shared, a shape
 * must be submitted before the next helper refills them. Text is rendered line by line into cached
 * white textures that are tinted when drawn. One of the Open methods must succeed before anything
 * is drawn, and Close releases everything in dependency order.
 */
#include "engine/gfx.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <system_error>

#include "engine/log.h"
#include "engine/settings.h"

// Static linkage keeps this copy private even though libstb (pulled in by
// imgui's pkg-config) exports the same names.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace td {
namespace {

// Text lines kept as textures before the least recently used one is dropped; see TextTexture.
constexpr float kPi = 3.14159265f;
constexpr std::size_t kTextCacheMax = 512;

// Clamps first so that out-of-range channels saturate instead of wrapping in the byte. For example
// 0.5 becomes 127.5, which rounds to 128, and 1.7 becomes 255.
SDL_Color ToSdl(Color c) {
    auto b = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
    return SDL_Color{b(c.r), b(c.g), b(c.b), b(c.a)};
}

SDL_Vertex Vert(Vec2 p, SDL_Color c) { return SDL_Vertex{SDL_FPoint{p.x, p.y}, c, SDL_FPoint{0, 0}}; }

// Shoelace sum over the closed outline. With y pointing down, a positive result means clockwise on
// screen: (0,0), (1,0), (1,1), (0,1) gives +1. Callers use the sign to tell which side is outside.
float SignedArea(std::span<const Vec2> pts) {
    float a = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const Vec2& p = pts[i];
        const Vec2& q = pts[(i + 1) % pts.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return a * 0.5f;
}

// Unit normal of the edge from a to b: the edge (1,0) gives (0,-1), which is up on screen. An edge
// of almost no length gives zero, which MiterNormals treats as having no normal.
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
        // An open end, or an edge without length, borrows the normal of the other side, so the end
        // of a line is cut square.
        if (!hasPrev || glm::dot(np, np) == 0) np = nn;
        if (!hasNext || glm::dot(nn, nn) == 0) nn = np;
        Vec2 m = np + nn;
        float ml = glm::length(m);
        if (ml < 1e-4f) {  // reversal: fall back to one side's normal
            out[i] = nn;
            continue;
        }
        m /= ml;
        // c is the cosine of half the turn, and 1/c is the length that keeps both offset edges at
        // full distance. For normals (0,-1) and (1,0), c is 0.707 and the result is (1,-1). With
        // maxScale 2 the clamp takes effect once the line turns by more than 120 degrees.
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
        // A NaN or infinite point is dropped here, before it can spoil the normals of its
        // neighbours.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        if (out.empty() || glm::distance(out.back(), p) > 0.01f) out.push_back(p);
    }
    // A closed outline that repeats its first point at the end would otherwise have a closing edge
    // of almost no length.
    if (closed && out.size() > 1 && glm::distance(out.front(), out.back()) <= 0.01f) out.pop_back();
    return out;
}

// The software renderer's way with one blended triangle, minus the scratch
// surface it allocates and blits for every one: corners on whole pixels,
// samples at pixel centres, the top-left rule on shared edges, colour
// interpolated across the corners, then "over" into an ARGB8888 target.
// Fringes are hundreds of tiny triangles a frame, where that overhead rules.
struct FixPt {
    std::int64_t x, y;  // doubled, so pixel centres land on odd values
};

// Twice the signed area of a, b and the sample point: zero on the line through a and b, with a
// sign that tells the side. It is linear in cx and cy, which lets BlendTriangle step it by plain
// addition.
std::int64_t Cross(FixPt a, FixPt b, std::int64_t cx, std::int64_t cy) {
    return (b.x - a.x) * (cy - a.y) - (b.y - a.y) * (cx - a.x);
}

// Decides which of two triangles owns a pixel centre lying exactly on their shared edge. The
// neighbours run along that edge in opposite directions, so just one of them gets true and the
// pixel is neither blended twice nor left out.
bool TopLeft(FixPt a, FixPt b, bool cw) {
    if (cw) return (a.y == b.y && a.x < b.x) || b.y < a.y;
    return (a.y == b.y && b.x < a.x) || a.y < b.y;
}

// Expects `clip` to lie within the surface, because the pixel loop does no bounds checks of its
// own. Either winding is accepted.
void BlendTriangle(SDL_Surface* surf, const SDL_Rect& clip, const SDL_Vertex* v0, const SDL_Vertex* v1,
                   const SDL_Vertex* v2) {
    const SDL_Vertex* v[3] = {v0, v1, v2};
    FixPt p[3];
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int k = 0; k < 3; ++k) {
        float fx = v[k]->position.x, fy = v[k]->position.y;
        if (!std::isfinite(fx) || !std::isfinite(fy)) return;
        // The cast drops the fraction. The clamp keeps the cast defined and the later products
        // well inside 64 bits.
        int ix = static_cast<int>(std::clamp(fx, -1e7f, 1e7f));
        int iy = static_cast<int>(std::clamp(fy, -1e7f, 1e7f));
        p[k] = {std::int64_t{ix} * 2, std::int64_t{iy} * 2};
        minX = k ? std::min(minX, ix) : ix;
        maxX = k ? std::max(maxX, ix) : ix;
        minY = k ? std::min(minY, iy) : iy;
        maxY = k ? std::max(maxY, iy) : iy;
    }
    // The upper bounds are exclusive, both for the triangle's box and for the clip.
    minX = std::max(minX, clip.x);
    minY = std::max(minY, clip.y);
    maxX = std::min(maxX, clip.x + clip.w);
    maxY = std::min(maxY, clip.y + clip.h);
    if (minX >= maxX || minY >= maxY) return;
    // Twice the area in doubled units. Corners that collapse onto one line after the cast give
    // zero, which must not reach the division in mix.
    std::int64_t area = Cross(p[0], p[1], p[2].x, p[2].y);
    if (area == 0) return;
    const bool cw = area > 0;
    // Flips the signs for counter-clockwise corners, so that inside is non-negative for both
    // windings.
    const std::int64_t sgn = cw ? 1 : -1;
    area *= sgn;
    // Edge k is the one facing corner k.
    const int ea[3] = {1, 2, 0}, eb[3] = {2, 0, 1};
    // Per edge: the value at the first pixel centre of the row, the change for one pixel right,
    // the change for one pixel down, and the tie-break. The steps carry a factor 2 because one
    // pixel is two doubled units.
    std::int64_t row[3], dx[3], dy[3], bias[3];
    const std::int64_t sx = std::int64_t{minX} * 2 + 1, sy = std::int64_t{minY} * 2 + 1;
    for (int k = 0; k < 3; ++k) {
        FixPt a = p[ea[k]], b = p[eb[k]];
        row[k] = Cross(a, b, sx, sy) * sgn;
        dx[k] = -(b.y - a.y) * 2 * sgn;
        dy[k] = (b.x - a.x) * 2 * sgn;
        // With -1 a value of exactly 0 fails the test below, so edges that are neither top nor
        // left give up the centres lying on them.
        bias[k] = TopLeft(a, b, cw) ? 0 : -1;
    }
    const SDL_Color c[3] = {v0->color, v1->color, v2->color};
    auto* base = static_cast<std::uint8_t*>(surf->pixels);
    for (int y = minY; y < maxY; ++y) {
        std::int64_t w[3] = {row[0], row[1], row[2]};
        auto* px = reinterpret_cast<std::uint32_t*>(base + static_cast<std::size_t>(y) * surf->pitch) + minX;
        for (int x = minX; x < maxX; ++x, ++px) {
            // The three values are also the corner weights, and they add up to area. Corners
            // (0,0), (4,0), (0,4) give area 64, and pixel (0,0) gets 48, 8 and 8, so corner 0
            // supplies three quarters of its colour. Pixel (3,0) gets 0 for the slanted edge,
            // which is not a top-left one, and is skipped.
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
                        // Shifting by 8 divides by 256 in place of 255: white over black at a =
                        // 128 gives 127.
                        auto over = [a](int s, int dv) { return static_cast<std::uint32_t>(dv + (((s - dv) * a) >> 8)); };
                        const int da = static_cast<int>(d >> 24);
                        // For a below 255, a ^ 0xff equals 255 - a. Blending a = 128 over an
                        // opaque pixel gives 128 + 126 = 254, so target alpha can sink slightly
                        // below 255; WritePng forces it back.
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

// Outside the picture the answer is transparent black, so callers may probe beyond the edges.
std::array<std::uint8_t, 4> Image8::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
    const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Lists paths in order of preference without checking that they exist; Font tries them in turn.
// The "font_path" setting comes first and may name a folder or a font file.
std::vector<std::filesystem::path> FontCandidates(bool bold) {
    std::vector<std::filesystem::path> out;
    const char* file = bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf";
    std::string custom = Settings::Current().GetString("font_path");
    if (!custom.empty()) {
        std::filesystem::path p(custom);
        std::error_code ec;
        if (std::filesystem::is_directory(p, ec)) {
            out.push_back(p / file);
        } else {
            // For a bold request with "Foo.ttf" set, this tries "Foo-Bold.ttf" beside it and then
            // "Foo.ttf" itself, both ahead of the system folders.
            if (bold) out.push_back(p.parent_path() / (p.stem().string() + "-Bold" + p.extension().string()));
            out.push_back(p);
        }
    }
    for (const char* dir : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/TTF", "/usr/share/fonts/dejavu",
                            "/usr/local/share/fonts"}) {
        out.push_back(std::filesystem::path(dir) / file);
    }
    // The recursion goes one level deep, as the inner call asks for the regular face.
    if (bold) {  // a bold face is optional; regular will do
        auto reg = FontCandidates(false);
        out.insert(out.end(), reg.begin(), reg.end());
    }
    return out;
}

Gfx::Gfx() = default;
Gfx::~Gfx() { Close(); }

// Starts by closing whatever was open, so it can be called again to reopen. Failures are logged
// and leave the object closed.
bool Gfx::OpenWindow(const std::string& title, int width, int height) {
    Close();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log::Error(std::string("gfx: cannot start video: ") + SDL_GetError());
        return false;
    }
    // Recorded before the window is created, so that Close balances the subsystem start even when
    // a later step fails.
    videoInit_ = true;
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        Log::Error(std::string("gfx: cannot open window: ") + SDL_GetError());
        Close();
        return false;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) {
        Log::Warn(std::string("gfx: no accelerated renderer (") + SDL_GetError() + "), using software");
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer_) {
        Log::Error(std::string("gfx: cannot create renderer: ") + SDL_GetError());
        Close();
        return false;
    }
    // Blending is the resting state of the renderer. Geometry switches it off for opaque shapes
    // and relies on putting this same mode back.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    return true;
}

// Needs neither a window nor the video subsystem. From here on a non-null surface_ marks offscreen
// drawing: OutputSize takes its size from it, Present does nothing, and BlendGeometry writes into
// its pixels.
bool Gfx::OpenHeadless(int width, int height) {
    Close();
    width = std::max(1, width);
    height = std::max(1, height);
    // BlendTriangle writes this exact pixel layout, and BlendGeometry checks for it before taking
    // the direct path.
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface_) {
        Log::Error(std::string("gfx: cannot create offscreen surface: ") + SDL_GetError());
        return false;
    }
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (!renderer_) {
        Log::Error(std::string("gfx: cannot create software renderer: ") + SDL_GetError());
        Close();
        return false;
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    return true;
}

// The order matters. Listeners hear of it while the renderer still exists, textures go before the
// renderer that owns them, fonts before the font library stops, and the renderer before its
// surface or window. Handles are reset on the way, so a second call finds nothing to release.
void Gfx::Close() {
    if (renderer_) onClose.Invoke();
    FreeText();
    for (auto& [key, f] : fonts_)
        if (f) TTF_CloseFont(f);
    fonts_.clear();
    if (ttfInit_) {
        TTF_Quit();
        ttfInit_ = false;
    }
    if (renderer_) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    if (surface_) SDL_FreeSurface(surface_);
    surface_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (videoInit_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoInit_ = false;
    }
}

// Size in real pixels, the unit of the drawing calls. It is zero when nothing is open.
Vec2 Gfx::OutputSize() const {
    if (surface_) return Vec2(surface_->w, surface_->h);
    int w = 0, h = 0;
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
    return Vec2(w, h);
}

// Size in window units, which is smaller than OutputSize on a high-DPI display. Offscreen the two
// are equal.
Vec2 Gfx::WindowSize() const {
    if (!window_) return OutputSize();
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return Vec2(w, h);
}

// Scales window coordinates, such as pointer positions, to drawing pixels. With a window 540 wide
// and an output 1080 wide, x = 100 becomes 200. A window without size returns the point unchanged,
// which avoids dividing by zero.
Vec2 Gfx::WindowToPixel(Vec2 p) const {
    Vec2 win = WindowSize();
    Vec2 out = OutputSize();
    if (win.x <= 0 || win.y <= 0) return p;
    return p * (out / win);
}

void Gfx::ToggleFullscreen() {
    if (!window_) return;
    SDL_SetWindowFullscreen(window_, Fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// SDL's desktop flag contains the plain fullscreen bit, so the test is true for both kinds of
// fullscreen.
bool Gfx::Fullscreen() const {
    return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void Gfx::Clear(Color c) {
    if (!renderer_) return;
    SDL_Color s = ToSdl(c);
    SDL_SetRenderDrawColor(renderer_, s.r, s.g, s.b, s.a);
    SDL_RenderClear(renderer_);
}

// Offscreen there is nothing to show; the picture stays in the surface for ReadPixels.
void Gfx::Present() {
    if (renderer_ && !surface_) SDL_RenderPresent(renderer_);
}

// No rectangle lifts the clip. BlendGeometry reads the clip back from the renderer, so its direct
// pixel writes obey it as well.
void Gfx::SetClip(std::optional<PixelRect> r) {
    if (!renderer_) return;
    if (!r) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        return;
    }
    SDL_Rect c{static_cast<int>(std::floor(r->x)), static_cast<int>(std::floor(r->y)),
               static_cast<int>(std::ceil(r->w)), static_cast<int>(std::ceil(r->h))};
    SDL_RenderSetClipRect(renderer_, &c);
}

// Without indices, each three vertices in a row form a triangle.
void Gfx::Geometry(const SDL_Vertex* verts, int count, const int* indices, int indexCount) {
    if (!renderer_ || count < 3) return;
    // Opaque geometry is written straight: the software renderer blends each
    // triangle through a scratch surface the size of its bounding box.
    bool opaque = true;
    // One translucent vertex is enough to need blending for the whole batch.
    for (int i = 0; i < count && opaque; ++i) opaque = verts[i].color.a == 255;
    if (opaque) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_RenderGeometry(renderer_, nullptr, verts, count, indices, indexCount);
    if (opaque) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

void Gfx::Triangles(std::span<const Vec2> pts, Color c) {
    if (pts.size() < 3) return;
    SDL_Color s = ToSdl(c);
    scratch_.clear();
    // One or two points left over at the end are ignored: 7 points draw two triangles.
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
        // Vertex 2i lies on the outline and 2i + 1 is its transparent partner, so the quads below
        // can be built from index arithmetic alone.
        scratch_.push_back(Vert(ring[i] + normals[i] * sign, out));
    }
    std::size_t segs = closed ? n : n - 1;
    // Two triangles for each segment. In a closed ring of 4 points the last segment has a = 6 and
    // b = 0, which joins it to the start.
    for (std::size_t i = 0; i < segs; ++i) {
        int a = static_cast<int>(2 * i), b = static_cast<int>(2 * ((i + 1) % n));
        scratchIdx_.insert(scratchIdx_.end(), {a, a + 1, b, b, a + 1, b + 1});
    }
    BlendGeometry(scratch_.data(), static_cast<int>(scratch_.size()), scratchIdx_.data(),
                  static_cast<int>(scratchIdx_.size()));
}

// Draws into the offscreen pixels directly when the surface has the layout BlendTriangle expects
// and needs no locking. Otherwise, as with a window, SDL draws the same triangles.
void Gfx::BlendGeometry(const SDL_Vertex* verts, int count, const int* indices, int indexCount) {
    if (!renderer_) return;
    if (!surface_ || surface_->format->format != SDL_PIXELFORMAT_ARGB8888 || SDL_MUSTLOCK(surface_)) {
        SDL_RenderGeometry(renderer_, nullptr, verts, count, indices, indexCount);
        return;
    }
    SDL_RenderFlush(renderer_);  // keep the order with queued drawing
    // Starting from the full surface and narrowing it by the clip keeps BlendTriangle inside the
    // pixel memory, even when the clip reaches past the surface.
    SDL_Rect clip{0, 0, surface_->w, surface_->h};
    if (SDL_RenderIsClipEnabled(renderer_)) {
        SDL_Rect r;
        SDL_RenderGetClipRect(renderer_, &r);
        if (!SDL_IntersectRect(&clip, &r, &clip)) return;
    }
    for (int i = 0; i + 2 < indexCount; i += 3) {
        // An index past the vertex list skips its triangle instead of reading beyond the array.
        if (std::max({indices[i], indices[i + 1], indices[i + 2]}) >= count) continue;
        BlendTriangle(surface_, clip, &verts[indices[i]], &verts[indices[i + 1]], &verts[indices[i + 2]]);
    }
}

// Fills an outline given in either direction. The triangulation holds for convex shapes only, as
// its triangles would spill out of a dent. Rect, RoundedRect and Circle all end up here.
void Gfx::ConvexPolygon(std::span<const Vec2> input, Color c, bool aa) {
    if (c.a <= 0) return;
    std::vector<Vec2> pts = Dedupe(input, true);
    if (pts.size() < 3) return;
    float area = SignedArea(pts);
    if (std::fabs(area) < 1e-6f) return;
    // One fixed direction makes the miter normals point outward, so the fringe below can use +1.
    if (area < 0) std::reverse(pts.begin(), pts.end());
    SDL_Color s = ToSdl(c);
    scratch_.clear();
    scratchIdx_.clear();
    for (const Vec2& p : pts) scratch_.push_back(Vert(p, s));
    // Opaque: zig-zag between the two ends rather than a fan, as long thin
    // fan triangles have bounding boxes near the whole shape, all of which
    // the rasteriser walks. Blended triangles go through a scratch surface
    // that drops a seam along edges on its border, so those keep the fan.
    const int n = static_cast<int>(pts.size());
    if (s.a != 255)
        for (int i = 1; i + 1 < n; ++i) scratchIdx_.insert(scratchIdx_.end(), {0, i, i + 1});
    // For translucent colours hi equals lo, so the loop does not run and only the fan above is
    // used.
    int lo = 0, hi = s.a == 255 ? n - 1 : 0;
    bool fromLo = true;
    // Each pass cuts off one corner, alternating between the ends. Five points give {0,1,4},
    // {1,3,4} and {1,2,3}, the n - 2 triangles that any such outline needs.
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
    // Comes after Geometry because Fringe refills the same scratch buffers.
    if (aa) Fringe(pts, true, c, 1.f);
}

// No fringe, so rectangles that share an edge do not bleed into each other.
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
    // Half the shorter side is the largest radius that fits; a larger request yields a pill or a
    // circle.
    radius = std::clamp(radius, 0.f, std::min(r.w, r.h) * 0.5f);
    if (radius < 0.5f) {
        Vec2 p[4] = {{r.x, r.y}, {r.x + r.w, r.y}, {r.x + r.w, r.y + r.h}, {r.x, r.y + r.h}};
        ConvexPolygon(p, c, aa);
        return;
    }
    // Steps per quarter turn. Radius 30 has 32 segments, hence 8 steps and 9 points a corner, 36
    // in all.
    int per = std::max(3, CircleSegments(radius) / 4);
    std::vector<Vec2> pts;
    pts.reserve(4 * (per + 1));
    const Vec2 centres[4] = {{r.x + r.w - radius, r.y + r.h - radius},
                             {r.x + radius, r.y + r.h - radius},
                             {r.x + radius, r.y + radius},
                             {r.x + r.w - radius, r.y + radius}};
    // Angles grow from +x towards +y, which is down, so the corners must be listed bottom right,
    // bottom left, top left, top right for the outline to run round once. Where a side has no
    // straight part, two arcs meet in the same point, and Dedupe in ConvexPolygon removes the
    // double.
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

// The radii may come in either order, and an inner radius of zero or less makes a full disc.
void Gfx::Ring(Vec2 centre, float outer, float inner, Color c, bool aa) {
    if (outer < inner) std::swap(outer, inner);
    if (outer <= 0 || c.a <= 0) return;
    if (inner <= 0) {
        Circle(centre, outer, c, aa);
        return;
    }
    // Both circles use the count of the outer one, since Band pairs their points by index.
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

// Fills the area between two closed outlines by joining point i of one to point i of the other.
// Both must run in the same direction and start at matching places. If one has more points, its
// extra ones are ignored.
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
        // The modulo closes the band: the last pair connects back to pair 0.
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

// Builds a strip of two rails, one on each side of the points, then rounds sharp corners and adds
// fringes along the rails. Open ends are cut square at the end points.
void Gfx::Polyline(std::span<const Vec2> input, float width, Color c, bool closed, bool aa) {
    // Written as a negated comparison so that a NaN width is rejected too.
    if (c.a <= 0 || !(width > 0)) return;
    std::vector<Vec2> pts = Dedupe(input, closed);
    if (pts.size() < 2) return;
    // Two points have no inside to close around, so they are drawn as a single segment.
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
        // The normals are already lengthened at corners, by a factor of at most 2, so the straight
        // parts keep the full width.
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
            // The ends of an open line have no corner to round.
            if (!closed && (i == 0 || i + 1 == n)) continue;
            Vec2 d0 = glm::normalize(pts[i] - pts[(i + n - 1) % n]);
            Vec2 d1 = glm::normalize(pts[(i + 1) % n] - pts[i]);
            // The dot product is the cosine of the turn, so discs appear where the line turns by
            // more than 60 degrees. Dedupe left no coincident neighbours, so neither normalize
            // above gets a zero vector.
            if (glm::dot(d0, d1) < 0.5f) Circle(pts[i], hw, c, aa);
        }
    }
    if (aa) {
        // The left rail lies on the +normal side and the right one on the other, so these signs
        // make both strips fade away from the line.
        Fringe(left, closed, c, 1.f);
        Fringe(right, closed, c, -1.f);
    }
}

// Opens a face on first use and keeps it. The pointer belongs to this object and is closed by
// Close and SetFontFiles, so it should not be held across them.
TTF_Font* Gfx::Font(int size, bool bold) {
    // Packs size and weight into one number: 16 regular is 32 and 16 bold is 33.
    int key = size * 2 + (bold ? 1 : 0);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    if (!ttfInit_) {
        if (TTF_Init() != 0) {
            if (!fontWarned_) Log::Error(std::string("gfx: cannot start font rendering: ") + TTF_GetError());
            fontWarned_ = true;
            // Failures are stored as null as well, so a missing font is not searched for on disk
            // again at each draw. The entry lasts until Close or SetFontFiles clears the table.
            fonts_[key] = nullptr;
            return nullptr;
        }
        ttfInit_ = true;
    }
    TTF_Font* f = nullptr;
    std::error_code ec;
    const auto& chosen = fontFiles_[bold ? 1 : 0];
    // Files given to SetFontFiles replace the default candidates entirely. The first one that
    // exists and opens wins.
    for (const auto& p : chosen.empty() ? FontCandidates(bold) : chosen) {
        if (!std::filesystem::is_regular_file(p, ec)) continue;
        f = TTF_OpenFont(p.string().c_str(), size);
        if (f) break;
    }
    if (!f && !fontWarned_) {
        fontWarned_ = true;
        Log::Warn("gfx: no font found (set \"font_path\" or install DejaVu Sans); text is not drawn");
    }
    fonts_[key] = f;
    return f;
}

// Cached textures are keyed by size, weight and text but not by font file, so they must go, or old
// lettering would remain on screen. Clearing the warning flag lets the new choice report its own
// failure once.
void Gfx::SetFontFiles(std::vector<std::filesystem::path> regular, std::vector<std::filesystem::path> bold) {
    FreeText();
    for (auto& [key, f] : fonts_)
        if (f) TTF_CloseFont(f);
    fonts_.clear();
    fontWarned_ = false;
    fontFiles_[0] = std::move(regular);
    fontFiles_[1] = std::move(bold);
}

bool Gfx::FontAvailable() { return Font(16, false) != nullptr; }

// Both containers are emptied together, as each entry holds an iterator into the list.
void Gfx::FreeText() {
    for (auto& [k, e] : text_)
        if (e.tex) SDL_DestroyTexture(e.tex);
    text_.clear();
    textLru_.clear();
}

// Returns the cached picture of one line, rendering it on a miss, or null when that fails. The
// entry stays owned by the cache and a later miss may evict it, so use it at once, as Text does.
const Gfx::TextEntry* Gfx::TextTexture(const std::string& text, int size, bool bold) {
    // Bold "Go" at size 16 has the key "16b", a separator byte, then "Go". Colour is left out
    // because it is applied when drawing.
    std::string key = std::to_string(size) + (bold ? "b" : "r") + '\x1f' + text;
    if (auto it = text_.find(key); it != text_.end()) {
        // Moves the key to the front as most recently used. Splicing does not invalidate list
        // iterators, so the one in the entry stays right.
        textLru_.splice(textLru_.begin(), textLru_, it->second.lru);
        return &it->second;
    }
    TTF_Font* f = Font(size, bold);
    if (!f || !renderer_) return nullptr;
    // White, because the colour modulation in Text multiplies the texture, and white times any
    // colour is that colour.
    SDL_Surface* surf = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!surf) return nullptr;
    SDL_Texture* tex = SDL_CreateTextureFromSurface(renderer_, surf);
    TextEntry e;
    e.w = surf->w;
    e.h = surf->h;
    SDL_FreeSurface(surf);
    if (!tex) return nullptr;
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    e.tex = tex;
    // Makes room before inserting, so the cache never grows past the limit. The back of the list
    // names the line unused for longest.
    if (text_.size() >= kTextCacheMax) {
        auto old = text_.find(textLru_.back());
        SDL_DestroyTexture(old->second.tex);
        text_.erase(old);
        textLru_.pop_back();
    }
    textLru_.push_front(key);
    e.lru = textLru_.begin();
    return &text_.emplace(key, e).first->second;
}

namespace {
// Starts with one line, so empty text still counts as one. "a\r\nb\n" gives "a", "b" and an empty
// last line.
std::vector<std::string> SplitLines(const std::string& s) {
    std::vector<std::string> out(1);
    for (char ch : s) {
        if (ch == '\n') out.emplace_back();
        else if (ch != '\r') out.back().push_back(ch);
    }
    return out;
}
// Fonts open at whole sizes: 16.4 becomes 16, and 0.3 rounds to 0 but is raised to 1.
int FontPixels(float size) { return std::clamp(static_cast<int>(std::lround(size)), 1, 512); }
}  // namespace

// Width of the widest line, and the line pitch times the number of lines with empty ones included.
// It rounds the size and splits lines just as Text does, so the two agree. Without a font the
// result is zero.
Vec2 Gfx::MeasureText(const std::string& text, float size, bool bold) {
    TTF_Font* f = Font(FontPixels(size), bold);
    if (!f) return Vec2(0);
    auto lines = SplitLines(text);
    int maxW = 0;
    for (const auto& l : lines) {
        int w = 0, h = 0;
        if (!l.empty() && TTF_SizeUTF8(f, l.c_str(), &w, &h) == 0) maxW = std::max(maxW, w);
    }
    return Vec2(maxW, TTF_FontLineSkip(f) * static_cast<int>(lines.size()));
}

// Returns false only when there is no font or renderer. Text that is empty or fully transparent
// counts as drawn.
bool Gfx::Text(const std::string& text, Vec2 pos, float size, Color c, HAlign h, VAlign v, bool bold,
               float angleDeg) {
    int px = FontPixels(size);
    TTF_Font* f = Font(px, bold);
    if (!f || !renderer_) return false;
    if (c.a <= 0 || text.empty()) return true;
    auto lines = SplitLines(text);
    float skip = static_cast<float>(TTF_FontLineSkip(f));
    float total = skip * lines.size();
    float y = pos.y;
    // Vertical alignment moves the block as a whole: three lines with a pitch of 20, centred on y
    // = 100, start at 70.
    if (v == VAlign::Middle) y -= total * 0.5f;
    else if (v == VAlign::Bottom) y -= total;
    SDL_Color s = ToSdl(c);
    for (const auto& line : lines) {
        if (!line.empty()) {
            if (const TextEntry* e = TextTexture(line, px, bold)) {
                float x = pos.x;
                // Horizontal alignment is worked out per line, from that line's own width.
                if (h == HAlign::Center) x -= e->w * 0.5f;
                else if (h == HAlign::Right) x -= e->w;
                // The texture is shared by all uses of the same line, so tint and alpha are set
                // again before each copy.
                SDL_SetTextureColorMod(e->tex, s.r, s.g, s.b);
                SDL_SetTextureAlphaMod(e->tex, s.a);
                // Whole pixel positions keep the glyphs sharp, since the texture is then copied
                // without resampling.
                SDL_FRect dst{std::round(x), std::round(y), static_cast<float>(e->w), static_cast<float>(e->h)};
                if (std::fabs(angleDeg) < 0.01f) {
                    SDL_RenderCopyF(renderer_, e->tex, nullptr, &dst);
                } else {  // turn every line about the anchor point
                    // SDL wants the pivot relative to the target rectangle. Giving each line the
                    // same anchor makes a block of several lines turn as one piece.
                    SDL_FPoint pivot{pos.x - dst.x, pos.y - dst.y};
                    SDL_RenderCopyExF(renderer_, e->tex, nullptr, &dst, angleDeg, &pivot, SDL_FLIP_NONE);
                }
            }
        }
        y += skip;
    }
    return true;
}

// Copies the current frame with its top row first. With a window it has to run before Present, as
// SDL leaves the back buffer undefined afterwards.
std::optional<Image8> Gfx::ReadPixels() const {
    if (!renderer_) return std::nullopt;
    Vec2 size = OutputSize();
    Image8 img;
    img.width = static_cast<int>(size.x);
    img.height = static_cast<int>(size.y);
    if (img.width <= 0 || img.height <= 0) return std::nullopt;
    img.rgba.resize(static_cast<std::size_t>(img.width) * img.height * 4);
    // RGBA32 means the bytes R, G, B, A in memory whatever the machine's byte order, which is the
    // layout Image8::At reads.
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, img.rgba.data(), img.width * 4) != 0) {
        Log::Error(std::string("gfx: cannot read pixels: ") + SDL_GetError());
        return std::nullopt;
    }
    return img;
}

// Expects img.rgba to hold width * height * 4 bytes.
bool Gfx::WritePng(const Image8& img, const std::filesystem::path& file) {
    if (img.width <= 0 || img.height <= 0) return false;
    // A copy, so the caller's image keeps its alpha.
    std::vector<std::uint8_t> opaque = img.rgba;
    for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;  // a screen has no holes
    std::error_code ec;
    // An error here is not reported by itself; the write below then fails and logs the path.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    if (!stbi_write_png(file.string().c_str(), img.width, img.height, 4, opaque.data(), img.width * 4)) {
        Log::Error("gfx: cannot write screenshot " + file.string());
        return false;
    }
    return true;
}

// Captures whatever has been drawn so far, so call it once the frame is complete.
bool Gfx::SaveScreenshot(const std::filesystem::path& file) const {
    auto img = ReadPixels();
    if (!img) {
        Log::Error("gfx: nothing to capture for " + file.string());
        return false;
    }
    return WritePng(*img, file);
}

}  // namespace td
