/*
 * Registers the play components under the names that templates and scenes use, and hands the board
 * painter to the level pictures.
 */
#include "play/register.h"

#include "play/board_picture.h"
#include "play/edit_controls.h"
#include "play/hint_controller.h"
#include "play/keyboard_play.h"
#include "play/level_editor.h"
#include "play/level_entity.h"
#include "play/level_manager.h"
#include "play/pointer_hover.h"
#include "scene/registry.h"
#include "ui/level_picture.h"

namespace td {

void RegisterPlayComponents() {
    using R = ComponentRegistry;
    R::AddType<LevelManager>("LevelManager");
    R::AddType<LevelEntity>("LevelEntity");
    // Each extra entry pairs an action name with a small function that forwards to the component,
    // so the action can be looked up by its text. Renaming one breaks whatever refers to it by
    // that text.
    R::AddType<EditControls>("EditControls", {{"Undo", [](EditControls& c) { c.Undo(); }},
                                              {"Redo", [](EditControls& c) { c.Redo(); }},
                                              {"Restart", [](EditControls& c) { c.Restart(); }},
                                              {"ToggleFastForward", [](EditControls& c) { c.ToggleFastForward(); }}});
    R::AddType<HintController>("HintController", {{"ShowHint", [](HintController& h) { h.ShowHint(); }}});
    R::AddType<KeyboardPlay>("KeyboardPlay");
    R::AddType<PointerHover>("PointerHover");
    RegisterEditorComponents();
    // Assigned through what Paint() returns, so the ui class gets its painter from here.
    LevelPicture::Paint() = RenderLevelPicture;
}

}  // namespace td
