// Hints in the real game scene: a press shows one ghost corner once the
// worker has searched, each further press one more, on the board's stops;
// the level is marked as played with hints; a new level starts clean.
#include <gtest/gtest.h>

#include "scene_fixtures.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "draw/camera.h"
#include "draw/render.h"
#include "level/stage_manager.h"
#include "paths/path_manager.h"
#include "play/hint_controller.h"
#include "play/level_entity.h"
#include "play/level_manager.h"
#include "scene/game_events.h"
#include "solver/judge.h"
#include "solver/solver.h"
#include "ui/instruction_bottom.h"

namespace td {
namespace {

class HintTest : public GameSceneTest {
protected:
    LevelEntity* entity = nullptr;
    HintController* hints = nullptr;

    void SetUp() override {
        GameSceneTest::SetUp();
        if (HasFatalFailure()) return;
        entity = scene.FindObjectOfType<LevelEntity>();
        hints = scene.FindObjectOfType<HintController>();
        ASSERT_TRUE(entity && hints);
        scene.RunFrames(2);
    }
    // Frames run on while the worker searches (it works in real time).
    void AwaitSearch() {
        for (int i = 0; i < 3000 && hints->Searching(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            scene.Step();
        }
        ASSERT_FALSE(hints->Searching());
        scene.Step();
    }
    std::vector<Vec3> Ghosts() const {
        std::vector<Vec3> out;
        for (SceneObject* g : hints->Obj().Children()) out.push_back(g->Position());
        return out;
    }
    void Pointer(Vec3 world, bool down) {
        scene.input().pointer = {Camera::Main()->WorldToScreenPoint(world), down, true};
        scene.Step();
    }
    // A finger presses the straight road x = 0 at height `y` (under `at` by
    // default) and drags the new corner (lifted by the touch offset) onto
    // `at`; then the board settles.
    void CornerFromTheRoadTo(Vec3 at, std::optional<float> y = std::nullopt) {
        const Vec3 touch(0.05f, 1.1f, 0);
        const Vec3 press(0, y ? *y : at.y - touch.y, 0);
        Pointer(press, true);
        for (int i = 1; i <= 10; ++i) Pointer(press + (at - touch - press) * (i / 10.f), true);
        Pointer(at - touch, false);
        scene.RunFrames(5);
    }
};

TEST_F(HintTest, EachPressShowsOneMoreCornerOfASolution) {
    const Level level = StageManager::Instance().Levels().at(11);  // three paths, three stops
    entity->SetLevel(level);
    scene.RunFrames(3);
    EXPECT_EQ(hints->ShownCount(), 0);

    hints->ShowHint();
    EXPECT_EQ(hints->ShownCount(), 0);  // the frame did not wait for the search
    AwaitSearch();
    ASSERT_EQ(hints->ShownCount(), 1);
    hints->ShowHint();
    scene.Step();
    ASSERT_EQ(hints->ShownCount(), 2);
    // Every corner of this level's shortest answer sits on a stop.
    for (const Vec3& g : Ghosts()) {
        bool onStop = false;
        for (const Vec3& s : level.betweenStations) onStop = onStop || glm::distance(Vec2(g), Vec2(s)) < 0.8f;
        EXPECT_TRUE(onStop) << g.x << ", " << g.y;
    }
    EXPECT_EQ(settings.GetInt(HintController::HintKey(StageManager::Instance().Stage())), 1);

    entity->SetLevel(StageManager::Instance().Levels().at(0));
    scene.RunFrames(2);
    EXPECT_EQ(hints->ShownCount(), 0);
    EXPECT_TRUE(Ghosts().empty());
}

// A finish after a hint was asked for counts as one with hints, for the
// level on the board (a replay of level 3 marks level 3, not the counter's);
// finishing it again from a fresh board without asking clears the mark.
TEST_F(HintTest, AFinishAfterAHintIsStoredForTheLevelOnTheBoard) {
    settings.SetInt("stage_key", 5);
    StageManager::ResetForTests();
    StageManager& sm = StageManager::Instance();
    auto* lm = scene.FindObjectOfType<LevelManager>();
    ASSERT_NE(lm, nullptr);
    lm->PlayLevel(2);
    scene.RunFrames(2);
    hints->ShowHint();
    EXPECT_TRUE(hints->AskedOnThisBoard());
    EXPECT_EQ(settings.GetInt(HintController::HintKey(3), 0), 1);
    EXPECT_EQ(settings.GetInt(HintController::HintKey(6), 0), 0) << "the counter's level was not played";
    lm->HandleFinish();
    EXPECT_TRUE(sm.FinishedOnlyWithHints(2));
    EXPECT_FALSE(sm.FinishedOnlyWithHints(5));

    lm->PlayLevel(2);  // Replay: a new board, nothing asked on it yet
    scene.RunFrames(2);
    EXPECT_FALSE(hints->AskedOnThisBoard());
    lm->HandleFinish();
    EXPECT_FALSE(sm.FinishedOnlyWithHints(2));
    EXPECT_EQ(settings.GetInt(HintController::HintKey(3), 0), 1) << "that a hint was used stays on record";
}

// One road past two stops. A ghost the player follows is used up: no ghost
// is left once the board is searched again, the next press shows the other
// corner, and presses past the last corner show nothing more.
TEST_F(HintTest, AFollowedGhostIsUsedUpAndPressesPastTheLastCornerShowNoMore) {
    Level level;
    level.stations = {{1, {0, -6.5f, 0}, {0, 6.5f, 0}}};
    level.betweenStations = {{-2.5f, -2, 0}, {2.5f, 2.5f, 0}};
    entity->SetLevel(level);
    scene.RunFrames(3);
    hints->ShowHint();
    AwaitSearch();
    ASSERT_EQ(hints->ShownCount(), 1);
    const Vec3 first = Ghosts().at(0);

    CornerFromTheRoadTo(first);
    AwaitSearch();
    EXPECT_EQ(entity->BetweenCheckedCount, 1) << "the corner rests on the ghost's stop";
    EXPECT_EQ(hints->ShownCount(), 0) << "the followed ghost is gone and no other was asked for";

    for (int press = 0; press < 4; ++press) {
        hints->ShowHint();
        AwaitSearch();
        ASSERT_EQ(hints->ShownCount(), 1) << "press " << press << ": one corner is left to show";
    }
    EXPECT_GT(glm::distance(Ghosts().at(0), first), 1.f) << "the other stop's corner";
}

// A board the player made ready in a way the solver would not (a fold too
// sharp for its answers), so a ghost is still up: when the train starts,
// the ghosts go.
TEST_F(HintTest, GhostsLeaveTheBoardWhenTheTrainsStart) {
    Level level;
    level.stations = {{1, {0, -6.5f, 0}, {0, 3, 0}}};
    level.betweenStations = {{0.5f, 6.5f, 0}};  // past the end: the road goes out and folds back
    entity->SetLevel(level);
    scene.RunFrames(3);
    CornerFromTheRoadTo({0.5f, 6.5f, 0}, 0.f);
    ASSERT_TRUE(entity->IsReady);
    hints->ShowHint();
    AwaitSearch();
    ASSERT_GE(hints->ShownCount(), 1);
    Pointer({0, -6.5f, 0}, true);  // the start station
    Pointer({0, -6.5f, 0}, false);
    scene.RunFrames(3);
    ASSERT_TRUE(GameState::Instance().IsRunning());
    EXPECT_EQ(hints->ShownCount(), 0);
    EXPECT_TRUE(Ghosts().empty());
}

}  // namespace
}  // namespace td

namespace td {
namespace {

int LastShown() {
    int shown = -1;
    for (const auto& e : GameEvents::Recent())
        if (e.value("event", "") == "hint") shown = e.value("shown", -1);
    return shown;
}

// Road 1 bent across road 2: no answer keeps that corner, so the first hint
// is to remove it (a ghost with a cross), the event counts the ghost on the
// board; once it is gone a press says that was the whole solution. A stop
// on a rock has no answer at all, and a press says so.
TEST_F(HintTest, ACornerThatMustGoIsShownCrossedAndABoardWithoutAnswerSaysSo) {
    Level level;
    level.stations = {{1, {-2, -6, 0}, {-2, 6, 0}}, {2, {2, -6, 0}, {2, 6, 0}}};
    entity->SetLevel(level);
    scene.RunFrames(3);
    BoardShape bent = entity->Shape();
    for (auto& [n, v] : bent.paths)
        if (n == 1) v.insert(v.begin() + 1, Vec3(4, 0, 0));
    entity->Rebuild(bent);
    scene.RunFrames(3);
    ASSERT_EQ(entity->PathOf(1)->draggingList.size(), 1u);
    ASSERT_FALSE(entity->IsReady);

    hints->ShowHint();
    AwaitSearch();
    ASSERT_EQ(hints->ShownCount(), 1);
    EXPECT_LT(glm::distance(Ghosts().at(0), Vec3(4, 0, 0)), 0.01f) << "on the corner to remove";
    SceneObject* cross = hints->Obj().GetChild(0)->Find("Cross");
    ASSERT_NE(cross, nullptr);
    EXPECT_TRUE(cross->ActiveSelf());
    EXPECT_EQ(LastShown(), 1);
    auto* bottom = scene.FindObjectOfType<InstructionBottom>();
    ASSERT_NE(bottom, nullptr);
    EXPECT_TRUE(bottom->ShowingNotice());

    // The player takes it away: nothing is left to show, and a press says so.
    BoardShape straight = bent;
    for (auto& [n, v] : straight.paths)
        if (n == 1) v.erase(v.begin() + 1);
    entity->Rebuild(straight);
    scene.RunFrames(3);
    AwaitSearch();
    EXPECT_EQ(hints->ShownCount(), 0) << "the followed removal is used up";
    hints->ShowHint();
    AwaitSearch();
    EXPECT_EQ(hints->ShownCount(), 0);
    EXPECT_EQ(LastShown(), 0);

    Level walled;
    walled.stations = {{1, {0, -6, 0}, {0, 6, 0}}};
    walled.obstacles = {{"Rock", {2, 0, 0}}};
    walled.betweenStations = {{2, 0, 0}};
    entity->SetLevel(walled);
    scene.RunFrames(3);
    hints->ShowHint();
    AwaitSearch();
    EXPECT_EQ(hints->ShownCount(), 0);
    EXPECT_EQ(LastShown(), 0);
    EXPECT_TRUE(bottom->ShowingNotice()) << "no solution from here";
}

}  // namespace
}  // namespace td

namespace td {
namespace {

// Road 1 holds the stop beside road 2; the other stop lies by road 2. A
// search free to choose leaves road 1 straight and sends road 2 past both
// stops (the player's corner would go); the hint keeps road 1 on its stop
// and only adds road 2's corner for the other one.
TEST_F(HintTest, TheStopsARoadHoldsStayItsOwnWhileThatHasAnAnswer) {
    Level level;
    level.stations = {{1, {3, -6, 0}, {3, 6, 0}}, {2, {-1, -6, 0}, {-1, 6, 0}}};
    const Vec3 held(0.2f, 2, 0), free(-2.2f, -2, 0);
    level.betweenStations = {held, free};
    entity->SetLevel(level);
    scene.RunFrames(3);
    BoardShape mine = entity->Shape();
    for (auto& [n, v] : mine.paths)
        if (n == 1) v.insert(v.begin() + 1, held);
    entity->Rebuild(mine);
    scene.RunFrames(3);
    ASSERT_EQ(entity->Judge().cover.at(0), 0) << "road 1 holds the first stop";
    ASSERT_FALSE(entity->IsReady);
    {
        // What the fixture is for: unpinned, the answer gives that stop to road 2.
        const solver::Solution s = solver::Solve(entity->JudgedBoard());
        ASSERT_TRUE(s.solved);
        ASSERT_EQ(rules::Judge(entity->JudgedBoard(), solver::Roads(entity->JudgedBoard(), s)).cover.at(0), 1);
    }
    hints->ShowHint();
    AwaitSearch();
    ASSERT_EQ(hints->Shown().size(), 1u);
    const HintController::Step& s = hints->Shown()[0];
    EXPECT_EQ(s.kind, HintController::Step::Add);
    EXPECT_EQ(s.path, 2);
    EXPECT_LT(glm::distance(s.at, free), 0.5f);
    hints->ShowHint();
    scene.Step();
    EXPECT_EQ(hints->ShownCount(), 1) << "that one corner is the whole solution";
}

// A corner in the wrong place is moved: one ghost where it goes, with an
// arrow from the corner, in the road's colour; on a stop the ghost lies in
// front of everything the stop draws.
TEST_F(HintTest, AMoveIsOneGhostWithAnArrowInTheRoadsColourInFrontOfTheStop) {
    Level level;
    level.stations = {{1, {0, -6, 0}, {0, 6, 0}}};
    const Vec3 corner(-2.5f, 0, 0), stop(2.5f, 0.5f, 0);
    level.betweenStations = {stop};
    entity->SetLevel(level);
    scene.RunFrames(3);
    BoardShape mine = entity->Shape();
    mine.paths[0].second.insert(mine.paths[0].second.begin() + 1, corner);
    entity->Rebuild(mine);
    scene.RunFrames(3);
    hints->ShowHint();
    AwaitSearch();
    ASSERT_EQ(hints->ShownCount(), 1);
    const HintController::Step& s = hints->Shown()[0];
    ASSERT_EQ(s.kind, HintController::Step::Move);
    EXPECT_LT(glm::distance(s.from, corner), 0.01f);
    EXPECT_LT(glm::distance(s.at, stop), 0.5f);
    SceneObject* ghost = hints->Obj().GetChild(0);
    EXPECT_LT(glm::distance(ghost->Position(), s.at), 0.01f);
    EXPECT_FALSE(ghost->Find("Cross")->ActiveSelf());
    SceneObject* arrow = ghost->Find("Arrow");
    ASSERT_NE(arrow, nullptr);
    ASSERT_TRUE(arrow->ActiveSelf());
    const Vec3 along = arrow->Right();  // the arrow's own +x points at the ghost
    const Vec3 want = glm::normalize(s.at - s.from);
    EXPECT_GT(along.x * want.x + along.y * want.y, 0.99f);
    const Color road = entity->PathOf(1)->lines.front()->GetComponent<MeshRenderer>()->materials.at(0).color;
    for (const char* part : {"Ring", "Arrow/Head"}) {
        const Color c = ghost->Find(part)->GetComponent<MeshRenderer>()->materials.at(0).color;
        EXPECT_NEAR(c.r, road.r, 1e-4f) << part;
        EXPECT_NEAR(c.g, road.g, 1e-4f) << part;
        EXPECT_NEAR(c.b, road.b, 1e-4f) << part;
    }
    // Nearer the camera than every part of the stop it sits on.
    float stopFront = 1e9f, ghostBack = -1e9f;
    SceneObject* stops = entity->Obj().Find("BetweenPoints");
    for (auto* r : stops->GetChild(0)->GetComponentsInChildren<MeshRenderer>())
        stopFront = std::min(stopFront, r->Obj().Position().z);
    for (auto* r : ghost->GetComponentsInChildren<MeshRenderer>())
        ghostBack = std::max(ghostBack, r->Obj().Position().z);
    EXPECT_LT(ghostBack, stopFront);
}

}  // namespace
}  // namespace td
