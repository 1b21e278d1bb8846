#include "play/hint_controller.h"

#include "core/game_state.h"
#include "core/i18n.h"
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
    for (const solver::Board::Pair& p : job->board.paths) {
        std::vector<Vec2d> mine;
        for (const Vec3& c : CornersOf(shape, p.number)) mine.push_back(solver::Flat(c));
        job->options.prefer.push_back(std::move(mine));
    }
    job->options.timeLimitSeconds = timeLimit;
    job->options.cancel = &job->cancel;
    job->shape = shape;
    Job* j = job.get();
    j->worker = Worker([j] {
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

std::vector<HintController::Corner> HintController::Missing() const {
    std::vector<Corner> out;
    const LevelEntity* e = levelEntity.get();
    if (!e || !haveSolution_) return out;
    for (size_t p = 0; p < solution_.corners.size() && p < e->level.stations.size(); ++p) {
        const int number = e->level.stations[p].type;
        const std::vector<Vec3> mine = CornersOf(solvedFor_, number);
        for (Vec2d c : solution_.corners[p]) {
            bool have = false;
            for (const Vec3& m : mine) have = have || Near(m, c);
            if (!have) out.push_back({number, Vec3(static_cast<float>(c.x), static_cast<float>(c.y), 0.f)});
        }
    }
    return out;
}

std::vector<HintController::Corner> HintController::Steps() const {
    std::vector<Corner> out;
    const LevelEntity* e = levelEntity.get();
    if (!e || !haveSolution_) return out;
    for (size_t p = 0; p < solution_.corners.size() && p < e->level.stations.size(); ++p) {
        const int number = e->level.stations[p].type;
        for (const Vec3& m : CornersOf(solvedFor_, number)) {
            bool used = false;
            for (Vec2d c : solution_.corners[p]) used = used || Near(m, c);
            if (!used) out.push_back({number, m, true});
        }
    }
    for (const Corner& c : Missing()) out.push_back(c);
    return out;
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

void HintController::Place() {
    // Shown steps the player has since made count as followed: the corner
    // is there, or the one to remove is gone.
    for (const Corner& s : shown_) {
        bool there = false;
        for (const Vec3& m : CornersOf(solvedFor_, s.path)) there = there || Near(m, solver::Flat(s.at));
        if (there != s.remove) --wanted_;
    }
    for (auto& g : ghosts_)
        if (SceneObject* o = g.get()) Destroy(o);
    ghosts_.clear();
    shown_.clear();
    std::vector<Corner> steps = Steps();
    const bool pastTheEnd = reportDue_ && haveSolution_ && wanted_ > static_cast<int>(steps.size());
    if (wanted_ > static_cast<int>(steps.size())) wanted_ = static_cast<int>(steps.size());
    if (wanted_ < 0) wanted_ = 0;
    bool removal = false;
    for (int i = 0; i < wanted_; ++i) {
        const Corner& c = steps[static_cast<size_t>(i)];
        SceneObject* g = Resources::Instantiate(ghostTemplate, &Obj());
        if (!g) break;
        g->SetPosition(c.at);
        if (SceneObject* cross = g->Find("Cross")) cross->SetActive(c.remove);
        // Whose corner it is, as on the road's own train and stations.
        PathManager::AddGlyph(c.path, g, {0.42f, 0.42f, -1.05f});
        ghosts_.emplace_back(g);
        shown_.push_back(c);
        removal = removal || c.remove;
    }
    if (reportDue_) {
        if (pastTheEnd)
            Say(Tr("That's the whole solution"));
        else if (removal && shown_.back().remove)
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
    if (haveSolution_ && now == solvedFor_) {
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
