#pragma once
// A level's board as a picture: laid out in a scene of its own, off screen,
// and drawn by the world renderer the game and `trackdraw-levels render` use.
#include <optional>

#include "level/level.h"
#include "platform/gfx.h"

namespace td {

// The board of `level` as a w×h picture (the board fills the height).
std::optional<Image8> RenderLevelPicture(const Level& level, int width, int height);

}  // namespace td
