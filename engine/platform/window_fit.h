#pragma once
// Where the game window goes: the first window is the largest 9:16 window
// inside 90% of the display's usable area; afterwards the window's size,
// place and full-screen state are remembered in the stored settings and
// brought back on the next start, moved onto a display that is present.
// Full screen (F11, Alt+Enter, the setting) is the desktop's full screen
// and going back restores the window as it was.
#include <optional>
#include <vector>

struct SDL_Window;

namespace td {

class Settings;

struct WindowRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const WindowRect&) const = default;
};

// The smallest window the game's buttons stay usable in: the window does
// not shrink below it.
inline constexpr int kMinWindowWidth = 360, kMinWindowHeight = 480;

// The largest 9:16 window inside `fraction` of `usable`, centred on it.
WindowRect FirstWindow(const WindowRect& usable, float fraction = 0.9f);
// A size asked for on the command line, centred on `usable`: kept when it
// fits, else shrunk with its shape kept until it does; never below the
// minimum window.
WindowRect FitAskedSize(int width, int height, const WindowRect& usable);
// A remembered window made to fit the displays present: on the display it
// overlaps most (else the first), no larger than its usable area, wholly on it.
WindowRect FitToDisplays(WindowRect r, const std::vector<WindowRect>& usable);

struct StoredWindow {
    WindowRect rect;
    bool fullscreen = false;
};
// The remembered window, when one is stored and sane (positive size).
std::optional<StoredWindow> ReadStoredWindow(const Settings& s);
void WriteStoredWindow(Settings& s, const WindowRect& r);

// The usable area of every display (empty without a video driver).
std::vector<WindowRect> UsableDisplays();

// Keeps one window's placement: opens it where it belongs, toggles full
// screen and back, and remembers the windowed placement as it changes.
class WindowPlacement {
public:
    // The placement to open with: remembered, else the first window; a size
    // asked for on the command line (`forced`) wins over both.
    static WindowRect Initial(const Settings& s, std::optional<WindowRect> forcedSize);
    // The same against given displays (the first is the primary).
    static WindowRect Initial(const Settings& s, std::optional<WindowRect> forcedSize,
                              const std::vector<WindowRect>& displays);
    void Attach(SDL_Window* window, Settings* settings);
    void SetFullscreen(bool on);
    void ToggleFullscreen() { SetFullscreen(!fullscreen_); }
    bool Fullscreen() const { return fullscreen_; }
    bool Attached() const { return window_ != nullptr; }
    // After a move or resize while windowed: remembered for the next start.
    void WindowChanged();

private:
    SDL_Window* window_ = nullptr;
    Settings* settings_ = nullptr;
    bool fullscreen_ = false;
    WindowRect windowed_;
};

}  // namespace td
