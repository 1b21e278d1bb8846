/*
 * Binds the level loader and two of its actions to names in the component registry.
 */
#include "level/register.h"

#include "level/load_level.h"
#include "scene/registry.h"

namespace td {

void RegisterLevelComponents() {
    using R = ComponentRegistry;
    // Both lambdas drop the returned bool, so a call by name reports no failure.
    R::AddType<LoadLevel>("LoadLevel", {{"Load", [](LoadLevel& l) { l.Load(); }},
                                        {"PrintRegion", [](LoadLevel& l) { l.PrintRegion(); }}});
}

}  // namespace td
