// The drawing device: a window or an offscreen surface, its renderer, the
// frame's clear/present/clip, and reading the picture back.
#include "platform/gfx.h"

#include "platform/app_icon.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <system_error>

#include <sys/mman.h>

#include "base/log.h"
#include "draw/png.h"
#include "platform/font_file.h"
#include "platform/gfx_detail.h"
#include "platform/window_fit.h"

namespace td {
using gfx_detail::ToSdl;

// Outside the picture the answer is transparent black, so a caller may sample past an edge. Rows
// are packed without padding: in a picture 10 wide, pixel (3, 2) starts at byte (2 * 10 + 3) * 4 =
// 92.
std::array<std::uint8_t, 4> Image8::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
    const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

namespace {
// Offscreen pixels in a mapping of their own, asking for huge pages: a
// fresh 540x960 picture then costs one page fault instead of 500 (about
// 1.3 ms of the first frame). Without huge pages it is ordinary memory.
// Zero-filled, as SDL's own surfaces are.
void* MapPixels(std::size_t bytes, std::size_t& mapped) {
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    // Rounded up to whole 2 MiB pages: 540x960 at 4 bytes is 2073600 bytes, which fits in one. The
    // caller keeps this length, since it is what munmap needs later.
    mapped = (bytes + kHuge - 1) / kHuge * kHuge;
    // mmap promises only ordinary page alignment, so one huge page extra is reserved to be sure an
    // aligned start lies inside.
    const std::size_t reserve = mapped + kHuge;
    void* raw = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    auto* lo = static_cast<std::uint8_t*>(raw);
    // Rounds up to the next 2 MiB boundary; the mask works because kHuge is a power of two. A 4
    // MiB reservation starting at 3 MiB gives a start at 4 MiB, and 1 MiB is then cut from each
    // end.
    auto* start = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(lo) + kHuge - 1) & ~(kHuge - 1));
    // An already aligned mapping has no head to cut, and munmap refuses a length of zero.
    if (start > lo) munmap(lo, static_cast<std::size_t>(start - lo));
    if (std::uint8_t* end = start + mapped; end < lo + reserve)
        munmap(end, static_cast<std::size_t>(lo + reserve - end));
    madvise(start, mapped, MADV_HUGEPAGE);  // a hint; refused is fine
    return start;
}
}  // namespace

Gfx::Gfx() = default;
Gfx::~Gfx() { Close(); }

bool Gfx::OpenWindow(const std::string& title, int width, int height) {
    // Lets an open Gfx be opened again. Failures after video has started also go through Close,
    // which releases just what has been set up so far.
    Close();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log::Error(std::string("gfx: cannot start video: ") + SDL_GetError());
        return false;
    }
    videoInit_ = true;
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        Log::Error(std::string("gfx: cannot open window: ") + SDL_GetError());
        Close();
        return false;
    }
    // The window's own icon (_NET_WM_ICON on X11), the same picture the desktop's is.
    if (auto icon = DrawAppIcon(64)) {
        // The surface borrows the icon's pixels, so it must be freed before `icon` goes out of
        // scope. SDL keeps its own copy for the window. If any step here fails, the window merely
        // goes without this icon.
        if (SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormatFrom(icon->rgba.data(), icon->width, icon->height, 32,
                                                                   icon->width * 4, SDL_PIXELFORMAT_RGBA32)) {
            SDL_SetWindowIcon(window_, surf);
            SDL_FreeSurface(surf);
        }
    }
    // With vsync, Present waits for the display, which paces the loop. The software fallback below
    // does not ask for it.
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
    // Blending is the resting state of the renderer; Geometry turns it off for opaque shapes and
    // must put it back.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetWindowMinimumSize(window_, kMinWindowWidth, kMinWindowHeight);
    return true;
}

