#include "play/hint_controller.h"

#include <algorithm>
#include <cmath>

#include "core/game_state.h"
#include "core/i18n.h"
#include "draw/render.h"
#include "files/resources.h"
#include "files/settings.h"
#include "level/stage_manager.h"
#include "paths/path_manager.h"
#include "play/level_entity.h"
#include "scene/game_events.h"
#include "scene/input.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "ui/instruction_bottom.h"

namespace td {

namespace {

constexpr float kFollowed = 0.4f;  // a player's corner this near a solution corner has it
// Search steps for an answer that keeps the player's stops on their roads;
// past them the search is free to hand a stop to another road.
constexpr long kPinnedSteps = 400000;
constexpr float kExact = 0.05f;  // a corner this near its place is on it

bool Near(const Vec3& a, Vec2d b) {
    const float dx = a.x - static_cast<float>(b.x), dy = a.y - static_cast<float>(b.y);
    return dx * dx + dy * dy <= kFollowed * kFollowed;
}

// The corners (vertices between the stations) of path `number` in `shape`.
std::vector<Vec3> CornersOf(const BoardShape& shape, int number) {
    for (const auto& [no, v] : shape.paths)
        if (no == number && v.size() > 2) return std::vector<Vec3>(v.begin() + 1, v.end() - 1);
    return {};
}

}  // namespace

std::string HintController::HintKey(int level) { return "hint_level_" + std::to_string(level); }

bool HintController::Ready() {
    if (loaded_ || loadFailed_) return loaded_;
    std::string error;
    loaded_ = solver::LoadShapes(solver::ObstacleTypes(StageManager::Instance().Levels()), shapes_, sizes_, &error);
    loadFailed_ = !loaded_;
    return loaded_;
}

void HintController::StartSearch(const BoardShape& shape) {
    LevelEntity* e = levelEntity.get();
    if (!e || !Ready()) return;
    auto job = std::make_unique<Job>();
    // Obstacle types the shipped file lacks are not in the outlines; such a
    // board gets no hint rather than a wrong one.
    for (const Obstacle& ob : e->level.obstacles)
        if (!shapes_.count(ob.type)) return;
    if (!solver::MakeBoard(e->level, shapes_, sizes_, job->board, nullptr)) return;
    std::vector<std::vector<Vec2d>> roads;
    for (const solver::Board::Pair& p : job->board.paths) {
        std::vector<Vec2d> mine, road;
        for (const Vec3& c : CornersOf(shape, p.number)) mine.push_back(solver::Flat(c));
        for (const auto& [no, v] : shape.paths)
            if (no == p.number)
                for (const Vec3& c : v) road.push_back(solver::Flat(c));
        job->options.prefer.push_back(std::move(mine));
        roads.push_back(std::move(road));
    }
    // The stops the player's roads hold stay theirs where that has an answer.
    job->options.pinned = rules::Judge(job->board, roads).cover;
    job->options.timeLimitSeconds = timeLimit;
    job->options.cancel = &job->cancel;
    job->shape = shape;
    Job* j = job.get();
    j->worker = Worker([j] {
        bool pins = false;
        for (int road : j->options.pinned) pins = pins || road >= 0;
        if (pins) {
            solver::Options pinned = j->options;
            pinned.nameCrossings = false;
            pinned.maxNodes = kPinnedSteps;
            j->result = solver::Solve(j->board, pinned);
            if (j->result.solved || j->cancel) {
                j->done = true;
                return;
            }
        }
        j->options.pinned.clear();
        j->result = solver::Solve(j->board, j->options);
        j->done = true;
    });
    job_ = std::move(job);
}

void HintController::Stop() {
    if (!job_) return;
    job_->cancel = true;
    job_->worker.Join();
    job_.reset();
}

std::vector<HintController::Step> HintController::Steps(const BoardShape& board) const {
    std::vector<Step> out;
    const LevelEntity* e = levelEntity.get();
    if (!e || !haveSolution_) return out;
    std::vector<Step> removals, others, nudges;
    std::vector<std::pair<int, Vec3>> standing;  // every corner on the board, with its path
    for (size_t p = 0; p < solution_.corners.size() && p < e->level.stations.size(); ++p) {
        const int number = e->level.stations[p].type;
        const std::vector<Vec3> mine = CornersOf(board, number);
        for (const Vec3& m : mine) standing.emplace_back(number, m);
        // The answer's corners in the path's own vertex order.
        std::vector<Vec2d> goal = solution_.corners[p];
        for (const auto& [no, v] : board.paths)
            if (no == number && !v.empty() && glm::distance(Vec2(v.front()), Vec2(e->level.stations[p].start)) > 1e-3f)
                std::reverse(goal.begin(), goal.end());
        // Line the player's corners up with the answer's in road order: a
        // corner kept or moved is one step less than one removed and one
        // added.
        const size_t n = mine.size(), m = goal.size();
        std::vector<std::vector<double>> cost(n + 1, std::vector<double>(m + 1, 0.0));
        auto pairCost = [&](size_t i, size_t j) {
            const double d =
                glm::distance(Vec2(mine[i]), Vec2(static_cast<float>(goal[j].x), static_cast<float>(goal[j].y)));
            return Near(mine[i], goal[j]) ? 0.0 : 1.0 + 0.001 * d;
        };
        for (size_t i = 0; i <= n; ++i)
            for (size_t j = 0; j <= m; ++j) {
                if (i == 0 || j == 0) {
                    cost[i][j] = static_cast<double>(i + j);
                    continue;
                }
                cost[i][j] =
                    std::min({cost[i - 1][j] + 1, cost[i][j - 1] + 1, cost[i - 1][j - 1] + pairCost(i - 1, j - 1)});
            }
        std::vector<Step> steps;
        size_t i = n, j = m;
        while (i > 0 || j > 0) {
            const Vec3 g =
                j > 0 ? Vec3(static_cast<float>(goal[j - 1].x), static_cast<float>(goal[j - 1].y), 0.f) : Vec3(0.f);
            if (i > 0 && j > 0 && cost[i][j] == cost[i - 1][j - 1] + pairCost(i - 1, j - 1)) {
                if (!Near(mine[i - 1], goal[j - 1]))
                    steps.push_back({Step::Move, number, g, mine[i - 1], 0});
                else if (glm::distance(mine[i - 1], g) > kExact)
                    nudges.push_back({Step::Move, number, g, mine[i - 1], 0});
                --i, --j;
            } else if (i > 0 && cost[i][j] == cost[i - 1][j] + 1) {
                steps.push_back({Step::Remove, number, mine[i - 1], mine[i - 1], 0});
                --i;
            } else {
                // After the player's corner i (vertex i of the path) once the removals are done.
                steps.push_back({Step::Add, number, g, g, static_cast<int>(i)});
                --j;
            }
        }
        std::reverse(steps.begin(), steps.end());
        // An add goes after the corners kept before it, counted once the
        // removals before it are done.
        int removed = 0;
        for (Step& s : steps) {
            if (s.kind == Step::Remove) ++removed;
            if (s.kind == Step::Add) s.after -= removed;
        }
        for (const Step& s : steps) (s.kind == Step::Remove ? removals : others).push_back(s);
    }
    // Removals first; then each move or add once no other handle is where
    // it goes (a corner dropped on a handle is taken away).
    for (const Step& r : removals) {
        out.push_back(r);
        for (size_t k = 0; k < standing.size(); ++k)
            if (standing[k].first == r.path && glm::distance(standing[k].second, r.at) < 1e-4f) {
                standing.erase(standing.begin() + static_cast<long>(k));
                break;
            }
    }
    const float clear = 2.f * static_cast<float>(sizes_.handleRadius);
    auto take = [&](std::vector<Step>& from, size_t k) {
        const Step s = from[k];
        from.erase(from.begin() + static_cast<long>(k));
        for (auto& [no, c] : standing)
            if (s.kind == Step::Move && no == s.path && glm::distance(c, s.from) < 1e-4f) c = s.at;
        if (s.kind == Step::Add) standing.emplace_back(s.path, s.at);
        out.push_back(s);
    };
    while (!others.empty()) {
        // The first step whose place no other handle is on; else a corner
        // kept near its place that is in the way goes onto it exactly.
        int pick = -1, nudge = -1;
        for (size_t k = 0; k < others.size() && pick < 0; ++k) {
            bool free = true;
            for (const auto& [no, c] : standing) {
                if (others[k].kind == Step::Move && no == others[k].path && glm::distance(c, others[k].from) < 1e-4f)
                    continue;
                if (glm::distance(Vec2(c), Vec2(others[k].at)) >= clear) continue;
                free = false;
                for (size_t u = 0; u < nudges.size() && nudge < 0; ++u)
                    if (nudges[u].path == no && glm::distance(nudges[u].from, c) < 1e-4f) nudge = static_cast<int>(u);
            }
            if (free) pick = static_cast<int>(k);
        }
        if (pick >= 0) {
            take(others, static_cast<size_t>(pick));
            continue;
        }
        if (nudge >= 0) {
            take(nudges, static_cast<size_t>(nudge));
            continue;
        }
        // Corners waiting for each other's places: the one in the way of
        // the first step goes, and comes back as a corner to add.
        int mover = -1;
        for (size_t k = 0; k < others.size() && mover < 0; ++k)
            if (others[k].kind == Step::Move && glm::distance(Vec2(others[k].from), Vec2(others[0].at)) < clear)
                mover = static_cast<int>(k);
        if (mover < 0) {
            take(others, 0);
            continue;
        }
        Step& m = others[static_cast<size_t>(mover)];
        out.push_back({Step::Remove, m.path, m.from, m.from, 0});
        for (size_t k = 0; k < standing.size(); ++k)
            if (standing[k].first == m.path && glm::distance(standing[k].second, m.from) < 1e-4f) {
                standing.erase(standing.begin() + static_cast<long>(k));
                break;
            }
        m.kind = Step::Add;
        m.from = m.at;
    }
    // Every corner near its place yet the board not ready: the last steps
    // put the corners exactly where the answer has them.
    if (out.empty() && !nudges.empty() && !ReadyAsIs(board))
        while (!nudges.empty()) take(nudges, 0);
    return out;
}

bool HintController::ReadyAsIs(const BoardShape& shape) const {
    std::vector<std::vector<Vec2d>> roads;
    for (const solver::Board::Pair& p : board_.paths) {
        roads.emplace_back();
        for (const auto& [no, v] : shape.paths)
            if (no == p.number)
                for (const Vec3& c : v) roads.back().push_back(solver::Flat(c));
    }
    return rules::Judge(board_, roads).Ready();
}

bool HintController::Adopt(const BoardShape& now) {
    // The player took a step towards the answer being shown: it stays the
    // answer (searching again could find another and send them back).
    if (!haveSolution_ || now == solvedFor_) return false;
    const size_t before = Steps(solvedFor_).size(), after = Steps(now).size();
    if (after >= before && !(after == 0 && before == 0)) return false;
    solvedFor_ = now;
    return true;
}

void HintController::Say(const char* text) {
    if (auto* b = Scene::Get().FindObjectOfType<InstructionBottom>()) b->ShowNotice(text, 2.5);
}

void HintController::Report() {
    if (!reportDue_) return;
    reportDue_ = false;
    GameEvents::Emit("hint",
                     {{"stage", StageManager::Instance().PlayedStage()}, {"shown", static_cast<int>(ghosts_.size())}});
}

SceneObject* HintController::MakeGhost(const Step& c) {
    SceneObject* g = Resources::Instantiate(ghostTemplate, &Obj());
    if (!g) return nullptr;
    g->SetPosition(c.at);
    if (SceneObject* cross = g->Find("Cross")) cross->SetActive(c.kind == Step::Remove);
    // Whose corner it is: the road's colour on the ring (and the arrow), its
    // glyph as on the road's own train and stations.
    const LevelEntity* e = levelEntity.get();
    const PathManager* pm = e ? e->PathOf(c.path) : nullptr;
    const SceneObject* piece = pm && !pm->lines.empty() ? pm->lines.front().get() : nullptr;
    const MeshRenderer* road = piece ? piece->GetComponent<MeshRenderer>() : nullptr;
    auto tint = [&](SceneObject* o) {
        if (!road || road->materials.empty() || !o) return;
        for (auto* r : o->GetComponentsInChildren<MeshRenderer>(true))
            if (!r->materials.empty()) {
                const float a = r->materials[0].color.a;
                r->materials[0].color = road->materials[0].color;
                r->materials[0].color.a = a;
            }
    };
    tint(g->Find("Ring"));
    tint(g->Find("Halo"));
    if (SceneObject* arrow = g->Find("Arrow")) {
        const Vec2 d = Vec2(c.at) - Vec2(c.from);
        const float len = glm::length(d);
        arrow->SetActive(c.kind == Step::Move && len > 0.5f);
        if (c.kind == Step::Move && len > 0.5f) {
            tint(arrow);
            // Turned to point from the corner at the ghost; the shaft reaches
            // back to the corner, the head stops at the ghost's ring.
            arrow->SetLocalEulerAngles({0, 0, glm::degrees(std::atan2(d.y, d.x))});
            if (SceneObject* shaft = arrow->Find("Shaft")) {
                const float from = -len + 0.35f, to = -0.75f;
                shaft->localPosition.x = 0.5f * (from + to);
                shaft->localScale.x = std::max(0.f, to - from);
            }
        }
    }
    PathManager::AddGlyph(c.path, g, {0.42f, 0.42f, -1.05f});
    return g;
}

void HintController::Place() {
    // Shown steps the player has since made count as followed: the corner
    // is there (added or moved), or the one to remove is gone.
    for (const Step& s : shown_) {
        bool there = false;
        for (const Vec3& m : CornersOf(solvedFor_, s.path)) there = there || Near(m, solver::Flat(s.at));
        if (there != (s.kind == Step::Remove)) --wanted_;
    }
    for (auto& g : ghosts_)
        if (SceneObject* o = g.get()) Destroy(o);
    ghosts_.clear();
    shown_.clear();
    std::vector<Step> steps = Steps(solvedFor_);
    const bool pastTheEnd = reportDue_ && haveSolution_ && wanted_ > static_cast<int>(steps.size());
    if (wanted_ > static_cast<int>(steps.size())) wanted_ = static_cast<int>(steps.size());
    if (wanted_ < 0) wanted_ = 0;
    for (int i = 0; i < wanted_; ++i) {
        const Step& c = steps[static_cast<size_t>(i)];
        SceneObject* g = MakeGhost(c);
        if (!g) break;
        ghosts_.emplace_back(g);
        shown_.push_back(c);
    }
    if (reportDue_) {
        if (pastTheEnd)
            Say(Tr("That's the whole solution"));
        else if (!shown_.empty() && shown_.back().kind == Step::Remove)
            Say(Tr("Remove this corner"));
    }
    Report();
}

void HintController::ShowHint() {
    LevelEntity* e = levelEntity.get();
    if (!e || e->Finished() || GameState::Instance().IsRunning()) return;
    StageManager& sm = StageManager::Instance();
    // The level on the board, not the counter: a replayed level is marked.
    const int level = sm.LevelNumber();
    Settings& s = Settings::Current();
    if (s.GetInt(HintKey(level), 0) == 0) {
        s.SetInt(HintKey(level), 1);
        s.Save();
    }
    active_ = true;
    ++wanted_;
    reportDue_ = true;
    const BoardShape now = e->Shape();
    if (haveSolution_ && (now == solvedFor_ || Adopt(now))) {
        Stop();
        Place();
    } else if (noSolution_ && now == solvedFor_) {
        Say(Tr("No solution: undo or restart"));
        Report();
    } else if (!job_) {
        StartSearch(now);
    }
}

void HintController::Update() {
    LevelEntity* e = levelEntity.get();
    if (!e) return;
    if (e->levelSerial != serial_) {  // a new level: nothing asked, nothing shown
        serial_ = e->levelSerial;
        Stop();
        active_ = haveSolution_ = noSolution_ = reportDue_ = false;
        wanted_ = 0;
        for (auto& g : ghosts_)
            if (SceneObject* o = g.get()) Destroy(o);
        ghosts_.clear();
        shown_.clear();
    }
    if (Scene::Get().input().KeyPressed("H")) ShowHint();
    if (job_ && job_->done) {
        job_->worker.Join();
        solution_ = job_->result;
        solvedFor_ = job_->shape;
        board_ = job_->board;
        haveSolution_ = solution_.solved;
        // Not found for want of time (or a cancel) says nothing about the board.
        const std::string& why = solution_.reason;
        noSolution_ = !haveSolution_ && !why.empty() && why.rfind("time limit", 0) != 0 && why.rfind("search ", 0) != 0;
        job_.reset();
        if (noSolution_ && reportDue_) Say(Tr("No solution: undo or restart"));
        Place();
    }
    if (!active_) return;
    if (e->Finished() || GameState::Instance().IsRunning()) {
        wanted_ = 0;
        if (!ghosts_.empty()) Place();
        return;
    }
    // After an edit settles, search again from the new board.
    if (!e->Settled() || Scene::Get().input().GetMouseButton()) return;
    const BoardShape now = e->Shape();
    if (now != solvedFor_ && !(job_ && job_->shape == now)) {
        Stop();
        if (Adopt(now))
            Place();
        else
            StartSearch(now);
    }
}

void HintController::OnDestroy() { Stop(); }

void HintController::Serialize(FieldReader& r) {
    r.Field("levelEntity", levelEntity);
    r.Field("hintButton", hintButton);
    r.Field("ghostTemplate", ghostTemplate);
    r.Field("timeLimit", timeLimit);
}

}  // namespace td
