/*
 * Puts a frame together in a fixed order, world first, then UI, then the ImGui overlay, and
 * computes a digest that tells a caller whether the next frame would differ. Both paths first
 * bring Screen in line with the output size.
 */
#include "draw/render_frame.h"

#include "draw/camera.h"
#include "draw/canvas.h"
#include "draw/render.h"
#include "platform/imgui_backend.h"
#include "scene/input.h"
#include "scene/scene.h"

namespace td {
namespace {
// One overlay for the program; it follows whichever Gfx draws (and lets go
// of its texture when that Gfx closes).
ImGuiLayer& Overlay() {
    static ImGuiLayer layer;
    return layer;
}
Event<> g_overlay;
}  // namespace

Event<>& ImGuiOverlay() { return g_overlay; }
bool ImGuiWantsPointer() { return Overlay().WantsPointer(); }

std::uint64_t FrameDigest(Scene& scene, Gfx& gfx) {
    // An overlay subscriber may issue different ImGui calls on each frame, so its mere presence
    // rules out a digest.
    if (!gfx.IsOpen() || g_overlay.HasSubscribers()) return 0;
    const Vec2 out = gfx.OutputSize();
    const int w = static_cast<int>(out.x), h = static_cast<int>(out.y);
    if (w != Screen::width || h != Screen::height) Screen::Set(w, h);
    DrawHash d;
    d.Add(out);
    if (Camera* cam = scene.MainCamera()) {
        if (!HashWorld(scene, gfx, *cam, cam->background, d)) return 0;
    }
    HashUi(scene, d);
    // Setting the lowest bit keeps a computed digest apart from 0, which means "cannot be told": a
    // hash of 6 comes back as 7.
    return d.Value() | 1;
}

void DrawScene(Scene& scene, Gfx& gfx, const FrameOptions& opt) {
    if (!gfx.IsOpen()) return;
    Vec2 out = gfx.OutputSize();
    int w = static_cast<int>(out.x), h = static_cast<int>(out.y);
    if (w != Screen::width || h != Screen::height) Screen::Set(w, h);
    gfx.SetClip(std::nullopt);
    Camera* cam = scene.MainCamera();
    if (cam)
        ClearAndDrawWorld(scene, gfx, *cam, cam->background, opt.antiAlias);
    else
        gfx.Clear(Color{0, 0, 0, 1});
    DrawUi(scene, gfx);
    if (g_overlay.HasSubscribers()) {
        ImGuiLayer& gui = Overlay();
        // Also starts the layer again when a different Gfx draws, since the whole program shares
        // one.
        if (!gui.Active() || gui.Target() != &gfx) gui.Init(gfx);
        const PointerState& p = scene.input().pointer;
        gui.NewFrame(static_cast<float>(scene.time().unscaledDeltaTime), p.position, p.down);
        g_overlay.Invoke();
        gui.Render();
    }
}

}  // namespace td
