// From wrong boards across the pack — the recorded solution replayed, then
// a few random edits (corners moved, removed, added, put on another road's
// stop or on an obstacle) — a player who presses H and does what each hint
// shows, one step at a time, gets a board whose trains all start and the
// level finishes. A hint never sends a corner where another handle is, and
// a corner dragged by the finger onto a hint's place (wherever a press can
// pick it) is kept there by the game.
#include <gtest/gtest.h>

#include "scene_fixtures.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "draw/camera.h"
#include "level/stage_manager.h"
#include "paths/draggle_point.h"
#include "paths/path_manager.h"
#include "play/hint_controller.h"
#include "play/level_entity.h"
#include "play/level_manager.h"
#include "scene/input.h"

namespace td {
namespace {

class HintSweepTest : public GameSceneTest {
protected:
    LevelEntity* entity = nullptr;
    HintController* hints = nullptr;
    LevelManager* manager = nullptr;
    int finishes = 0;
    int gestures = 0;  // steps made with the finger (the others through the path model)

    void SetUp() override {
        GameSceneTest::SetUp();
        if (HasFatalFailure()) return;
        entity = scene.FindObjectOfType<LevelEntity>();
        hints = scene.FindObjectOfType<HintController>();
        ASSERT_TRUE(entity && hints);
        // Correctness, not speed: the search is given all the time it needs.
        hints->timeLimit = 600;
        entity->OnFinished += [this] { ++finishes; };
        // Every level open, played as the menus play one (a finish panel goes).
        settings.SetInt("stage_key", 1000);
        StageManager::ResetForTests();
        manager = scene.FindObjectOfType<LevelManager>();
        ASSERT_NE(manager, nullptr);
        scene.RunFrames(2);
    }
    void TearDown() override {
        scene.input().script = nullptr;
        GameSceneTest::TearDown();
    }

    bool AwaitSearch() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        while (hints->Searching() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            scene.Step();
        }
        scene.Step();
        return !hints->Searching();
    }
    void Settle() {
        for (int i = 0; i < 10 && !entity->Settled(); ++i) scene.Step();
        scene.RunFrames(3);
    }
    void Tap(Vec3 at) {
        scene.input().pointer = {Camera::Main()->WorldToScreenPoint(at), true, true};
        scene.Step();
        scene.input().pointer.down = false;
        scene.Step();
    }

    // The recorded solution of level `n` played up to its first start tap.
    bool ReplaySolution(int n, std::string& why) {
        std::ifstream in(std::string(TD_SOURCE_DIR) + "/solutions/level" + std::to_string(n) + ".json");
        if (!in) return why = "no recorded solution", false;
        nlohmann::json all = nlohmann::json::parse(in, nullptr, false), edits = nlohmann::json::array();
        if (!all.is_array()) return why = "not a script", false;
        for (const auto& step : all) {
            if (step.contains("tap") || step.contains("click")) break;
            edits.push_back(step);
        }
        ScriptedInput script;
        if (!script.Load(edits.dump(), why)) return false;
        scene.input().script = &script;
        for (int i = 0; i < 20000 && !script.Done(); ++i) scene.Step();
        scene.input().script = nullptr;
        scene.input().pointer.down = false;
        Settle();
        if (!entity->IsReady) return why = "the replayed solution is not ready", false;
        return true;
    }

