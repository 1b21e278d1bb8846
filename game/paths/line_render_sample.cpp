// A sample component that draws a fixed three-point polyline with the line
// drawer of its own object.
#include "paths/line_render_sample.h"

#include "draw/render.h"
#include "scene/registry.h"

namespace td {

class LIneRenderSample : public Component {
public:
    Ref<LineRenderer> lineRenderer;

    void Awake() override {
        LineRenderer* lr = Obj().GetComponent<LineRenderer>();
        lineRenderer = Ref<LineRenderer>(lr);
        if (!lr) return;
        lr->SetPositionCount(3);
        lr->SetPosition(0, {0, 0, 0});
        lr->SetPosition(1, {-1, 1, 0});
        lr->SetPosition(2, {1, 1, 0});
    }
};

void RegisterLineRenderSample() { ComponentRegistry::AddType<LIneRenderSample>("LIneRenderSample"); }

}  // namespace td
