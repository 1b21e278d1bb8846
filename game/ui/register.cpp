/*
 * Fills ComponentRegistry with this folder's component types, each under a string name. Some come
 * with a table that ties an action name to a lambda calling the method on the instance it is
 * given. Those strings are separate from the C++ names, so renaming a method here does not rename
 * its action.
 */
#include "ui/register.h"

#include "scene/registry.h"
#include "ui/finish_panel.h"
#include "ui/instruction_bottom.h"
#include "ui/menus.h"
#include "ui/save_notice.h"
#include "ui/tutorial_manager.h"

namespace td {

void RegisterUiComponents() {
    using R = ComponentRegistry;
    R::AddType<FinishPanel>("FinishPanel", {{"NextLevel", [](FinishPanel& p) { p.NextLevel(); }},
                                            {"Replay", [](FinishPanel& p) { p.Replay(); }},
                                            {"Levels", [](FinishPanel& p) { p.Levels(); }},
                                            {"Watch", [](FinishPanel& p) { p.Watch(); }},
                                            {"Show", [](FinishPanel& p) { p.Show(); }}});
    RegisterMenuComponents();
    R::AddType<InstructionBottom>("InstructionBottom", {{"Show", [](InstructionBottom& b) { b.Show(); }},
                                                        {"Hide", [](InstructionBottom& b) { b.Hide(); }}});
    R::AddType<SaveNotice>("SaveNotice", {{"Dismiss", [](SaveNotice& n) { n.Dismiss(); }}});
    R::AddType<TutorialManager>("TutorialManager");
    // Declared in tutorial_manager.h, not in a header of its own.
    R::AddType<ScreenAdaptor>("ScreenAdaptor");
}

}  // namespace td
