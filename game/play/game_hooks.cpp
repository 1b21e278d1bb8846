/*
 * Looks up the level entities and menus in the scene on each call and keeps no state; when none is
 * found, queries give false and replay does nothing.
 */
#include "play/game_hooks.h"

#include "play/level_entity.h"
#include "scene/scene.h"
#include "ui/menus.h"

namespace td {

bool GameBusy(Scene& scene) {
    for (auto* e : scene.FindObjectsOfType<LevelEntity>())
        if (e->AnyTrainMoving()) return true;
    return false;
}

bool EndingShown(Scene& scene) {
    GameMenus* m = scene.FindObjectOfType<GameMenus>(true);
    return m && m->Open() == "Ending";
}

void PlayPackAgain(Scene& scene) {
    if (GameMenus* m = scene.FindObjectOfType<GameMenus>(true)) m->PlayAgain();
}

}  // namespace td
