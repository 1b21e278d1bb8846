/*
 * Picks the context that scene code runs against: the current scene's, else one process-wide
 * instance.
 */
#include "scene/context.h"

#include "scene/scene.h"

namespace td {

Context& Context::Process() {
    static Context process;
    return process;
}

Context& Context::Current() {
    Scene* s = Scene::Current();
    return s ? s->context() : Process();
}

}  // namespace td
