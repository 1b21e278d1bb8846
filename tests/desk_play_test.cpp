// Desktop play. Undo, redo and restart: the history's bookkeeping, and —
// over every shipped level — random pointer edits interleaved with
// undo/redo/restart leave exactly the board that replaying only the
// surviving edits by pointer gives. Corners kept on the board; a refused
// start says why.
#include <gtest/gtest.h>

#include "scene_fixtures.h"

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "draw/camera.h"
#include "draw/canvas.h"
#include "draw/render.h"
#include "level/stage_manager.h"
#include "motion/tween.h"
#include "paths/board_area.h"
#include "paths/draggle_point.h"
#include "paths/path_manager.h"
#include "play/edit_controls.h"
#include "play/edit_history.h"
#include "play/keyboard_play.h"
#include "play/level_entity.h"
#include "play/level_manager.h"
#include "scene/game_events.h"
#include "scene/input.h"
#include "trains/between_station.h"
#include "trains/train.h"
#include "trains/train_obstacle.h"
#include "ui/finish_panel.h"
#include "ui/instruction_bottom.h"
#include "ui/menus.h"

namespace td {
namespace {

BoardShape Shape1(std::vector<Vec3> v) { return BoardShape{{{1, std::move(v)}}}; }

TEST(EditHistoryTest, UndoRedoWalkTheStepsAndANewEditDropsTheRedoTail) {
    const BoardShape base = Shape1({{0, -6, 0}, {0, 6, 0}});
    const BoardShape split = Shape1({{0, -6, 0}, {2, 0, 0}, {0, 6, 0}});
    const BoardShape moved = Shape1({{0, -6, 0}, {3, 1, 0}, {0, 6, 0}});
    const BoardShape other = Shape1({{0, -6, 0}, {-3, 1, 0}, {0, 6, 0}});
    EditHistory h;
    h.Reset(base);
    EXPECT_FALSE(h.CanUndo());
    EXPECT_EQ(h.Undo(), nullptr);
    h.Record(ClassifyEdit(base, split), split);
    h.Record(ClassifyEdit(split, moved), moved);
    EXPECT_EQ(h.Steps()[1].kind, EditKind::Split);
    EXPECT_EQ(h.Steps()[2].kind, EditKind::Move);
    ASSERT_NE(h.Undo(), nullptr);
    EXPECT_EQ(h.Current(), split);
    EXPECT_EQ(*h.Undo(), base);
    EXPECT_FALSE(h.CanUndo());
    EXPECT_EQ(*h.Redo(), split);
    EXPECT_TRUE(h.CanRedo());
    h.Record(EditKind::Move, other);  // the move to `moved` can no longer be redone
    EXPECT_FALSE(h.CanRedo());
    EXPECT_EQ(h.Steps().size(), 3u);
    EXPECT_EQ(*h.Undo(), split);
    h.Amend(moved);  // a settled rebuild changes the step, makes none
    EXPECT_EQ(h.Position(), 1u);
    EXPECT_EQ(h.Current(), moved);
    EXPECT_EQ(ClassifyEdit(split, base), EditKind::Remove);
    BoardShape two = base;
    two.paths.push_back({2, {{1, -6, 0}, {1, 6, 0}}});
    BoardShape bothMoved = two;
    bothMoved.paths[0].second[0].x = 1;
    bothMoved.paths[1].second[0].x = 2;
    EXPECT_EQ(ClassifyEdit(two, bothMoved), EditKind::Reshape);
}

TEST(BoardAreaTest, ClampKeepsPointsInsideTheRoundedRectangle) {
    BoardArea area;
    area.min = {-4, -7};
    area.max = {4, 8};
    area.corner = 1;
    struct Case {
        Vec3 in, out;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},              // inside: unchanged
        {{9, 0, 0}, {4, 0, 0}},              // past an edge: onto it
        {{0, -20, 0}, {0, -7, 0}},           // the lower edge is its own
        {{3.2f, 7.2f, 0}, {3.2f, 7.2f, 0}},  // in the corner square, inside the arc
    };
    for (const Case& c : cases) {
        Vec3 got = area.Clamp(c.in);
        EXPECT_NEAR(got.x, c.out.x, 1e-5f) << c.in.x << "," << c.in.y;
        EXPECT_NEAR(got.y, c.out.y, 1e-5f) << c.in.x << "," << c.in.y;
    }
    // Far out past a corner: onto the arc around (3, 7).
    Vec3 p = area.Clamp({10, 10, 0});
    EXPECT_NEAR(glm::distance(Vec2(p), Vec2(3, 7)), 1.f, 1e-5f);
    EXPECT_GT(p.x, 3.f);
    EXPECT_GT(p.y, 7.f);
    EXPECT_EQ(BoardArea{}.Clamp({50, 50, 0}), Vec3(50, 50, 0));  // unbounded
}

// The touch offset: with touch input a corner sits this far from the finger.
const Vec3 kTouch{0.05f, 1.1f, 0.f};

// What the rules see of a board.
struct BoardState {
    BoardShape shape;
    std::vector<int> segments, handles, blocked;
    std::vector<bool> covered;
    int checked = 0;
    std::vector<Vec3> crossings;
    int markers = 0;
    bool ready = false;
};

std::string Describe(const BoardState& s) {
    std::ostringstream o;
    for (auto& [n, v] : s.shape.paths) {
        o << "path " << n << ":";
        for (auto& p : v) o << " (" << p.x << "," << p.y << ")";
        o << "\n";
    }
    o << "segments/handles/blocked:";
    for (size_t i = 0; i < s.segments.size(); ++i)
        o << " " << s.segments[i] << "/" << s.handles[i] << "/" << s.blocked[i];
    o << "\ncovered:";
    for (bool c : s.covered) o << " " << c;
    o << " checked " << s.checked << " crossings " << s.crossings.size() << " markers " << s.markers << " ready "
      << s.ready;
    return o.str();
}

::testing::AssertionResult SameBoard(const BoardState& a, const BoardState& b) {
    bool same = a.shape.paths.size() == b.shape.paths.size() && a.segments == b.segments && a.handles == b.handles &&
                a.blocked == b.blocked && a.covered == b.covered && a.checked == b.checked &&
                a.crossings.size() == b.crossings.size() && a.markers == b.markers && a.ready == b.ready;
    for (size_t i = 0; same && i < a.shape.paths.size(); ++i) {
        const auto& va = a.shape.paths[i].second;
        const auto& vb = b.shape.paths[i].second;
        same = a.shape.paths[i].first == b.shape.paths[i].first && va.size() == vb.size();
        for (size_t k = 0; same && k < va.size(); ++k) same = glm::distance(va[k], vb[k]) < 1e-4f;
    }
    for (size_t i = 0; same && i < a.crossings.size(); ++i)
        same = glm::distance(a.crossings[i], b.crossings[i]) < 1e-3f;
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\n" << Describe(a) << "\nvs replayed\n" << Describe(b);
}

float DistanceToSegment(const Vec3& p, const Vec3& a, const Vec3& b) {
    const Vec3 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    const float t = len2 > 0 ? std::clamp(glm::dot(p - a, ab) / len2, 0.f, 1.f) : 0.f;
    return glm::distance(p, a + ab * t);
}

// A pointer gesture in board coordinates: press, drag steps, release.
struct Gesture {
    Vec3 press;
    std::vector<Vec3> moves;
};

class EditPlayTest : public GameSceneTest {
protected:
    LevelEntity* entity = nullptr;
    EditControls* controls = nullptr;
    Camera* cam = nullptr;

