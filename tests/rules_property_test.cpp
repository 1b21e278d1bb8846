// Over every shipped level, random play — pointer gestures (taps, drags,
// drops on obstacles, stops and handles), several keys in one frame, corners
// held while trains run, undo, redo and restart — and after every frame the
// game's readiness is the rule book's verdict on the scene's own geometry
// (the road pieces as they lie, the held handles, the served stops), and no
// train starts on a board the rule book refuses.
#include <gtest/gtest.h>

#include "scene_fixtures.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "draw/camera.h"
#include "level/stage_manager.h"
#include "paths/draggle_point.h"
#include "paths/path_manager.h"
#include "paths/path_segment.h"
#include "play/edit_controls.h"
#include "play/level_entity.h"
#include "scene/game_events.h"
#include "scene/input.h"
#include "solver/board.h"
#include "solver/judge.h"
#include "solver/solver.h"
#include "trains/between_station.h"

namespace td {
namespace {

// Each frame of play goes through Step, which compares the game with the rule book and keeps the
// first mismatch in failure. The helpers only record it, and the test body asserts on it between
// rounds, because a fatal assertion inside a helper would return from that helper alone.
class RulesPropertyTest : public GameSceneTest {
protected:
    LevelEntity* entity = nullptr;
    EditControls* controls = nullptr;
    Camera* cam = nullptr;
    long frames = 0, gestures = 0, starts = 0, refusedStarts = 0;
    // Empty while all is well. Both writers leave an earlier message in place, and the play loops
    // stop once it is set, so the report names the first mismatch and not its consequences.
    std::string failure;

    void SetUp() override {
        GameSceneTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the lookups below would run on a scene that failed to load.
        if (HasFatalFailure()) return;
        entity = scene.FindObjectOfType<LevelEntity>();
        controls = scene.FindObjectOfType<EditControls>();
        cam = Camera::Main();
        ASSERT_TRUE(entity && controls && cam);
        // The listener captures this, so TearDown has to clear it before the fixture is destroyed.
        GameEvents::AddListener([this](const nlohmann::json& e) {
            const std::string name = e.value("event", "");
            if (name == "train_run") {
                ++starts;
                // Judged inside the event, on the board as it stands when the train starts; by the
                // end of the frame the board could have changed.
                if (!FromScene().Ready() && failure.empty())
                    failure = "a train started on a board the rule book refuses";
            } else if (name == "start_refused") {
                ++refusedStarts;
            }
        });
        scene.RunFrames(2);
    }
    void TearDown() override {
        GameEvents::ClearListeners();
        GameSceneTest::TearDown();
    }

    // The verdict on what the scene holds: each road as its pieces lie.
    rules::Verdict FromScene() const {
        // Both lists run parallel to the judged board's paths. A path with no manager still gets
        // an empty entry, so later roads keep their index.
        std::vector<std::vector<Vec2d>> roads;
        std::vector<std::vector<bool>> lifted;
        for (const auto& pair : entity->JudgedBoard().paths) {
            roads.emplace_back();
            lifted.emplace_back();
            PathManager* pm = entity->PathOf(pair.number);
            if (!pm) continue;
            for (size_t i = 0; i < pm->lines.size(); ++i) {
                auto* seg = pm->lines[i] ? pm->lines[i]->GetComponent<PathSegment>() : nullptr;
                // A piece without a segment ends the whole reading with a default verdict, since
                // the road's points could not be joined up.
                if (!seg) return {};
                // The first piece gives its start and each piece gives its end, so three pieces
                // make four points. The start of a later piece is not read.
                if (i == 0) roads.back().push_back({seg->StartPoint().x, seg->StartPoint().y});
                roads.back().push_back({seg->EndPoint().x, seg->EndPoint().y});
            }
            lifted.back().assign(roads.back().size(), false);
            // Handle k belongs to point k + 1, because point 0 is the road's beginning. The bound
            // keeps surplus handles from writing past the flags, and an empty road takes none.
            for (size_t k = 0; k < pm->draggingList.size() && k + 1 < lifted.back().size(); ++k)
                if (auto* d = pm->draggingList[k] ? pm->draggingList[k]->GetComponent<DragglePoint>() : nullptr)
                    lifted.back()[k + 1] = d->IsDraging;
        }
        std::vector<bool> served;
        if (SceneObject* stops = entity->Obj().Find("BetweenPoints"))
            for (SceneObject* o : stops->Children())
                if (auto* b = o->GetComponent<BetweenStation>()) served.push_back(b->IsFinished);
        return rules::Judge(entity->JudgedBoard(), roads, served, lifted);
    }