    // A few random edits of a solved board.
    BoardShape Spoil(BoardShape shape, std::mt19937& rng) {
        auto unit = [&] { return std::uniform_real_distribution<float>(0.f, 1.f)(rng); };
        auto inArea = [](Vec3 p) { return Vec3(std::clamp(p.x, -4.6f, 4.6f), std::clamp(p.y, -8.6f, 8.6f), 0.f); };
        const Level& level = entity->level;
        for (int e = 0, edits = 1 + static_cast<int>(rng() % 3); e < edits; ++e) {
            auto& [no, v] = shape.paths[rng() % shape.paths.size()];
            const size_t corners = v.size() - 2;
            const unsigned kind = corners ? rng() % 5 : 2;
            const size_t k = corners ? 1 + rng() % corners : 0;
            if (kind == 0) {  // moved a little or far
                const float a = 6.2832f * unit(), d = 0.8f + 2.2f * unit();
                v[k] = inArea(v[k] + Vec3(d * std::cos(a), d * std::sin(a), 0));
            } else if (kind == 1) {
                v.erase(v.begin() + static_cast<long>(k));
            } else if (kind == 2) {  // a new corner off a piece
                const size_t piece = rng() % (v.size() - 1);
                const Vec3 a = v[piece], b = v[piece + 1];
                const Vec3 side = glm::normalize(Vec3(a.y - b.y, b.x - a.x, 0) + Vec3(1e-4f, 0, 0));
                const Vec3 at = a + (b - a) * (0.25f + 0.5f * unit()) + side * ((unit() - 0.5f) * 5.f);
                v.insert(v.begin() + static_cast<long>(piece) + 1, inArea(at));
            } else if (kind == 3 && !level.betweenStations.empty()) {  // onto some stop, maybe another road's
                v[k] = level.betweenStations[rng() % level.betweenStations.size()];
            } else if (kind == 4 && !level.obstacles.empty()) {
                v[k] = inArea(level.obstacles[rng() % level.obstacles.size()].position);
            }
        }
        return shape;
    }

    void Pointer(Vec3 at, bool down) {
        scene.input().pointer = {Camera::Main()->WorldToScreenPoint(at), down, true};
        scene.Step();
    }
    // Only a press that can pick one thing: clear of other roads, handles
    // and stations (which one is hit there is down to creation order). A
    // handle is pressed on its own two pieces (it lies in front of them).
    bool ClearToPress(Vec3 p, int path, int piece, int handle) const {
        for (const Station& st : entity->level.stations)
            if (glm::distance(p, st.start) < 1.1f || glm::distance(p, st.end) < 1.1f) return false;
        for (const auto& [no, g] : entity->pathMap) {
            const PathManager* pm = entity->PathOf(no);
            if (!pm) continue;
            const auto& v = pm->vertexs;
            for (size_t i = 0; i + 1 < v.size(); ++i) {
                if (no == path &&
                    (static_cast<int>(i) == piece ||
                     (handle >= 0 && (static_cast<int>(i) == handle || static_cast<int>(i) == handle + 1))))
                    continue;
                const Vec3 d = v[i + 1] - v[i];
                const float t = std::clamp(glm::dot(p - v[i], d) / std::max(glm::dot(d, d), 1e-6f), 0.f, 1.f);
                if (glm::distance(p, v[i] + d * t) < 0.8f) return false;
            }
            for (size_t i = 1; i + 1 < v.size(); ++i)
                if (!(no == path && static_cast<int>(i) - 1 == handle) && glm::distance(p, v[i]) < 1.0f) return false;
        }
        return true;
    }
    // A move or an add made with the finger: the corner taken (or made by a
    // press on the road) and dragged until it sits on the step's place.
    // False when no press there can pick it (the step is then made through
    // the path model); `fault` when the game did not keep it there.
    bool Gesture(const HintController::Step& s, std::string& fault) {
        PathManager* pm = entity->PathOf(s.path);
        if (!pm) return false;
        const auto& v = pm->vertexs;
        Vec3 press;
        int handle = -1;
        if (s.kind == HintController::Step::Move) {
            for (size_t k = 1; k + 1 < v.size(); ++k)
                if (glm::distance(v[k], s.from) < 0.01f) handle = static_cast<int>(k) - 1;
            if (handle < 0 || !ClearToPress(s.from, s.path, -1, handle)) return false;
            press = s.from;
        } else {
            if (s.after < 0 || s.after + 1 >= static_cast<int>(v.size())) return false;
            press = (v[static_cast<size_t>(s.after)] + v[static_cast<size_t>(s.after) + 1]) * 0.5f;
            if (!ClearToPress(press, s.path, s.after, -2)) return false;
            handle = s.after;
        }
        const size_t before = pm->draggingList.size();
        Pointer(press, true);
        const bool made = s.kind == HintController::Step::Move || pm->draggingList.size() == before + 1;
        SceneObject* h = made && handle < static_cast<int>(pm->draggingList.size())
                             ? pm->draggingList[static_cast<size_t>(handle)].get()
                             : nullptr;
        auto* d = h ? h->GetComponent<DragglePoint>() : nullptr;
        // (A corner made by a press on the road follows the road's drag; a
        // corner taken up is held.)
        if (!d || (s.kind == HintController::Step::Move && !d->IsDraging)) {
            Pointer(press, false);
            Settle();
            fault = "a press on the road or the corner took something else";
            return true;
        }
        const Vec3 to = press + (s.at - h->Position());
        for (int i = 1; i <= 12; ++i) Pointer(press + (to - press) * (i / 12.f), true);
        Pointer(to, false);
        Settle();
        bool kept = false;
        for (const auto& [no, vs] : entity->Shape().paths)
            if (no == s.path)
                for (size_t k = 1; k + 1 < vs.size(); ++k) kept = kept || glm::distance(vs[k], s.at) < 0.05f;
        if (!kept) fault = "the game did not keep the corner the hint placed";
        ++gestures;
        return true;
    }