    void SetUp() override {
        GameSceneTest::SetUp();
        if (HasFatalFailure()) return;
        entity = scene.FindObjectOfType<LevelEntity>();
        controls = scene.FindObjectOfType<EditControls>();
        cam = Camera::Main();
        ASSERT_TRUE(entity && controls && cam);
        scene.RunFrames(2);
    }

    void Lay(const Level& level) {
        entity->SetLevel(level);
        scene.RunFrames(3);
    }
    void Pointer(Vec3 world, bool down) {
        scene.input().pointer = {cam->WorldToScreenPoint(world), down, true};
        scene.Step();
    }
    void Play(const Gesture& g) {
        if (g.moves.empty()) return;
        Pointer(g.press, true);
        for (const Vec3& m : g.moves) Pointer(m, true);
        Pointer(g.moves.empty() ? g.press : g.moves.back(), false);
        scene.RunFrames(2);
    }

    BoardState State() const {
        BoardState s;
        s.shape = entity->Shape();
        for (auto& [n, g] : entity->pathMap) {
            PathManager* pm = entity->PathOf(n);
            s.segments.push_back(pm ? static_cast<int>(pm->lines.size()) : -1);
            s.handles.push_back(pm ? static_cast<int>(pm->draggingList.size()) : -1);
            s.blocked.push_back(pm ? pm->blockedCount() : -1);
        }
        if (SceneObject* stops = entity->Obj().Find("BetweenPoints"))
            for (SceneObject* o : stops->Children())
                if (auto* b = o->GetComponent<BetweenStation>()) s.covered.push_back(b->Checked());
        s.checked = entity->BetweenCheckedCount;
        s.crossings = entity->crossPoints();
        for (auto& m : entity->crosstips) s.markers += m && m->ActiveSelf() ? 1 : 0;
        s.ready = entity->IsReady;
        return s;
    }

