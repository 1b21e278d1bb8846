// Every button of every screen, pressed by a tap at the place it is drawn
// (only where it is the topmost thing under the finger), with its effect
// checked. A button added to the game scene without a row here fails the
// test, so none can go dead unnoticed.
#include <gtest/gtest.h>

#include "scene_fixtures.h"

#include <SDL.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/game_state.h"
#include "core/i18n.h"
#include "draw/camera.h"
#include "draw/canvas.h"
#include "level/stage_manager.h"
#include "play/edit_controls.h"
#include "play/hint_controller.h"
#include "play/level_editor.h"
#include "play/level_entity.h"
#include "play/level_manager.h"
#include "temp_files.h"
#include "ui/finish_panel.h"
#include "ui/menus.h"
#include "ui/player_settings.h"
#include "ui/save_notice.h"

namespace td {
namespace {
namespace fs = std::filesystem;

// Taps the game scene's buttons through real pointer input and checks what each press changes. The
// fixture finds the scene's main objects in SetUp, and its helpers tap a button, drag a road or
// play a level through to the finish panel. The test walks a table of rows: arrange brings up the
// screen, the tap presses the button and check reads the effect. Rows share one scene and run in
// table order, so many rely on the screen, road or saved boards left by the row before. Pressed
// paths gather in a set, which is finally compared with the buttons found in the scene tree.
class EveryButtonTest : public GameSceneTest {
protected:
    void SetUp() override {
        // The editor's folder is a static setting, so it is pointed at a temporary directory
        // before the base SetUp runs; anything that set-up creates already sees the test's own
        // folder and not a player's boards.
        LevelEditor::DataDir() = dataDir = td_test::TempDir("every_button");
        GameSceneTest::SetUp();
        // A failed ASSERT in the base SetUp leaves just that function, so it has to be noticed
        // here; otherwise the lookups below would run on a scene that was never built.
        if (HasFatalFailure()) return;
        scene.RunFrames(2);
        entity = scene.FindObjectOfType<LevelEntity>();
        controls = scene.FindObjectOfType<EditControls>();
        menus = scene.FindObjectOfType<GameMenus>(true);
        panel = scene.FindObjectOfType<FinishPanel>(true);
        ASSERT_TRUE(entity && controls && menus && panel);
    }
    void TearDown() override {
        // The scene is taken down while its data folder still exists; then the folder is deleted
        // and the static path cleared, so that a later test does not inherit a deleted directory.
        GameSceneTest::TearDown();
        std::filesystem::remove_all(dataDir);
        LevelEditor::DataDir().clear();
    }

    // Climbs from the object to its root, putting each parent's name in front: "Value" becomes
    // "Sound/Value", then "Card/Sound/Value", and so on. Copies of one template under the same
    // parent get equal paths.
    static std::string PathOf(const SceneObject* o) {
        std::string p = o->name;
        for (const SceneObject* up = o->Parent(); up; up = up->Parent()) p = up->name + "/" + p;
        return p;
    }

    // A tap where the button is drawn; fails unless it is the topmost
    // button there and interactable.
    void Tap(const std::string& path) {
        // Looks the object up at the moment of the tap. The ASSERT returns from this helper alone,
        // so the caller must test HasFatalFailure before going on.
        SceneObject* target = scene.Find(path);
        ASSERT_NE(target, nullptr) << path;
        TapObject(target);
    }
    void TapObject(SceneObject* target) {
        // Taken before the tap, so messages and the pressed set use the place the button had when
        // it was touched, even if its own action rearranges the screen.
        const std::string path = PathOf(target);
        ASSERT_TRUE(target->ActiveInHierarchy()) << path << " is not on the screen";
        auto* rt = target->GetComponent<RectTransform>();
        ASSERT_NE(rt, nullptr) << path;
        // Layout runs before the centre is read, because a screen opened or changed since the last
        // frame may still hold old positions.
        LayoutUi(scene);
        const Vec2 at = rt->ScreenCenter();
        SceneObject* hit = nullptr;
        // The topmost element under the point is often a label or icon inside the button, so the
        // search climbs to the nearest ancestor with a Button. If something else lies on top, the
        // climb ends at another button or at null, and the comparison with target fails.
        for (SceneObject* o = HitUi(scene, at) ? HitUi(scene, at)->ObjPtr() : nullptr; o && !hit; o = o->Parent())
            if (o->GetComponent<Button>()) hit = o;
        ASSERT_EQ(hit, target) << path << " is covered by " << (hit ? PathOf(hit) : "nothing");
        ASSERT_TRUE(target->GetComponent<Button>()->interactable) << path << " is dimmed";
        // A press takes two steps: pointer down for one frame, then up at the same point for the
        // next. With both states set before a single step, the scene would see just the second.
        scene.input().pointer = {at, true, true};
        scene.Step();
        scene.input().pointer = {at, false, true};
        scene.Step();
        pressed.insert(path);
        // Alike buttons made from a template, told apart in the list.
        std::string which;
        // The components are read after the press, so the target must still exist then. Cell
        // indexes count from zero and are listed from one: index 2 prints as "[level 3]".
        if (auto* l = target->GetComponent<LanguageButton>()) which = " [" + l->code + "]";
        if (auto* c = target->GetComponent<LevelCell>()) which = " [level " + std::to_string(c->index + 1) + "]";
        order.push_back(path + which);
    }

