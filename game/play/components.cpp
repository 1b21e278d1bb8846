/*
 * Fills the component registry with the game's component types, each under a string name. Some
 * entries also carry a table that pairs method names with small lambdas, so a method can be
 * reached by its name on a given instance. Menus, the line render sample and the sandbox add their
 * types through functions of their own, called from here. One line is not a registration: it hands
 * the level picture panel the function that paints boards.
 */
#include "play/components.h"

#include "ads/ad_sample.h"
#include "ads/applovin_callback.h"
#include "ads/ruxo_ad_manager.h"
#include "analytics/ab_test_utils.h"
#include "analytics/statistics_controller.h"
#include "core/sandbox.h"
#include "core/singleton.h"
#include "core/utils.h"
#include "level/load_level.h"
#include "paths/draggle_point.h"
#include "paths/line_render_sample.h"
#include "paths/path_manager.h"
#include "paths/path_segment.h"
#include "play/board_picture.h"
#include "play/edit_controls.h"
#include "play/hint_controller.h"
#include "play/keyboard_play.h"
#include "play/level_entity.h"
#include "play/level_manager.h"
#include "play/pointer_hover.h"
#include "scene/registry.h"
#include "sounds/audio_manager.h"
#include "trains/between_station.h"
#include "trains/guest.h"
#include "trains/station_point.h"
#include "trains/train.h"
#include "trains/train_follower.h"
#include "trains/train_obstacle.h"
#include "ui/finish_panel.h"
#include "ui/instruction_bottom.h"
#include "ui/level_picture.h"
#include "ui/menus.h"
#include "ui/save_notice.h"
#include "ui/tutorial_manager.h"

namespace td {

void RegisterGameComponents() {
    using R = ComponentRegistry;
    // Level and play.
    R::AddType<LoadLevel>("LoadLevel", {{"Load", [](LoadLevel& l) { l.Load(); }},
                                        {"PrintRegion", [](LoadLevel& l) { l.PrintRegion(); }}});
    R::AddType<LevelManager>("LevelManager");
    // RenderLevelPicture loads a scene and looks for this type in it; when none is found it
    // returns no picture. The name must therefore stay the one that scene uses.
    R::AddType<LevelEntity>("LevelEntity");
    // The lambdas capture nothing and receive the instance as a parameter, so one table serves
    // every EditControls. "Undo" with instance c runs c.Undo(), and whatever the method returns is
    // dropped. The string and the C++ method name are independent: renaming the method needs a
    // change only inside the lambda, while changing the string breaks whoever looks it up.
    R::AddType<EditControls>("EditControls", {{"Undo", [](EditControls& c) { c.Undo(); }},
                                              {"Redo", [](EditControls& c) { c.Redo(); }},
                                              {"Restart", [](EditControls& c) { c.Restart(); }},
                                              {"ToggleFastForward", [](EditControls& c) { c.ToggleFastForward(); }}});
    R::AddType<HintController>("HintController", {{"ShowHint", [](HintController& h) { h.ShowHint(); }}});
    R::AddType<KeyboardPlay>("KeyboardPlay");
    R::AddType<PointerHover>("PointerHover");
    // Paths.
    R::AddType<PathManager>("PathManager");
    // No method table is needed here: segments act through their pointer and trigger overrides and
    // report through events. The path names also appear in RegisterPathComponents, so a renamed
    // string has to change in both lists.
    R::AddType<PathSegment>("PathSegment");
    R::AddType<DragglePoint>("DragglePoint");
    R::AddType<EventThrow>("EventThrow");
    RegisterLineRenderSample();
    // Trains and stations.
    R::AddType<Train>("Train", {{"HandleStartClick", [](Train& t) { t.HandleStartClick(); }}});
    R::AddType<TrainFollower>("TrainFollower");
    R::AddType<TrainObstacle>("TrainObstacle");
    R::AddType<StationPoint>("StationPoint", {{"Expansion", [](StationPoint& s) { s.Expansion(); }}});
    R::AddType<BetweenStation>("BetweenStation");
    R::AddType<Guest>("Guest");
    // Only StopAll is offered by name; playing a sound is a direct C++ call, as PathSegment does
    // on a press.
    R::AddType<AudioManager>("AudioManager", {{"StopAll", [](AudioManager& m) { m.StopAll(); }}});
    // Panels and hints.
    R::AddType<FinishPanel>("FinishPanel", {{"NextLevel", [](FinishPanel& p) { p.NextLevel(); }},
                                            {"Replay", [](FinishPanel& p) { p.Replay(); }},
                                            {"Levels", [](FinishPanel& p) { p.Levels(); }},
                                            {"Show", [](FinishPanel& p) { p.Show(); }}});
    RegisterMenuComponents();
    // Stores the painter in the slot that Paint() returns by reference, so this has to run before
    // a picture is asked for. The painter returns an empty optional when its scene does not load,
    // or when the level entity, the camera or the off-screen surface is unavailable, and callers
    // must allow for that.
    LevelPicture::Paint() = RenderLevelPicture;
    R::AddType<InstructionBottom>("InstructionBottom", {{"Show", [](InstructionBottom& b) { b.Show(); }},
                                                        {"Hide", [](InstructionBottom& b) { b.Hide(); }}});
    R::AddType<SaveNotice>("SaveNotice");
    R::AddType<TutorialManager>("TutorialManager");
    R::AddType<ScreenAdaptor>("ScreenAdaptor");
    // Analytics and ads.
    R::AddType<StatisticsController>("StatisticsController");
    R::AddType<ABTestUtils>("ABTestUtils");
    // These lambdas take the instance and nothing else, so a method with parameters could be
    // listed only with its arguments fixed inside the lambda.
    R::AddType<RuxoADManager>("RuxoADManager", {{"LoadInter", [](RuxoADManager& m) { m.LoadInter(); }},
                                                {"LoadReward", [](RuxoADManager& m) { m.LoadReward(); }},
                                                {"LoadNative", [](RuxoADManager& m) { m.LoadNative(); }},
                                                {"ShowBanner", [](RuxoADManager& m) { m.ShowBanner(); }},
                                                {"HideBanner", [](RuxoADManager& m) { m.HideBanner(); }}});
    R::AddType<ApplovinCallback>("ApplovinCallback");
    // LoadInter, LoadReward, ShowBanner and HideBanner also appear in the RuxoADManager table.
    // Each lambda takes its own component type, so the same name leads to a different method
    // depending on the component.
    R::AddType<AdSample>("AdSample", {{"LoadInter", [](AdSample& a) { a.LoadInter(); }},
                                      {"LoadReward", [](AdSample& a) { a.LoadReward(); }},
                                      {"ShowBanner", [](AdSample& a) { a.ShowBanner(); }},
                                      {"HideBanner", [](AdSample& a) { a.HideBanner(); }},
                                      {"ShowInter", [](AdSample& a) { a.ShowInter(); }},
                                      {"ShowReward", [](AdSample& a) { a.ShowReward(); }}});
    R::AddType<ADGUILogUtils>("ADGUILogUtils");
    // Scene set-ups may listen for its object being disabled.
    R::AddType<BehaviorHelper>("BehaviorHelper");
    RegisterSandboxComponents();
}

}  // namespace td