    // A random edit of the board as it stands: a road pressed somewhere
    // along it, or a corner taken, dragged onto a stop, an obstacle, another
    // corner, anywhere on the board or past its edge.
    Gesture RandomGesture(std::mt19937& rng) {
        auto unit = [&] { return std::uniform_real_distribution<float>(0.f, 1.f)(rng); };
        auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
        std::vector<PathManager*> paths;
        for (auto& [n, g] : entity->pathMap) paths.push_back(entity->PathOf(n));
        // Only presses that pick one thing: where two roads or two handles
        // overlap, or a road runs over a station, which one is hit depends
        // on the order objects were made in, and that differs between a
        // rebuilt board and a hand-made one.
        auto clear = [&](const Vec3& p, const PathManager* own, int ownSeg, int ownHandle) {
            for (const Station& st : entity->level.stations)
                if (glm::distance(p, st.start) < 1.1f || glm::distance(p, st.end) < 1.1f) return false;
            for (PathManager* q : paths) {
                for (size_t i = 0; i + 1 < q->vertexs.size(); ++i)
                    if (!(q == own && static_cast<int>(i) == ownSeg) &&
                        DistanceToSegment(p, q->vertexs[i], q->vertexs[i + 1]) < 0.8f)
                        return false;
                for (size_t i = 1; i + 1 < q->vertexs.size(); ++i)
                    if (!(q == own && static_cast<int>(i) - 1 == ownHandle) && glm::distance(p, q->vertexs[i]) < 1.0f)
                        return false;
            }
            return true;
        };
        Gesture g;
        Vec3 corner;  // where the held corner starts
        for (int tries = 0;; ++tries) {
            if (tries == 30) return g;  // nothing clear to press: an empty gesture
            PathManager* pm = paths[pick(paths.size())];
            if (!pm->draggingList.empty() && unit() < 0.5f) {
                const size_t h = pick(pm->draggingList.size());
                g.press = pm->vertexs[h + 1];
                if (!clear(g.press, pm, -1, static_cast<int>(h))) continue;
            } else {
                const size_t k = pick(pm->vertexs.size() - 1);
                const float t = 0.15f + 0.7f * unit();
                g.press = pm->vertexs[k] + (pm->vertexs[k + 1] - pm->vertexs[k]) * t;
                if (!clear(g.press, pm, static_cast<int>(k), -2)) continue;
            }
            corner = g.press + kTouch;  // lifted clear of the finger
            break;
        }
        std::vector<Vec3> targets;
        for (const Vec3& stop : entity->level.betweenStations) targets.push_back(stop);
        for (const auto& ob : entity->level.obstacles) targets.push_back(ob.position);
        for (PathManager* p : paths)
            for (size_t i = 1; i + 1 < p->vertexs.size(); ++i) targets.push_back(p->vertexs[i]);
        Vec3 aim = unit() < 0.7f && !targets.empty() ? targets[pick(targets.size())]
                                                     : Vec3(-7 + 14 * unit(), -11 + 22 * unit(), 0);
        const Vec3 from = g.press, to = g.press + (aim - corner);
        const int steps = 4 + static_cast<int>(pick(6));
        for (int i = 1; i <= steps; ++i) g.moves.push_back(from + (to - from) * (float(i) / float(steps)));
        return g;
    }
};

TEST_F(EditPlayTest, UndoRedoAndRestartLeaveTheBoardOfTheSurvivingEditsOnEveryLevel) {
    const auto& levels = StageManager::Instance().Levels();
    ASSERT_FALSE(levels.empty());
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer build is many times slower: it walks a sample of the pack.
    const size_t levelStep = 5;
#else
    const size_t levelStep = 1;
#endif
    for (size_t li = 0; li < levels.size(); li += levelStep) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE("level " + std::to_string(li + 1) + " seed " + std::to_string(seed));
            std::mt19937 rng(seed * 7919u + static_cast<unsigned>(li));
            Lay(levels[li]);
            // The surviving steps (a gesture, or a restart), and what redo brings back.
            struct Entry {
                bool restart;
                Gesture g;
                BoardState after{};
            };
            std::vector<Entry> alive, redo;
            int undos = 0, redos = 0, restarts = 0;
            for (int action = 0; action < 40; ++action) {
                const unsigned r = rng() % 20;
                if (r < 4 && controls->CanUndo()) {
                    controls->Undo();
                    scene.RunFrames(3);
                    redo.push_back(alive.back());
                    alive.pop_back();
                    ++undos;
                } else if (r < 6 && controls->CanRedo()) {
                    controls->Redo();
                    scene.RunFrames(3);
                    alive.push_back(redo.back());
                    redo.pop_back();
                    ++redos;
                } else if (r == 6 && controls->CanRestart()) {
                    controls->Restart();
                    scene.RunFrames(3);
                    alive.push_back({true, {}, State()});
                    redo.clear();
                    ++restarts;
                } else {
                    const size_t before = controls->history.Steps().size(), at = controls->history.Position();
                    Gesture g = RandomGesture(rng);
                    Play(g);
                    if (controls->history.Steps().size() != before || controls->history.Position() != at) {
                        alive.push_back({false, g, State()});
                        redo.clear();
                    }
                }
                ASSERT_EQ(controls->history.Position(), alive.size());
            }
            const BoardState edited = State();
            // Nothing before the last surviving restart counts.
            size_t from = 0;
            for (size_t i = 0; i < alive.size(); ++i)
                if (alive[i].restart) from = i + 1;
            Lay(levels[li]);
            for (size_t i = from; i < alive.size(); ++i) {
                Play(alive[i].g);
                // The first step that differs says more than the end state.
                ASSERT_TRUE(SameBoard(alive[i].after, State())) << "at surviving step " << i;
            }
            EXPECT_TRUE(SameBoard(edited, State())) << undos << " undos, " << redos << " redos, " << restarts
                                                    << " restarts, " << alive.size() << " surviving edits";
        }
    }
}

