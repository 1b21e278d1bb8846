#include "core/register.h"

#include "core/sandbox.h"
#include "core/singleton.h"
#include "core/utils.h"
#include "scene/registry.h"

namespace td {

void RegisterCoreComponents() {
    using R = ComponentRegistry;
    R::AddType<EventThrow>("EventThrow");
    // Scene set-ups may listen for its object being disabled.
    R::AddType<BehaviorHelper>("BehaviorHelper");
    RegisterSandboxComponents();
}

}  // namespace td
