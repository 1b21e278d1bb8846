// BehaviorHelper is available to scene files (a scene set-up may listen for
// its object being disabled).
#include "core/singleton.h"
#include "engine/registry.h"

namespace td {

TD_REGISTER_COMPONENT(BehaviorHelper);

}  // namespace td