TEST_F(EditPlayTest, RestartStopsRunningTrainsAndIsUndoneLikeAnyStepAndTheNextLevelStartsAfresh) {
    const auto& levels = StageManager::Instance().Levels();
    ASSERT_GE(levels.size(), 2u);
    Lay(levels[0]);
    const BoardShape laidOut = entity->Shape();
    // Level 1's stop, covered by pressing the road and dragging.
    Play({{0, 0, 0}, {{-1, -0.5f, 0}, {-2, -1, 0}, {-2.55f, -1.5f, 0}}});
    ASSERT_TRUE(entity->IsReady);
    const BoardShape bent = entity->Shape();
    EXPECT_TRUE(controls->CanUndo());
    Pointer({0, -6.5f, 0}, true);  // the start station
    Pointer({0, -6.5f, 0}, false);
    scene.RunFrames(10);
    ASSERT_TRUE(GameState::Instance().IsRunning());
    EXPECT_FALSE(controls->CanUndo());  // no history while a train runs
    ASSERT_TRUE(controls->CanRestart());
    controls->Restart();
    scene.RunFrames(3);
    EXPECT_FALSE(GameState::Instance().IsRunning());
    EXPECT_FALSE(entity->AnyTrainMoving());
    EXPECT_EQ(entity->Shape(), laidOut);
    EXPECT_FALSE(entity->IsReady);
    controls->Undo();  // back to the bent road, ready to start again
    scene.RunFrames(3);
    EXPECT_TRUE(SameBoard(State(), [&] {
        BoardState s = State();
        s.shape = bent;
        return s;
    }()));
    EXPECT_TRUE(entity->IsReady);
    EXPECT_EQ(entity->BetweenCheckedCount, 1);
    EXPECT_TRUE(controls->CanRedo());
    Lay(levels[1]);
    EXPECT_FALSE(controls->CanUndo());
    EXPECT_FALSE(controls->CanRedo());
    EXPECT_FALSE(controls->CanRestart());
}

// Three runs of level 1 as the player sees them on the finish panel: the
// run's own time and the edits that made its board, then the best time, or
// "New best time!" only when a previous best is beaten; the stored best
// follows only the faster run.
TEST_F(EditPlayTest, TheFinishPanelShowsEachRunsTimeAndEditsAndTheBestTimeMovesOnlyForAFasterRun) {
    auto* lm = scene.FindObjectOfType<LevelManager>();
    ASSERT_NE(lm, nullptr);
    FinishPanel* panel = lm->finishPanel.get();
    ASSERT_TRUE(panel && panel->timeText && panel->editsText && panel->bestText);
    StageManager& sm = StageManager::Instance();
    auto run = [&](double seconds) {
        const double before = lm->PlaySeconds();
        scene.RunFrames(static_cast<int>(seconds * 60 + 0.5));
        lm->HandleFinish();
        return static_cast<int>((before + seconds) * 1000 + 0.5);
    };
    auto near = [](int ms, int want) { return std::abs(ms - want) <= 20; };

    lm->PlayLevel(0);
    scene.RunFrames(3);
    // Two edits, the second undone: one step leads to the board as it stands.
    Play({{0, 0, 0}, {{-1, -0.5f, 0}, {-2, -1, 0}, {-2.55f, -1.5f, 0}}});
    PathManager* pm = entity->PathOf(1);
    ASSERT_TRUE(pm && pm->draggingList.size() == 1u);
    const Vec3 corner = pm->draggingList[0]->Position();
    Play({corner, {corner + Vec3(0.5f, 1, 0), corner + Vec3(1, 2, 0)}});
    ASSERT_TRUE(controls->CanUndo());
    controls->Undo();
    const int first = run(4.0);
    ASSERT_TRUE(near(sm.BestTimeMs(0), first)) << sm.BestTimeMs(0) << " stored for a run of " << first << " ms";
    EXPECT_EQ(panel->timeText->text, "Time " + FormatTime(first));
    EXPECT_EQ(panel->editsText->text, "Edits: 1");

    lm->PlayLevel(0);
    const int slower = run(6.0);
    EXPECT_EQ(panel->timeText->text, "Time " + FormatTime(slower)) << "the run's own time, not the best";
    EXPECT_EQ(panel->editsText->text, "Edits: 0");
    EXPECT_EQ(panel->bestText->text, "Best " + FormatTime(sm.BestTimeMs(0)));
    EXPECT_TRUE(near(sm.BestTimeMs(0), first)) << "a slower run keeps the best";

    lm->PlayLevel(0);
    const int faster = run(2.0);
    EXPECT_EQ(panel->timeText->text, "Time " + FormatTime(faster));
    EXPECT_EQ(panel->bestText->text, "New best time!");
    EXPECT_TRUE(near(sm.BestTimeMs(0), faster)) << sm.BestTimeMs(0) << " stored for a run of " << faster << " ms";
}

