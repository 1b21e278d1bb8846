#include "play/board_picture.h"

#include "base/log.h"
#include "draw/camera.h"
#include "draw/render.h"
#include "files/resources.h"
#include "play/level_entity.h"
#include "scene/context.h"
#include "scene/scene.h"

namespace td {

std::optional<Image8> RenderLevelPicture(const Level& level, int width, int height) {
    // The board lives in a scene of its own: its running flag and clock are
    // its own, it makes no sound and its events reach no one.
    Context own;
    own.settings = Context::Current().settings;
    own.screen = Context::Current().screen;  // the camera frames the board as the game's screen does
    own.emitsEvents = false;
    std::optional<Image8> out;
    {
        Scene scene(own);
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
    return out;
}

}  // namespace td
