#include "play/game_hooks.h"

#include "play/level_entity.h"
#include "scene/scene.h"

namespace td {

bool GameBusy(Scene& scene) {
    for (auto* e : scene.FindObjectsOfType<LevelEntity>())
        if (e->AnyTrainMoving()) return true;
    return false;
}

}  // namespace td
