#pragma once
// With a mouse: the road or corner under the pointer is highlighted, and the
// cursor is a hand over anything that can be grabbed, a grabbing hand while
// dragging. (A corner over an obstacle or another corner shows its removal
// mark as ever.)
#include "base/math.h"
#include "scene/object.h"

namespace td {

class PointerHover : public Component {
public:
    static constexpr float kHandleGrow = 1.25f;
    static constexpr float kRoadLighten = 0.35f;

    void Update() override;
    void OnDisable() override { Highlight(nullptr); }

private:
    void Highlight(SceneObject* o);
    Ref<SceneObject> lit_;
    Vec3 litScale_{1, 1, 1};
    Color litColor_{};
};

}  // namespace td
