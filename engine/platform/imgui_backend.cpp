/*
 * Runs one Dear ImGui context on an SDL renderer: pointer state goes in at the start of a frame,
 * and the finished draw lists come out as textured triangles. Init has to succeed before the other
 * calls do anything. After that a frame is NewFrame, the widgets, then Render, and a flag
 * remembers whether a frame is open. ImGui's current context is global state, so each step selects
 * its own context before using it. Teardown runs on request or when the Gfx closes, and may be
 * repeated.
 */
#include "platform/imgui_backend.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>

#include "base/log.h"
#include "platform/gfx.h"

namespace td {

bool ImGuiLayer::Init(Gfx& gfx) {
    Shutdown();
    if (!gfx.Renderer()) return false;
    gfx_ = &gfx;
    ctx_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing written beside the program
    io.LogFilename = nullptr;
    io.BackendRendererName = "td_sdl_renderer";
    // Promises ImGui that Render applies each command's VtxOffset, so one list may hold more
    // vertices than a 16-bit index can reach.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    fontTex_ = SDL_CreateTexture(gfx.Renderer(), SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!fontTex_) {
        Log::Error(std::string("imgui: cannot create font texture: ") + SDL_GetError());
        Shutdown();
        return false;
    }
    // The pitch is in bytes, four per RGBA pixel: a 512 pixel wide atlas has rows of 2048 bytes.
    SDL_UpdateTexture(fontTex_, nullptr, pixels, w * 4);
    SDL_SetTextureBlendMode(fontTex_, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(fontTex_, SDL_ScaleModeLinear);
    // ImGui hands this id back with each command that uses the font, and Render casts it to the
    // texture again.
    io.Fonts->SetTexID(static_cast<ImTextureID>(fontTex_));
    // The texture dies with the renderer: let go of it first.
    closeSub_ = gfx.onClose.Subscribe([this] { Shutdown(); });
    return true;
}

void ImGuiLayer::Shutdown() {
    if (ctx_) {
        ImGui::SetCurrentContext(ctx_);
        if (inFrame_) ImGui::EndFrame();
        ImGui::DestroyContext(ctx_);
    }
    ctx_ = nullptr;
    inFrame_ = false;
    if (fontTex_) SDL_DestroyTexture(fontTex_);
    fontTex_ = nullptr;
    if (gfx_) gfx_->onClose.Unsubscribe(closeSub_);
    gfx_ = nullptr;
}

void ImGuiLayer::NewFrame(float dt, Vec2 pointer, bool pointerDown, float wheel) {
    if (!ctx_) return;
    ImGui::SetCurrentContext(ctx_);
    // A frame that never reached Render is closed here, as ImGui does not accept a second NewFrame
    // on an open one.
    if (inFrame_) ImGui::EndFrame();
    ImGuiIO& io = ImGui::GetIO();
    Vec2 size = gfx_->OutputSize();
    io.DisplaySize = ImVec2(std::max(1.f, size.x), std::max(1.f, size.y));
    // ImGui needs a positive time step, so a zero or negative `dt` counts as 1/60 second.
    io.DeltaTime = dt > 0 ? dt : 1.f / 60.f;
    io.MousePos = ImVec2(pointer.x, pointer.y);
    io.MouseDown[0] = pointerDown;
    io.MouseWheel = wheel;
    ImGui::NewFrame();
    inFrame_ = true;
}

bool ImGuiLayer::WantsPointer() const {
    if (!ctx_) return false;
    ImGui::SetCurrentContext(ctx_);
    return ImGui::GetIO().WantCaptureMouse;
}

void ImGuiLayer::Render() {
    if (!ctx_ || !inFrame_) return;
    ImGui::SetCurrentContext(ctx_);
    ImGui::Render();
    // Cleared before the early return below, so a missing renderer does not leave the frame marked
    // open.
    inFrame_ = false;
    ImDrawData* dd = ImGui::GetDrawData();
    SDL_Renderer* r = gfx_->Renderer();
    if (!dd || !r) return;
    SDL_Rect oldClip;
    SDL_bool hadClip = SDL_RenderIsClipEnabled(r);
    SDL_RenderGetClipRect(r, &oldClip);
    for (int n = 0; n < dd->CmdListsCount; ++n) {
        const ImDrawList* list = dd->CmdLists[n];
        const ImDrawVert* vtx = list->VtxBuffer.Data;
        const ImDrawIdx* idx = list->IdxBuffer.Data;
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback) {
                // ImDrawCallback_ResetRenderState is a marker value and not a real function:
                // calling it would crash.
                if (cmd.UserCallback != ImDrawCallback_ResetRenderState) cmd.UserCallback(list, &cmd);
                continue;
            }
            ImVec2 o = dd->DisplayPos;
            float x0 = cmd.ClipRect.x - o.x, y0 = cmd.ClipRect.y - o.y;
            float x1 = cmd.ClipRect.z - o.x, y1 = cmd.ClipRect.w - o.y;
            if (x1 <= x0 || y1 <= y0) continue;
            SDL_Rect clip{int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
            SDL_RenderSetClipRect(r, &clip);
            const ImDrawVert* v = vtx + cmd.VtxOffset;
            const int stride = sizeof(ImDrawVert);
            // Position, colour and texture coordinates are interleaved in ImDrawVert, hence one
            // stride for all three. The vertex count is what remains after the offset.
            SDL_RenderGeometryRaw(
                r, static_cast<SDL_Texture*>(cmd.GetTexID()), reinterpret_cast<const float*>(&v->pos), stride,
                reinterpret_cast<const SDL_Color*>(&v->col), stride, reinterpret_cast<const float*>(&v->uv), stride,
                list->VtxBuffer.Size - int(cmd.VtxOffset), idx + cmd.IdxOffset, int(cmd.ElemCount), sizeof(ImDrawIdx));
        }
    }
    // Gives the caller its clip rectangle back; null turns clipping off.
    SDL_RenderSetClipRect(r, hadClip ? &oldClip : nullptr);
}

}  // namespace td
