#pragma once
// Frontends: where the engine's frames go and its pointer comes from. The
// window frontend polls SDL and shows frames; the headless one draws only
// offscreen (for screenshots) and takes window events a test pushes.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx.h"
#include "platform/window_fit.h"
#include "scene/input.h"

// SDL stays behind this folder: layers above see only these names.
union SDL_Event;
struct SDL_Cursor;

namespace td {

class Settings;

// What the game answers in a window, set while its scene runs; one set per
// scene context (the program's scenes share the process's).
struct WindowHookSet {
    std::function<void()> onEscape;  // without one, Escape quits
    std::function<void(bool focused)> onFocus;
    // After F11 or Alt+Enter switched full screen.
    std::function<void(bool on)> onFullscreenToggled;
    // Switches full screen (the game's setting); unset without a window.
    std::function<void(bool on)> setFullscreen;

    // The running scene's (Context::Current()).
    static WindowHookSet& Current();
    static WindowHookSet* MakeForContext() { return new WindowHookSet(); }
};

// One hook of the current set, assigned, tested and called as the plain
// function it once was.
template <auto Field>
struct WindowHook {
    template <class F>
    const WindowHook& operator=(F&& f) const {
        WindowHookSet::Current().*Field = std::forward<F>(f);
        return *this;
    }
    explicit operator bool() const { return static_cast<bool>(WindowHookSet::Current().*Field); }
    template <class... A>
    void operator()(A&&... a) const {
        // A copy: the hook may replace itself while it runs.
        auto f = WindowHookSet::Current().*Field;
        f(std::forward<A>(a)...);
    }
};

struct WindowHooks {
    static constexpr WindowHook<&WindowHookSet::onEscape> onEscape{};
    static constexpr WindowHook<&WindowHookSet::onFocus> onFocus{};
    static constexpr WindowHook<&WindowHookSet::onFullscreenToggled> onFullscreenToggled{};
    static constexpr WindowHook<&WindowHookSet::setFullscreen> setFullscreen{};
};

class Frontend {
public:
    virtual ~Frontend() = default;
    // Moves this frame's window events into `input` (a running script owns
    // the pointer). Returns false when the player asked to quit.
    virtual bool Poll(Input& input) = 0;
    // Shows the frame just drawn.
    virtual void Present() {}
    // Sleeps until an event arrives or `seconds` pass (a window at rest).
    virtual void WaitForEvent(double /*seconds*/) {}
    // True once after the window was shown, resized or uncovered: what is
    // on screen must be drawn again even if nothing in the scene changed.
    bool TakeRedraw() {
        const bool r = redraw_;
        redraw_ = false;
        return r;
    }
    // Calls `frame` until it returns false. A browser page calls it once per
    // animation frame instead and never returns.
    virtual void Run(const std::function<bool()>& frame) {
        while (frame()) {}
    }
    virtual bool Headless() const = 0;
    // False when there is nothing to draw into (a headless run with no
    // picture wanted).
    bool CanDraw() const { return gfx_.IsOpen(); }
    Gfx& gfx() { return gfx_; }
    // Asks the running frontend to end the loop, as closing the window does.
    static void RequestQuit();

protected:
    // One window event applied to the pointer; false on a quit request.
    bool Apply(const SDL_Event& ev, Input& input);
    void FitScreen(int width, int height);
    // The drawable can change without an event of its own (full screen on
    // some drivers, a display scale): the screen follows it every frame.
    void FollowDrawable();
    virtual void ToggleFullscreen() { gfx_.ToggleFullscreen(); }
    virtual bool FullscreenNow() const { return gfx_.Fullscreen(); }
    virtual void WindowChanged() {}

    Gfx gfx_;
    PointerButtons buttons_;
    bool redraw_ = true;
};

class WindowFrontend : public Frontend {
public:
    // `exactSize`: the size was asked for; otherwise the remembered window
    // (from `remember`), else the largest 9:16 window the display takes.
    bool Open(const std::string& title, int width, int height, bool exactSize = true, Settings* remember = nullptr);
    ~WindowFrontend() override;
    bool Poll(Input& input) override;
    void Present() override;
    void WaitForEvent(double seconds) override;
    void Run(const std::function<bool()>& frame) override;
    bool Headless() const override { return false; }

protected:
    void ToggleFullscreen() override;
    bool FullscreenNow() const override { return placement_.Attached() ? placement_.Fullscreen() : gfx_.Fullscreen(); }
    void WindowChanged() override { placement_.WindowChanged(); }

private:
    void ShowCursor(Input::Cursor c);
    Input::Cursor shown_ = Input::Cursor::Arrow;
    SDL_Cursor* cursors_[3] = {nullptr, nullptr, nullptr};
    WindowPlacement placement_;
    std::function<bool()> frame_;  // the page's frame callback (browser)
};

class HeadlessFrontend : public Frontend {
public:
    // `pictures`: open an offscreen surface to draw into.
    HeadlessFrontend();
    ~HeadlessFrontend() override;
    void Open(int width, int height, bool pictures);
    // Queues a window event for the next Poll (tests).
    void Push(const SDL_Event& ev);
    bool Poll(Input& input) override;
    bool Headless() const override { return true; }

private:
    std::vector<SDL_Event> queued_;
};

}  // namespace td
