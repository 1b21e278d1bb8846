// The player's screens: stored settings with their fallbacks, the pause
// menu stopping game time and sound, the level select built from stored
// progress, and the closing screen after the last level.
#include <gtest/gtest.h>

#include "scene_fixtures.h"

#include <string>

#include "base/log.h"
#include "core/game_state.h"
#include "draw/canvas.h"
#include "files/settings.h"
#include "level/stage_manager.h"
#include "motion/tween.h"
#include "play/keyboard_play.h"
#include "play/level_manager.h"
#include "scene/input.h"
#include "ui/finish_panel.h"
#include "ui/menu_keys.h"
#include "ui/menus.h"
#include "ui/player_settings.h"

namespace td {
namespace {

TEST(PlayerSettingsTest, StoredValuesAreCheckedAndFallBackWithOneLine) {
    struct Case {
        const char* key;
        std::variant<int, std::string> stored;  // absent when the key is empty
        PlayerSettings expect;
        bool warns;
    };
    auto with = [](auto f) {
        PlayerSettings p;
        f(p);
        return p;
    };
    const PlayerSettings d;
    const Case cases[] = {
        {"", 0, d, false},
        {"sound", 0, with([](auto& p) { p.sound = false; }), false},
        {"sound", 1, d, false},
        {"sound", 2, d, true},
        {"sound", std::string("off"), d, true},
        {"volume", 0, with([](auto& p) { p.volume = 0; }), false},
        {"volume", 100, with([](auto& p) { p.volume = 100; }), false},
        {"volume", 101, d, true},
        {"volume", -5, d, true},
        {"fullscreen", 1, with([](auto& p) { p.fullscreen = true; }), false},
        {"fullscreen", 7, d, true},
        {"train_speed", 2, with([](auto& p) { p.trainSpeed = 2; }), false},
        {"train_speed", 3, d, true},
        {"train_speed", 0, d, true},
        {"reduced_motion", 1, with([](auto& p) { p.reducedMotion = true; }), false},
        {"reduced_motion", std::string("yes"), d, true},
        {"path_glyphs", 0, with([](auto& p) { p.pathGlyphs = false; }), false},
        {"path_glyphs", -1, d, true},
    };
    for (const Case& c : cases) {
        Settings s;
        if (*c.key) {
            if (auto* i = std::get_if<int>(&c.stored))
                s.SetInt(c.key, *i);
            else
                s.SetString(c.key, std::get<std::string>(c.stored));
        }
        LogCapture log;
        EXPECT_EQ(PlayerSettings::Read(s), c.expect) << c.key;
        EXPECT_EQ(log.Lines().size(), c.warns ? 1u : 0u) << c.key;
        if (c.warns && !log.Lines().empty()) {
            EXPECT_NE(log.Lines()[0].find(c.key), std::string::npos);
        }
    }
    // Written values read back unchanged.
    Settings s;
    PlayerSettings p = with([](auto& q) {
        q.sound = false, q.volume = 30, q.fullscreen = true, q.trainSpeed = 2, q.reducedMotion = true,
        q.pathGlyphs = false;
    });
    p.Write(s);
    EXPECT_EQ(PlayerSettings::Read(s), p);
}

class MenusTest : public GameSceneTest {
protected:
    void SetUp() override {
        GameSceneTest::SetUp();
        if (HasFatalFailure()) return;
        scene.Step();
        menus = scene.FindObjectOfType<GameMenus>(true);
        ASSERT_NE(menus, nullptr);
    }
    void Click(const std::string& path) { ClickUi(scene, path); }
    bool Active(const std::string& path) {
        SceneObject* o = scene.Find(path);
        return o && o->ActiveInHierarchy();
    }
    GameMenus* menus = nullptr;
};

TEST_F(MenusTest, PauseStopsGameTimeAndSoundAndEscapeResumes) {
    auto sound = AudioManager::Main()->PlayNewSound("start", true);
    ASSERT_NE(sound, nullptr);
    scene.RunFrames(3);
    double t0 = scene.time().time;
    Click("Canvas/SafeArea/MenuButton");
    EXPECT_TRUE(Active("Menus/Pause"));
    ASSERT_TRUE(sound->source);
    EXPECT_TRUE(sound->source->IsPaused());
    double paused = scene.time().time;
    int pos = sound->source->TimeSamples();
    scene.RunFrames(30);
    EXPECT_EQ(scene.time().time, paused) << "game time stands while the menu is open";
    EXPECT_EQ(sound->source->TimeSamples(), pos);
    menus->Escape();
    scene.RunFrames(30);
    EXPECT_FALSE(Active("Menus/Pause"));
    EXPECT_GT(scene.time().time, paused);
    EXPECT_GT(paused, t0 - 1e-9);
    EXPECT_TRUE(sound->source->IsPlaying());
}

TEST_F(MenusTest, EscapeGoesBackOneScreenAtATime) {
    menus->Escape();
    EXPECT_EQ(menus->Open(), "Pause");
    Click("Menus/Pause/Card/Settings");
    EXPECT_EQ(menus->Open(), "Settings");
    menus->Escape();
    EXPECT_EQ(menus->Open(), "Pause");
    Click("Menus/Pause/Card/Levels");
    EXPECT_EQ(menus->Open(), "LevelSelect");
    menus->Escape();
    menus->Escape();
    EXPECT_EQ(menus->Open(), "");
    EXPECT_FALSE(GameState::Instance().Paused());
}

// The closing screen stands over a finished pack, not a paused game: it and
// the level select opened from it hold nothing, and Escape leaves it up
// (there is nothing behind it). A window losing focus mid-play opens the
// pause menu and holds the game until the focus comes back.
TEST_F(MenusTest, TheClosingScreenHoldsNothingAndStaysOnEscapeWhileLostFocusPauses) {
    GameState& gs = GameState::Instance();
    menus->ShowEnding();
    EXPECT_EQ(menus->Open(), "Ending");
    EXPECT_FALSE(gs.Paused());
    menus->Escape();
    EXPECT_EQ(menus->Open(), "Ending") << "Escape does not close the closing screen";
    EXPECT_FALSE(gs.Paused());
    menus->OpenLevels();
    EXPECT_EQ(menus->Open(), "LevelSelect");
    EXPECT_FALSE(gs.Paused()) << "the level select over the closing screen holds nothing either";
    menus->Escape();
    EXPECT_EQ(menus->Open(), "Ending");
    menus->PlayAgain();
    EXPECT_EQ(menus->Open(), "");

    menus->FocusChanged(false);
    EXPECT_EQ(menus->Open(), "Pause");
    EXPECT_TRUE(gs.PausedFor(GameState::Hold::Menu));
    EXPECT_TRUE(gs.PausedFor(GameState::Hold::Focus));
    menus->FocusChanged(true);
    EXPECT_EQ(menus->Open(), "Pause") << "the menu waits for the player";
    EXPECT_FALSE(gs.PausedFor(GameState::Hold::Focus));
    menus->Escape();
    EXPECT_FALSE(gs.Paused());
}

TEST_F(MenusTest, SettingsApplyAtOnceAndAreStored) {
    menus->OpenSettings();
    Click("Menus/Settings/Card/Speed/Value");
    Click("Menus/Settings/Card/Sound/Value");
    Click("Menus/Settings/Card/Volume/Down");
    EXPECT_EQ(settings.GetInt("train_speed"), 2);
    EXPECT_EQ(settings.GetInt("sound"), 0);
    EXPECT_EQ(settings.GetInt("volume"), 70);
    EXPECT_EQ(GameState::Instance().SpeedSetting(), 2.f);
    EXPECT_EQ(audio.MasterGain(), 0.f);
    auto* label = scene.Find("Menus/Settings/Card/Speed/Value/Label")->GetComponent<Text>();
    EXPECT_EQ(label->text, "2×");
    EXPECT_EQ(scene.time().timeScale, 0.f) << "the open menu holds the game";
    menus->Back();
    EXPECT_EQ(scene.time().timeScale, 2.f);
}

TEST_F(MenusTest, LevelSelectShowsStoredProgressAndPagesThroughEveryLevel) {
    StageManager& sm = StageManager::Instance();
    const int count = sm.Count();
    ASSERT_GT(count, 9) << "the pack fills more than one page";
    settings.SetInt("stage_key", 4);
    settings.SetInt("best_time_2", 65300);
    StageManager::ResetForTests();
    StageManager& s = StageManager::Instance();
    menus->OpenLevels();
    ASSERT_EQ(menus->Page(), 0);
    EXPECT_EQ(menus->Pages(), (count + 8) / 9);
    auto cellText = [&](int slot, const char* child) {
        SceneObject* grid = scene.Find("Menus/LevelSelect/Box/Grid");
        return grid->GetChild(slot)->Find(child)->GetComponent<Text>()->text;
    };
    EXPECT_EQ(cellText(1, "Name"), "Level 2");
    EXPECT_EQ(cellText(1, "State"), "1:05.3");
    EXPECT_EQ(cellText(0, "State"), "Done");
    EXPECT_EQ(cellText(4, "State"), "Play next");
    EXPECT_EQ(cellText(5, "State"), "Locked");
    SceneObject* grid = scene.Find("Menus/LevelSelect/Box/Grid");
    // A locked level answers a tap with what opens it, and stays closed.
    menus->PlayLevel(5);
    EXPECT_EQ(menus->Open(), "LevelSelect");
    EXPECT_TRUE(scene.Find("Menus/LevelSelect/Box/Notice")->ActiveSelf());
    EXPECT_EQ(scene.Find("Menus/LevelSelect/Box/Notice/Label")->GetComponent<Text>()->text,
              "Finish level 5 to open level 6");
    EXPECT_EQ(s.CurrentIndex(), 4);
    // Every level is on some page; the last page holds the rest.
    menus->ShowPage(menus->Pages() - 1);
    int shown = 0;
    for (SceneObject* c : grid->Children()) shown += c->ActiveSelf() ? 1 : 0;
    EXPECT_EQ(shown, count - (menus->Pages() - 1) * 9);
    // A done level can be played; the stored progress stays.
    menus->ShowPage(0);
    Click("Menus/LevelSelect/Box/Grid/LevelCell(Clone)");
    EXPECT_EQ(menus->Open(), "");
    EXPECT_EQ(s.CurrentIndex(), 0);
    EXPECT_EQ(settings.GetInt("stage_key"), 4);
    auto* title = scene.Find("Canvas/SafeArea/Title")->GetComponent<Text>();
    EXPECT_EQ(title->text, "Level 1");
}

// A level finished only with hints carries the hint button's "?" and says
// so on its state line; a clean finish, a level not finished and a locked
// one do not, whatever is stored for them.
TEST_F(MenusTest, LevelSelectMarksLevelsFinishedOnlyWithHints) {
    settings.SetInt("stage_key", 4);
    struct Case {
        int level;       // 1-based
        int hintFinish;  // stored "hint_finish_<level>", -1: none
        int bestMs;      // -1: none
        const char* state;
        bool marked;
    } cases[] = {
        {1, 1, 12300, "0:12.3 (hint)", true}, {2, 1, -1, "Done (hint)", true}, {3, 0, 8000, "0:08.0", false},
        {4, -1, 9000, "0:09.0", false},       {5, 1, -1, "Play next", false},  {6, 1, -1, "Locked", false},
    };
    for (const Case& c : cases) {
        if (c.hintFinish >= 0) settings.SetInt("hint_finish_" + std::to_string(c.level), c.hintFinish);
        if (c.bestMs >= 0) settings.SetInt("best_time_" + std::to_string(c.level), c.bestMs);
    }
    StageManager::ResetForTests();
    menus->OpenLevels();
    ASSERT_EQ(menus->Page(), 0);
    SceneObject* grid = scene.Find("Menus/LevelSelect/Box/Grid");
    for (const Case& c : cases) {
        SceneObject* cell = grid->GetChild(c.level - 1);
        EXPECT_EQ(cell->Find("State")->GetComponent<Text>()->text, c.state) << "level " << c.level;
        SceneObject* mark = cell->Find("HintMark");
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->ActiveSelf(), c.marked) << "level " << c.level;
    }
    // Cells are reused across pages: a marked slot shows the next page's
    // level without the mark.
    menus->ShowPage(1);
    EXPECT_FALSE(grid->GetChild(0)->Find("HintMark")->ActiveSelf());
    // The mark does not take the press: the cell still plays its level.
    menus->ShowPage(0);
    SceneObject* mark = grid->GetChild(0)->Find("HintMark");
    ASSERT_TRUE(mark->ActiveInHierarchy());
    LayoutUi(scene);
    Vec2 at = mark->GetComponent<RectTransform>()->ScreenCenter();
    scene.input().pointer = {at, true, true};
    scene.Step();
    scene.input().pointer = {at, false, true};
    scene.Step();
    EXPECT_EQ(menus->Open(), "");
    EXPECT_EQ(StageManager::Instance().CurrentIndex(), 0);
}

TEST_F(MenusTest, AfterTheLastLevelTheClosingScreenComesNotLevelOne) {
    StageManager& sm = StageManager::Instance();
    settings.SetInt("stage_key", sm.Count() - 1);
    StageManager::ResetForTests();
    auto* lm = scene.FindObjectOfType<LevelManager>();
    lm->PlayLevel(StageManager::Instance().Count() - 1);
    lm->HandleFinish();
    scene.RunFrames(30);
    Click("Canvas/FinishPanel/Next");
    scene.RunFrames(40);
    EXPECT_EQ(menus->Open(), "Ending");
    EXPECT_EQ(settings.GetInt("stage_key"), StageManager::Instance().Count()) << "the counter went on";
    auto* title = scene.Find("Canvas/SafeArea/Title")->GetComponent<Text>();
    EXPECT_NE(title->text, "Level " + std::to_string(StageManager::Instance().Count() + 1));
    Click("Menus/Ending/Card/PlayAgain");
    EXPECT_EQ(menus->Open(), "");
    EXPECT_EQ(title->text, "Level 1");
}

// Every screen from the keyboard alone: the first key shows the focus on
// the screen's first (or default) button, Tab and the arrows move it
// (arrows to the nearest button that way), Return and Space press it, Esc
// goes back; the board behind a screen takes none of these keys.
TEST_F(MenusTest, EveryScreenWorksFromTheKeyboardWithAVisibleFocus) {
    auto* keys = scene.FindObjectOfType<MenuKeys>();
    auto* board = scene.FindObjectOfType<KeyboardPlay>();
    ASSERT_TRUE(keys && board);
    auto press = [&](KeyPress k) {
        scene.input().PushKey(std::move(k));
        scene.Step();
    };
    auto focused = [&]() -> std::string {
        Button* b = keys->Focused();
        if (!b) return "";
        std::string p = b->Obj().name;
        for (SceneObject* o = b->Obj().Parent(); o && o->Parent(); o = o->Parent()) p = o->name + "/" + p;
        return p;
    };
    press({"Escape"});
    ASSERT_EQ(menus->Open(), "Pause");
    EXPECT_EQ(focused(), "") << "no ring before a key moves the focus";
    press({"Down"});
    EXPECT_EQ(focused(), "Pause/Card/Resume");
    const struct {
        KeyPress key;
        const char* focus;
    } walk[] = {
        {{"Down"}, "Pause/Card/Restart"}, {{"Tab"}, "Pause/Card/Levels"},      {{"Tab"}, "Pause/Card/Settings"},
        {{"Tab"}, "Pause/Card/Quit"},     {{"Tab"}, "Pause/Card/Editor"},      {{"Tab"}, "Pause/Card/Daily"},
        {{"Tab"}, "Pause/Card/Resume"},   {{"Tab", true}, "Pause/Card/Daily"}, {{"Up"}, "Pause/Card/Editor"},
        {{"Up"}, "Pause/Card/Quit"},      {{"Up"}, "Pause/Card/Settings"},     {{"Right"}, "Pause/Card/Settings"}};
    for (const auto& w : walk) {
        press(w.key);
        EXPECT_EQ(focused(), w.focus) << w.key.key;
    }
    EXPECT_FALSE(board->Focused().path) << "the board took no key behind the menu";
    press({"Return"});
    ASSERT_EQ(menus->Open(), "Settings");
    EXPECT_EQ(focused(), "Settings/Card/Sound/Value");
    press({"Space"});
    EXPECT_FALSE(PlayerSettings::Current().sound);
    press({"Down"});
    EXPECT_EQ(focused(), "Settings/Card/Volume/Down");
    press({"Right"});
    EXPECT_EQ(focused(), "Settings/Card/Volume/Up");
    press({"Return"});
    EXPECT_EQ(PlayerSettings::Current().volume, PlayerSettings{}.volume + 10);
    press({"Escape"});
    EXPECT_EQ(menus->Open(), "Pause");
    press({"Tab"});
    press({"Tab"});
    EXPECT_EQ(focused(), "Pause/Card/Levels");
    press({"Return"});
    ASSERT_EQ(menus->Open(), "LevelSelect");
    EXPECT_EQ(focused(), "LevelSelect/Box/Back");
    press({"Down"});
    EXPECT_EQ(focused(), "LevelSelect/Box/Grid/LevelCell(Clone)");
    EXPECT_EQ(keys->Focused()->GetComponent<LevelCell>()->index, 0) << "the cell below the back button";
    press({"Right"});
    EXPECT_EQ(keys->Focused()->GetComponent<LevelCell>()->index, 1);
    press({"Left"});
    EXPECT_EQ(keys->Focused()->GetComponent<LevelCell>()->index, 0);
    press({"Down"});
    EXPECT_EQ(keys->Focused()->GetComponent<LevelCell>()->index, 3);
    press({"Return"});
    EXPECT_EQ(menus->Open(), "LevelSelect") << "a locked level stays closed";
    EXPECT_TRUE(Active("Menus/LevelSelect/Box/Notice"));
    press({"Up"});
    press({"Space"});
    EXPECT_EQ(menus->Open(), "") << "level 1 is played";
    EXPECT_FALSE(GameState::Instance().Paused());
    // With the screens gone the board has the keys again.
    press({"Tab"});
    EXPECT_EQ(board->Focused().path, 1);
}

// The closing screen sums the pack up: levels, total time, medals (levels
// finished once without hints) and the levels finished only with hints.
TEST_F(MenusTest, TheClosingScreenShowsLevelsTotalTimeMedalsAndHints) {
    StageManager& sm = StageManager::Instance();
    const int count = sm.Count();
    settings.SetInt("stage_key", count);
    for (int i = 1; i <= count; ++i) settings.SetInt("best_time_" + std::to_string(i), 10000);
    settings.SetInt("hint_finish_3", 1);
    settings.SetInt("hint_finish_7", 1);
    settings.SetInt("hint_finish_8", 0);  // later finished without
    StageManager::ResetForTests();
    menus->ShowEnding();
    EXPECT_EQ(scene.Find("Menus/Ending/Card/Summary")->GetComponent<Text>()->text,
              std::to_string(count) + " levels, total time " + FormatTime(10000LL * count) + "\nMedals: " +
                  std::to_string(count - 2) + " of " + std::to_string(count) + "\nFinished with hints: 2");
}

// "New best time!" only when an earlier time is beaten; the first finish
// shows its time as the best.
TEST_F(MenusTest, ANewBestTimeIsCalledOnlyWhenAnEarlierTimeIsBeaten) {
    auto* lm = scene.FindObjectOfType<LevelManager>();
    auto* best = scene.Find("Canvas/FinishPanel/Best")->GetComponent<Text>();
    const struct {
        int frames;
        const char* shown;
    } runs[] = {{120, "Best 0:02.0"}, {60, "New best time!"}, {180, "Best 0:01.0"}, {60, "Best 0:01.0"}};
    for (const auto& r : runs) {
        lm->PlayLevel(0);
        scene.RunFrames(r.frames);
        lm->HandleFinish();
        EXPECT_EQ(best->text, r.shown) << r.frames;
    }
}

// The first-step line belongs to level 1 of a first play: not on a later
// level started on a new profile, and gone once the tutorial is done.
TEST_F(MenusTest, TheFirstStepLineShowsOnlyOnItsOwnLevel) {
    auto* lm = scene.FindObjectOfType<LevelManager>();
    auto tip = [&] { return scene.Find("Canvas/Tutorial/TipFirstStep(Clone)") != nullptr; };
    EXPECT_TRUE(tip()) << "level 1 of a new profile";
    settings.SetInt("stage_key", 60);
    StageManager::ResetForTests();
    lm->PlayLevel(59);
    scene.Step();
    EXPECT_FALSE(tip()) << "level 60";
    lm->PlayLevel(0);
    scene.Step();
    EXPECT_TRUE(tip()) << "back on level 1, the tutorial not done";
    StageManager::Instance().SetTutorialFinish();
    lm->PlayLevel(0);
    scene.Step();
    EXPECT_FALSE(tip());
}

}  // namespace
}  // namespace td