    // Plays a road drag from board coordinates: down at from, one frame for each point in moves,
    // then up at the last point. moves must not be empty, since its last element gives the release
    // position. Three more frames let the result settle.
    void Drag(Vec3 from, std::vector<Vec3> moves) {
        Camera* cam = Camera::Main();
        scene.input().pointer = {cam->WorldToScreenPoint(from), true, true};
        scene.Step();
        for (const Vec3& m : moves) {
            scene.input().pointer = {cam->WorldToScreenPoint(m), true, true};
            scene.Step();
        }
        scene.input().pointer = {cam->WorldToScreenPoint(moves.back()), false, true};
        scene.Step();
        scene.RunFrames(3);
    }
    // Level 1 with its road bent onto the stop (one step of history).
    void Bend() {
        // The drag starts in the middle of the board, where the laid-out road must lie, so callers
        // need the road unbent and no menu in the way. IsReady then confirms that the bent road
        // may be run.
        Drag({0, 0, 0}, {{-1, -0.5f, 0}, {-2, -1, 0}, {-2.55f, -1.5f, 0}});
        ASSERT_TRUE(entity->IsReady);
    }
    void Finish() {
        StageManager& sm = StageManager::Instance();
        // Read before the run so that the start point and the failure message belong to the level
        // being played.
        const int index = sm.CurrentIndex();
        Bend();
        Camera* cam = Camera::Main();
        const Vec3 start = sm.Levels()[static_cast<size_t>(index)].stations[0].start;
        // A press and release on the first station's start, without moving between, sets the run
        // going; a drag there would be an edit instead.
        scene.input().pointer = {cam->WorldToScreenPoint(start), true, true};
        scene.Step();
        scene.input().pointer = {cam->WorldToScreenPoint(start), false, true};
        scene.Step();
        // Steps until the finish panel shows, giving up after 60 * 40 = 2400 steps, so a run that
        // never arrives fails the assertion below instead of hanging the test.
        for (int i = 0; i < 60 * 40 && !panel->Obj().ActiveSelf(); ++i) scene.Step();
        ASSERT_TRUE(panel->Obj().ActiveSelf()) << "level " << index + 1 << " did not finish";
        scene.RunFrames(90);  // the panel's entry
    }
    // An own board from My levels (page one) played to its finish: the
    // editor's plain pair needs no corner, only the start tapped.
    void FinishMine(int slot) {
        // slot counts from zero while the cells on screen count from one, so slot 0 is Cell1. The
        // board must already be saved.
        ed()->Open();
        ed()->OpenMine();
        ed()->PlayMine(slot);
        ASSERT_TRUE(manager()->PlayingBoard());
        scene.RunFrames(3);
        Camera* cam = Camera::Main();
        const Vec3 start = ed()->Mine()->Levels()[static_cast<size_t>(slot)].level.stations[0].start;
        scene.input().pointer = {cam->WorldToScreenPoint(start), true, true};
        scene.Step();
        scene.input().pointer = {cam->WorldToScreenPoint(start), false, true};
        scene.Step();
        for (int i = 0; i < 60 * 40 && !panel->Obj().ActiveSelf(); ++i) scene.Step();
        ASSERT_TRUE(panel->Obj().ActiveSelf()) << "board " << slot + 1 << " did not finish";
        // A finished board must have kept its run, because the Watch button that the callers tap
        // next depends on it.
        ASSERT_FALSE(ed()->Mine()->Levels()[static_cast<size_t>(slot)].replay.empty());
        // Playing closed the editor, so it is opened again at the list; callers can then tap Watch
        // on the cell just finished.
        ed()->Open();
        ed()->OpenMine();
    }
    // A watched run goes to its finish, then the input is the player's again.
    void WatchToTheEnd() {
        // Expects playback to have begun already, so it belongs right after a tap on Watch.
        // Playback gets at most 60 * 30 = 1800 steps to end, followed by 90 frames for the panel
        // to appear.
        EXPECT_TRUE(manager()->Watching());
        EXPECT_EQ(menus->Open(), "");
        for (int i = 0; i < 60 * 30 && manager()->Watching(); ++i) scene.Step();
        EXPECT_FALSE(manager()->Watching());
        scene.RunFrames(90);
        EXPECT_TRUE(panel->Obj().ActiveSelf());
    }
    LevelEditor* ed() { return LevelEditor::Find(); }
    LevelManager* manager() { return scene.FindObjectOfType<LevelManager>(); }
    bool Active(const std::string& path) {
        SceneObject* o = scene.Find(path);
        // False covers both a hidden object and a path that finds nothing, so a misspelt path also
        // reads as not active.
        return o && o->ActiveInHierarchy();
    }

