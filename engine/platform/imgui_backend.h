#pragma once
// Dear ImGui on top of Gfx: input comes from our own pointer state (real or
// scripted), drawing goes through SDL_RenderGeometryRaw, so it works headless.
#include "base/math.h"

struct ImGuiContext;
struct SDL_Texture;

namespace td {

class Gfx;

class ImGuiLayer {
public:
    ImGuiLayer() = default;
    ~ImGuiLayer() { Shutdown(); }
    ImGuiLayer(const ImGuiLayer&) = delete;
    ImGuiLayer& operator=(const ImGuiLayer&) = delete;

    // Creates the context and the font texture on `gfx`'s renderer.
    bool Init(Gfx& gfx);
    void Shutdown();
    bool Active() const { return ctx_ != nullptr; }
    const Gfx* Target() const { return gfx_; }

    // Starts a frame; `pointer` is in output pixels. Call ImGui widgets after.
    void NewFrame(float dt, Vec2 pointer, bool pointerDown, float wheel = 0);
    // Ends the frame and draws it.
    void Render();
    // True while ImGui owns the pointer (over a window or dragging one).
    bool WantsPointer() const;

private:
    Gfx* gfx_ = nullptr;
    ImGuiContext* ctx_ = nullptr;
    SDL_Texture* fontTex_ = nullptr;
    bool inFrame_ = false;
    unsigned long long closeSub_ = 0;
};

}  // namespace td
