// Screen elements of the game scene: the finish panel's entry and exit,
// the instruction banner's slide and rocking, the start hint's placement,
// and the camera widening on narrow screens.
#include <gtest/gtest.h>

#include "scene_fixtures.h"
#include "temp_files.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "analytics/statistics_controller.h"
#include "audio/audio.h"
#include "core/game_state.h"
#include "draw/camera.h"
#include "draw/canvas.h"
#include "files/resources.h"
#include "files/settings.h"
#include "level/stage_manager.h"
#include "play/level_editor.h"
#include "play/level_entity.h"
#include "scene/input.h"
#include "scene/scene.h"
#include "ui/finish_panel.h"
#include "ui/instruction_bottom.h"
#include "ui/player_settings.h"
#include "ui/tutorial_manager.h"

namespace td {
namespace {

class GameUiTest : public GameSceneTest {
protected:
    // A failed ASSERT in the base SetUp returns only from that function, so each derived SetUp has
    // to check for it before it uses the scene.
    void SetUp() override {
        GameSceneTest::SetUp();
        if (HasFatalFailure()) return;
        scene.Step();
    }

    // Gives null both for a missing object and for a missing component, but reports only the
    // missing object. Callers that dereference the result assert on it first.
    template <class T>
    T* At(const char* path) {
        SceneObject* o = scene.Find(path);
        EXPECT_NE(o, nullptr) << path;
        return o ? o->GetComponent<T>() : nullptr;
    }
    // Runs whole frames at 60 per second. Adding 0.5 rounds to the nearest frame, so 0.27 s (16.2)
    // runs 16 frames, and a product a hair under a whole number does not lose a frame.
    void Seconds(double s) { scene.RunFrames(static_cast<int>(s * 60.0 + 0.5)); }
    void Click(const std::string& path) { ClickUi(scene, path); }
};

// The finish panel and its parts, with its authored look and a count of
// the next levels it asked for.
class FinishPanelTest : public GameUiTest {
protected:
    void SetUp() override {
        GameUiTest::SetUp();
        if (HasFatalFailure()) return;
        panelObj = scene.Find("Canvas/FinishPanel");
        panel = At<FinishPanel>("Canvas/FinishPanel");
        bg = At<Image>("Canvas/FinishPanel");
        tips = At<Text>("Canvas/FinishPanel/Tips");
        next = scene.Find("Canvas/FinishPanel/Next");
        // After a fatal failure in SetUp GoogleTest skips the test body, so the tests can use
        // these pointers without checking them again.
        ASSERT_TRUE(panelObj && panel && bg && tips && next);
        panel->OnNextLevel += [this] { ++nextLevels; };
        // Read before the first Show, which sets both the alpha and the button's scale to zero;
        // later they could no longer be told from animated values.
        authoredAlpha = bg->color.a;
        authoredScale = next->localScale;
    }
    SceneObject* panelObj = nullptr;
    FinishPanel* panel = nullptr;
    Image* bg = nullptr;
    Text* tips = nullptr;
    SceneObject* next = nullptr;
    int nextLevels = 0;
    float authoredAlpha = 0;
    Vec3 authoredScale{0};
};

// The instruction banner, its rect and its authored rotation.
class BannerTest : public GameUiTest {
protected:
    void SetUp() override {
        GameUiTest::SetUp();
        if (HasFatalFailure()) return;
        obj = scene.Find("Canvas/BannerSlot/InstructionBottom");
        banner = At<InstructionBottom>("Canvas/BannerSlot/InstructionBottom");
        rt = At<RectTransform>("Canvas/BannerSlot/InstructionBottom");
        ASSERT_TRUE(obj && banner && rt);
        // The banner rocks only with motion on, whatever a test before left.
        before = PlayerSettings::Current();
        PlayerSettings moving = before;
        moving.reducedMotion = false;
        PlayerSettings::Change(moving);
    }
    // The settings outlive a single test, so the earlier ones are put back; otherwise the motion
    // switched on here would carry over into the tests that follow.
    void TearDown() override {
        PlayerSettings::Change(before);
        GameUiTest::TearDown();
    }
    PlayerSettings before;
    SceneObject* obj = nullptr;
    InstructionBottom* banner = nullptr;
    RectTransform* rt = nullptr;
};

// Angle about z in degrees, in (-180, 180].
float ZAngle(const SceneObject& o) {
    // Angles past half a turn become negative, so 355 turns into -5 and a swing to both sides of
    // zero can be measured with a plain minimum and maximum. Exactly 180 stays 180.
    float z = o.EulerAngles().z;
    return z > 180.f ? z - 360.f : z;
}

TEST_F(FinishPanelTest, ExitHidesNextAtOnceThenLeavesAndRestoresItsLook) {
    // With an authored alpha of zero the fade checks below would pass without any fade.
    ASSERT_GT(authoredAlpha, 0.f);

    panel->SetLevel(12);
    EXPECT_EQ(tips->text, "Level 12 Completed!");

    // The second round starts from whatever the first exit left behind, so it fails if the look
    // was not restored or if the panel can be used only once.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        panel->Show();
        EXPECT_TRUE(panelObj->ActiveSelf());
        EXPECT_EQ(bg->color.a, 0.f);
        EXPECT_EQ(next->localScale, Vec3(0));
        // 36 frames, enough for the whole entry. The button's scale is then compared exactly: a
        // bounce has to end on the authored size itself, not near it.
        Seconds(0.6);
        EXPECT_NEAR(bg->color.a, authoredAlpha, 1e-4f) << "fades in to the authored alpha";
        EXPECT_NEAR(tips->color.a, 1.f, 1e-4f);
        EXPECT_EQ(next->localScale, authoredScale);

        Click("Canvas/FinishPanel/Next");
        EXPECT_EQ(next->localScale, Vec3(0)) << "the button vanishes at once";
        // The exit is still running after 0.3 s and over after 0.45 s. The next level must be
        // asked for only once the panel has gone, which is why the count still equals round here.
        Seconds(0.3);
        EXPECT_TRUE(panelObj->ActiveSelf());
        EXPECT_EQ(nextLevels, round);
        Seconds(0.15);
        EXPECT_FALSE(panelObj->ActiveSelf());
        EXPECT_EQ(nextLevels, round + 1);
        // The look comes back while the panel is hidden, so the next Show can grow and fade
        // towards the authored values.
        EXPECT_EQ(next->localScale, authoredScale);
        EXPECT_NEAR(bg->color.a, authoredAlpha, 1e-4f);
        // One more second would reveal a request sent twice.
        Seconds(1.0);
        EXPECT_EQ(nextLevels, round + 1);
    }
}

TEST_F(FinishPanelTest, WithReducedMotionThePanelIsThereAtOnceWithoutABounce) {
    const PlayerSettings before = PlayerSettings::Current();
    PlayerSettings still = before;
    still.reducedMotion = true;
    PlayerSettings::Change(still);
    panel->Show();
    // No frame has run since Show, so the full size must be set by Show itself and not by an
    // animation that happens to be quick.
    EXPECT_EQ(next->localScale, authoredScale) << "no growing in";
    Seconds(0.1);
    EXPECT_EQ(next->localScale, authoredScale) << "no bounce either";
    // Reached even when a check above fails, since EXPECT does not leave the test. An ASSERT
    // placed before this line could leave reduced motion switched on for later tests.
    PlayerSettings::Change(before);
}

TEST_F(FinishPanelTest, NextPressedWhileThePanelAnimatesInLeavesItsLookIntact) {
    // If the panel took its look from the half-animated state at the moment of the press, the size
    // and alpha restored after the exit would be wrong, and repeated rounds would drift further.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("early press " + std::to_string(round));
        panel->Show();
        Seconds(0.1);  // mid entry: the button partly grown, the background partly faded in
        // Makes sure the press really interrupts the entry: the button has started to grow.
        ASSERT_GT(next->localScale.x, 0.f);
        panel->NextLevel();
        EXPECT_EQ(next->localScale, Vec3(0));
        // Long enough for an entry tween left alive to show itself by growing the button again
        // during the exit.
        Seconds(0.2);
        EXPECT_EQ(next->localScale, Vec3(0)) << "the entry animation no longer grows the button";
        Seconds(0.3);
        EXPECT_FALSE(panelObj->ActiveSelf());
        EXPECT_EQ(nextLevels, round + 1);
        EXPECT_EQ(next->localScale, authoredScale);
        EXPECT_NEAR(bg->color.a, authoredAlpha, 1e-4f);
    }
    // A complete entry after three interrupted ones, to show that no leftover animation or damaged
    // target value disturbs it.
    panel->Show();
    Seconds(0.6);
    EXPECT_EQ(next->localScale, authoredScale) << "a later show grows to the authored size";
    EXPECT_NEAR(bg->color.a, authoredAlpha, 1e-4f);
    EXPECT_NEAR(tips->color.a, 1.f, 1e-4f);
}