    // Does what the step says, as the player would; "" or why it cannot.
    std::string Follow(const HintController::Step& s) {
        if (s.kind != HintController::Step::Remove) {
            std::string fault;
            if (Gesture(s, fault)) return fault;
        }
        BoardShape shape = entity->Shape();
        std::vector<Vec3>* v = nullptr;
        for (auto& [no, vs] : shape.paths)
            if (no == s.path) v = &vs;
        if (!v || v->size() < 2) return "a step for a road that is not there";
        auto nearest = [&](Vec3 p) {
            size_t best = 0;
            for (size_t k = 1; k + 1 < v->size(); ++k)
                if (!best || glm::distance((*v)[k], p) < glm::distance((*v)[best], p)) best = k;
            return best;
        };
        size_t placed = 0;
        if (s.kind == HintController::Step::Remove || s.kind == HintController::Step::Move) {
            const size_t k = nearest(s.kind == HintController::Step::Move ? s.from : s.at);
            if (!k || glm::distance((*v)[k], s.kind == HintController::Step::Move ? s.from : s.at) > 0.01f)
                return "no corner where the step starts";
            if (s.kind == HintController::Step::Remove)
                v->erase(v->begin() + static_cast<long>(k));
            else
                (*v)[placed = k] = s.at;
        } else {
            if (s.after < 0 || s.after + 1 >= static_cast<int>(v->size())) return "an add after no vertex";
            placed = static_cast<size_t>(s.after) + 1;
            v->insert(v->begin() + static_cast<long>(placed), s.at);
        }
        if (placed) {
            // Dropped on another handle, a corner would be taken away.
            const float clear = 0.7f;
            for (const auto& [no, vs] : shape.paths)
                for (size_t k = 1; k + 1 < vs.size(); ++k)
                    if (!(no == s.path && k == placed) && glm::distance(vs[k], s.at) < clear)
                        return "a corner sent onto road " + std::to_string(no) + "'s handle";
        }
        entity->Rebuild(shape);
        Settle();
        return {};
    }
};

TEST_F(HintSweepTest, FollowingEveryHintFromAWrongBoardFinishesTheLevel) {
    const auto& levels = StageManager::Instance().Levels();
    ASSERT_GE(levels.size(), 60u);
    // TD_PACK_STEP > 1 sweeps a sample (every Kth level): the sanitizer stage uses it.
    int step = 1;
    if (const char* text = std::getenv("TD_PACK_STEP")) step = std::max(1, std::atoi(text));
    // (There one wrong board a level: the recorded solutions replay slowly
    // under the sanitizers, and the hint searches more so.)
    const int perLevel = step == 1 ? 2 : 1;
    int kinds[3] = {0, 0, 0};  // adds, moves, removals followed
    int boards = 0, followed = 0, finished = 0, unsolvable = 0, mostSteps = 0;
    std::vector<std::string> failures;
    for (size_t li = 0; li < levels.size(); li += static_cast<size_t>(step)) {
        const int n = static_cast<int>(li) + 1;
        manager->PlayLevel(static_cast<int>(li));
        scene.RunFrames(3);
        std::string why;
        if (!ReplaySolution(n, why)) {
            failures.push_back("level " + std::to_string(n) + ": " + why);
            continue;
        }
        const BoardShape solved = entity->Shape();
        std::mt19937 rng(static_cast<unsigned>(n) * 7919u + 3u);
        for (int b = 0; b < perLevel; ++b) {
            const std::string at = "level " + std::to_string(n) + " board " + std::to_string(b + 1);
            if (b > 0) {  // a fresh layout (no hint asked on it yet), solved again
                manager->PlayLevel(static_cast<int>(li));
                scene.RunFrames(2);
                entity->Rebuild(solved);
                Settle();
            }
            BoardShape wrong = solved;
            for (int tries = 0; tries < 6; ++tries) {
                wrong = Spoil(wrong, rng);
                entity->Rebuild(wrong);
                Settle();
                if (!entity->IsReady) break;
            }
            if (entity->IsReady) continue;  // no edit spoiled it (it counts as no board)
            ++boards;
            int steps = 0;
            std::string fault, trail;
            while (!entity->IsReady && fault.empty()) {
                if (steps > 40) {
                    fault = "not ready after 40 hints";
                    break;
                }
                hints->ShowHint();
                if (!AwaitSearch()) {
                    fault = "the search never ended";
                    break;
                }
                if (hints->SaysNoSolution()) break;
                if (hints->Shown().empty()) {
                    fault = "a press showed nothing on a board that is not ready";
                    break;
                }
                const HintController::Step& h = hints->Shown().back();
                char line[160];
                std::snprintf(line, sizeof line, "\n  %s road %d (%.2f, %.2f) -> (%.2f, %.2f) after %d",
                              h.kind == HintController::Step::Add    ? "add"
                              : h.kind == HintController::Step::Move ? "move"
                                                                     : "remove",
                              h.path, h.from.x, h.from.y, h.at.x, h.at.y, h.after);
                trail += line;
                ++kinds[h.kind];
                for (auto& [no, v] : entity->Shape().paths) {
                    trail += "\n     road " + std::to_string(no) + ":";
                    for (const Vec3& x : v) {
                        std::snprintf(line, sizeof line, " (%.2f, %.2f)", x.x, x.y);
                        trail += line;
                    }
                }
                fault = Follow(h);
                ++steps;
            }
            followed += steps;
            mostSteps = std::max(mostSteps, steps);
            if (fault.empty() && hints->SaysNoSolution()) {
                ++unsolvable;
                fault = "said no solution on a board a restart solves";
            }
            if (!fault.empty()) {
                failures.push_back(at + ": " + fault + " (after " + std::to_string(steps) + " hints)" + trail);
                continue;
            }
            // Every train started, and the level finishes.
            const int before = finishes;
            for (const Station& s : levels[li].stations) Tap(s.start);
            for (int i = 0; i < 6000 && finishes == before; ++i) scene.Step();
            if (finishes == before) {
                failures.push_back(at + ": ready after " + std::to_string(steps) + " hints, but never finished");
                continue;
            }
            ++finished;
        }
    }
    std::printf(
        "hint sweep: %d wrong boards, %d hints followed (%d adds, %d moves, %d removals; %d by finger; at most "
        "%d on one board), %d finished, %d said unsolvable, %zu failures\n",
        boards, followed, kinds[0], kinds[1], kinds[2], gestures, mostSteps, finished, unsolvable, failures.size());
    std::string all;
    for (const std::string& f : failures) all += f + "\n";
    EXPECT_TRUE(failures.empty()) << all;
    EXPECT_GE(boards, step == 1 ? 200 : static_cast<int>(levels.size()) / step - 10);
}

}  // namespace
}  // namespace td
