// The browser's window: SDL's canvas, which the page sizes to its viewport
// (CSS) and SDL backs at the device's pixel ratio. Frames run on the
// browser's animation frames; a page is never quit from inside.
#ifdef __EMSCRIPTEN__
#include <SDL.h>
#include <emscripten.h>
#include <emscripten/heap.h>
#include <emscripten/html5.h>
#include <optional>

#include "draw/camera.h"
#include "platform/frontend.h"
#include "scene/input.h"

namespace td {
namespace {
WindowFrontend* g_page = nullptr;
// What the benchmark reads: the time each frame took on the main thread.
struct FrameTimes {
    int count = 0;
    double total = 0, worst = 0;
} g_times;
bool g_shown = false;

void OneFrame(void* arg) {
    auto* frame = static_cast<std::function<bool()>*>(arg);
    const double t0 = emscripten_get_now();
    const bool more = (*frame)();
    const double ms = emscripten_get_now() - t0;
    ++g_times.count;
    g_times.total += ms;
    if (ms > g_times.worst) g_times.worst = ms;
    if (!more) emscripten_cancel_main_loop();
}
}  // namespace

bool WindowFrontend::Open(const std::string& title, int width, int height, bool exactSize, Settings*) {
    double cssW = 0, cssH = 0;
    if (!exactSize && emscripten_get_element_css_size("#canvas", &cssW, &cssH) == EMSCRIPTEN_RESULT_SUCCESS &&
        cssW >= 1 && cssH >= 1) {
        width = static_cast<int>(cssW);
        height = static_cast<int>(cssH);
    }
    const bool ok = gfx_.OpenWindow(title, width, height);
    FitScreen(width, height);
    g_page = this;
    return ok;
}

EM_JS(void, td_set_point, (float x, float y), { Module.tdPoint = [ x, y ]; });

// Where a point of the board is on the page (CSS pixels), for scripts that
// drive the page as a player would: Module.tdPoint = [x, y] ([-1, -1]: none).
extern "C" EMSCRIPTEN_KEEPALIVE void td_world_to_page(float x, float y) {
    const Camera* cam = Camera::Main();
    if (!cam || !g_page) return;
    const Vec2 px = cam->WorldToScreenPoint(Vec3(x, y, 0));
    const Vec2 win = g_page->gfx().WindowSize(), out = g_page->gfx().OutputSize();
    const float sx = out.x > 0 ? win.x / out.x : 1, sy = out.y > 0 ? win.y / out.y : 1;
    td_set_point(px.x * sx, px.y * sy);
}

// The same for a button or other object by its path ("Canvas/FinishPanel/Next");
// Module.tdPoint is null when there is none on screen.
extern "C" EMSCRIPTEN_KEEPALIVE void td_object_to_page(const char* path) {
    std::optional<Vec2> px;
    if (ScriptedInput::clickResolver && g_page && path) px = ScriptedInput::clickResolver(path);
    if (!px) {
        td_set_point(-1, -1);
        return;
    }
    const Vec2 win = g_page->gfx().WindowSize(), out = g_page->gfx().OutputSize();
    const float sx = out.x > 0 ? win.x / out.x : 1, sy = out.y > 0 ? win.y / out.y : 1;
    td_set_point(px->x * sx, px->y * sy);
}

void WindowFrontend::ToggleFullscreen() { gfx_.ToggleFullscreen(); }

bool WindowFrontend::Poll(Input& input) {
    ShowCursor(input.cursor);
    buttons_.BeginPoll(input.pointer);
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        // Closing the tab ends the page, not the game: nothing to quit.
        if (ev.type == SDL_QUIT) continue;
        if (ev.type == SDL_KEYDOWN && ev.key.keysym.sym == SDLK_ESCAPE && !WindowHooks::onEscape) continue;
        Apply(ev, input);
    }
    FollowDrawable();
    return true;
}

EM_JS(void, td_first_frame, (), { Module.tdFirstFrameMs = performance.now(); });
EM_JS(void, td_set_frames, (int count, double mean, double worst, double heap),
      { Module.tdFrames = {count : count, meanMs : mean, worstMs : worst, heapBytes : heap}; });

// Module.tdFrames: frames since the last call, their mean and worst time, and
// the size of the program's memory; then starts counting again.
extern "C" EMSCRIPTEN_KEEPALIVE void td_frame_stats() {
    td_set_frames(g_times.count, g_times.count ? g_times.total / g_times.count : 0, g_times.worst,
                  static_cast<double>(emscripten_get_heap_size()));
    g_times = FrameTimes{};
}

void WindowFrontend::Present() {
    if (!gfx_.IsOpen()) return;
    gfx_.Present();
    if (!g_shown) {
        g_shown = true;
        td_first_frame();
    }
}

// The browser paces the frames (one per animation frame); a page must never
// block waiting, and a frame at rest already draws nothing.
void WindowFrontend::WaitForEvent(double) {}

void WindowFrontend::Run(const std::function<bool()>& frame) {
    frame_ = frame;
    // Never returns: the page keeps this function's stack for the frames.
    emscripten_set_main_loop_arg(&OneFrame, &frame_, 0, 1);
}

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
    if (g_page == this) g_page = nullptr;
    for (SDL_Cursor*& c : cursors_)
        if (c) SDL_FreeCursor(c);
}

}  // namespace td
#endif
