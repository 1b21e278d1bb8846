#pragma once
// Drawing back end over SDL_Renderer: a window, or an offscreen surface for
// headless runs and pictures. Everything here is in output pixels (y down).
#include <array>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/event.h"
#include "base/math.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Vertex;
typedef struct _TTF_Font TTF_Font;

namespace td {

class FontFile;

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

struct PixelRect {
    float x = 0, y = 0, w = 0, h = 0;
    bool Contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
};

// An RGBA8 copy of the render target.
struct Image8 {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    // {r,g,b,a} at (x, y); zeros outside.
    std::array<std::uint8_t, 4> At(int x, int y) const;
};

// A picture kept by the renderer to be drawn many times (a texture). Free
// it before its Gfx closes (Gfx::onClose is the moment).
class Picture {
public:
    Picture() = default;
    ~Picture();
    Picture(Picture&& o) noexcept : tex_(o.tex_), w_(o.w_), h_(o.h_), argb_(std::move(o.argb_)) { o.tex_ = nullptr; }
    Picture& operator=(Picture&& o) noexcept;
    explicit operator bool() const { return tex_ != nullptr; }

private:
    friend class Gfx;
    SDL_Texture* tex_ = nullptr;
    int w_ = 0, h_ = 0;
    // Its pixels as ARGB words, kept when the target is ours to blend it into.
    std::vector<std::uint32_t> argb_;
};

class Gfx {
public:
    Gfx();
    ~Gfx();
    Gfx(const Gfx&) = delete;
    Gfx& operator=(const Gfx&) = delete;

    // Window (resizable, high-DPI), accelerated + vsync renderer, falling
    // back to software. Initialises SDL video itself.
    bool OpenWindow(const std::string& title, int width = 540, int height = 960);
    // Offscreen RGB surface with the software renderer; needs no video driver.
    bool OpenHeadless(int width = 540, int height = 960);
    void Close();
    // Raised by Close() while the renderer still exists (release textures here).
    Event<> onClose;

    bool IsOpen() const { return renderer_ != nullptr; }
    // Whether triangles go straight to the offscreen surface through our
    // own rasteriser (and the target can be copied out and back).
    bool OwnRaster() const;
    // Whether translucent triangles are blended by that rasteriser too
    // (the default there). Off, they go through the renderer's own blending,
    // as in a window: the pictures of both can then be compared.
    bool OwnBlending() const { return OwnRaster() && !rendererBlending_; }
    void SetRendererBlending(bool on) { rendererBlending_ = on; }
    bool Headless() const { return surface_ != nullptr; }
    SDL_Renderer* Renderer() const { return renderer_; }
    SDL_Window* Window() const { return window_; }
    // Size of the render target in pixels (differs from the window size on
    // high-DPI displays).
    Vec2 OutputSize() const;
    Vec2 WindowSize() const;
    // Window coordinates (mouse events) to output pixels.
    Vec2 WindowToPixel(Vec2 p) const;
    void ToggleFullscreen();
    bool Fullscreen() const;

    void Clear(Color c);
    void Present();
    void SetClip(std::optional<PixelRect> r);

    // Filled shapes. `aa` adds a one-pixel fading fringe outside the edge.
    void Triangles(std::span<const Vec2> pts, Color c);  // every 3 points a triangle
    void Geometry(const SDL_Vertex* verts, int count, const int* indices = nullptr, int indexCount = 0);
    void ConvexPolygon(std::span<const Vec2> pts, Color c, bool aa = true);
    void Rect(PixelRect r, Color c);
    void RoundedRect(PixelRect r, float radius, Color c, bool aa = true);
    void Circle(Vec2 centre, float radius, Color c, bool aa = true);
    void Ring(Vec2 centre, float outer, float inner, Color c, bool aa = true);
    // The closed band between two outlines of equal length (a ring of any shape).
    void Band(std::span<const Vec2> outer, std::span<const Vec2> inner, Color c, bool aa = true);
    void Polyline(std::span<const Vec2> pts, float width, Color c, bool closed = false, bool aa = true);
    void Line(Vec2 a, Vec2 b, float width, Color c) {
        Vec2 p[2] = {a, b};
        Polyline(p, width, c);
    }

