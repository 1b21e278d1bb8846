// Text: font files, fonts per size, and a cache of rendered lines.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>

#include "base/log.h"
#include "files/settings.h"
#include "files/stored_keys.h"
#include "platform/font_file.h"
#include "platform/gfx.h"
#include "platform/gfx_detail.h"

namespace td {
using gfx_detail::ToSdl;

namespace {
// Fonts are kept open for this many sizes, the least recently used
// closing first (as rendered lines go, past Gfx::kTextCacheBytes).
constexpr std::size_t kFontSizesMax = 12;
// No line is made wider than this; and none taller than a few times the
// asked size: a damaged font can claim glyphs of any size, and a line is
// one picture of width x height pixels.
constexpr int kMaxLineWidth = 16384;
// The fixed 64 pixels give small sizes headroom: size 1 may reach 68 pixels and size 16 may reach
// 128.
int MaxLineHeight(int size) { return 4 * size + 64; }

// A face whose lines at `size` would be absurdly large is a damaged file.
bool SaneFace(TTF_Font* f, int size) {
    int w = 0, h = 0;
    // The checks run left to right, so w and h are judged only once TTF_SizeUTF8 has succeeded. At
    // size 16 the sample may be 512 pixels wide and 128 tall.
    return TTF_FontHeight(f) > 0 && TTF_FontHeight(f) <= MaxLineHeight(size) && TTF_SizeUTF8(f, "Hg 0", &w, &h) == 0 &&
           w >= 0 && w <= 4 * MaxLineHeight(size) && h <= MaxLineHeight(size);
}
}  // namespace

// Lists paths in order of preference without checking that a font is there; Font() tries them in
// turn. The "font_path" setting goes ahead of the system folders, and a bold request ends with the
// whole regular list.
std::vector<std::filesystem::path> FontCandidates(bool bold) {
    std::vector<std::filesystem::path> out;
    const char* file = bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf";
    std::string custom = Settings::Current().GetString(keys::kFontPath);
    if (!custom.empty()) {
        std::filesystem::path p(custom);
        std::error_code ec;
        // A path that does not exist counts as a file here, not a folder; with ec passed, a failed
        // lookup does not throw.
        if (std::filesystem::is_directory(p, ec)) {
            out.push_back(p / file);
        } else {
            // For "/a/Foo.ttf" the bold list starts with "/a/Foo-Bold.ttf", then "/a/Foo.ttf"
            // itself.
            if (bold) out.push_back(p.parent_path() / (p.stem().string() + "-Bold" + p.extension().string()));
            out.push_back(p);
        }
    }
    for (const char* dir : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/TTF", "/usr/share/fonts/dejavu",
                            "/usr/local/share/fonts"}) {
        out.push_back(std::filesystem::path(dir) / file);
    }
    if (bold) {  // a bold face is optional; regular will do
        // Passing false ends the recursion after one level.
        auto reg = FontCandidates(false);
        out.insert(out.end(), reg.begin(), reg.end());
    }
    return out;
}

// Why the player's "font_path" cannot be used ("" when it can), so that
// passing it over for the usual font is said rather than silent.
std::string FontPathProblem(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path file = path;
    const fs::file_status st = fs::status(path, ec);
    // exists() is also false when the status could not be read, for example in a folder that may
    // not be searched; the system's own message is then given.
    if (!fs::exists(st)) return ec && ec != std::errc::no_such_file_or_directory ? ec.message() : "does not exist";
    if (fs::is_directory(st)) {
        // Only the regular face is required of a folder, as bold can fall back to it.
        file = path / "DejaVuSans.ttf";
        if (!fs::is_regular_file(file, ec)) return "is a folder and has no DejaVuSans.ttf";
    } else if (!fs::is_regular_file(st)) {
        return "is not a regular file";
    }
    std::string error;
    auto opened = FontFile::Open(file, error);
    // The caller's message already names the path, so a leading "path: " is cut off; rfind with
    // position 0 matches only at the start.
    if (!opened) return error.rfind(file.string() + ": ", 0) == 0 ? error.substr(file.string().size() + 2) : error;
    SDL_RWops* rw = opened->NewReader();
    // The 1 hands rw over to SDL_ttf, which closes it even when opening fails. The font is closed
    // again before `opened`, which it reads from, goes out of scope.
    TTF_Font* f = rw ? TTF_OpenFontRW(rw, 1, 16) : nullptr;
    if (!f) return std::string("is not a font file that can be read (") + TTF_GetError() + ")";
    const bool sane = SaneFace(f, 16);
    TTF_CloseFont(f);
    return sane ? "" : "claims glyphs far larger than asked (a damaged file?)";
}