    // The verdict is taken after the scene has stepped, so the readiness flag and the geometry
    // belong to the same frame. After a failure frames still run and count, but are no longer
    // judged.
    void Step() {
        scene.Step();
        ++frames;
        if (!failure.empty()) return;
        const rules::Verdict v = FromScene();
        if (entity->IsReady != v.Ready())
            failure = "frame " + std::to_string(frames) + ": the game says " + (entity->IsReady ? "" : "not ") +
                      "ready, the rule book " + rules::ReasonName(v.First());
    }
    void Pointer(Vec3 world, bool down) {
        scene.input().pointer = {cam->WorldToScreenPoint(world), down, true};
        Step();
    }

    // Three times in four the point lies within 0.4 per axis of something worth touching;
    // otherwise it is anywhere in x -5.5 to 5.5, y -9.5 to 9.5. Uniform points alone would seldom
    // hit a handle or a stop.
    Vec3 RandomPoint(std::mt19937& rng) {
        auto unit = [&] { return std::uniform_real_distribution<float>(0.f, 1.f)(rng); };
        std::vector<Vec3> targets;
        for (const Vec3& s : entity->level.betweenStations) targets.push_back(s);
        for (const auto& ob : entity->level.obstacles) targets.push_back(ob.position);
        for (const auto& st : entity->level.stations) targets.push_back(st.start);
        // Each stretch of road adds its far vertex and its midpoint. Writing the test as i + 1 <
        // size keeps an empty vertex list from wrapping the unsigned count.
        for (auto& [n, g] : entity->pathMap)
            if (PathManager* pm = entity->PathOf(n))
                for (size_t i = 0; i + 1 < pm->vertexs.size(); ++i) {
                    targets.push_back(pm->vertexs[i + 1]);
                    targets.push_back((pm->vertexs[i] + pm->vertexs[i + 1]) * 0.5f);
                }
        // The emptiness test comes first because it also guards the modulo below against zero.
        if (!targets.empty() && unit() < 0.75f) {
            Vec3 t = targets[rng() % targets.size()];
            return t + Vec3(unit() - 0.5f, unit() - 0.5f, 0) * 0.8f;
        }
        return {-5.5f + 11 * unit(), -9.5f + 19 * unit(), 0};
    }