TEST_F(BannerTest, ShownThenHiddenEarlySlidesOutUnrotatedWithoutRocking) {
    // The rotation the banner must keep throughout, taken before anything has had a chance to turn
    // it.
    const Quat authored = banner->backupRotation;

    banner->Show();
    // Catches the banner between its hidden place at y = -50 and its resting place at 200; the two
    // checks below make sure the slide is really under way.
    Seconds(0.3);
    const float midway = rt->anchoredPosition.y;
    EXPECT_GT(midway, -50.f);
    EXPECT_LT(midway, 200.f);
    banner->Hide();
    EXPECT_FALSE(banner->isShowing);
    // The interrupted slide-in jumps to its end; its completion then finds
    // the banner hidden and starts no rocking.
    float last = rt->anchoredPosition.y;
    EXPECT_NEAR(last, 200.f, 1e-3f);
    // For 1.5 seconds y may only fall or stay, which rules out a slide-in that goes on pulling
    // against the slide-out.
    for (int f = 0; f < 90; ++f) {
        scene.Step();
        const float y = rt->anchoredPosition.y;
        EXPECT_LE(y, last + 1e-4f) << "frame " << f;
        last = y;
        // A quaternion and its negative describe the same rotation, so the dot product may be 1 or
        // -1; only its size matters.
        EXPECT_NEAR(glm::abs(glm::dot(obj->Rotation(), authored)), 1.f, 1e-6f) << "frame " << f;
    }
    EXPECT_NEAR(last, -50.f, 1e-3f);
}

