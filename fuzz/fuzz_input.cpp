// Arbitrary bytes as an --input script: a refused script says why in one
// line and keeps nothing; an accepted one plays frame by frame in a scene
// with a camera, the pointer always at a finite point.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "draw/camera.h"
#include "scene/input.h"
#include "scene/scene.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    td::ScriptedInput script;
    std::string error;
    if (!script.Load(text, error)) {
        if (error.empty() || error.find_first_of("\r\n") != std::string::npos) std::abort();
        if (!script.Done()) std::abort();
        return 0;
    }
    td::Scene scene;
    scene.time().virtualClock = true;
    td::SceneObject* cam = scene.CreateObject("Main Camera");
    cam->tag = "MainCamera";
    cam->localPosition = {0, 0, -10};
    cam->AddComponent<td::Camera>();
    scene.input().script = &script;
    // Enough frames for short scripts to end; long moves and waits are cut off.
    for (int f = 0; f < 200 && !script.Done(); ++f) {
        scene.Step();
        const td::Vec2 p = scene.input().pointer.position;
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) std::abort();
    }
    return 0;
}
