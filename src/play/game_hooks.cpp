// Wires the game into the program shell: where the level file comes from,
// and what counts as "busy" for --until idle.
#include "engine/app.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/tween.h"
#include "level/stage_manager.h"
#include "play/level_entity.h"

namespace td {
namespace {

bool InstallGameHooks() {
    StageManager::SetLevelTextLoader([](const std::string& path) { return Resources::LoadText(path); });
    App::busy.push_back([] {
        Scene* s = Scene::Current();
        if (!s) return false;
        for (auto* e : s->FindObjectsOfType<LevelEntity>())
            if (e->AnyTrainMoving()) return true;
        return false;
    });
    return true;
}

[[maybe_unused]] const bool g_installed = InstallGameHooks();

}  // namespace
}  // namespace td