TEST_F(BannerTest, ShownTwiceSlidesInOnceThenRocksBetweenFiveDegrees) {
    banner->Show();
    // Show moves the banner to its hidden place at once, before any frame has run.
    EXPECT_NEAR(rt->anchoredPosition.y, -50.f, 1e-4f);
    Seconds(0.25);
    const float before = rt->anchoredPosition.y;
    banner->Show();
    EXPECT_EQ(rt->anchoredPosition.y, before) << "a second Show must not restart the slide";
    // The two waits make 31 frames, just over half a second since the first Show. A slide
    // restarted by the second Show would have had only 16 frames and would still be on its way.
    Seconds(0.27);
    EXPECT_NEAR(rt->anchoredPosition.y, 200.f, 1e-3f) << "the first slide ends on time";

    float lo = 0, hi = 0;
    // Both extremes start at 0 and are sampled once per frame for a second.
    for (int f = 0; f < 60; ++f) {
        scene.Step();
        lo = std::min(lo, ZAngle(*obj));
        hi = std::max(hi, ZAngle(*obj));
    }
    // The tolerance allows for a turning point that falls between two frames, where neither sample
    // hits five degrees exactly.
    EXPECT_NEAR(hi, 5.f, 0.3f);
    EXPECT_NEAR(lo, -5.f, 0.3f);
    // Rocking must only turn the banner, not shift it.
    EXPECT_NEAR(rt->anchoredPosition.y, 200.f, 1e-3f);
}

