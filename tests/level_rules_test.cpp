// Board rules in the real game scene: readiness from stops, crossings and
// blocked paths; crossing markers; the start hint; starting trains;
// completion; and what a layout leaves behind.
#include <gtest/gtest.h>

#include "scene_fixtures.h"

#include <algorithm>
#include <functional>
#include <optional>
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
#include "paths/draggle_point.h"
#include "paths/path_manager.h"
#include "play/level_entity.h"
#include "play/level_manager.h"
#include "scene/game_events.h"
#include "scene/input.h"
#include "scene/scene.h"
#include "sounds/audio_manager.h"
#include "trains/between_station.h"
#include "trains/guest.h"
#include "trains/train.h"
#include "ui/tutorial_manager.h"

namespace td {
namespace {

// A press on a road splits it at a corner this far from the finger.
const Vec3 kTouch{0.05f, 1.1f, 0.f};

::testing::AssertionResult Near(Vec2 a, Vec2 b, float eps) {
    if (glm::distance(a, b) <= eps) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ") vs (" << b.x << ", " << b.y << ")";
}
::testing::AssertionResult Near(Vec3 a, Vec3 b, float eps = 1e-3f) {
    if (glm::distance(a, b) <= eps) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                         << ", " << b.z << ")";
}

Station Pair(int no, Vec3 start, Vec3 end) { return Station{no, start, end}; }

class LevelRulesTest : public GameSceneTest {
protected:
    LevelEntity* entity = nullptr;
    TutorialManager* tutorial = nullptr;
    Camera* cam = nullptr;
    std::vector<bool> reports;  // every OnReady value, in order
    int finished = 0;
    std::optional<bool> tutorialFlagAtFinish;

    void SetUp() override {
        GameSceneTest::SetUp();
        if (HasFatalFailure()) return;
        entity = scene.FindObjectOfType<LevelEntity>();
        tutorial = scene.FindObjectOfType<TutorialManager>();
        cam = Camera::Main();
        ASSERT_TRUE(entity && tutorial && cam);
        entity->OnReady += [this](bool r) { reports.push_back(r); };
        entity->OnFinished += [this] {
            ++finished;
            tutorialFlagAtFinish = StageManager::Instance().IsTutorialFinish();
        };
        scene.Step();
    }
    // Lays the level out and lets the first frames (contacts, the one
    // evaluation after layout) pass; reports start afresh.
    void Lay(const Level& level) {
        entity->SetLevel(level);
        scene.RunFrames(2);
        reports.clear();
    }
    // One straight road up the middle of the board, with `stops` beside it.
    static Level OneRoad(std::vector<Vec3> stops) {
        Level level;
        level.stations = {Pair(1, {0, -6.5f, 0}, {0, 6.5f, 0})};
        level.betweenStations = std::move(stops);
        return level;
    }
    // The road with one stop 2.5 to its left, laid out.
    void LayOneStopLevel() { Lay(OneRoad({{-2.5f, 0, 0}})); }

    void Pointer(Vec3 world, bool down) {
        scene.input().pointer = {cam->WorldToScreenPoint(world), down, true};
        scene.Step();
    }
    void Tap(Vec3 w) {
        Pointer(w, true);
        Pointer(w, false);
        Pointer(w, false);
    }
    // Presses the road at a point below `corner` so the new corner appears
    // there, and drags it onto `corner` (shifted by dx first).
    void BendTo(Vec3 roadPoint, Vec3 corner, int steps = 30) {
        Vec3 from = roadPoint - kTouch;
        Vec3 to = corner - kTouch;
        Pointer(from, true);
        for (int i = 1; i <= steps; ++i) Pointer(from + (to - from) * (float(i) / float(steps)), true);
        Pointer(to, false);
        Pointer(to, false);
    }
    // Reshapes a path as an edit would and raises its change report.
    void Shape(int pathNo, std::vector<Vec3> vertices) {
        PathManager* pm = entity->PathOf(pathNo);
        ASSERT_NE(pm, nullptr);
        pm->vertexs = std::move(vertices);
        pm->Render();
        pm->OnSegmentDrag();
        scene.Step();
    }