    void RandomAction(std::mt19937& rng) {
        ++gestures;
        // Of sixteen values, six drag, two hold, three press keys, two tap a station, and undo,
        // redo and restart have one each. A choice whose condition fails does nothing but the idle
        // frames at the end.
        const unsigned r = rng() % 16;
        if (r < 6) {  // a drag (none to a few steps: a tap) from a road or a corner
            const Vec3 from = RandomPoint(rng), to = RandomPoint(rng);
            // Zero steps skips the loop, and with it the division by steps, leaving a press and
            // release at one point. Four steps move by quarters and finish exactly on the target.
            const int steps = static_cast<int>(rng() % 8);
            Pointer(from, true);
            for (int i = 1; i <= steps; ++i) Pointer(from + (to - from) * (float(i) / float(steps)), true);
            Pointer(steps ? to : from, false);
        } else if (r < 8) {  // a press held a while (trains may run meanwhile), then let go
            const Vec3 at = RandomPoint(rng);
            Pointer(at, true);
            // Holds for 5 to 64 further frames.
            for (int i = 0, n = 5 + static_cast<int>(rng() % 60); i < n; ++i) Pointer(at, true);
            Pointer(at, false);
        } else if (r < 11) {  // several keys in one frame
            static const KeyPress keys[] = {
                {"Tab"},        {"Tab", true}, {"Return"}, {"Left", true},     {"Right", true},    {"Up"},
                {"Down", true}, {"Delete"},    {"Space"},  {"Z", false, true}, {"Y", false, true}, {"Escape"}};
            // One to four keys, repeats possible, are queued before a single step so that the same
            // frame handles them together.
            for (int i = 0, n = 1 + static_cast<int>(rng() % 4); i < n; ++i)
                scene.input().PushKey(keys[rng() % (sizeof keys / sizeof keys[0])]);
            Step();
        } else if (r < 13 && !entity->level.stations.empty()) {  // a start station tapped (the
            // keys may have opened the level editor, whose board can hold no pair yet)
            const auto& st = entity->level.stations[rng() % entity->level.stations.size()];
            Pointer(st.start, true);
            Pointer(st.start, false);
        } else if (r == 13 && controls->CanUndo()) {
            controls->Undo();
        } else if (r == 14 && controls->CanRedo()) {
            controls->Redo();
        } else if (r == 15 && controls->CanRestart() && rng() % 3 == 0) {
            controls->Restart();
        }
        // At least one frame always follows, which is what gets an undo, redo or restart judged,
        // as those calls do not step the scene themselves.
        for (int i = 0, n = 1 + static_cast<int>(rng() % 3); i < n; ++i) Step();
    }
};

TEST_F(RulesPropertyTest, ReadinessIsTheVerdictAfterEveryFrameAndNoTrainStartsOnARefusedBoard) {
    const auto& levels = StageManager::Instance().Levels();
    // Keeps the test from passing on an empty or short level list.
    ASSERT_GE(levels.size(), 60u);
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer slows each frame, so fewer actions are played. The count applies twice
    // per level, once for each starting board.
    const int actions = 8;
#else
    const int actions = 30;
#endif
    solver::ObstacleShapes shapes;
    solver::Sizes sizes;
    std::string error;
    ASSERT_TRUE(solver::LoadShapes(solver::ObstacleTypes(levels), shapes, sizes, &error)) << error;
    for (size_t li = 0; li < levels.size(); ++li) {
        SCOPED_TRACE("level " + std::to_string(li + 1));
        // The seed depends only on the level index (17 for the first, 104746 for the second), so a
        // failing level draws the same random sequence on the next run.
        std::mt19937 rng(static_cast<unsigned>(li) * 104729u + 17u);
        entity->SetLevel(levels[li]);
        Step();
        ASSERT_TRUE(entity->HasBoard());
        // Play from the empty board, then again from the solved one, where
        // starts are granted and trains run under the gestures.
        for (int a = 0; a < actions && failure.empty(); ++a) RandomAction(rng);
        solver::Board board;
        ASSERT_TRUE(solver::MakeBoard(levels[li], shapes, sizes, board, &error)) << error;
        const solver::Solution answer = solver::Solve(board);
        ASSERT_TRUE(answer.solved) << answer.reason;
        // The pointer is let go and a frame run before the level is set again, so no press carries
        // over into the second round.
        scene.input().pointer.down = false;
        Step();
        entity->SetLevel(levels[li]);
        Step();
        BoardShape solved;
        // Index p addresses the board's paths, the solver's corners and the level's stations
        // alike, so the three must share one order.
        for (size_t p = 0; p < board.paths.size(); ++p) {
            std::vector<Vec3> v{levels[li].stations[p].start};
            for (Vec2d c : answer.corners[p]) v.emplace_back(c.x, c.y, 0);
            v.push_back(levels[li].stations[p].end);
            // The answer runs from station start to end, while the game's path may begin at the
            // other end. If its first vertex is over 0.001 away, start, c1, c2, end becomes end,
            // c2, c1, start.
            if (PathManager* pm = entity->PathOf(board.paths[p].number);
                pm && glm::distance(pm->vertexs.front(), v.front()) > 1e-3f)
                std::reverse(v.begin(), v.end());  // the path's own order
            solved.paths.emplace_back(board.paths[p].number, v);
        }
        entity->Rebuild(solved);
        for (int i = 0; i < 3; ++i) Step();
        // The lambda runs only when the expectation fails, gathering the reason given for each
        // road.
        EXPECT_TRUE(entity->IsReady) << "the solver's answer is ready: " << [&] {
            std::string w;
            for (auto& r : FromScene().roads) w += r.why + "; ";
            return w;
        }();
        for (int a = 0; a < actions && failure.empty(); ++a) RandomAction(rng);
        ASSERT_TRUE(failure.empty()) << failure;
        scene.input().pointer.down = false;
        // Lets running trains finish before the next level loads, still judging each frame. The
        // cap of 3000 frames stops an endless run from hanging the test.
        for (int i = 0; i < 3000 && entity->AnyTrainMoving() && failure.empty(); ++i) Step();
        ASSERT_TRUE(failure.empty()) << failure;
    }
    RecordProperty("gestures", std::to_string(gestures));
    RecordProperty("frames", std::to_string(frames));
    std::printf("random play: %ld gestures, %ld frames, %ld trains started, %ld starts refused\n", gestures, frames,
                starts, refusedStarts);
    // Totals over all levels. With no start the listener's check would never have run, and with no
    // refusal play would never have tried a board that was not ready.
    EXPECT_GT(starts, 0);
    EXPECT_GT(refusedStarts, 0);
}

}  // namespace
}  // namespace td