TEST_F(GameUiTest, StartHintTipSitsAtTheScreenPointBelowTheStation) {
    auto* tutorial = At<TutorialManager>("Canvas/Tutorial");
    SceneObject* root = scene.Find("Canvas/Tutorial");
    ASSERT_TRUE(tutorial && root);
    struct Case {
        int w, h;
    };
    for (const Case& c : {Case{540, 960}, Case{1080, 1920}, Case{400, 800}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Screen::Set(c.w, c.h);
        // The layout has to follow the new window size before the hint is placed and its corners
        // are read.
        LayoutUi(scene);
        tutorial->ShowTips(Vec3(1, 2, 0));
        // ShowTips runs once for each size, so a count of one also shows that a new hint replaces
        // the last instead of joining it.
        ASSERT_EQ(root->ChildCount(), 1);
        auto* rt = root->GetChild(0)->GetComponent<RectTransform>();
        ASSERT_NE(rt, nullptr);
        auto corners = rt->ScreenCorners();
        // The middle of the edge between corners 2 and 3 is taken as the hint's tip.
        const Vec2 tip = (corners[2] + corners[3]) * 0.5f;
        // The station is at (1, 2) and the tip is expected 0.7 world units below it, at y = 1.3.
        // Comparing on the screen covers the camera's scaling as well.
        const Vec2 want = Camera::Main()->WorldToScreenPoint({1, 1.3f, 0});
        EXPECT_NEAR(tip.x, want.x, 0.5f);
        EXPECT_NEAR(tip.y, want.y, 0.5f);
    }
}

// Over every level and station: the start hint is drawn whole on the
// screen and clear of the buttons under the board (above its station when
// below there is no room), at the window shapes players use.
TEST_F(GameUiTest, TheStartHintIsNeverCoveredByTheButtonsOnAnyLevel) {
    auto* tutorial = At<TutorialManager>("Canvas/Tutorial");
    SceneObject* root = scene.Find("Canvas/Tutorial");
    auto* entity = scene.FindObjectOfType<LevelEntity>();
    ASSERT_TRUE(tutorial && root && entity);
    struct Box {
        float x0, y0, x1, y1;
        // The comparisons are strict, so boxes that only share an edge do not overlap.
        bool Overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    };
    // Takes the extremes of all four corners, so the box also encloses a rotated part, whatever
    // order its corners come in.
    auto box = [](const RectTransform& rt) {
        auto c = rt.ScreenCorners();
        Box b{c[0].x, c[0].y, c[0].x, c[0].y};
        for (const Vec2& p : c)
            b = {std::min(b.x0, p.x), std::min(b.y0, p.y), std::max(b.x1, p.x), std::max(b.y1, p.y)};
        return b;
    };
    const auto& levels = StageManager::Instance().Levels();
    int moved = 0, checked = 0;
    for (auto [w, h] : {std::pair{540, 960}, std::pair{1080, 1920}, std::pair{1366, 768}, std::pair{768, 1024}}) {
        Screen::Set(w, h);
        scene.RunFrames(2);
        std::vector<std::pair<std::string, Box>> buttons;
        // Measured again for each window size, since the buttons move with the layout. Only direct
        // children that carry a Button count.
        for (SceneObject* b : scene.Find("Canvas/EditBar")->Children())
            if (b->GetComponent<Button>()) buttons.emplace_back(b->name, box(*b->GetComponent<RectTransform>()));
        for (size_t li = 0; li < levels.size(); ++li) {
            entity->SetLevel(levels[li]);
            for (const Station& st : levels[li].stations) {
                SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " level " + std::to_string(li + 1) +
                             " path " + std::to_string(st.type));
                tutorial->ShowTips(st.start);
                ASSERT_EQ(root->ChildCount(), 1);
                SceneObject* tip = root->GetChild(0);
                LayoutUi(scene);
                // Bubble and arrow are checked separately, since one box around both would also
                // cover the empty space beside the arrow.
                for (SceneObject* part : {tip->Find("Bubble"), tip->Find("Arrow")}) {
                    const Box b = box(*part->GetComponent<RectTransform>());
                    EXPECT_TRUE(b.x0 >= 0 && b.y0 >= 0 && b.x1 <= w && b.y1 <= h)
                        << part->name << " off the screen: " << b.x0 << "," << b.y0 << " " << b.x1 << "," << b.y1;
                    for (const auto& [name, bb] : buttons)
                        EXPECT_FALSE(b.Overlaps(bb)) << part->name << " under " << name;
                }
                // The arrow points at the station: right below or right above it.
                const Vec2 station = Camera::Main()->WorldToScreenPoint(st.start);
                const Box arrow = box(*tip->Find("Arrow")->GetComponent<RectTransform>());
                // The arrow may sit off the station's centre by up to its own width plus one
                // pixel.
                EXPECT_NEAR((arrow.x0 + arrow.x1) * 0.5f, station.x, 1.f + (arrow.x1 - arrow.x0));
                // Screen y grows downwards, so y1 is the arrow's lower edge; when that is smaller
                // than the station's y, the hint was placed above the station.
                moved += arrow.y1 < station.y ? 1 : 0;
                ++checked;
            }
        }
    }
    // Guards against passing on nothing: with no levels or no stations the loops above would check
    // no hint at all.
    EXPECT_GT(checked, 100);
    // Likewise shows that the case without room below really came up; otherwise that placement
    // would go untested.
    EXPECT_GT(moved, 0) << "some hints had to go above their station";
}

