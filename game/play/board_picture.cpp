#include "play/board_picture.h"

#include "base/log.h"
#include "core/game_state.h"
#include "draw/camera.h"
#include "draw/render.h"
#include "files/resources.h"
#include "play/level_entity.h"
#include "scene/game_events.h"
#include "scene/scene.h"

namespace td {

std::optional<Image8> RenderLevelPicture(const Level& level, int width, int height) {
    // The off-screen board must not touch the game's: no events, and the
    // running flag of the real board is kept.
    GameEvents::Muted muted;
    const bool running = GameState::Instance().IsRunning();
    std::optional<Image8> out;
    {
        Scene scene;
        scene.time().virtualClock = true;
        std::string error;
        if (!Resources::LoadScene("Scenes/LevelPicture", scene, &error)) {
            Log::Error("level picture: " + error);
        } else if (auto* entity = scene.FindObjectOfType<LevelEntity>()) {
            entity->checkReadyAfterLayout = false;
            entity->SetLevel(level);
            scene.RunFrames(8);  // trains and stops finish their appearing
            Gfx gfx;
            if (Camera* cam = scene.MainCamera(); cam && gfx.OpenHeadless(width, height)) {
                gfx.Clear(cam->background);
                DrawWorld(scene, gfx, *cam);
                out = gfx.ReadPixels();
            }
        }
        scene.ClearAll();
    }
    GameState::Instance().SetIsRunning(running);
    return out;
}

}  // namespace td