TEST_F(EditPlayTest, ACornerDraggedPastTheWindowEdgeStaysOnTheBoardAndComesBackWithThePointer) {
    Lay(StageManager::Instance().Levels()[0]);
    const BoardArea& area = entity->cornerArea;
    ASSERT_TRUE(area.Bounded());
    PathManager* pm = entity->PathOf(1);
    ASSERT_NE(pm, nullptr);
    // Far past the top-left of the window, then back to a point on the board.
    Pointer({0, 0, 0}, true);
    for (int i = 1; i <= 10; ++i) Pointer(Vec3(-8, 13, 0) * (i / 10.f), true);
    ASSERT_EQ(pm->vertexs.size(), 3u);
    const Vec3 held = pm->vertexs[1];
    EXPECT_EQ(area.Clamp(held), held);
    EXPECT_LT(held.x, area.min.x + 0.5f);
    EXPECT_GT(held.y, area.max.y - 0.5f);
    for (int i = 9; i >= 0; --i) Pointer(Vec3(-8, 13, 0) * (i / 10.f) + Vec3(2, -3, 0) * (1 - i / 10.f), true);
    Pointer({2, -3, 0}, false);
    scene.RunFrames(2);
    // Where the pointer is now takes the corner, as if it had never been held back.
    // (The split put it 0.4 along the road past the press, plus the touch offset.)
    EXPECT_LT(glm::distance(pm->vertexs[1], Vec3(2, -3 + 0.4f, 0) + kTouch), 1e-3f);
    // Dropped past the bottom edge, under the buttons: it rests above them.
    SceneObject* h = pm->draggingList[0].get();
    Pointer(h->Position(), true);
    for (int i = 1; i <= 10; ++i) Pointer(h->Position() + Vec3(0, -2.f * i, 0), true);
    Pointer(h->Position(), false);
    scene.RunFrames(2);
    ASSERT_EQ(pm->vertexs.size(), 3u);
    EXPECT_FLOAT_EQ(pm->vertexs[1].y, area.min.y);
}