// Returns the open font for a size and weight, opening it on first use. A failed search is stored
// as a null entry too, so it is not repeated for every line drawn. fonts_ keeps ownership, and a
// later call for another size may close this font, so the pointer should not be held on to.
TTF_Font* Gfx::Font(int size, bool bold) {
    // Size 16 gives 32 for regular and 33 for bold, so the two never collide.
    int key = size * 2 + (bold ? 1 : 0);
    if (auto it = fonts_.find(key); it != fonts_.end()) {
        // fontClock_ counts uses rather than time; the entry with the smallest value is the one
        // evicted.
        it->second.used = ++fontClock_;
        return it->second.font;
    }
    if (!ttfInit_) {
        if (TTF_Init() != 0) {
            if (!fontWarned_) Log::Error(std::string("gfx: cannot start font rendering: ") + TTF_GetError());
            fontWarned_ = true;
            // ttfInit_ stays false, so a size without an entry tries TTF_Init again, while
            // fontWarned_ keeps the log to one line.
            fonts_[key] = FontEntry{nullptr, ++fontClock_};
            return nullptr;
        }
        ttfInit_ = true;
    }
    if (fonts_.size() >= kFontSizesMax) {  // lines already made keep their pictures
        auto oldest = std::min_element(fonts_.begin(), fonts_.end(),
                                       [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
        if (oldest->second.font) TTF_CloseFont(oldest->second.font);
        fonts_.erase(oldest);
    }
    TTF_Font* f = nullptr;
    std::error_code ec;
    const auto& chosen = fontFiles_[bold ? 1 : 0];
    std::string pathProblem;
    // The setting matters only while SetFontFiles has given no list for this weight. It is probed
    // once, until SetFontFiles clears the flag.
    const std::string custom = chosen.empty() ? Settings::Current().GetString(keys::kFontPath) : "";
    if (!custom.empty() && !fontPathChecked_) {
        fontPathChecked_ = true;
        pathProblem = FontPathProblem(custom);
    }
    std::filesystem::path used;
    // A candidate that fails at any stage, from a missing file to absurd glyph sizes, just passes
    // the turn to the next.
    for (const auto& p : chosen.empty() ? FontCandidates(bold) : chosen) {
        if (!std::filesystem::is_regular_file(p, ec)) continue;
        FontFile* file = OpenFontFile(p);
        SDL_RWops* rw = file ? file->NewReader() : nullptr;
        f = rw ? TTF_OpenFontRW(rw, 1, size) : nullptr;
        if (f && !SaneFace(f, size)) {
            TTF_CloseFont(f);
            // Without this reset, a rejected last candidate would leave a closed font to be cached
            // and returned.
            f = nullptr;
        }
        if (f) {
            used = p;
            break;
        }
    }
    if (!pathProblem.empty()) {
        Log::Warn("gfx: font_path \"" + custom + "\" " + pathProblem + "; " +
                  (f ? "using the usual font from " + used.parent_path().string()
                     : std::string("no other font found either")));
        if (!f) fontWarned_ = true;  // that line said it
    }
    if (!f && !fontWarned_) {
        fontWarned_ = true;
        Log::Warn("gfx: no font found (set \"font_path\" or install DejaVu Sans); text is not drawn");
    }
    fonts_[key] = FontEntry{f, ++fontClock_};
    return f;
}

// Every size reads from the one FontFile of its face: each block of the
// file is read once (opened from the file itself, each size read it again
// in hundreds of small reads).
FontFile* Gfx::OpenFontFile(const std::filesystem::path& file) {
    const std::string key = file.string();
    if (auto it = openFontFiles_.find(key); it != openFontFiles_.end()) return it->second.get();
    std::string error;
    auto opened = FontFile::Open(file, error);
    // A failure is not stored, so the next size that comes to this path tries it again.
    if (!opened) return nullptr;
    return (openFontFiles_[key] = std::move(opened)).get();
}

// Open fonts must go first: they are cached by size and weight, not by path, so the old faces
// would go on being found. Clearing the flags lets problems with the new files be logged again.
void Gfx::SetFontFiles(std::vector<std::filesystem::path> regular, std::vector<std::filesystem::path> bold) {
    CloseFonts();
    fontWarned_ = false;
    fontPathChecked_ = false;
    lineWarned_ = false;
    fontFiles_[0] = std::move(regular);
    fontFiles_[1] = std::move(bold);
}

// This is a real load through Font(), so it may log a warning and leaves size 16 in the cache.
bool Gfx::FontAvailable() { return Font(16, false) != nullptr; }

void Gfx::CloseFonts() {
    // Rendered lines do not record their face in the key, so they would outlive a change of font
    // if kept.
    FreeText();
    for (auto& [key, f] : fonts_)
        if (f.font) TTF_CloseFont(f.font);
    fonts_.clear();
    openFontFiles_.clear();  // only once no font reads them
}

// The map, the recency list and the byte count describe the same lines and have to be emptied
// together.
void Gfx::FreeText() {
    for (auto& [k, e] : text_)
        if (e.tex) SDL_DestroyTexture(e.tex);
    text_.clear();
    textLru_.clear();
    textBytes_ = 0;
}

// Returns the picture of a single line, rendering it on a miss, or null if it cannot be made. The
// entry belongs to the cache and a later call may evict it, so use it before asking for another
// line.
const Gfx::TextEntry* Gfx::TextTexture(const std::string& text, int size, bool bold) {
    std::string key = std::to_string(size) + (bold ? "b" : "r") + '\x1f' + text;
    if (auto it = text_.find(key); it != text_.end()) {
        // splice moves the list node without invalidating iterators, so the one stored in the
        // entry stays good.
        textLru_.splice(textLru_.begin(), textLru_, it->second.lru);
        return &it->second;
    }
    TTF_Font* f = Font(size, bold);
    if (!f || !renderer_) return nullptr;
    int w = 0, h = 0;
    // Measuring comes before rendering, so an oversized picture is never allocated.
    if (TTF_SizeUTF8(f, text.c_str(), &w, &h) != 0 || w > kMaxLineWidth || h > MaxLineHeight(size)) {
        if (!lineWarned_)
            Log::Warn("gfx: a line of text would be " + std::to_string(w) + " x " + std::to_string(h) +
                      " pixels at size " + std::to_string(size) + "; not drawn");
        lineWarned_ = true;
        return nullptr;
    }
    // Rendered in white so that one cached picture serves every colour; the tint is applied when
    // drawing.
    SDL_Surface* surf = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!surf) return nullptr;
    SDL_Texture* tex = SDL_CreateTextureFromSurface(renderer_, surf);
    TextEntry e;
    e.w = surf->w;
    e.h = surf->h;
    // BlendText needs the glyph coverage in ordinary memory. The loop reads 32-bit pixels with
    // alpha in the top byte, hence the format test.
    if (tex && OwnRaster() && surf->format->format == SDL_PIXELFORMAT_ARGB8888 && !SDL_MUSTLOCK(surf)) {
        e.cover.resize(static_cast<std::size_t>(e.w) * e.h);
        for (int y = 0; y < e.h; ++y) {
            // The pitch is in bytes and may exceed 4 * w, so the row is found before the cast to
            // pixels.
            const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(surf->pixels) +
                                                                     y * surf->pitch);
            for (int x = 0; x < e.w; ++x) e.cover[static_cast<std::size_t>(y) * e.w + x] = row[x] >> 24;
        }
    }
    SDL_FreeSurface(surf);
    if (!tex) return nullptr;
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    e.tex = tex;
    // A 200 x 20 line counts 16000 bytes, plus 4000 if it has coverage. Eviction below must
    // subtract by the same formula, or textBytes_ drifts.
    const std::size_t bytes = static_cast<std::size_t>(e.w) * e.h * 4 + e.cover.size();
    // Evicts from the least recently used end. The test for empty ends the loop for a line larger
    // than the whole budget, which is then kept alone.
    while (!text_.empty() && textBytes_ + bytes > kTextCacheBytes) {
        auto old = text_.find(textLru_.back());
        textBytes_ -= static_cast<std::size_t>(old->second.w) * old->second.h * 4 + old->second.cover.size();
        SDL_DestroyTexture(old->second.tex);
        text_.erase(old);
        textLru_.pop_back();
    }
    textBytes_ += bytes;
    textLru_.push_front(key);
    e.lru = textLru_.begin();
    return &text_.emplace(key, e).first->second;
}