    std::filesystem::path dataDir;
    LevelEntity* entity = nullptr;
    EditControls* controls = nullptr;
    GameMenus* menus = nullptr;
    FinishPanel* panel = nullptr;
    // Holds paths without the language or level suffix, so one tapped copy of a template stands
    // for its siblings in the final comparison. The order list keeps the suffix and repeated taps.
    std::set<std::string> pressed;
    std::vector<std::string> order;
};

TEST_F(EveryButtonTest, EachButtonOfEachScreenDoesWhatItShowsWhenTapped) {
    StageManager& sm = StageManager::Instance();
    // The untouched road, recorded before any row edits it; the undo, restart and replay rows
    // compare against it.
    const BoardShape laidOut = entity->Shape();
    struct Row {
        const char* screen;
        const char* button;
        std::function<void()> arrange;  // the screen, in a state the button acts on
        std::function<void()> check;
        // The object to tap when the button is one of several alike (made
        // from a template): by default the one at `button`.
        std::function<SceneObject*()> pick = nullptr;
    };
    auto child = [&](const char* path, size_t i) {
        // Returns a function instead of an object, since the copies in a list may not exist, or
        // may be rebuilt, between building the table and reaching the row. path and i are captured
        // by value because the outer call has ended by then.
        return [this, path, i]() -> SceneObject* {
            SceneObject* o = scene.Find(path);
            return o && o->Children().size() > i ? o->Children()[i] : nullptr;
        };
    };
    // These locals carry values between an arrange and a later check. The Undo row stores the bent
    // road here, for instance, and the Redo row expects it back, so those two must stay next to
    // each other.
    BoardShape bent;
    int mineBest = -1, levelBest = -1;
    std::string levelRun;
    const Row rows[] = {
        // The board.
        {"board", "Canvas/EditBar/Undo",
         [&] {
             Bend();
             bent = entity->Shape();
         },
         [&] { EXPECT_EQ(entity->Shape(), laidOut); }},
        {"board", "Canvas/EditBar/Redo", [] {}, [&] { EXPECT_EQ(entity->Shape(), bent); }},
        {"board", "Canvas/EditBar/Restart", [] {},
         [&] {
             // The Redo row left the road bent, so a return to the laid-out shape proves that the
             // restart did something. CanUndo shows that the history was kept and not wiped.
             scene.RunFrames(3);
             EXPECT_EQ(entity->Shape(), laidOut);
             EXPECT_TRUE(controls->CanUndo()) << "a restart is one undoable step";
         }},
        {"board", "Canvas/EditBar/Hint", [] {},
         [&] {
             auto* hints = scene.FindObjectOfType<HintController>();
             // The search runs in real time beside the frames.
             for (int i = 0; i < 3000 && hints->ShownCount() == 0; ++i) {
                 // Each round sleeps for at least a millisecond, so 3000 rounds give the search
                 // three seconds or more of real time before the check fails; stepping in between
                 // lets the scene pick up the answer.
                 std::this_thread::sleep_for(std::chrono::milliseconds(1));
                 scene.Step();
             }
             EXPECT_GT(hints->ShownCount(), 0);
         }},
        {"board", "Canvas/EditBar/FastForward", [] {}, [] { EXPECT_TRUE(GameState::Instance().FastForward()); }},
        {"board", "Canvas/SafeArea/MenuButton", [] {}, [&] { EXPECT_EQ(menus->Open(), "Pause"); }},
        // The pause menu.
        {"pause", "Menus/Pause/Card/Resume", [] {}, [&] { EXPECT_EQ(menus->Open(), ""); }},
        {"pause", "Menus/Pause/Card/Settings", [&] { menus->OpenPause(); },
         [&] { EXPECT_EQ(menus->Open(), "Settings"); }},
        // The settings screen (entered from the pause menu above).
        {"settings", "Menus/Settings/Card/Sound/Value", [] {}, [] { EXPECT_FALSE(PlayerSettings::Current().sound); }},
        {"settings", "Menus/Settings/Card/Volume/Down", [] {},
         [] { EXPECT_EQ(PlayerSettings::Current().volume, PlayerSettings{}.volume - 10); }},
        {"settings", "Menus/Settings/Card/Volume/Up", [] {},
         [] { EXPECT_EQ(PlayerSettings::Current().volume, PlayerSettings{}.volume); }},
        {"settings", "Menus/Settings/Card/Fullscreen/Value", [] {},
         [] { EXPECT_TRUE(PlayerSettings::Current().fullscreen); }},
        {"settings", "Menus/Settings/Card/Speed/Value", [] {},
         [] { EXPECT_EQ(PlayerSettings::Current().trainSpeed, 2); }},
        {"settings", "Menus/Settings/Card/Motion/Value", [] {},
         [] { EXPECT_TRUE(PlayerSettings::Current().reducedMotion); }},
        {"settings", "Menus/Settings/Card/Glyphs/Value", [] {},
         [] { EXPECT_FALSE(PlayerSettings::Current().pathGlyphs); }},
        {"settings", "Menus/Settings/Card/Language/Value", [] {}, [&] { EXPECT_EQ(menus->Open(), "Languages"); }},
        // The language picker: each shipped language, then back to English.
        {"languages", "Menus/Languages/Card/List/LanguageButton(Clone)", [] {},
         [&] {
             // Three things are checked: the active language, the stored setting and a translated
             // string, so a tap that saves the choice without loading its texts would fail.
             EXPECT_EQ(i18n::Language(), "de");
             EXPECT_EQ(settings.GetString(i18n::kLanguageKey), "de");
             EXPECT_STREQ(Tr("Back"), "Zurück");
         },
         child("Menus/Languages/Card/List", 0)},
        {"languages", "Menus/Languages/Card/List/LanguageButton(Clone)", [] {},
         [&] {
             EXPECT_EQ(i18n::Language(), "es");
             EXPECT_EQ(scene.Find("Canvas/SafeArea/Title")->GetComponent<Text>()->text, "Nivel 1")
                 << "the title follows at once";
         },
         child("Menus/Languages/Card/List", 2)},
        {"languages", "Menus/Languages/Card/List/LanguageButton(Clone)", [] {},
         [&] { EXPECT_EQ(i18n::Language(), "fr"); }, child("Menus/Languages/Card/List", 3)},
        {"languages", "Menus/Languages/Card/List/LanguageButton(Clone)", [] {},
         [&] { EXPECT_EQ(i18n::Language(), "pt_BR"); }, child("Menus/Languages/Card/List", 4)},
        {"languages", "Menus/Languages/Card/List/LanguageButton(Clone)", [] {},
         [&] {
             // English is tapped last, out of list order, because later rows compare English text
             // such as "Finish level 1 to open level 3" and "Solvable".
             EXPECT_EQ(i18n::Language(), "en");
             EXPECT_EQ(settings.GetString(i18n::kLanguageKey), "en");
         },
         child("Menus/Languages/Card/List", 1)},
        {"languages", "Menus/Languages/Card/Back", [] {}, [&] { EXPECT_EQ(menus->Open(), "Settings"); }},
        {"settings", "Menus/Settings/Card/Back", [] {}, [&] { EXPECT_EQ(menus->Open(), "Pause"); }},
        {"pause", "Menus/Pause/Card/Levels", [] {}, [&] { EXPECT_EQ(menus->Open(), "LevelSelect"); }},
        // The level select, entered from the pause menu.
        {"level select", "Menus/LevelSelect/Box/Pager/Next", [] {}, [&] { EXPECT_EQ(menus->Page(), 1); }},
        {"level select", "Menus/LevelSelect/Box/Pager/Prev", [] {}, [&] { EXPECT_EQ(menus->Page(), 0); }},
        // A locked level's cell says what opens it.
        {"level select", "Menus/LevelSelect/Box/Grid/LevelCell(Clone)", [] {},
         [&] {
             // The picked cell is index 2, which is level 3. With level 1 unfinished the tap must
             // leave the select screen open and show the notice, not start the level.
             EXPECT_EQ(menus->Open(), "LevelSelect");
             EXPECT_TRUE(Active("Menus/LevelSelect/Box/Notice"));
             EXPECT_EQ(scene.Find("Menus/LevelSelect/Box/Notice/Label")->GetComponent<Text>()->text,
                       "Finish level 1 to open level 3");
         },
         child("Menus/LevelSelect/Box/Grid", 2)},
        {"level select", "Menus/LevelSelect/Box/Back", [] {}, [&] { EXPECT_EQ(menus->Open(), "Pause"); }},
        {"pause", "Menus/Pause/Card/Restart",
         [&] {
             // The road can be dragged only with the menu out of the way, so the menu is closed,
             // the road bent and the menu opened again. Without the bend, a restart that did
             // nothing would pass.
             menus->Resume();
             Bend();
             menus->OpenPause();
         },
         [&] {
             scene.RunFrames(3);
             EXPECT_EQ(menus->Open(), "");
             EXPECT_EQ(entity->Shape(), laidOut);
             EXPECT_TRUE(controls->CanUndo()) << "the menu's restart is the board's, undoable";
         }},
        {"pause", "Menus/Pause/Card/Quit",
         [&] {
             // Clears older quit events so that the count of one in the check can come from this
             // tap alone.
             SDL_FlushEvent(SDL_QUIT);
             menus->OpenPause();
         },
         [] {
             // Peeking leaves the event in the queue, so it is flushed afterwards and cannot reach
             // the rows that follow.
             SDL_PumpEvents();
             EXPECT_EQ(SDL_PeepEvents(nullptr, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 1);
             SDL_FlushEvent(SDL_QUIT);
         }},
        // The level editor and its "My levels".
        {"pause", "Menus/Pause/Card/Editor", [&] { menus->OpenPause(); }, [&] { EXPECT_EQ(menus->Open(), "Editor"); }},
        {"editor", "Menus/Editor/Bar/Pair", [] {}, [&] { EXPECT_EQ(ed()->Board().level().stations.size(), 2u); }},
        {"editor", "Menus/Editor/Bar/Stop", [] {},
         [&] { EXPECT_EQ(ed()->Board().level().betweenStations.size(), 1u); }},
        {"editor", "Menus/Editor/Bar/Obstacle", [] {}, [&] { EXPECT_EQ(ed()->Board().level().obstacles.size(), 1u); }},
        {"editor", "Menus/Editor/Bar/Type", [] {}, [&] { EXPECT_NE(ed()->Board().level().obstacles[0].type, "Rock"); }},
        {"editor", "Menus/Editor/Bar/Delete", [] {}, [&] { EXPECT_TRUE(ed()->Board().level().obstacles.empty()); }},
        {"editor", "Menus/Editor/Bar/Snap", [] {}, [&] { EXPECT_FALSE(ed()->Board().snap); }},
        {"editor", "Menus/Editor/Bar/Undo", [] {}, [&] { EXPECT_EQ(ed()->Board().level().obstacles.size(), 1u); }},
        {"editor", "Menus/Editor/Bar/Redo", [] {}, [&] { EXPECT_TRUE(ed()->Board().level().obstacles.empty()); }},
        {"editor", "Menus/Editor/Bar/New", [] {},
         [&] {
             // The rows above left two station pairs and a stop on the board. Going back to one
             // pair and no stop shows that New replaced the board.
             EXPECT_EQ(ed()->Board().level().stations.size(), 1u);
             EXPECT_TRUE(ed()->Board().level().betweenStations.empty());
         }},
        {"editor", "Menus/Editor/Bar/Check", [] {},
         [&] {
             // The verdict is read two frames after the tap. rfind with position 0 can match only
             // at the very start, so this tests that the status begins with "Solvable".
             scene.RunFrames(2);
             EXPECT_EQ(ed()->Status().rfind("Solvable", 0), 0u) << ed()->Status();
         }},
        {"editor", "Menus/Editor/Bar/Save", [] {}, [&] { EXPECT_EQ(ed()->Mine()->Levels().size(), 1u); }},
        {"editor", "Menus/Editor/Bar/Mine",
         [&] {
             // The Save row stored one board and these three make four. With three cells to a
             // page, page two holds a single board, so an active Cell3 in the Prev row can only
             // mean page one.
             for (int i = 0; i < 3; ++i) {  // four boards: two pages
                 ed()->New();
                 ed()->Check();
                 scene.RunFrames(2);
                 ed()->Save();
             }
         },
         [&] { EXPECT_TRUE(ed()->MineOpen()); }},
        {"my levels", "Menus/Editor/Mine/Next", [] {}, [&] { EXPECT_TRUE(Active("Menus/Editor/Mine/Cell1")); }},
        {"my levels", "Menus/Editor/Mine/Prev", [] {}, [&] { EXPECT_TRUE(Active("Menus/Editor/Mine/Cell3")); }},
        {"my levels", "Menus/Editor/Mine/Export", [] {},
         [&] { EXPECT_TRUE(std::filesystem::exists(dataDir / "exports" / "my-levels.trackdraw")) << ed()->Status(); }},
        {"my levels", "Menus/Editor/Mine/Import", [] {},
         [&] { EXPECT_EQ(ed()->Mine()->Levels().size(), 4u) << "nothing in the import folder"; }},
        {"my levels", "Menus/Editor/Mine/Cell2/Edit", [] {},
         [&] {
             // Cell2 on page one is the saved board at index 1; comparing whole levels shows that
             // Edit loaded that board and not a neighbour.
             EXPECT_FALSE(ed()->MineOpen());
             EXPECT_EQ(ed()->Board().level(), ed()->Mine()->Levels()[1].level);
         }},
        {"my levels", "Menus/Editor/Mine/Cell3/Edit", [&] { ed()->OpenMine(); },
         [&] { EXPECT_FALSE(ed()->MineOpen()); }},
        {"my levels", "Menus/Editor/Mine/Cell1/Edit", [&] { ed()->OpenMine(); },
         [&] { EXPECT_FALSE(ed()->MineOpen()); }},
        {"my levels", "Menus/Editor/Mine/Cell1/Play", [&] { ed()->OpenMine(); },
         [&] {
             EXPECT_TRUE(manager()->PlayingBoard());
             EXPECT_EQ(menus->Open(), "");
         }},
        {"my levels", "Menus/Editor/Mine/Cell2/Play",
         [&] {
             // The Play row before this one closed the menus, so the editor and its list have to
             // be opened again before another cell can be tapped.
             ed()->Open();
             ed()->OpenMine();
         },
         [&] { EXPECT_TRUE(manager()->PlayingBoard()); }},
        {"my levels", "Menus/Editor/Mine/Cell3/Play",
         [&] {
             ed()->Open();
             ed()->OpenMine();
         },
         [&] { EXPECT_TRUE(manager()->PlayingBoard()); }},
        // Watch shows on a board once it is finished, and plays its run
        // without recording anything.
        {"my levels", "Menus/Editor/Mine/Cell1/Watch",
         [&] {
             ASSERT_FALSE(Active("Menus/Editor/Mine/Cell1/Watch")) << "no run kept yet";
             FinishMine(0);
             // The best time is noted after the real finish and before the tap, so the check can
             // show that playback leaves it alone.
             mineBest = ed()->Mine()->Levels()[0].bestMs;
         },
         [&] {
             WatchToTheEnd();
             EXPECT_EQ(ed()->Mine()->Levels()[0].bestMs, mineBest) << "a watched run is no finish";
         }},
        {"my levels", "Menus/Editor/Mine/Cell2/Watch", [&] { FinishMine(1); }, [&] { WatchToTheEnd(); }},
        {"my levels", "Menus/Editor/Mine/Cell3/Watch",
         [&] {
             FinishMine(2);
             ASSERT_TRUE(Active("Menus/Editor/Mine/Cell3/Watch"));
         },
         [&] { WatchToTheEnd(); }},
        {"my levels", "Menus/Editor/Mine/Yesterday",
         [&] {
             ed()->Open();
             ed()->OpenMine();
         },
         [&] { EXPECT_TRUE(manager()->PlayingBoard()); }},
        {"my levels", "Menus/Editor/Mine/Close",
         [&] {
             ed()->Open();
             ed()->OpenMine();
         },
         [&] { EXPECT_FALSE(ed()->MineOpen()); }},
        {"editor", "Menus/Editor/Bar/Test", [] {},
         [&] {
             EXPECT_TRUE(manager()->PlayingBoard());
             EXPECT_EQ(menus->Open(), "");
         }},
        {"editor", "Menus/Editor/Bar/Back", [&] { ed()->Open(); },
         [&] {
             // The Test row left a board in play. Back must therefore close the editor and also
             // end that play.
             EXPECT_EQ(menus->Open(), "");
             EXPECT_FALSE(manager()->PlayingBoard());
         }},
        {"pause", "Menus/Pause/Card/Daily", [&] { menus->OpenPause(); },
         [&] {
             EXPECT_TRUE(manager()->PlayingBoard());
             // Returns from the daily board to the level pack, since the finish panel rows that
             // follow expect level 1 to be the current level.
             manager()->BackToPack();
         }},
        // The finish panel.
        {"finish panel", "Canvas/FinishPanel/Replay",
         [&] {
             // Finish bends the road itself and needs the laid-out one, so the menu is closed and
             // the road reset first.
             menus->Resume();
             controls->Restart();
             scene.RunFrames(3);
             Finish();
         },
         [&] {
             // Replay must hide the panel, stay on level 1 and lay the road out afresh, which also
             // prepares the board for the next row's Finish.
             scene.RunFrames(3);
             EXPECT_FALSE(panel->Obj().ActiveSelf());
             EXPECT_EQ(sm.CurrentIndex(), 0);
             EXPECT_EQ(entity->Shape(), laidOut);
         }},
        {"finish panel", "Canvas/FinishPanel/Watch", [&] { Finish(); },
         [&] {
             EXPECT_TRUE(manager()->Watching());
             // The best run plays itself to the finish, then the input is the player's again.
             for (int i = 0; i < 60 * 30 && manager()->Watching(); ++i) scene.Step();
             EXPECT_FALSE(manager()->Watching());
             scene.RunFrames(90);
             EXPECT_TRUE(panel->Obj().ActiveSelf());
         }},
        {"finish panel", "Canvas/FinishPanel/Levels", [&] { Finish(); },
         [&] { EXPECT_EQ(menus->Open(), "LevelSelect"); }},
        // A level cell: the second level is open once the first is done.
        {"level select", "Menus/LevelSelect/Box/Grid/LevelCell(Clone)", [] {},
         [&] {
             scene.RunFrames(3);
             EXPECT_EQ(menus->Open(), "");
             EXPECT_EQ(sm.CurrentIndex(), 1);
         },
         child("Menus/LevelSelect/Box/Grid", 1)},
        // A done level's cell plays back its kept best run; a cell without one has no Watch.
        {"level select", "Menus/LevelSelect/Box/Grid/LevelCell(Clone)/Watch",
         [&] {
             // The page is set explicitly, so that children 0 and 1 of the grid are levels 1 and 2
             // whatever page was open before.
             menus->OpenLevels();
             menus->ShowPage(0);
             EXPECT_FALSE(child("Menus/LevelSelect/Box/Grid", 1)()->Find("Watch")->ActiveSelf())
                 << "level 2 has no run to watch";
             // Time and recorded run are saved before playback and compared after it, so a watched
             // run that was stored as a new best would be caught.
             levelBest = sm.BestTimeMs(0);
             levelRun = sm.BestRun(0);
             ASSERT_FALSE(levelRun.empty());
         },
         [&] {
             // Level 2 was open before the tap, so index 0 shows that Watch switched to the level
             // of the cell it sits in.
             EXPECT_EQ(sm.CurrentIndex(), 0);
             WatchToTheEnd();
             EXPECT_EQ(sm.BestTimeMs(0), levelBest);
             EXPECT_EQ(sm.BestRun(0), levelRun);
         },
         [&]() -> SceneObject* {
             // The button is nested inside a cell, and the cells share one path, so the first cell
             // is picked by position and its own Watch looked up from there.
             SceneObject* cell = child("Menus/LevelSelect/Box/Grid", 0)();
             return cell ? cell->Find("Watch") : nullptr;
         }},
        {"finish panel", "Canvas/FinishPanel/Next",
         [&] {
             // Starts from level 1 again, so that reaching index 1 in the check proves that Next
             // moved on by one level.
             menus->PlayLevel(0);
             scene.RunFrames(3);
             Finish();
         },
         [&] {
             scene.RunFrames(120);
             EXPECT_FALSE(panel->Obj().ActiveSelf());
             EXPECT_EQ(sm.CurrentIndex(), 1);
         }},
        // The closing screen.
        {"ending", "Menus/Ending/Card/Levels", [&] { menus->ShowEnding(); },
         [&] { EXPECT_EQ(menus->Open(), "LevelSelect"); }},
        {"ending", "Menus/Ending/Card/PlayAgain", [&] { menus->ShowEnding(); },
         [&] {
             scene.RunFrames(3);
             EXPECT_EQ(menus->Open(), "");
             EXPECT_EQ(sm.CurrentIndex(), 0);
         }},
        // The save notice, over the board while progress cannot be stored.
        {"save notice", "Menus/SaveNotice/Box/Close",
         [&] {
             // Passes the disk-full error straight to the notice, so the row needs no storage that
             // really fails.
             scene.FindObjectOfType<SaveNotice>()->Show(ENOSPC);
             scene.Step();
         },
         [&] {
             EXPECT_FALSE(Active("Menus/SaveNotice/Box"));
             EXPECT_FALSE(scene.FindObjectOfType<SaveNotice>()->Showing());
         }},
    };
    i18n::Init(fs::path(TD_BIN_DIR) / "locale", "en");
    // The language rows pick list children by number, 0 for "de" up to 4 for "pt_BR", so this list
    // has to match exactly, order included. A new language shifts those numbers and needs a row of
    // its own.
    ASSERT_EQ(i18n::Available(), (std::vector<std::string>{"de", "en", "es", "fr", "pt_BR"}));
    // The Quit row looks for its event in SDL's queue, so the event subsystem has to be running
    // before the rows start.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.screen) + ": " + r.button);
        r.arrange();
        // An ASSERT inside arrange, or in a helper it calls, leaves just that function. The loop
        // stops here because later rows build on this one, and break rather than return lets the
        // shutdown below still run.
        if (HasFatalFailure()) break;
        if (r.pick) {
            SceneObject* o = r.pick();
            ASSERT_NE(o, nullptr);
            // Ties the picked object to the path written in the row, so a wrong child index that
            // lands on some other kind of object is reported before the tap.
            ASSERT_EQ(PathOf(o), r.button);
            TapObject(o);
        } else {
            Tap(r.button);
        }
        if (HasFatalFailure()) break;
        r.check();
        scene.RunFrames(3);  // a player's next tap comes later
    }
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    // The loaded translations are global and outlive this scene, so they are set up again without
    // the built locale folder for the tests that follow.
    i18n::Init({}, "en");

    // Every button the scene holds (on any screen, shown or not) was pressed.
    std::vector<std::string> missed;
    // Visits hidden screens too, since it follows Children without asking whether they are active.
    // It is a std::function because the lambda has to call itself by name.
    std::function<void(SceneObject*)> walk = [&](SceneObject* o) {
        if (o->GetComponent<Button>() && !pressed.count(PathOf(o))) missed.push_back(PathOf(o));
        for (SceneObject* c : o->Children()) walk(c);
    };
    for (SceneObject* root : scene.Roots()) walk(root);
    EXPECT_TRUE(missed.empty()) << "buttons no row presses: " << ::testing::PrintToString(missed);
    std::string list;
    for (const std::string& p : order) list += "  " + p + "\n";
    // The count includes repeated presses, so it can exceed the number of distinct paths in the
    // pressed set.
    std::printf("buttons pressed (%zu):\n%s", order.size(), list.c_str());
}

}  // namespace
}  // namespace td
