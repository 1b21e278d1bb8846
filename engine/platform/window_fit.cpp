/*
 * Works out where the window opens and keeps track of its windowed place. The free functions are
 * rectangle arithmetic on usable display areas, plus reading and writing the stored settings.
 * Initial picks the opening rectangle from a forced size, a stored window or the default, in that
 * order. Once attached, WindowPlacement records the window's rectangle while it is plainly
 * windowed, and that record is what leaving full screen restores.
 */
#include "platform/window_fit.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "files/settings.h"
#include "files/stored_keys.h"

namespace td {

// With a usable area of 1920x1080 and a fraction of 0.5 the limits are 960x540. The height stays
// 540, since the width would allow 1706, and 540 * 9 / 16 = 303.75 is floored to 303.
WindowRect FirstWindow(const WindowRect& usable, float fraction) {
    const float maxW = usable.w * fraction, maxH = usable.h * fraction;
    // 9:16 portrait: as tall as fits, unless the width runs out first.
    float h = std::min(maxH, maxW * 16.f / 9.f);
    float w = h * 9.f / 16.f;
    WindowRect r;
    r.w = std::max(1, static_cast<int>(std::floor(w)));
    r.h = std::max(1, static_cast<int>(std::floor(h)));
    r.x = usable.x + (usable.w - r.w) / 2;
    r.y = usable.y + (usable.h - r.h) / 2;
    return r;
}

WindowRect FitAskedSize(int width, int height, const WindowRect& usable) {
    const float maxW = static_cast<float>(usable.w), maxH = static_cast<float>(usable.h);
    float w = static_cast<float>(std::max(1, width)), h = static_cast<float>(std::max(1, height));
    // One factor for both sides keeps the shape, and the 1 stops it from enlarging. Asking for
    // 2000x1000 on 1000x800 gives min(1, 0.5, 0.8) = 0.5, so 1000x500.
    const float shrink = std::min({1.f, maxW / w, maxH / h});
    w *= shrink;
    h *= shrink;
    WindowRect r;
    r.w = std::max(kMinWindowWidth, static_cast<int>(std::floor(w)));
    r.h = std::max(kMinWindowHeight, static_cast<int>(std::floor(h)));
    r.x = usable.x + (usable.w - r.w) / 2;
    // The minimum size can exceed a small display. With 400 usable rows and a height of 480,
    // centring would put the top 40 above the area; it stays at the area's top instead.
    r.y = std::max(usable.y, usable.y + (usable.h - r.h) / 2);
    return r;
}

namespace {
long long OverlapArea(const WindowRect& a, const WindowRect& b) {
    long long w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    long long h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    // Both sides are tested because two negative gaps would multiply to a positive area.
    return w > 0 && h > 0 ? w * h : 0;
}
}  // namespace

WindowRect FitToDisplays(WindowRect r, const std::vector<WindowRect>& usable) {
    if (usable.empty()) return r;
    const WindowRect* best = &usable.front();
    // Below any real area, so the first display is taken even without overlap; on a tie the
    // earlier one stays.
    long long bestArea = -1;
    for (const WindowRect& d : usable)
        if (long long a = OverlapArea(r, d); a > bestArea) {
            bestArea = a;
            best = &d;
        }
    const WindowRect& d = *best;
    r.w = std::clamp(r.w, 1, std::max(1, d.w));
    r.h = std::clamp(r.h, 1, std::max(1, d.h));
    // The size is clamped first, so the upper limit here is not below the lower one. On a display
    // from 0 to 1920, a 600 wide window at 1800 moves to 1320.
    r.x = std::clamp(r.x, d.x, d.x + d.w - r.w);
    r.y = std::clamp(r.y, d.y, d.y + d.h - r.h);
    return r;
}

std::optional<StoredWindow> ReadStoredWindow(const Settings& s) {
    if (!s.HasKey(keys::kWindowW) || !s.HasKey(keys::kWindowH)) return std::nullopt;
    StoredWindow w;
    w.rect = {s.GetInt(keys::kWindowX, 0), s.GetInt(keys::kWindowY, 0), s.GetInt(keys::kWindowW, 0),
              s.GetInt(keys::kWindowH, 0)};
    // Sizes from 100 to 20000 pass. The position is not checked here; FitToDisplays corrects it
    // when displays are known.
    if (w.rect.w < 100 || w.rect.h < 100 || w.rect.w > 20000 || w.rect.h > 20000) return std::nullopt;
    w.fullscreen = s.GetInt(keys::kFullscreen, 0) == 1;
    return w;
}

// Stores the rectangle only; the full-screen key read above is not touched.
void WriteStoredWindow(Settings& s, const WindowRect& r) {
    s.SetInt(keys::kWindowX, r.x);
    s.SetInt(keys::kWindowY, r.y);
    s.SetInt(keys::kWindowW, r.w);
    s.SetInt(keys::kWindowH, r.h);
}

std::vector<WindowRect> UsableDisplays() {
    std::vector<WindowRect> out;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return out;
    for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayUsableBounds(i, &r) == 0 && r.w > 0 && r.h > 0) out.push_back({r.x, r.y, r.w, r.h});
    }
    return out;
}

