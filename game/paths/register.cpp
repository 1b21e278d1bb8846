/*
 * Binds the path component types to the names that scenes and templates use, and leaves the line
 * render sample to its own registration function.
 */
#include "paths/register.h"

#include "paths/draggle_point.h"
#include "paths/line_render_sample.h"
#include "paths/path_manager.h"
#include "paths/path_segment.h"
#include "scene/registry.h"

namespace td {

void RegisterPathComponents() {
    using R = ComponentRegistry;
    R::AddType<PathManager>("PathManager");
    R::AddType<PathSegment>("PathSegment");
    R::AddType<DragglePoint>("DragglePoint");
    RegisterLineRenderSample();
}

}  // namespace td