    // Text in DejaVu Sans (or the "font_path" setting). `size` is the pixel
    // height of the font; `scale` stretches the lines made at that size (for
    // text whose size is animated: one picture per string, not one per
    // frame). Returns false, drawing nothing, when no font loads.
    bool Text(const std::string& text, Vec2 pos, float size, Color c, HAlign h = HAlign::Left, VAlign v = VAlign::Top,
              bool bold = false, float angleDeg = 0, float scale = 1);
    Vec2 MeasureText(const std::string& text, float size, bool bold = false);
    bool FontAvailable();
    // Pixels of the rendered lines kept for reuse, and their bound.
    std::size_t TextCacheBytes() const { return textBytes_; }
    static constexpr std::size_t kTextCacheBytes = 1u << 20;  // a frame needs a few hundred KB
    // Use exactly these font files instead of the search (empty = search).
    void SetFontFiles(std::vector<std::filesystem::path> regular, std::vector<std::filesystem::path> bold);

    // The whole offscreen picture copied out and back, for a frame to start
    // from what did not change. False (nothing copied) on other targets.
    bool CopyTargetTo(std::vector<std::uint32_t>& out);
    bool CopyTargetFrom(const std::vector<std::uint32_t>& in);

    // `img` kept as a picture on the renderer (alpha-blended when drawn);
    // empty when it cannot be made.
    Picture MakePicture(const Image8& img);
    // Draws `pic` stretched over `dst`, its alpha times `alpha` (0..1).
    void DrawPicture(const Picture& pic, PixelRect dst, float alpha);

    std::optional<Image8> ReadPixels() const;
    // Writes the current target as an opaque PNG. Logs and returns false on failure.
    bool SaveScreenshot(const std::filesystem::path& file);
    static bool WritePng(const Image8& img, const std::filesystem::path& file);

    // Points around a circle, reused by the shape code and scene renderers.
    static int CircleSegments(float radius);

private:
    struct TextEntry {
        SDL_Texture* tex = nullptr;
        int w = 0, h = 0;
        // The line's coverage (its alpha, the colour being white), kept when
        // the target is ours to blend it into; empty otherwise.
        std::vector<std::uint8_t> cover;
        std::list<std::string>::iterator lru;
    };
    struct FontEntry {
        TTF_Font* font = nullptr;  // null: no font file loads at this size
        std::uint64_t used = 0;
    };
    TTF_Font* Font(int size, bool bold);
    FontFile* OpenFontFile(const std::filesystem::path& file);
    const TextEntry* TextTexture(const std::string& text, int size, bool bold);
    void FreeText();
    void CloseFonts();  // and the text made with them
    void Fringe(std::span<const Vec2> ring, bool closed, Color c, float sign);
    // Blended indexed triangles; on the offscreen surface written directly.
    void BlendGeometry(const SDL_Vertex* verts, int count, const int* indices, int indexCount);
    // A convex polygon of one colour on the offscreen surface, a run a row,
    // covering the pixels its triangles would. False (nothing drawn) when
    // the target is not ours or the corners, on whole pixels, are no longer
    // convex.
    bool FillConvex(std::span<const Vec2> pts, Color c);
    // An upright, unscaled line of text at whole pixel (x, y), blended as
    // the renderer blends its texture tinted `c` (bytes r, g, b, a).
    void BlendText(const TextEntry& e, int x, int y, const std::uint8_t (&c)[4]);
    // A picture at its own size at whole pixel (x, y), its alpha times
    // `alpha` (0-255), blended as the renderer blends its texture.
    void BlendPicture(const Picture& pic, int x, int y, int alpha);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Surface* surface_ = nullptr;
    void* surfacePixels_ = nullptr;  // the offscreen surface's memory, mapped by us
    std::size_t surfaceBytes_ = 0;
    bool videoInit_ = false;
    bool ttfInit_ = false;
    bool fontWarned_ = false;
    bool fontPathChecked_ = false;
    bool lineWarned_ =
        false;  // a line too large to make, said once  // the "font_path" setting, said once when unusable
    std::vector<std::filesystem::path> fontFiles_[2];
    std::unordered_map<int, FontEntry> fonts_;  // key: size*2 + bold
    // Each font file opened once; every size reads from it.
    std::unordered_map<std::string, std::unique_ptr<FontFile>> openFontFiles_;
    std::uint64_t fontClock_ = 0;
    std::unordered_map<std::string, TextEntry> text_;
    std::list<std::string> textLru_;
    std::size_t textBytes_ = 0;
    std::vector<SDL_Vertex> scratch_;
    std::vector<int> scratchIdx_;
    std::vector<int> scratchSeq_;
    std::vector<std::int64_t> scratchLo_,
        scratchHi_;  // a convex fill's runs  // 0, 1, 2...: the indices of unindexed geometry
    bool rendererBlending_ = false;
};

// The font files to try, in order: the "font_path" setting, then the
// usual places of DejaVu Sans.
std::vector<std::filesystem::path> FontCandidates(bool bold);

}  // namespace td
