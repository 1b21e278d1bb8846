#pragma once
// Small pictures of level boards for the level select, kept as textures of
// the window's renderer until the level select closes. The play layer
// provides how a board is pictured (laid out off screen and drawn by the
// world renderer the game and `trackdraw-levels render` use).
#include <functional>
#include <optional>

#include "draw/canvas.h"
#include "level/level.h"
#include "platform/gfx.h"

namespace td {

// Draws the picture of level `index` (0-based, of the stage manager's list)
// into its rect; `dimmed` draws it faded (a level not reached yet).
class LevelPicture : public Graphic {
public:
    LevelPicture() { raycastTarget = false; }
    int index = -1;
    bool dimmed = false;
    // A board outside the pack (the player's own); `boardKey` tells the kept
    // pictures apart (clear the cache when a key gets another board).
    std::optional<Level> board;
    int boardKey = 0;
    void DrawUi(Gfx& gfx) override;
    void HashOwn(DrawHash& h) override {
        h.Add(index);
        h.Add(dimmed);
    }
    void Serialize(FieldReader& r) override;

    // Frees every kept picture (the level select closed, or the window went).
    static void ClearCache();
    // The board of `level` as a w×h picture.
    using Painter = std::function<std::optional<Image8>(const Level& level, int width, int height)>;
    static Painter& Paint();
};

}  // namespace td
