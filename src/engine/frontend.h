#pragma once
// Frontends: where the engine's frames go and its pointer comes from. The
// window frontend polls SDL and shows frames; the headless one draws only
// offscreen (for screenshots) and takes window events a test pushes.
#include <SDL_events.h>
#include <SDL_mouse.h>

#include <deque>
#include <string>

#include "engine/gfx.h"
#include "engine/input.h"

namespace td {

class Frontend {
public:
    virtual ~Frontend() = default;
    // Moves this frame's window events into `input` (a running script owns
    // the pointer). Returns false when the player asked to quit.
    virtual bool Poll(Input& input) = 0;
    // Shows the frame just drawn.
    virtual void Present() {}
    virtual bool Headless() const = 0;
    // False when there is nothing to draw into (a headless run with no
    // picture wanted).
    bool CanDraw() const { return gfx_.IsOpen(); }
    Gfx& gfx() { return gfx_; }

protected:
    // One window event applied to the pointer; false on a quit request.
    bool Apply(const SDL_Event& ev, Input& input);
    void FitScreen(int width, int height);

    Gfx gfx_;
    PointerButtons buttons_;
};

class WindowFrontend : public Frontend {
public:
    ~WindowFrontend() override;
    bool Open(const std::string& title, int width, int height);
    bool Poll(Input& input) override;
    void Present() override;
    bool Headless() const override { return false; }

private:
    void ShowCursor(Input::Cursor c);
    Input::Cursor shown_ = Input::Cursor::Arrow;
    SDL_Cursor* cursors_[3] = {nullptr, nullptr, nullptr};
};

class HeadlessFrontend : public Frontend {
public:
    // `pictures`: open an offscreen surface to draw into.
    void Open(int width, int height, bool pictures);
    // Queues a window event for the next Poll (tests).
    void Push(const SDL_Event& ev) { queued_.push_back(ev); }
    bool Poll(Input& input) override;
    bool Headless() const override { return true; }

private:
    std::deque<SDL_Event> queued_;
};

}  // namespace td
