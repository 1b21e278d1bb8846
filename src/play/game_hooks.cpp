// Wires the game into the program shell: where the level file comes from,
// and what counts as "busy" for --until idle.
#include <cstdlib>
#include <filesystem>

#include "core/i18n.h"
#include "engine/app.h"
#include "engine/files.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/settings.h"
#include "engine/tween.h"
#include "level/stage_manager.h"
#include "play/level_entity.h"

namespace td {
namespace {

// Recorded solutions: $TRACKDRAW_SOLUTIONS, else the source tree's.
std::optional<std::string> SolutionFor(int stage) {
    auto& levels = StageManager::Instance().Levels();
    if (levels.empty() || stage < 1) return std::nullopt;
    int n = (stage - 1) % static_cast<int>(levels.size()) + 1;
    std::filesystem::path dir = TD_SOURCE_DIR "/tests/solutions";
    if (const char* d = std::getenv("TRACKDRAW_SOLUTIONS"); d && *d) dir = d;
    return ReadFileText(dir / ("level" + std::to_string(n) + ".json"));
}

bool InstallGameHooks() {
    App::solutionFor = SolutionFor;
    // Before the scene's components start any worker thread.
    App::onBeforeScene.push_back([](Scene&, const AppOptions&) {
        i18n::Init(i18n::DefaultLocaleDir(), Settings::Current().GetString(i18n::kLanguageKey));
    });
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