WindowRect WindowPlacement::Initial(const Settings& s, std::optional<WindowRect> forcedSize) {
    return Initial(s, forcedSize, UsableDisplays());
}

WindowRect WindowPlacement::Initial(const Settings& s, std::optional<WindowRect> forcedSize,
                                    const std::vector<WindowRect>& displays) {
    // Without a known display a 600x1066 area stands in, and a stored window is then returned
    // unchanged.
    const WindowRect primary = displays.empty() ? WindowRect{0, 0, 600, 1066} : displays.front();
    // Only the width and height of the forced rectangle count.
    if (forcedSize) return FitAskedSize(forcedSize->w, forcedSize->h, primary);
    if (auto stored = ReadStoredWindow(s)) return FitToDisplays(stored->rect, displays);
    return FirstWindow(primary);
}

void WindowPlacement::Attach(SDL_Window* window, Settings* settings) {
    window_ = window;
    settings_ = settings;
    fullscreen_ = false;
    WindowChanged();
}

void WindowPlacement::WindowChanged() {
    if (!window_ || fullscreen_) return;
    // The size in these states is not one to come back to, so the last windowed record is kept.
    if (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) return;
    WindowRect r;
    SDL_GetWindowPosition(window_, &r.x, &r.y);
    SDL_GetWindowSize(window_, &r.w, &r.h);
    // Without a window manager nothing holds the minimum size: put it back.
    if (r.w < kMinWindowWidth || r.h < kMinWindowHeight) {
        r.w = std::max(r.w, kMinWindowWidth);
        r.h = std::max(r.h, kMinWindowHeight);
        SDL_SetWindowSize(window_, r.w, r.h);
    }
    windowed_ = r;
    if (settings_) WriteStoredWindow(*settings_, r);
}

void WindowPlacement::SetFullscreen(bool on) {
    if (!window_ || on == fullscreen_) return;
    if (on) {
        // Must come before the flag is set, or WindowChanged would return without recording.
        WindowChanged();  // the window to come back to
        fullscreen_ = true;
        // The whole display, borderless: works with and without a window
        // manager (without one, the full-screen flag alone leaves the X
        // window at its old size while the drawing is made for the display).
        SDL_Rect d;
        // SDL gives a negative index on failure; display 0 is used then.
        if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &d) == 0) {
            SDL_SetWindowBordered(window_, SDL_FALSE);
            SDL_SetWindowPosition(window_, d.x, d.y);
            SDL_SetWindowSize(window_, d.w, d.h);
        }
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        fullscreen_ = false;
        SDL_SetWindowFullscreen(window_, 0);
        SDL_SetWindowBordered(window_, SDL_TRUE);
        // Some window managers keep the full-screen size: put it back by hand.
        if (windowed_.w > 0) {
            // A recorded width of 0 means WindowChanged never saw the window in a plain state, so
            // there is nothing to restore.
            SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
            SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
        }
    }
}

}  // namespace td