    SceneObject* TutorialRoot() const { return scene.Find("Canvas/Tutorial"); }
    SceneObject* Container(const char* name) const { return entity->Obj().Find(name); }

    // The start hint, if shown, sits with its tip at the screen point
    // 0.7 units below `station`; nullopt means no hint at all.
    void ExpectHint(std::optional<Vec3> station) {
        SceneObject* root = TutorialRoot();
        ASSERT_NE(root, nullptr);
        if (!station) {
            EXPECT_EQ(root->ChildCount(), 0);
            return;
        }
        ASSERT_EQ(root->ChildCount(), 1);
        SceneObject* tip = root->GetChild(0);
        EXPECT_EQ(tip->name, "TipStart(Clone)");
        auto* rt = tip->GetComponent<RectTransform>();
        ASSERT_NE(rt, nullptr);
        auto c = rt->ScreenCorners();  // top corners are [2] and [3]
        Vec2 topCentre = (c[2] + c[3]) * 0.5f;
        EXPECT_TRUE(Near(topCentre, cam->WorldToScreenPoint(*station - Vec3(0, 0.7f, 0)), 0.5f));
    }

    std::vector<SceneObject*> ActiveMarkers() const {
        std::vector<SceneObject*> out;
        for (auto& m : entity->crosstips)
            if (m && m->ActiveSelf()) out.push_back(m.get());
        return out;
    }
};

TEST_F(LevelRulesTest, BoardIsReadyOnlyWhenEveryStopIsCoveredAndHintGoesToFirstPath) {
    Level level;
    level.stations = {Pair(1, {-2, -6, 0}, {-2, 6, 0}), Pair(2, {2, -6, 0}, {2, 6, 0})};
    level.betweenStations = {{-3.5f, -2, 0}, {3.5f, 2, 0}};
    Lay(level);
    ASSERT_EQ(TutorialRoot()->ChildCount(), 1);
    EXPECT_EQ(TutorialRoot()->GetChild(0)->name, "TipFirstStep(Clone)");

    BendTo({-2, -2, 0}, {-3.5f, -2, 0});
    EXPECT_EQ(entity->BetweenCheckedCount, 1);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(std::count(reports.begin(), reports.end(), true), 0);
    EXPECT_FALSE(entity->IsReady);
    // Not-ready evaluations leave the first-step hint up.
    ASSERT_EQ(TutorialRoot()->ChildCount(), 1);
    EXPECT_EQ(TutorialRoot()->GetChild(0)->name, "TipFirstStep(Clone)");

    reports.clear();
    BendTo({2, 2, 0}, {3.5f, 2, 0});
    EXPECT_EQ(entity->BetweenCheckedCount, 2);
    EXPECT_EQ(reports, std::vector<bool>{true});
    EXPECT_TRUE(entity->IsReady);
    ExpectHint(Vec3{-2, -6, 0});
}

TEST_F(LevelRulesTest, CrossingsPlaceMoveAndReuseMarkersReportingOnlyPresenceChanges) {
    Level level;
    level.stations = {Pair(1, {-2, -6, 0}, {-2, 6, 0}), Pair(2, {2, -6, 0}, {2, 6, 0})};
    Lay(level);
    ASSERT_TRUE(entity->IsReady);

    // A real drag of path 1 across path 2: it crosses it twice.
    BendTo({-2, 0, 0}, {4, 0, 0});
    EXPECT_EQ(reports, std::vector<bool>{false});
    ASSERT_EQ(entity->crossPoints().size(), 2u);
    ASSERT_EQ(entity->crosstips.size(), 2u);
    const std::vector<SceneObject*> first = {entity->crosstips[0].get(), entity->crosstips[1].get()};

    const std::vector<Vec3> straight = {{-2, -6, 0}, {-2, 6, 0}};
    const std::vector<Vec3> wide = {{-2, -6, 0}, {5, 1, 0}, {-2, 6, 0}};
    const std::vector<Vec3> zigzag = {{-2, -6, 0}, {4, -4, 0}, {-2, -2, 0}, {4, 0, 0}, {-2, 6, 0}};
    struct Step {
        const char* what;
        std::vector<Vec3> path1;
        size_t crossings;
        size_t markers;  // made so far
        std::vector<bool> reports;
    };
    const std::vector<Step> steps = {
        {"same count, moved", wide, 2, 2, {}},
        {"four: two reused, two made", zigzag, 4, 4, {}},
        {"back to two: the rest hidden", wide, 2, 4, {}},
        {"none: all hidden, re-evaluated", straight, 0, 4, {true}},
        {"four again: nothing made", zigzag, 4, 4, {false}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        reports.clear();
        Shape(1, s.path1);
        EXPECT_EQ(reports, s.reports);
        const auto& cross = entity->crossPoints();
        ASSERT_EQ(cross.size(), s.crossings);
        ASSERT_EQ(entity->crosstips.size(), s.markers);
        EXPECT_EQ(entity->crosstips[0].get(), first[0]);
        EXPECT_EQ(entity->crosstips[1].get(), first[1]);
        auto active = ActiveMarkers();
        ASSERT_EQ(active.size(), s.crossings);
        for (size_t i = 0; i < s.crossings; ++i) {
            EXPECT_EQ(active[i], entity->crosstips[i].get()) << "marker " << i << " should be the active one";
            EXPECT_TRUE(Near(entity->crosstips[i]->Position(), cross[i])) << "marker " << i;
            EXPECT_NEAR(cross[i].x, 2.f, 1e-3f) << "crossing " << i << " lies on path 2";
        }
        EXPECT_EQ(entity->IsReady, s.crossings == 0);
    }
}

TEST_F(LevelRulesTest, TapsWhileNotReadyOrOnAStartedTrainDoNothing) {
    LayOneStopLevel();
    Train* train = entity->PathOf(1)->Obj().GetComponentInChildren<Train>(true);
    ASSERT_NE(train, nullptr);

    Tap({0, -6.5f, 0});
    EXPECT_FALSE(train->IsRunning());
    EXPECT_EQ(entity->arrivePath.Count(), 0u);
    EXPECT_FALSE(GameState::Instance().IsRunning());
    EXPECT_TRUE(reports.empty());

    BendTo({0, 0, 0}, {-2.5f, 0, 0});
    ASSERT_TRUE(entity->IsReady);
    reports.clear();
    Tap({0, -6.5f, 0});
    EXPECT_TRUE(train->IsRunning());
    EXPECT_TRUE(GameState::Instance().IsRunning());
    EXPECT_EQ(reports, std::vector<bool>{false});

    reports.clear();
    scene.RunFrames(20);
    Tap({0, -6.5f, 0});
    entity->HandleStartClick(1);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(entity->arrivePath.Count(), 1u);
    EXPECT_TRUE(entity->IsReady);
}

TEST_F(LevelRulesTest, StartHintFollowsTheNextTrainToStartInStationOrder) {
    struct Case {
        std::vector<int> paths;  // in station order
    };
    const std::vector<Case> cases = {{{1, 2}}, {{2, 3}}, {{3, 1}}, {{1, 2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE("paths " + std::to_string(c.paths.front()) + ".." + std::to_string(c.paths.back()));
        Level level;
        std::vector<Vec3> starts;
        for (size_t i = 0; i < c.paths.size(); ++i) {
            float x = -3.f + 3.f * float(i);
            starts.push_back({x, -5, 0});
            level.stations.push_back(Pair(c.paths[i], {x, -5, 0}, {x, 5, 0}));
        }
        Lay(level);
        ASSERT_TRUE(entity->IsReady);
        for (size_t i = 0; i < c.paths.size(); ++i) {
            SCOPED_TRACE("before starting train " + std::to_string(i));
            ExpectHint(starts[i]);
            Tap(starts[i]);
            ASSERT_TRUE(entity->arrivePath.Contains(c.paths[i]));
        }
        ExpectHint(std::nullopt);
    }
}

TEST_F(LevelRulesTest, LastArrivalFinishesOnceThenMarksTheTutorialDone) {
    Level level;
    level.stations = {Pair(1, {-2, -6, 0}, {-2, 6, 0}), Pair(2, {2, -3, 0}, {2, 3, 0})};
    Lay(level);
    ASSERT_TRUE(entity->IsReady);
    Tap({-2, -6, 0});
    Tap({2, -3, 0});
    ASSERT_EQ(entity->arrivePath.Count(), 2u);

    ASSERT_TRUE(scene.RunUntil([&] { return entity->ArrivedCount >= 1; }, 60 * 60));
    EXPECT_EQ(entity->ArrivedCount, 1);
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(StageManager::Instance().IsTutorialFinish());
    EXPECT_FALSE(scene.Find("Canvas/FinishPanel")->ActiveSelf());

    ASSERT_TRUE(scene.RunUntil([&] { return entity->ArrivedCount >= 2; }, 60 * 60));
    EXPECT_EQ(finished, 1);
    ASSERT_TRUE(tutorialFlagAtFinish.has_value());
    EXPECT_FALSE(*tutorialFlagAtFinish) << "the flag is set after the completion report";
    EXPECT_TRUE(StageManager::Instance().IsTutorialFinish());
    scene.RunFrames(120);
    EXPECT_EQ(finished, 1);
}

TEST_F(LevelRulesTest, LayoutNamesObstaclesAndASecondLayoutKeepsOnlyItsOwnObjects) {
    Level first;
    first.obstacles = {{"Rock", {-4, 2, 0}}, {"Rock", {-4, -2, 0}}, {"Rock", {1, 3, 0}}};
    first.stations = {Pair(1, {-2, -6, 0}, {-2, 6, 0}), Pair(2, {1, -6, 0}, {1, 6, 0})};
    first.betweenStations = {{0, 7, 0}};
    Lay(first);
    SceneObject* obstacles = Container("Obstacles");
    ASSERT_EQ(obstacles->ChildCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SceneObject* o = obstacles->GetChild(i);
        EXPECT_EQ(o->name, "Rock-" + std::to_string(i));
        EXPECT_TRUE(Near(o->Position(), first.obstacles[size_t(i)].position));
    }
    EXPECT_EQ(Container("Paths")->ChildCount(), 2);
    EXPECT_EQ(Container("BetweenPoints")->ChildCount(), 1);
    Shape(1, {{-2, -6, 0}, {3, 0, 0}, {-2, 6, 0}});
    ASSERT_EQ(entity->crosstips.size(), 2u);
    Shape(1, {{-2, -6, 0}, {-2, 6, 0}});
    ASSERT_TRUE(entity->PathOf(2)->Blocked());
    reports.clear();

    // The same path number twice: both groups are built, the later one counts.
    Level second;
    second.obstacles = {{"Tree", {3, 3, 0}}};
    second.stations = {Pair(3, {-3, -6, 0}, {-3, 6, 0}), Pair(3, {3, -6, 0}, {3, -1, 0})};
    entity->SetLevel(second);
    EXPECT_TRUE(reports.empty()) << "tearing the old board down is no readiness change";
    EXPECT_FALSE(entity->IsReady);
    ASSERT_EQ(obstacles->ChildCount(), 1);
    EXPECT_EQ(obstacles->GetChild(0)->name, "Tree-0");
    ASSERT_EQ(Container("Paths")->ChildCount(), 2);
    EXPECT_EQ(Container("BetweenPoints")->ChildCount(), 0);
    ASSERT_EQ(entity->pathMap.Count(), 1u);
    EXPECT_EQ(entity->PathOf(3), Container("Paths")->GetChild(1)->GetComponent<PathManager>());
    EXPECT_EQ(entity->arrivePath.Count(), 0u);
    ASSERT_EQ(entity->crosstips.size(), 2u);
    for (auto& m : entity->crosstips) {
        ASSERT_TRUE(m) << "markers survive layouts";
        EXPECT_FALSE(m->ActiveSelf());
    }
    // No stops, no crossing, nothing blocked: the one evaluation after
    // layout makes the board startable.
    scene.RunFrames(2);
    EXPECT_TRUE(entity->IsReady);
    EXPECT_EQ(reports, std::vector<bool>{true});
}

// ---- A stop's cover follows the handles resting on it, under every gesture ----

class StopCoverTest : public LevelRulesTest {
protected:
    // Every handle object of path 1.
    std::vector<SceneObject*> Handles() const {
        std::vector<SceneObject*> out;
        for (auto& h : entity->PathOf(1)->draggingList) out.push_back(h.get());
        return out;
    }
    // Drags the held corner `handle` onto `target`: steps of the finger,
    // then small corrections until the corner sits there (the finger's
    // offset to the corner is the engine's business); `beforeRelease` runs
    // while the finger is still down.
    void DragHeld(SceneObject* handle, Vec3 finger, Vec3 target, const std::function<void()>& beforeRelease,
                  int steps = 30) {
        Vec3 start = finger;
        Vec3 end = finger + (target - handle->Position());
        for (int i = 1; i <= steps; ++i) Pointer(start + (end - start) * (float(i) / float(steps)), true);
        finger = end;
        for (int i = 0; i < 3; ++i) {
            finger += target - handle->Position();
            Pointer(finger, true);
        }
        if (beforeRelease) beforeRelease();
        Pointer(finger, false);
        Pointer(finger, false);
    }
    // Presses the road at `onRoad`, which makes a new corner, and drags it onto `corner`.
    void SplitAt(Vec3 onRoad, Vec3 corner, const std::function<void()>& beforeRelease = {}) {
        std::vector<SceneObject*> before = Handles();
        Pointer(onRoad, true);
        SceneObject* made = nullptr;
        for (SceneObject* h : Handles())
            if (std::find(before.begin(), before.end(), h) == before.end()) made = h;
        ASSERT_NE(made, nullptr) << "the press split the road";
        DragHeld(made, onRoad, corner, beforeRelease);
    }
    // Presses the handle at `corner`, drags it and drops it onto `to`.
    void MoveCorner(Vec3 corner, Vec3 to, const std::function<void()>& beforeRelease = {}) {
        SceneObject* held = nullptr;
        for (SceneObject* h : Handles())
            if (!held || glm::distance(h->Position(), corner) < glm::distance(held->Position(), corner)) held = h;
        ASSERT_NE(held, nullptr);
        Pointer(corner, true);
        DragHeld(held, corner, to, beforeRelease);
    }
    static Vec3 Mid(Vec3 a, Vec3 b) { return (a + b) * 0.5f; }
    BetweenStation* Stop(int i) const {
        return Container("BetweenPoints")->GetChild(i)->GetComponent<BetweenStation>();
    }
    // Stops whose state says covered (the count must always agree).
    int CoveredStops() const {
        int n = 0;
        for (SceneObject* o : Container("BetweenPoints")->Children())
            if (o->GetComponent<BetweenStation>()->Checked()) ++n;
        return n;
    }
    int Count(bool value) const { return static_cast<int>(std::count(reports.begin(), reports.end(), value)); }
    std::vector<bool> stopNotes;  // outlives the scene, whose teardown may still notify
};

TEST_F(StopCoverTest, CornerSnappedOntoAStopAndRemovedInTheSameReleaseLeavesItUncovered) {
    LayOneStopLevel();
    PathManager* pm = entity->PathOf(1);
    // Corner A beside the stop, outside its volume.
    SplitAt({0, -3, 0}, {-2.5f, 1.05f, 0});
    ASSERT_EQ(pm->draggingList.size(), 1u);
    EXPECT_FALSE(Stop(0)->Checked());
    // Corner B dropped inside the stop's volume while touching A: it snaps
    // onto the stop and is removed by the same release.
    SplitAt(Mid(pm->vertexs[0], pm->vertexs[1]), {-2.5f, 0.45f, 0}, [&] {
        ASSERT_EQ(pm->draggingList.size(), 2u);
        DragglePoint* b = pm->draggingList[0]->GetComponent<DragglePoint>();
        EXPECT_TRUE(b->IsCanel()) << "touching the first handle";

        EXPECT_EQ(b->betweenPoint.get(), &Stop(0)->Obj()) << "inside the stop's volume";
    });
    scene.RunFrames(30);
    EXPECT_EQ(pm->draggingList.size(), 1u) << "the dropped corner is removed";
    EXPECT_FALSE(Stop(0)->Checked());
    EXPECT_EQ(entity->BetweenCheckedCount, 0);
    EXPECT_EQ(Count(true), 0) << "the board never turned ready";
    EXPECT_FALSE(entity->IsReady);
    EXPECT_TRUE(Stop(0)->Obj().Find("Point")->ActiveSelf());

    // Only a handle that stays makes it covered.
    reports.clear();
    MoveCorner(pm->vertexs[1], {-2.5f, 0.2f, 0});
    EXPECT_TRUE(Stop(0)->Checked());
    EXPECT_EQ(entity->BetweenCheckedCount, 1);
    EXPECT_EQ(Count(true), 1);
    EXPECT_TRUE(entity->IsReady);
}

TEST_F(StopCoverTest, TwoHandlesOnOneStopOneLiftedKeepsItCoveredAndTheTrainStarts) {
    LayOneStopLevel();
    PathManager* pm = entity->PathOf(1);
    SplitAt({0, -3, 0}, {-2.5f, 0, 0});
    ASSERT_TRUE(entity->IsReady);
    // A second corner dropped at the edge of the stop's volume, clear of the
    // first handle, snaps onto the stop too.
    SplitAt(Mid(pm->vertexs[1], pm->vertexs[2]), {-1.75f, 0, 0});
    ASSERT_EQ(pm->draggingList.size(), 2u);
    EXPECT_TRUE(Near(pm->vertexs[1], {-2.5f, 0, 0}));
    EXPECT_TRUE(Near(pm->vertexs[2], {-2.5f, 0, 0}));
    EXPECT_EQ(entity->BetweenCheckedCount, 1);

    Stop(0)->OnCheckStatChange += [this](bool v) { stopNotes.push_back(v); };
    MoveCorner({-2.5f, 0, 0}, {-3.5f, 0, 0});
    ASSERT_EQ(pm->draggingList.size(), 2u) << "the lifted corner stays";
    EXPECT_TRUE(Stop(0)->Checked()) << "the other handle still rests there";
    EXPECT_TRUE(stopNotes.empty()) << "the stop never reported itself uncovered";
    EXPECT_EQ(entity->BetweenCheckedCount, 1);
    ASSERT_TRUE(entity->IsReady);

    Tap({0, -6.5f, 0});
    Train* train = pm->Obj().GetComponentInChildren<Train>(true);
    EXPECT_TRUE(train->IsRunning());
}

TEST_F(StopCoverTest, LiftingAHandleUncoversTheStopItRestsOnNotItsNeighbour) {
    // Close enough that a handle resting on the first reaches into the second.
    Lay(OneRoad({{-2.5f, 0, 0}, {-2.5f, 0.7f, 0}}));
    SplitAt({0, -3, 0}, {-2.5f, -0.3f, 0});
    scene.RunFrames(5);
    ASSERT_TRUE(Stop(0)->Checked());
    EXPECT_FALSE(Stop(1)->Checked());
    EXPECT_EQ(entity->BetweenCheckedCount, 1);

    MoveCorner({-2.5f, 0, 0}, {-2.5f, -3, 0});
    EXPECT_FALSE(Stop(0)->Checked());
    EXPECT_FALSE(Stop(1)->Checked());
    EXPECT_EQ(entity->BetweenCheckedCount, 0);
}

TEST_F(StopCoverTest, CoverUncoverCoverMovesTheCountAndReadinessBackAndForth) {
    LayOneStopLevel();
    PathManager* pm = entity->PathOf(1);
    SplitAt({0, -3, 0}, {-2.5f, 0, 0});
    EXPECT_EQ(entity->BetweenCheckedCount, 1);
    EXPECT_EQ(reports, std::vector<bool>{true});

    // Dragged off the stop: uncovered.
    reports.clear();
    MoveCorner(pm->vertexs[1], {-2.5f, -2.5f, 0});
    EXPECT_FALSE(Stop(0)->Checked());
    EXPECT_EQ(entity->BetweenCheckedCount, 0);
    EXPECT_FALSE(entity->IsReady);
    EXPECT_EQ(Count(true), 0);
    EXPECT_GE(Count(false), 1);

    reports.clear();
    MoveCorner(pm->vertexs[1], {-2.5f, 0, 0});
    EXPECT_TRUE(Stop(0)->Checked());
    EXPECT_EQ(entity->BetweenCheckedCount, 1);
    EXPECT_TRUE(entity->IsReady);
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(reports.back());
    EXPECT_EQ(CoveredStops(), entity->BetweenCheckedCount);
}

TEST_F(StopCoverTest, UncoveredWhileGuestsAreMidJumpPutsEveryGuestBackOnTheGround) {
    LayOneStopLevel();
    PathManager* pm = entity->PathOf(1);
    SplitAt({0, -3, 0}, {-2.5f, 0, 0});
    BetweenStation* stop = Stop(0);
    auto airborne = [&] {
        int n = 0;
        for (Guest* g : stop->ShownGuests())
            if (g->Obj().Position().z < -0.05f) ++n;
        return n;
    };
    ASSERT_FALSE(stop->ShownGuests().empty());
    scene.RunFrames(40);  // the group hop (0.5 s) is over; the guests jump on their own
    // Their delays come from a generator shared by every test: one may
    // already be up, so start from a frame with everyone on the ground.
    ASSERT_TRUE(scene.RunUntil([&] { return airborne() == 0; }, 60 * 3));
    ASSERT_TRUE(scene.RunUntil([&] { return airborne() > 0; }, 60 * 3)) << "some guest jumps";
    // Lift the handle on the frame a guest is in the air.
    Pointer(pm->vertexs[1], true);
    EXPECT_FALSE(stop->Checked());
    for (Guest* g : stop->ShownGuests()) EXPECT_EQ(g->Obj().Position().z, 0.f) << g->Obj().name;
    scene.RunFrames(120);
    EXPECT_EQ(airborne(), 0) << "no jump resumes";
    Pointer(pm->vertexs[1] - kTouch, false);
}

// Only a running train takes a stop's guests: one waiting at its station
// right beside a stop leaves them there.
TEST_F(StopCoverTest, AWaitingTrainBesideAStopLeavesItsGuestsThere) {
    Lay(OneRoad({{0.5f, -6.0f, 0}}));
    scene.RunFrames(60);
    BetweenStation* stop = Stop(0);
    EXPECT_FALSE(stop->IsFinished);
    ASSERT_FALSE(stop->ShownGuests().empty());
    for (Guest* g : stop->ShownGuests()) EXPECT_NEAR(g->Obj().Position().z, 0.f, 1e-3f) << g->Obj().name;
}

// Once the train has taken a stop's guests they ride with it: the corner
// still resting on the stop does not set them hopping there again.
TEST_F(StopCoverTest, GuestsTakenByTheTrainStayTakenWhileTheCornerStillRestsOnTheStop) {
    LayOneStopLevel();
    SplitAt({0, -3, 0}, {-2.5f, 0, 0});
    ASSERT_TRUE(entity->IsReady);
    BetweenStation* stop = Stop(0);
    Tap({0, -6.5f, 0});
    ASSERT_TRUE(scene.RunUntil([&] { return stop->IsFinished; }, 60 * 10));
    scene.RunFrames(30);  // they have faded into the train
    std::vector<std::pair<Guest*, Vec3>> taken;
    for (Guest* g : stop->ShownGuests()) taken.emplace_back(g, g->Obj().Position());
    ASSERT_FALSE(taken.empty());
    for (int frame = 0; frame < 180; ++frame) {
        scene.Step();
        for (auto& [g, at] : taken)
            ASSERT_LT(glm::distance(g->Obj().Position(), at), 0.02f) << g->Obj().name << " moved at frame " << frame;
    }
}

TEST_F(StopCoverTest, RoadAcrossAnObstacleKeepsTheBoardNotReadyUntilCleared) {
    Level level = OneRoad({});
    level.obstacles = {{"Rock", {0, 3, 0}}};
    entity->SetLevel(level);
    scene.RunFrames(2);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(Count(true), 0) << "every evaluation sees the blocked road";
    EXPECT_TRUE(entity->PathOf(1)->Blocked());
    EXPECT_FALSE(entity->IsReady);

    reports.clear();
    BendTo({0, 0, 0}, {-3, 3, 0});
    EXPECT_FALSE(entity->PathOf(1)->Blocked());
    EXPECT_TRUE(entity->IsReady);
    EXPECT_EQ(reports, std::vector<bool>{true});
}

TEST_F(StopCoverTest, ALevelStartingWithCrossingPathsIsNotReadyUntilTheyAreUndone) {
    Level level;
    level.stations = {Pair(1, {-3, -6, 0}, {3, 6, 0}), Pair(2, {3, -6, 0}, {-3, 6, 0})};
    entity->SetLevel(level);
    scene.RunFrames(2);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(Count(true), 0) << "the first evaluation sees the crossing";
    EXPECT_FALSE(entity->IsReady);
    EXPECT_EQ(entity->crossPoints().size(), 1u);
    EXPECT_EQ(ActiveMarkers().size(), 1u);

    reports.clear();
    Shape(1, {{-3, -6, 0}, {-4.5f, 7, 0}, {3, 6, 0}});
    EXPECT_TRUE(entity->crossPoints().empty());
    EXPECT_TRUE(ActiveMarkers().empty());
    EXPECT_TRUE(entity->IsReady);
    EXPECT_EQ(reports, std::vector<bool>{true});
}

// ---- From one level to the next ----

TEST_F(LevelRulesTest, NextLevelSilencesEverySoundThenLaysOutTheNextLevelUnderItsTitle) {
    auto* manager = scene.FindObjectOfType<LevelManager>();
    ASSERT_NE(manager, nullptr);
    Text* title = manager->title.get();
    ASSERT_NE(title, nullptr);
    const std::vector<Level>& levels = StageManager::Instance().Levels();
    ASSERT_GE(levels.size(), 2u);
    EXPECT_EQ(title->text, "Level 1");
    EXPECT_EQ(entity->level, levels[0]);

    auto playing = [] {
        int n = 0;
        for (auto& s : AudioManager::Main()->sounds) n += s->playing() ? 1 : 0;
        return n;
    };
    std::vector<int> playingAtNextLayout;
    GameEvents::AddListener([&](const nlohmann::json& e) {
        if (e.value("event", "") == "next_level") playingAtNextLayout.push_back(playing());
    });
    // A train's running sound that never got to finish, then the level ends.
    ASSERT_TRUE(AudioManager::Main()->PlayNewSound("loop", true));
    entity->OnFinished();
    scene.RunFrames(60);
    ASSERT_GT(playing(), 0);
    auto at = UiObjectScreenPoint(scene, "Canvas/FinishPanel/Next");
    ASSERT_TRUE(at.has_value());
    scene.input().pointer = {*at, true, true};
    scene.Step();
    scene.input().pointer = {*at, false, true};
    scene.RunFrames(40);
    GameEvents::ClearListeners();

    EXPECT_EQ(playingAtNextLayout, std::vector<int>{0}) << "silent before the next board is laid out";
    EXPECT_EQ(playing(), 0);
    EXPECT_EQ(entity->level, levels[1]);
    EXPECT_EQ(title->text, "Level 2");
}

}  // namespace
}  // namespace td