bool Gfx::OpenHeadless(int width, int height) {
    Close();
    width = std::max(1, width);
    height = std::max(1, height);
    // The pitch is an int, so width * 4 has to fit in one.
    if (width > INT_MAX / 4) {
        Log::Error("gfx: cannot create offscreen surface: too wide");
        return false;
    }
    const int pitch = width * 4;
    // Multiplied as size_t, because pitch times height may exceed an int.
    surfacePixels_ = MapPixels(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height), surfaceBytes_);
    if (!surfacePixels_) {
        Log::Error(std::string("gfx: cannot create offscreen surface: ") + std::strerror(errno));
        return false;
    }
    // The surface only borrows the mapping: freeing it leaves the pixels for Close to unmap. The
    // ARGB layout is the one SaveScreenshot unpacks by hand, so the two must change together.
    surface_ = SDL_CreateRGBSurfaceWithFormatFrom(surfacePixels_, width, height, 32, pitch, SDL_PIXELFORMAT_ARGB8888);
    if (!surface_) {
        Log::Error(std::string("gfx: cannot create offscreen surface: ") + SDL_GetError());
        Close();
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

// Releases in reverse order of dependence: fonts before TTF_Quit, the renderer before the surface
// or window it draws into, the surface before its pixels, and video last. Each handle is cleared
// as it goes, so calling this twice, or on a half-opened device, does no harm.
void Gfx::Close() {
    // Listeners run while the renderer still exists, so they can still release textures made with
    // it.
    if (renderer_) onClose.Invoke();
    CloseFonts();
    if (ttfInit_) {
        TTF_Quit();
        ttfInit_ = false;
    }
    if (renderer_) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    if (surface_) SDL_FreeSurface(surface_);
    surface_ = nullptr;
    if (surfacePixels_) munmap(surfacePixels_, surfaceBytes_);
    surfacePixels_ = nullptr;
    surfaceBytes_ = 0;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (videoInit_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoInit_ = false;
    }
}

// Size in pixels: the offscreen surface's if there is one, otherwise the renderer's, and 0x0 when
// nothing is open.
Vec2 Gfx::OutputSize() const {
    if (surface_) return Vec2(surface_->w, surface_->h);
    int w = 0, h = 0;
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
    return Vec2(w, h);
}

// Size in window units, which on a high-DPI display are fewer than the pixels. Without a window
// the two sizes are the same, so WindowToPixel changes nothing.
Vec2 Gfx::WindowSize() const {
    if (!window_) return OutputSize();
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return Vec2(w, h);
}

Vec2 Gfx::WindowToPixel(Vec2 p) const {
    Vec2 win = WindowSize();
    Vec2 out = OutputSize();
    if (win.x <= 0 || win.y <= 0) return p;
    // Each axis scales by itself: with a 400x700 window and 800x1400 pixels, (100, 50) becomes
    // (200, 100).
    return p * (out / win);
}

void Gfx::ToggleFullscreen() {
    if (!window_) return;
    SDL_SetWindowFullscreen(window_, Fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// SDL's desktop flag includes the bit of plain full screen, so this holds for either kind.
bool Gfx::Fullscreen() const { return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }

void Gfx::Clear(Color c) {
    if (!renderer_) return;
    SDL_Color s = ToSdl(c);
    SDL_SetRenderDrawColor(renderer_, s.r, s.g, s.b, s.a);
    SDL_RenderClear(renderer_);
}

void Gfx::Present() {
    // Offscreen, the drawing already sits in the surface and there is nothing to show.
    if (renderer_ && !surface_) SDL_RenderPresent(renderer_);
}

void Gfx::SetClip(std::optional<PixelRect> r) {
    if (!renderer_) return;
    if (!r) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        return;
    }
    // Position rounds down and size rounds up, each by itself: x 10.6 with width 5.2 becomes 10
    // and 6.
    SDL_Rect c{static_cast<int>(std::floor(r->x)), static_cast<int>(std::floor(r->y)),
               static_cast<int>(std::ceil(r->w)), static_cast<int>(std::ceil(r->h))};
    SDL_RenderSetClipRect(renderer_, &c);
}

void Gfx::Geometry(const SDL_Vertex* verts, int count, const int* indices, int indexCount) {
    if (!renderer_ || count < 3) return;
    // On the offscreen surface every triangle is ours to write: the software
    // renderer blends each one through a scratch surface the size of its
    // bounding box, most of a frame with translucent UI on it.
    bool opaque = true;
    // Stops at the first vertex that is not fully opaque; one is enough to need blending.
    for (int i = 0; i < count && opaque; ++i) opaque = verts[i].color.a == 255;
    // Opaque triangles need only OwnRaster to be drawn here, while translucent ones need
    // OwnBlending.
    if (OwnBlending() || (opaque && OwnRaster())) {
        if (indices) {
            BlendGeometry(verts, count, indices, indexCount);
        } else {
            // Vertices without indices are numbered 0, 1, 2 and so on, so BlendGeometry has one
            // form of input to handle. The member vector keeps its capacity between calls.
            scratchSeq_.resize(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i) scratchSeq_[static_cast<std::size_t>(i)] = i;
            BlendGeometry(verts, count, scratchSeq_.data(), count);
        }
        return;
    }
    // At alpha 255 blending would give the source colour anyway, so it is switched off for the
    // call and then restored for the draws that follow.
    if (opaque) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_RenderGeometry(renderer_, nullptr, verts, count, indices, indexCount);
    if (opaque) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

bool Gfx::CopyTargetTo(std::vector<std::uint32_t>& out) {
    if (!OwnRaster()) return false;
    // SDL may hold draw calls back in a batch; until they are flushed, the surface lacks them.
    SDL_RenderFlush(renderer_);
    const std::size_t row = static_cast<std::size_t>(surface_->w), h = static_cast<std::size_t>(surface_->h);
    out.resize(row * h);
    // Copied by row, since the surface's pitch is in bytes and need not equal the packed row of
    // `out`.
    for (std::size_t y = 0; y < h; ++y)
        std::memcpy(&out[y * row], static_cast<std::uint8_t*>(surface_->pixels) + y * surface_->pitch, row * 4);
    return true;
}

bool Gfx::CopyTargetFrom(const std::vector<std::uint32_t>& in) {
    const std::size_t row = surface_ ? static_cast<std::size_t>(surface_->w) : 0;
    // The order matters: surface_->h is read only once OwnRaster has held. A copy whose pixel
    // count differs from the surface's is refused.
    if (!OwnRaster() || in.size() != row * static_cast<std::size_t>(surface_->h)) return false;
    // Draws still queued would otherwise land on top of the restored pixels.
    SDL_RenderFlush(renderer_);
    for (std::size_t y = 0; y < static_cast<std::size_t>(surface_->h); ++y)
        std::memcpy(static_cast<std::uint8_t*>(surface_->pixels) + y * surface_->pitch, &in[y * row], row * 4);
    return true;
}

// Returns packed rows in R, G, B, A byte order on any machine. For a window, call it before
// Present, because the back buffer's content is not guaranteed afterwards.
std::optional<Image8> Gfx::ReadPixels() const {
    if (!renderer_) return std::nullopt;
    Vec2 size = OutputSize();
    Image8 img;
    img.width = static_cast<int>(size.x);
    img.height = static_cast<int>(size.y);
    if (img.width <= 0 || img.height <= 0) return std::nullopt;
    img.rgba.resize(static_cast<std::size_t>(img.width) * img.height * 4);
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, img.rgba.data(), img.width * 4) != 0) {
        Log::Error(std::string("gfx: cannot read pixels: ") + SDL_GetError());
        return std::nullopt;
    }
    return img;
}

bool Gfx::WritePng(const Image8& img, const std::filesystem::path& file) {
    // The row callback below indexes without checks and relies on this test for its bounds.
    if (img.width <= 0 || img.height <= 0 || img.rgba.size() < static_cast<std::size_t>(img.width) * img.height * 4) {
        Log::Error("gfx: cannot write screenshot " + file.string() + ": empty picture");
        return false;
    }
    return WritePngRows(file, img.width, img.height, [&](int y, std::uint8_t* rgb) {
        const std::uint8_t* p = &img.rgba[static_cast<std::size_t>(y) * img.width * 4];
        for (int x = 0; x < img.width; ++x, p += 4, rgb += 3) {  // a screen has no holes: alpha dropped
            rgb[0] = p[0];
            rgb[1] = p[1];
            rgb[2] = p[2];
        }
    });
}

// SDL destroys a renderer's textures along with it, so a Picture has to be gone, or replaced by an
// empty one, before its Gfx closes.
Picture::~Picture() {
    if (tex_) SDL_DestroyTexture(tex_);
}

Picture& Picture::operator=(Picture&& o) noexcept {
    // Assigning a picture to itself would otherwise destroy the texture it is about to keep.
    if (this != &o) {
        if (tex_) SDL_DestroyTexture(tex_);
        tex_ = o.tex_;
        // Leaves just one owner to destroy the texture; DrawPicture skips the emptied source.
        o.tex_ = nullptr;
        w_ = o.w_;
        h_ = o.h_;
        argb_ = std::move(o.argb_);
    }
    return *this;
}

// On failure the result has no texture, and DrawPicture ignores it.
Picture Gfx::MakePicture(const Image8& img) {
    Picture p;
    if (!renderer_) return p;
    p.tex_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, img.width, img.height);
    if (p.tex_) {
        SDL_UpdateTexture(p.tex_, nullptr, img.rgba.data(), img.width * 4);
        SDL_SetTextureBlendMode(p.tex_, SDL_BLENDMODE_BLEND);
        p.w_ = img.width;
        p.h_ = img.height;
        // Where the engine draws its own pixels, a second copy is kept in the surface's layout for
        // BlendPicture.
        if (OwnRaster() && img.rgba.size() >= static_cast<std::size_t>(img.width) * img.height * 4) {
            p.argb_.resize(static_cast<std::size_t>(img.width) * img.height);
            for (std::size_t i = 0; i < p.argb_.size(); ++i) {
                const std::uint8_t* q = &img.rgba[i * 4];
                // Bytes 10 20 30 40 (hex, R G B A) become 0x40102030.
                p.argb_[i] =
                    (std::uint32_t(q[3]) << 24) | (std::uint32_t(q[0]) << 16) | (std::uint32_t(q[1]) << 8) | q[2];
            }
        }
    }
    return p;
}