namespace {
// Returns at least one line, even for empty text. "a\n" gives "a" and "", so a trailing newline
// takes up height, and "\r\n" acts as "\n".
std::vector<std::string> SplitLines(const std::string& s) {
    std::vector<std::string> out(1);
    for (char ch : s) {
        if (ch == '\n')
            out.emplace_back();
        else if (ch != '\r')
            out.back().push_back(ch);
    }
    return out;
}
int FontPixels(float size) { return std::clamp(static_cast<int>(std::lround(size)), 1, 512); }
}  // namespace

// The width is that of the widest line and the height counts empty lines, matching the spacing
// Text() uses at scale 1.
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

// False means that there is no font or no renderer. Text that is empty, transparent or off screen
// still returns true, as does a line that could not be rendered.
bool Gfx::Text(const std::string& text, Vec2 pos, float size, Color c, HAlign h, VAlign v, bool bold, float angleDeg,
               float scale) {
    int px = FontPixels(size);
    TTF_Font* f = Font(px, bold);
    if (!f || !renderer_) return false;
    if (c.a <= 0 || text.empty() || !(scale > 0)) return true;
    auto lines = SplitLines(text);
    float skip = static_cast<float>(TTF_FontLineSkip(f)) * scale;
    // With a skip of 20, three lines make 60; Middle at y = 100 starts the first line at 70.
    float total = skip * lines.size();
    float y = pos.y;
    if (v == VAlign::Middle)
        y -= total * 0.5f;
    else if (v == VAlign::Bottom)
        y -= total;
    SDL_Color s = ToSdl(c);
    // A line that starts below the target, or ends well above it, shows
    // nothing: it is not shaped or rasterised (a panel waiting off screen).
    const bool upright = std::fabs(angleDeg) < 0.01f;
    const float bottom = OutputSize().y;
    // Twice the line height is a margin for glyphs reaching below their line: at height 20, skip
    // 22 and scale 1, a line is dropped only when its top is above -45.
    const float reach = 2.f * static_cast<float>(std::max(TTF_FontHeight(f), TTF_FontLineSkip(f))) * scale;
    for (const auto& line : lines) {
        const float top = std::round(y);
        // Turned text is exempt, as rotation can bring a line into view from outside.
        const bool unseen = upright && (top >= bottom + 1 || top + reach < -1);
        if (!line.empty() && !unseen) {
            if (const TextEntry* e = TextTexture(line, px, bold)) {
                const float w = e->w * scale;
                float x = pos.x;
                if (h == HAlign::Center)
                    x -= w * 0.5f;
                else if (h == HAlign::Right)
                    x -= w;
                const bool placeable = std::fabs(x) < 1e7f;  // whole pixels in an int
                // Direct blending copies coverage pixel for pixel, so it takes only unscaled,
                // unturned lines; the rest go through the renderer.
                if (upright && scale == 1 && placeable && !e->cover.empty() && OwnBlending()) {
                    const std::uint8_t tint[4] = {s.r, s.g, s.b, s.a};
                    BlendText(*e, static_cast<int>(std::round(x)), static_cast<int>(top), tint);
                    y += skip;
                    continue;
                }
                // The texture is shared by all draws of this line, so colour, alpha and scale mode
                // are set afresh each time.
                SDL_SetTextureColorMod(e->tex, s.r, s.g, s.b);
                SDL_SetTextureAlphaMod(e->tex, s.a);
                SDL_SetTextureScaleMode(e->tex, scale == 1 ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
                SDL_FRect dst{std::round(x), top, w, e->h * scale};
                if (upright) {
                    SDL_RenderCopyF(renderer_, e->tex, nullptr, &dst);
                } else {  // turn every line about the anchor point
                    // SDL takes the pivot relative to dst: with the anchor at x = 100 and dst.x =
                    // 90 it is 10. Each line gets its own, so the block turns as one piece.
                    SDL_FPoint pivot{pos.x - dst.x, pos.y - dst.y};
                    SDL_RenderCopyExF(renderer_, e->tex, nullptr, &dst, angleDeg, &pivot, SDL_FLIP_NONE);
                }
            }
        }
        y += skip;
    }
    return true;
}

}  // namespace td