// Landscape: the title, the banner and the menu button sit against the
// board (title and banner in the column on its left, level with its top and
// its foot; the menu button at its top right), not out at the window's edges.
TEST_F(GameUiTest, InLandscapeTitleBannerAndMenuButtonAreGroupedAroundTheBoard) {
    for (auto [w, h] : {std::pair{1366, 768}, std::pair{1920, 1080}, std::pair{1024, 600}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        Screen::Set(w, h);
        scene.RunFrames(2);
        Camera* cam = Camera::Main();
        // The board spans 10.8 by 17.2 world units around the origin. Its corners go through the
        // camera because its place on the screen changes with the window.
        const Vec2 boardTopLeft = cam->WorldToScreenPoint({-5.4f, 8.6f, 0});
        const Vec2 boardBottomRight = cam->WorldToScreenPoint({5.4f, -8.6f, 0});
        // Gives left, top, right and bottom from two opposite corners, which is enough as long as
        // the rect is not rotated.
        auto box = [&](const char* path) {
            auto c = scene.Find(path)->GetComponent<RectTransform>()->ScreenCorners();
            return std::array<float, 4>{std::min(c[0].x, c[2].x), std::min(c[0].y, c[2].y), std::max(c[0].x, c[2].x),
                                        std::max(c[0].y, c[2].y)};
        };
        // At a height of 768 this is 76.8 pixels.
        const float near = 0.1f * static_cast<float>(h);  // "beside": within a tenth of the window
        const auto title = box("Canvas/SafeArea/Title");
        // The title's right edge has to lie in the strip just left of the board: not over it, and
        // no further away than near.
        EXPECT_LE(title[2], boardTopLeft.x);
        EXPECT_GE(title[2], boardTopLeft.x - near);
        EXPECT_NEAR(title[1], boardTopLeft.y, near);
        const auto menu = box("Canvas/SafeArea/MenuButton");
        // The mirror image of the title's check: the button's left edge lies in the strip just
        // right of the board.
        EXPECT_GE(menu[0], boardBottomRight.x);
        EXPECT_LE(menu[0], boardBottomRight.x + near);
        EXPECT_NEAR(menu[1], boardTopLeft.y, near);
        auto* banner = scene.Find("Canvas/BannerSlot/InstructionBottom")->GetComponent<RectTransform>();
        // The banner is put at its resting place only long enough to measure it. Its position is
        // saved first and restored after, so each window size starts from the same state.
        const float y = banner->anchoredPosition.y;
        banner->anchoredPosition.y = 200;  // where it rests when shown
        banner->ApplyLayout();
        const auto b = box("Canvas/BannerSlot/InstructionBottom");
        banner->anchoredPosition.y = y;
        banner->ApplyLayout();
        EXPECT_LE(b[2], boardTopLeft.x);
        EXPECT_GE(b[2], boardTopLeft.x - near);
        EXPECT_NEAR(b[3], boardBottomRight.y, 2 * near) << "the banner rests by the board's foot";
    }
}

// The level editor's cards in portrait and landscape windows: on the
// screen, clear of the title and of each other, every button whole and
// apart from the rest; in landscape beside the board, nothing over it. The
// play screen's own buttons, tips and banner go while it is open and come
// back after.
TEST_F(GameUiTest, LevelEditorCardsLeaveTheTitleClearAndInLandscapeTheBoard) {
    // DataDir returns a reference, so this points the editor at a temporary folder for the length
    // of the test, before the editor is opened.
    LevelEditor::DataDir() = td_test::TempDir("editor_layout");
    LevelEditor* editor = LevelEditor::Find();
    ASSERT_NE(editor, nullptr);
    struct Box {
        float x0, y0, x1, y1;
        // Allows half a pixel of overlap for rounding: a box ending at 100.4 does not overlap one
        // starting at 100, since 100 is not below 99.9.
        bool Overlaps(const Box& o) const {
            return x0 < o.x1 - 0.5f && o.x0 < x1 - 0.5f && y0 < o.y1 - 0.5f && o.y0 < y1 - 0.5f;
        }
    };
    auto box = [&](SceneObject* o) {
        auto c = o->GetComponent<RectTransform>()->ScreenCorners();
        return Box{std::min(c[0].x, c[2].x), std::min(c[0].y, c[2].y), std::max(c[0].x, c[2].x),
                   std::max(c[0].y, c[2].y)};
    };
    // Parts of the play screen that must be inactive while the editor is open and active again
    // once it is closed.
    const char* play[] = {"Canvas/EditBar", "Canvas/Tutorial", "Canvas/BannerSlot", "Canvas/SafeArea/MenuButton"};
    struct Size {
        int w, h;
        bool beside;  // landscape with room for the cards beside the board
    };
    for (const Size& sz : {Size{540, 960, false}, Size{390, 844, false}, Size{1366, 768, true}, Size{1920, 1080, true},
                           Size{1280, 800, true}}) {
        SCOPED_TRACE(std::to_string(sz.w) + "x" + std::to_string(sz.h));
        Screen::Set(sz.w, sz.h);
        // Opened again for every size, so each round also checks that the close before it left the
        // editor in a state to reopen.
        editor->Open();
        scene.RunFrames(2);
        LayoutUi(scene);
        for (const char* p : play) EXPECT_FALSE(scene.Find(p)->ActiveInHierarchy()) << p << " shows in the editor";
        Camera* cam = Camera::Main();
        const Vec2 tl = cam->WorldToScreenPoint({-5.4f, 8.6f, 0}), br = cam->WorldToScreenPoint({5.4f, -8.6f, 0});
        // World up is towards smaller screen y, so the board's top left corner gives the smaller
        // values of the box.
        const Box board{tl.x, tl.y, br.x, br.y};
        const Box title = box(scene.Find("Canvas/SafeArea/Title"));
        std::vector<std::pair<std::string, Box>> cards, buttons;
        for (const char* c : {"Menus/Editor/Bar/Tools", "Menus/Editor/Bar/Files", "Menus/Editor/Status"})
            cards.push_back({c, box(scene.Find(c))});
        for (SceneObject* b : scene.Find("Menus/Editor/Bar")->Children())
            if (b->GetComponent<Button>()) buttons.push_back({b->name, box(b)});
        // Fatal and exact, so the loops over the buttons cannot pass by finding too few. Adding a
        // button to the bar or taking one away means changing this number.
        ASSERT_EQ(buttons.size(), 14u);
        for (const auto& [name, b] : cards) {
            EXPECT_TRUE(b.x0 >= 0 && b.y0 >= 0 && b.x1 <= sz.w && b.y1 <= sz.h) << name << " off the screen";
            EXPECT_FALSE(b.Overlaps(title)) << name << " over the title";
            if (sz.beside) {
                EXPECT_FALSE(b.Overlaps(board)) << name << " over the board";
            }
            for (const auto& [other, o] : cards) {
                // The name comparison lets each pair through once and keeps a card from being
                // tested against itself.
                EXPECT_TRUE(other >= name || !b.Overlaps(o)) << name << " over " << other;
            }
        }
        // Each button must lie whole inside a single card; one that straddles two cards fails. The
        // inner loop stops at i, so every pair is compared once.
        for (size_t i = 0; i < buttons.size(); ++i) {
            const Box& b = buttons[i].second;
            bool inCard = false;
            for (const auto& [name, c] : cards)
                inCard = inCard || (b.x0 >= c.x0 && b.x1 <= c.x1 && b.y0 >= c.y0 && b.y1 <= c.y1);
            EXPECT_TRUE(inCard) << buttons[i].first << " outside its card";
            for (size_t j = 0; j < i; ++j)
                EXPECT_FALSE(b.Overlaps(buttons[j].second)) << buttons[i].first << " over " << buttons[j].first;
        }
        editor->Close();
        scene.RunFrames(2);
        for (const char* p : play) EXPECT_TRUE(scene.Find(p)->ActiveInHierarchy()) << p << " did not come back";
    }
    // The window size and the data folder outlive this test, so both are reset. The folder is
    // removed while DataDir still names it, and only then is the path cleared.
    Screen::Set(540, 960);
    std::filesystem::remove_all(LevelEditor::DataDir());
    LevelEditor::DataDir().clear();
}

TEST(ScreenAdaptorTest, WidensTheCameraOnlyOnScreensNarrowerThanTheBoard) {
    struct Case {
        int w, h;
        float want;
    };
    // The half width shown is orthographicSize * width / height and must be at least 5.3. At
    // 400x800 the ratio is 0.5, so the size becomes 5.3 / 0.5 = 10.6. At 800x400 the half width is
    // already 10 and the size stays 5. The square window shows 5, just too little, and goes to
    // 5.3.
    const Case cases[] = {{400, 800, 10.6f}, {800, 400, 5.f}, {1000, 1000, 5.3f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // Each case gets its own context and scene, so no camera widened by an earlier case is
        // carried over.
        Context own;
        Scene scene(own);
        Screen::Set(c.w, c.h);
        SceneObject* o = scene.CreateObject("Main Camera");
        o->tag = "MainCamera";
        auto* cam = o->AddComponent<Camera>();
        cam->orthographicSize = 5;
        o->AddComponent<ScreenAdaptor>()->minWith = 5.3f;
        // The adaptor gets one frame to act; the size is set to 5 before it, so any change comes
        // from the adaptor.
        scene.Step();
        EXPECT_NEAR(cam->orthographicSize, c.want, 1e-4f);
    }
}

}  // namespace
}  // namespace td