void Gfx::DrawPicture(const Picture& pic, PixelRect dst, float alpha) {
    if (!renderer_ || !pic.tex_) return;
    // Clamped, then truncated: 0.5 gives 127.
    const auto mod = static_cast<Uint8>(std::clamp(alpha, 0.f, 1.f) * 255.f);
    // At its own size (as the renderer sees the rectangle, whole pixels
    // toward zero) it is ours to blend; stretched, the renderer's.
    if (!pic.argb_.empty() && OwnBlending() && static_cast<int>(dst.w) == pic.w_ && static_cast<int>(dst.h) == pic.h_ &&
        std::fabs(dst.x) < 1e7f && std::fabs(dst.y) < 1e7f) {
        // The limit on x and y in the test above keeps these conversions within an int's range.
        BlendPicture(pic, static_cast<int>(dst.x), static_cast<int>(dst.y), mod);
        return;
    }
    // The modulation stays with the texture, so it is set anew for each draw.
    SDL_SetTextureAlphaMod(pic.tex_, mod);
    SDL_FRect r{dst.x, dst.y, dst.w, dst.h};
    SDL_RenderCopyF(renderer_, pic.tex_, nullptr, &r);
}

bool Gfx::SaveScreenshot(const std::filesystem::path& file) {
    if (OwnRaster()) {  // straight from the surface, a row at a time
        SDL_RenderFlush(renderer_);
        const auto* base = static_cast<const std::uint8_t*>(surface_->pixels);
        return WritePngRows(file, surface_->w, surface_->h, [&](int y, std::uint8_t* rgb) {
            const auto* p =
                reinterpret_cast<const std::uint32_t*>(base + static_cast<std::size_t>(y) * surface_->pitch);
            int x = 0;
            if constexpr (std::endian::native == std::endian::little) {
                // A pixel's RGB is its byte-swapped value shifted down: stored
                // as four bytes, of which the next pixel overwrites the fourth.
                for (; x + 1 < surface_->w; ++x, rgb += 3) {
                    // For 0xFF102030 the swap gives 0x302010FF and the shift 0x00302010, stored as
                    // bytes 10 20 30 00. The loop stops one pixel early because that fourth byte
                    // would run past the end of the row.
                    const std::uint32_t v = __builtin_bswap32(p[x]) >> 8;
                    std::memcpy(rgb, &v, 4);
                }
            }
            // Finishes the last pixel, or does the whole row on a big-endian machine.
            for (; x < surface_->w; ++x, rgb += 3) {
                rgb[0] = static_cast<std::uint8_t>(p[x] >> 16);
                rgb[1] = static_cast<std::uint8_t>(p[x] >> 8);
                rgb[2] = static_cast<std::uint8_t>(p[x]);
            }
        });
    }
    auto img = ReadPixels();
    if (!img) {
        Log::Error("gfx: nothing to capture for " + file.string());
        return false;
    }
    return WritePng(*img, file);
}

}  // namespace td