TEST_F(EditPlayTest, AStartOnABoardThatIsNotReadyIsRefusedWithItsFirstReasonAndTheCulpritPulses) {
    std::vector<nlohmann::json> refusals;
    GameEvents::AddListener([&](const nlohmann::json& e) {
        if (e.value("event", "") == "start_refused") refusals.push_back(e);
    });
    auto* banner = scene.FindObjectOfType<InstructionBottom>();
    ASSERT_NE(banner, nullptr);
    auto bannerText = [&] { return banner->Obj().Find("Label")->GetComponent<Text>()->text; };
    Level uncovered;
    uncovered.stations = {Station{1, {0, -6, 0}, {0, 6, 0}}};
    uncovered.betweenStations = {{-3, 0, 0}};
    Level crossing;
    crossing.stations = {Station{1, {-3, -6, 0}, {3, 6, 0}}, Station{2, {3, -6, 0}, {-3, 6, 0}}};
    Level blocked;
    blocked.stations = {Station{1, {0, -6, 0}, {0, 6, 0}}};
    blocked.obstacles = {Obstacle{"Rock", {0, 0, 0}}};
    struct Case {
        const Level* level;
        const char* reason;
        const char* text;
    } cases[] = {{&uncovered, "stops", "Cover every stop"},
                 {&crossing, "crossing", "Roads must not cross"},
                 {&blocked, "blocked", "A road hits an obstacle"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        Lay(*c.level);
        ASSERT_FALSE(entity->IsReady);
        refusals.clear();
        const Vec3 start = c.level->stations[0].start;
        Pointer(start, true);
        Pointer(start, false);
        ASSERT_EQ(refusals.size(), 1u);
        EXPECT_EQ(refusals[0].value("reason", ""), c.reason);
        EXPECT_EQ(refusals[0].value("path", 0), 1);
        EXPECT_FALSE(GameState::Instance().IsRunning());
        EXPECT_TRUE(banner->ShowingNotice());
        EXPECT_EQ(bannerText(), c.text);
        SceneObject* culprit = nullptr;
        if (c.level == &uncovered) culprit = entity->Obj().Find("BetweenPoints")->GetChild(0)->Find("Base");
        if (c.level == &crossing) culprit = entity->crosstips.at(0).get();
        if (c.level == &blocked) culprit = entity->Obj().Find("Obstacles")->GetChild(0);
        ASSERT_NE(culprit, nullptr);
        EXPECT_TRUE(Tweens().IsTweening(culprit));
        scene.RunFrames(60 * 3);  // the notice goes, the pulse ends
        EXPECT_FALSE(banner->ShowingNotice());
        EXPECT_FALSE(Tweens().IsTweening(culprit));
    }
    // A ready board starts, and says nothing.
    Lay(StageManager::Instance().Levels()[0]);
    Play({{0, 0, 0}, {{-1, -0.5f, 0}, {-2, -1, 0}, {-2.55f, -1.5f, 0}}});
    ASSERT_TRUE(entity->IsReady);
    refusals.clear();
    Pointer({0, -6.5f, 0}, true);
    Pointer({0, -6.5f, 0}, false);
    EXPECT_TRUE(refusals.empty());
    EXPECT_TRUE(GameState::Instance().IsRunning());
    GameEvents::ClearListeners();
}

TEST_F(EditPlayTest, KeysWalkTheFocusAlongEveryRoadAndEditItsCornersWithinTheBoard) {
    auto* keys = scene.FindObjectOfType<KeyboardPlay>();
    ASSERT_NE(keys, nullptr);
    Level two;
    two.stations = {Station{1, {-2, -6, 0}, {-2, 6, 0}}, Station{2, {2, -6, 0}, {2, 6, 0}}};
    Lay(two);
    auto press = [&](KeyPress k, int frames = 1) {
        scene.input().PushKey(std::move(k));
        scene.RunFrames(frames);
    };
    using F = KeyboardPlay::Focus;
    press({"Tab"});
    EXPECT_EQ(keys->Focused(), (F{1, false, 0}));
    press({"Tab", true});  // back from the first slot: round to the last
    EXPECT_EQ(keys->Focused(), (F{2, false, 0}));
    press({"Tab"});
    EXPECT_EQ(keys->Focused(), (F{1, false, 0}));
    press({"Return"});  // a corner at the road's middle, focused
    EXPECT_EQ(keys->Focused(), (F{1, true, 0}));
    EXPECT_EQ(entity->PathOf(1)->vertexs.size(), 3u);
    EXPECT_EQ(entity->PathOf(1)->vertexs[1], Vec3(-2, 0, 0));
    for (int i = 0; i < 30; ++i) press({"Up", true});  // far past the top edge
    press({"Return"}, 3);                              // Enter again drops it
    EXPECT_FALSE(keys->Moving());
    EXPECT_FLOAT_EQ(entity->PathOf(1)->vertexs[1].y, entity->cornerArea.max.y);
    EXPECT_EQ(controls->history.Position(), 1u);  // the whole move is one step
    // Along path 1 (segment, corner, segment), then path 2, then round again.
    const F order[] = {{1, false, 1}, {2, false, 0}, {1, false, 0}, {1, true, 0}};
    for (const F& f : order) {
        press({"Tab"});
        EXPECT_EQ(keys->Focused(), f);
    }
    press({"Tab", true});
    EXPECT_EQ(keys->Focused(), (F{1, false, 0}));
    press({"Tab"});
    press({"Delete"});
    EXPECT_EQ(entity->PathOf(1)->vertexs.size(), 2u);
    EXPECT_EQ(keys->Focused(), (F{1, false, 0}));
    scene.RunFrames(2);
    press({"Z", false, true});  // Ctrl+Z brings the corner back
    scene.RunFrames(3);
    EXPECT_EQ(entity->PathOf(1)->vertexs.size(), 3u);
}

// A corner made or moved with the keys stays held, however long the keys
// rest, until the player leaves it: Tab, Enter again or Esc drop it (then
// an obstacle under it takes it, as under a pointer's drop). Each arrow
// press moves it, off a stop too.
TEST_F(EditPlayTest, AKeyboardCornerIsDroppedOnlyWhenThePlayerLeavesIt) {
    auto* keys = scene.FindObjectOfType<KeyboardPlay>();
    auto* menus = scene.FindObjectOfType<GameMenus>(true);
    ASSERT_TRUE(keys && menus);
    auto press = [&](KeyPress k, int frames = 1) {
        scene.input().PushKey(std::move(k));
        scene.RunFrames(frames);
    };
    auto corner = [&] { return entity->PathOf(1)->vertexs.size() == 3 ? entity->PathOf(1)->vertexs[1] : Vec3(99); };
    Level rock;
    rock.stations = {Station{1, {0, -6, 0}, {0, 6, 0}}};
    rock.obstacles = {Obstacle{"Rock", {0, 0, 0}}};
    Level stop;
    stop.stations = {Station{1, {0, -6, 0}, {0, 6, 0}}};
    stop.betweenStations = {{0, 0, 0}};
    struct Case {
        const char* name;
        const Level* level;
        KeyPress leave;
        bool removedOnDrop;  // still on the obstacle when left
    } cases[] = {
        {"enter on an obstacle, then Tab", &rock, {"Tab"}, true},
        {"enter on an obstacle, then Enter", &rock, {"Return"}, true},
        {"enter on an obstacle, then Esc", &rock, {"Escape"}, true},
        {"moved off the obstacle, then Tab", &rock, {"Tab"}, false},
        {"on a stop, nudged, then Enter", &stop, {"Return"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        menus->Resume();
        Lay(*c.level);
        press({"Tab"});
        press({"Return"});
        ASSERT_EQ(corner(), Vec3(0, 0, 0));
        scene.RunFrames(120);  // two seconds of resting keys
        EXPECT_TRUE(keys->Moving());
        EXPECT_EQ(corner(), Vec3(0, 0, 0)) << "not dropped by a timer";
        float x = 0;
        if (!c.removedOnDrop) {
            // Single presses, each followed by a rest: every one moves it.
            for (int i = 1; i <= (c.level == &stop ? 3 : 25); ++i) {
                press({"Right"}, 30);
                x += KeyboardPlay::kStep;
                ASSERT_NEAR(corner().x, x, 1e-4f) << "press " << i;
            }
        }
        press(c.leave, 2);
        EXPECT_FALSE(keys->Moving());
        scene.RunFrames(3);
        if (c.removedOnDrop) {
            EXPECT_EQ(entity->PathOf(1)->vertexs.size(), 2u) << "dropped on the obstacle: gone";
        } else if (c.level == &stop) {
            EXPECT_EQ(corner(), Vec3(0, 0, 0)) << "dropped inside the stop: back on it";
        } else {
            EXPECT_NEAR(corner().x, x, 1e-4f);
            EXPECT_EQ(controls->history.Position(), 1u) << "the whole move is one step";
        }
    }
    menus->Resume();
}

// Two straight roads with nothing to cover: Space starts the first train,
// and pressed again, the second; a third press starts nothing more.
TEST_F(EditPlayTest, SpacePressedTwiceOnTwoRoadsStartsBothTrainsInTurn) {
    Level two;
    two.stations = {Station{1, {-2, -6, 0}, {-2, 6, 0}}, Station{2, {2, -6, 0}, {2, 6, 0}}};
    Lay(two);
    ASSERT_TRUE(entity->IsReady);
    auto train = [&](int path) {
        const Ref<SceneObject>* g = entity->pathMap.Find(path);
        return g && g->get() ? (*g)->GetComponentInChildren<Train>(true) : nullptr;
    };
    ASSERT_TRUE(train(1) && train(2));
    auto space = [&] {
        scene.input().PushKey({"Space"});
        scene.RunFrames(5);
    };
    space();
    EXPECT_TRUE(train(1)->IsRunning());
    EXPECT_FALSE(train(2)->IsRunning());
    space();
    EXPECT_TRUE(train(1)->IsRunning());
    EXPECT_TRUE(train(2)->IsRunning()) << "the second press starts the second train";
    space();
    EXPECT_TRUE(scene.RunUntil([&] { return entity->Finished(); }, 60 * 30));
}

// Restart is a step only when it changes the board: on a board as laid out
// it stops the trains and leaves nothing to undo; on a finished board it is
// neither offered nor done.
TEST_F(EditPlayTest, RestartOnAnUnchangedBoardLeavesNoStepAndAFinishedBoardOffersNone) {
    Level straight;
    straight.stations = {Station{1, {0, -6, 0}, {0, 6, 0}}};
    Lay(straight);
    ASSERT_TRUE(entity->IsReady);
    Pointer({0, -6, 0}, true);  // the start station
    Pointer({0, -6, 0}, false);
    scene.RunFrames(10);
    ASSERT_TRUE(GameState::Instance().IsRunning());
    ASSERT_TRUE(controls->CanRestart());
    controls->Restart();
    scene.RunFrames(3);
    EXPECT_FALSE(GameState::Instance().IsRunning());
    EXPECT_FALSE(controls->CanUndo()) << "a restart that changed nothing is no step";
    EXPECT_EQ(controls->history.Steps().size(), 1u);

    Pointer({0, -6, 0}, true);
    Pointer({0, -6, 0}, false);
    ASSERT_TRUE(scene.RunUntil([&] { return entity->Finished(); }, 60 * 30));
    scene.RunFrames(3);
    EXPECT_FALSE(controls->CanRestart());
    controls->Restart();
    scene.RunFrames(3);
    EXPECT_TRUE(entity->Finished()) << "the finished board stays as it is";
}

// A finger's press on a road along the top edge: the corner it makes (lifted
// by the touch offset) is kept on the board, not above it.
TEST_F(EditPlayTest, AFingersPressNearTheTopEdgeMakesItsCornerOnTheBoard) {
    Level top;
    top.stations = {Station{1, {-3, 7.6f, 0}, {3, 7.6f, 0}}};
    Lay(top);
    const BoardArea& area = entity->cornerArea;
    ASSERT_TRUE(area.Bounded());
    PathManager* pm = entity->PathOf(1);
    ASSERT_NE(pm, nullptr);
    Pointer({0, 7.6f, 0}, true);
    Pointer({0, 7.6f, 0}, false);
    scene.RunFrames(2);
    ASSERT_EQ(pm->vertexs.size(), 3u);
    EXPECT_LE(pm->vertexs[1].y, area.max.y + 1e-5f);
    EXPECT_EQ(area.Clamp(pm->vertexs[1]), pm->vertexs[1]);
}

TEST_F(EditPlayTest, EveryPathNumberCarriesItsGlyphOnStationsTrainAndCorners) {
    Level four;
    four.stations = {Station{1, {-3.6f, -6, 0}, {-3.6f, 6, 0}}, Station{2, {-1.2f, -6, 0}, {-1.2f, 6, 0}},
                     Station{3, {1.2f, -6, 0}, {1.2f, 6, 0}}, Station{4, {3.6f, -6, 0}, {3.6f, 6, 0}}};
    Lay(four);
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const std::string glyph = "Glyph0" + std::to_string(n) + "(Clone)";
        PathManager* pm = entity->PathOf(n);
        ASSERT_NE(pm, nullptr);
        SceneObject& group = pm->Obj();
        int onGroup = 0;
        for (SceneObject* c : group.Children()) onGroup += c->name == glyph ? 1 : 0;
        EXPECT_EQ(onGroup, 2);  // the end station's eye, the start station's badge
        SceneObject* head = group.FindDeep("Head");
        ASSERT_NE(head, nullptr);
        EXPECT_NE(head->Find(glyph), nullptr);
        const float x = four.stations[static_cast<size_t>(n - 1)].start.x;
        Play({{x, 0, 0}, {{x + 0.5f, 0.5f, 0}}});
        ASSERT_EQ(pm->draggingList.size(), 1u);
        SceneObject* point = pm->draggingList[0]->Find("Point");
        ASSERT_NE(point, nullptr);
        EXPECT_NE(point->Find(glyph), nullptr);  // hidden with the marker when the corner shows the cancel mark
    }
}

TEST_F(EditPlayTest, AMouseHoldsTheCornerUnderThePointerAndHighlightsWhatItCanGrab) {
    Lay(StageManager::Instance().Levels()[0]);
    PathManager* pm = entity->PathOf(1);
    ASSERT_NE(pm, nullptr);
    SceneObject* road = pm->lines[0].get();
    auto* mesh = road->GetComponent<MeshRenderer>();
    const Color plain = mesh->materials[0].color;
    auto mouse = [&](Vec3 world, bool down) {
        scene.input().pointer = {cam->WorldToScreenPoint(world), down, true, PointerKind::Mouse};
        scene.Step();
    };
    mouse({0, 2, 0}, false);  // over the road
    EXPECT_EQ(scene.input().cursor, Input::Cursor::Hand);
    EXPECT_NE(mesh->materials[0].color, plain);
    mouse({3, 2, 0}, false);  // over nothing that can be grabbed
    EXPECT_EQ(scene.input().cursor, Input::Cursor::Arrow);
    EXPECT_EQ(mesh->materials[0].color, plain);
    mouse({0, 0, 0}, true);
    for (int i = 1; i <= 10; ++i) mouse(Vec3(-2.5f, 0, 0) * (i / 10.f), true);
    EXPECT_EQ(scene.input().cursor, Input::Cursor::Grab);
    ASSERT_EQ(pm->vertexs.size(), 3u);
    EXPECT_LT(glm::distance(pm->vertexs[1], Vec3(-2.5f, 0, 0)), 1e-4f);  // exactly under the pointer
    mouse({-2.5f, 0, 0}, false);
    scene.RunFrames(2);
    EXPECT_TRUE(entity->IsReady);  // on the stop's centre
    // A handle hovered grows and comes back to its size, every time.
    SceneObject* h = pm->draggingList[0].get();
    SceneObject* marker = h->Find("Point");
    ASSERT_NE(marker, nullptr);
    mouse({3, 2, 0}, false);  // the pointer left it where it dropped it: off it first
    const Vec3 size = marker->localScale;
    for (int round = 0; round < 3; ++round) {
        mouse(h->Position(), false);
        EXPECT_NEAR(marker->localScale.x, size.x * 1.25f, 1e-4f) << "hover " << round;
        mouse({3, 2, 0}, false);
        EXPECT_EQ(marker->localScale, size) << "hover " << round;
    }
    // Taking the corner up again does not lift it either.
    mouse(h->Position(), true);
    EXPECT_LT(glm::distance(pm->vertexs[1], Vec3(-2.5f, 0, 0)), 1e-4f);
    mouse(h->Position(), false);
}

TEST_F(EditPlayTest, FastForwardScalesGameTimeOnTopOfTheSpeedSettingAndEndsWithTheLevel) {
    GameState& gs = GameState::Instance();
    Lay(StageManager::Instance().Levels()[0]);
    controls->ToggleFastForward();
    EXPECT_FLOAT_EQ(scene.time().timeScale, GameState::kFastForward);
    gs.SetSpeedSetting(2);  // a 2x train speed setting and fast-forward compose
    EXPECT_FLOAT_EQ(scene.time().timeScale, 2 * GameState::kFastForward);
    gs.SetPaused(true);
    EXPECT_FLOAT_EQ(scene.time().timeScale, 0.f);
    gs.SetPaused(false);
    gs.SetSpeedSetting(1);
    Lay(StageManager::Instance().Levels()[1]);
    EXPECT_FALSE(gs.FastForward());
    EXPECT_FLOAT_EQ(scene.time().timeScale, 1.f);
}

}  // namespace
}  // namespace td
