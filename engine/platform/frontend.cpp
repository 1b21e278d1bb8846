/*
 * Turns SDL events into engine input and keeps Screen in step with the size of the drawable. Both
 * native Poll methods start the buttons' new poll, then pass each pending event to Apply, which
 * updates pointer, keys and the redraw flag and calls the window hooks. A quit makes Poll return
 * false only after the remaining events have been applied. The window frontend drains SDL's queue,
 * the headless one its own list.
 */
#include "platform/frontend.h"

#include <SDL.h>

#include "draw/camera.h"
#include "scene/context.h"

namespace td {

WindowHookSet& WindowHookSet::Current() { return Context::Current().Get<WindowHookSet>(); }

void Frontend::RequestQuit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

// The drawable's size wins over the requested one, because a high-DPI window has more pixels than
// units: 400x700 at scale 2 gives a Screen of 800x1400.
void Frontend::FitScreen(int width, int height) {
    if (gfx_.IsOpen()) {
        Vec2 sz = gfx_.OutputSize();
        Screen::Set(static_cast<int>(sz.x), static_cast<int>(sz.y));
    } else {
        Screen::Set(width, height);
    }
}

bool Frontend::Apply(const SDL_Event& ev, Input& input) {
    PointerState& ptr = input.pointer;
    if (ev.type == SDL_WINDOWEVENT || ev.type == SDL_RENDER_TARGETS_RESET || ev.type == SDL_RENDER_DEVICE_RESET)
        redraw_ = true;
    switch (ev.type) {
        case SDL_QUIT: return false;
        case SDL_KEYDOWN: {
            const SDL_Keycode key = ev.key.keysym.sym;
            const Uint16 mod = ev.key.keysym.mod;
            if (key == SDLK_ESCAPE) {
                // Without a hook any Escape quits; with one, a held key calls it only once.
                if (!WindowHooks::onEscape) return false;
                if (!ev.key.repeat) WindowHooks::onEscape();
                break;
            }
            if (key == SDLK_F11 || (key == SDLK_RETURN && (mod & KMOD_ALT))) {
                // A held key would otherwise keep switching back and forth.
                if (ev.key.repeat) break;
                ToggleFullscreen();
                if (WindowHooks::onFullscreenToggled) WindowHooks::onFullscreenToggled(FullscreenNow());
                break;
            }
            if (!input.script) {
                // Repeats too: a held arrow key keeps moving a corner.
                const std::string name = SDL_GetKeyName(key);
                input.PushKey({name, (mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0});
                input.SetKeyHeld(name, true);
            }
            break;
        }
        // Releases count even while a script runs, so a key pressed before it started does not
        // stay held.
        case SDL_KEYUP: input.SetKeyHeld(SDL_GetKeyName(ev.key.keysym.sym), false); break;
        case SDL_WINDOWEVENT:
            switch (ev.window.event) {
                // Screen takes the new size before WindowChanged is told.
                case SDL_WINDOWEVENT_SIZE_CHANGED: FollowDrawable(); [[fallthrough]];
                case SDL_WINDOWEVENT_MOVED: WindowChanged(); break;
                // The pointer counts as absent until the next motion or left button event.
                case SDL_WINDOWEVENT_LEAVE: ptr.present = false; break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    if (WindowHooks::onFocus) WindowHooks::onFocus(ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
                    break;
                default: break;
            }
            break;
        case SDL_MOUSEMOTION:
            if (!input.script) {
                // SDL reports window units, while the pointer is kept in drawable pixels.
                ptr.position = gfx_.WindowToPixel({float(ev.motion.x), float(ev.motion.y)});
                ptr.present = true;
                // SDL marks the mouse events it makes from a finger.
                ptr.kind = ev.motion.which == SDL_TOUCH_MOUSEID ? PointerKind::Touch : PointerKind::Mouse;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (!input.script && ev.button.button == SDL_BUTTON_LEFT) {
                // The position is set before OnButton, so a press lands where it happened even if
                // no motion event came first.
                ptr.position = gfx_.WindowToPixel({float(ev.button.x), float(ev.button.y)});
                ptr.present = true;
                ptr.kind = ev.button.which == SDL_TOUCH_MOUSEID ? PointerKind::Touch : PointerKind::Mouse;
                buttons_.OnButton(ptr, ev.type == SDL_MOUSEBUTTONDOWN);
            }
            break;
        default: break;
    }
    return true;
}

void Frontend::FollowDrawable() {
    if (!gfx_.IsOpen()) return;
    Vec2 sz = gfx_.OutputSize();
    // This runs on every window poll, so Screen is set only when the size really differs.
    if (static_cast<int>(sz.x) != Screen::width || static_cast<int>(sz.y) != Screen::height)
        Screen::Set(static_cast<int>(sz.x), static_cast<int>(sz.y));
}

// The browser's window is in frontend_web.cpp.
#ifndef __EMSCRIPTEN__
bool WindowFrontend::Open(const std::string& title, int width, int height, bool exactSize, Settings* remember) {
    bool ok = gfx_.OpenWindow(title, width, height);
    if (ok && remember) {
        WindowRect at = WindowPlacement::Initial(
            *remember, exactSize ? std::optional<WindowRect>(WindowRect{0, 0, width, height}) : std::nullopt);
        SDL_SetWindowSize(gfx_.Window(), at.w, at.h);
        SDL_SetWindowPosition(gfx_.Window(), at.x, at.y);
        placement_.Attach(gfx_.Window(), remember);
        // The hook captures this frontend, which is why the destructor clears it.
        WindowHooks::setFullscreen = [this](bool on) { placement_.SetFullscreen(on); };
    }
    // Comes after any resize above, so that Screen gets the final size; if opening failed, it
    // falls back to the requested one.
    FitScreen(width, height);
    return ok;
}

void WindowFrontend::ToggleFullscreen() {
    if (placement_.Attached())
        placement_.ToggleFullscreen();
    else
        gfx_.ToggleFullscreen();
}

bool WindowFrontend::Poll(Input& input) {
    ShowCursor(input.cursor);  // what the last frame asked for
    buttons_.BeginPoll(input.pointer);
    bool keepGoing = true;
    SDL_Event ev;
    while (SDL_PollEvent(&ev))
        if (!Apply(ev, input)) keepGoing = false;
    FollowDrawable();
    return keepGoing;
}

void WindowFrontend::Run(const std::function<bool()>& frame) { Frontend::Run(frame); }

void WindowFrontend::Present() {
    if (gfx_.IsOpen()) gfx_.Present();
}

void WindowFrontend::WaitForEvent(double seconds) {
    // Whole milliseconds: 0.25 s waits 250, and anything under 0.001 s does not wait at all.
    SDL_WaitEventTimeout(nullptr, static_cast<int>(seconds * 1000));  // left queued for Poll
}

// System cursors are created on first use and kept until destruction. Both arrays are indexed by
// the enum's value, so a new cursor needs an entry in each, in the enum's order.
void WindowFrontend::ShowCursor(Input::Cursor c) {
    if (c == shown_) return;
    shown_ = c;
    const int i = static_cast<int>(c);
    static constexpr SDL_SystemCursor kind[] = {SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_HAND,
                                                SDL_SYSTEM_CURSOR_SIZEALL};
    if (!cursors_[i]) cursors_[i] = SDL_CreateSystemCursor(kind[i]);
    if (cursors_[i]) SDL_SetCursor(cursors_[i]);
}

WindowFrontend::~WindowFrontend() {
    WindowHooks::setFullscreen = nullptr;
    for (SDL_Cursor*& c : cursors_)
        if (c) SDL_FreeCursor(c);
}
#endif

void HeadlessFrontend::Open(int width, int height, bool pictures) {
    // Without pictures gfx_ stays closed, and Screen simply takes the given size.
    if (pictures) gfx_.OpenHeadless(width, height);
    FitScreen(width, height);
}

HeadlessFrontend::HeadlessFrontend() = default;
HeadlessFrontend::~HeadlessFrontend() = default;

void HeadlessFrontend::Push(const SDL_Event& ev) { queued_.push_back(ev); }

bool HeadlessFrontend::Poll(Input& input) {
    buttons_.BeginPoll(input.pointer);
    bool keepGoing = true;
    // By index: an event applied may queue more, which run in this poll too.
    for (std::size_t i = 0; i < queued_.size(); ++i) {
        // A copy, because a Push made while the event is applied may reallocate the vector.
        const SDL_Event ev = queued_[i];
        if (!Apply(ev, input)) keepGoing = false;
    }
    queued_.clear();
    return keepGoing;
}

}  // namespace td
