#pragma once
// One frame's picture: the world through the main camera, then the screen
// UI, then the Dear ImGui overlay. This is what the program's draw hook runs.
#include <cstdint>

#include "base/event.h"
#include "platform/gfx.h"

namespace td {

class Scene;

struct FrameOptions {
    bool antiAlias = true;
};

// Clears with the main camera's background and draws everything (no present).
void DrawScene(Scene& scene, Gfx& gfx, const FrameOptions& opt = {});

// A digest of the picture DrawScene would draw now, or 0 when that cannot
// be told (a renderer that cannot say, the debug overlay): a window whose
// digest has not changed since its last drawn frame need not draw.
std::uint64_t FrameDigest(Scene& scene, Gfx& gfx);

// Raised inside an ImGui frame during DrawScene; overlay code issues its
// ImGui calls here (nothing ImGui runs while nobody subscribes).
Event<>& ImGuiOverlay();
// True while the overlay owns the pointer (over one of its windows).
bool ImGuiWantsPointer();

}  // namespace td
