/*
 * Lays out one level from its data, judges whether the player's roads allow a start, and runs the
 * trains. Render builds the objects and then a plain board for the rule book; Judge works on that
 * board and keeps its last verdict in a memo; TakeVerdict copies it to verdict_, which the rest
 * reads. Station clicks are only queued, and AfterUpdate decides them at the end of the frame,
 * once the verdict and crossing markers are up to date. Judging needs boardOk_ set and
 * layoutFailed_ clear, and callbacks that come during teardown or clearing are dropped.
 */
#include "play/level_entity.h"

#include <algorithm>
#include <cstdio>

#include "base/log.h"
#include "core/game_state.h"
#include "core/utils.h"
#include "files/resources.h"
#include "level/stage_manager.h"
#include "motion/tween.h"
#include "paths/draggle_point.h"
#include "paths/path_intersection.h"
#include "paths/path_manager.h"
#include "physics/physics.h"
#include "scene/game_events.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "scene/time.h"
#include "sounds/audio_manager.h"
#include "trains/between_station.h"
#include "trains/station_point.h"
#include "trains/train.h"
#include "trains/train_obstacle.h"
#include "ui/tutorial_manager.h"

namespace td {

void LevelEntity::Awake() {
    if (TutorialManager* t = tutorial.get()) t->SetActiveTutorial(true);
}

// Subscribes to the scene's after-update event once per enable: hooked_ remembers the scene, and
// OnDisable clears it so that the next enable subscribes again. Without a scene hooked_ stays null
// and a later enable tries once more.
void LevelEntity::OnEnable() {
    tornDown_ = false;
    if (!hooked_) {
        hooked_ = Obj().GetScene();
        if (hooked_) hook_ = hooked_->onAfterUpdate += WeakCall(this, &LevelEntity::AfterUpdate);
    }
}

void LevelEntity::OnDisable() {
    tornDown_ = true;
    if (hooked_) hooked_->onAfterUpdate.Unsubscribe(hook_);
    hooked_ = nullptr;
    // Clicks not yet decided are dropped, or a train could start when the object is enabled again.
    startRequests_.clear();
}

void LevelEntity::MakeBoard() {
    // The board the rule book judges, from what the layout placed: the
    // obstacles' colliders where they stand, the road and stop sizes of the
    // instances; one road per path number (the later pair counts, as in the
    // path map).
    board_ = {};
    // The memo compares only roads, lifted handles and served stops. A new board with the same
    // roads but other obstacles would pass for the old one, so it is invalidated by hand.
    judgeMemo_.valid = false;
    boardOk_ = false;
    for (const Station& s : level.stations) {
        auto same = std::find_if(board_.paths.begin(), board_.paths.end(),
                                 [&](const solver::Board::Pair& p) { return p.number == s.type; });
        const solver::Board::Pair pair{s.type, solver::Flat(s.start), solver::Flat(s.end)};
        if (same != board_.paths.end())
            *same = pair;
        else
            board_.paths.push_back(pair);
    }
    for (const Vec3& p : level.betweenStations) board_.stops.push_back(solver::Flat(p));
    for (size_t i = 0; i < obstacles_.size(); ++i) {
        SceneObject* o = obstacles_[i].get();
        if (!o) continue;
        char where[64];
        std::snprintf(where, sizeof where, " at (%.1f, %.1f)", o->Position().x, o->Position().y);
        // The label joins type and place, for instance "Rock at (1.0, 2.5)". The object's own name
        // stands in when the level data has no entry at this index.
        board_.obstacles.push_back((i < level.obstacles.size() ? level.obstacles[i].type : o->name) + where);
        for (solver::Shape& shape : solver::OutlinesOf(*o)) {
            board_.shapes.push_back(std::move(shape));
            // Grows in step with shapes: entry k names the obstacle that outline k belongs to. An
            // obstacle with two outlines adds its index twice.
            board_.shapeObstacle.push_back(static_cast<int>(i));
        }
    }
    // The first path's width serves for the whole board: a width of 0.8 gives a half width of 0.4.
    // With no path or no manager the default size stays.
    if (const PathManager* pm = board_.paths.empty() ? nullptr : PathOf(board_.paths.front().number))
        board_.sizes.roadHalfWidth = pm->width * 0.5;
    // The first stop that has a sphere collider sets the radius for all stops. If there is none,
    // the default stays.
    for (const auto& o : stops_)
        if (const SphereCollider* c = o ? o->GetComponentInChildren<SphereCollider>() : nullptr) {
            board_.sizes.stopRadius = c->radius;
            break;
        }
    boardOk_ = true;
}

// Saves a component lookup for each handle on each judging. The table grows on demand, and an
// entry counts only while it still belongs to the handle passed in, so a handle replaced at the
// same index is looked up afresh.
const DragglePoint* LevelEntity::HandleOf(std::size_t path, std::size_t k, SceneObject& handle) const {
    auto& all = judgeMemo_.handles;
    if (all.size() <= path) all.resize(path + 1);
    auto& row = all[path];
    if (row.size() <= k) row.resize(k + 1);
    DragglePoint* d = row[k].get();
    if (!d || d->ObjPtr() != &handle) {
        d = handle.GetComponent<DragglePoint>();
        row[k] = Ref<DragglePoint>(d);
    }
    return d;
}

// The memo against the board as it is, read in place (Judge runs twice a
// frame, and at rest nothing changed).
bool LevelEntity::JudgeMemoHolds() const {
    const JudgeMemo& m = judgeMemo_;
    // The sizes are compared first because the loops below index the memo by the board's path
    // numbers in order.
    if (!m.valid || m.roads.size() != board_.paths.size() || m.served.size() != stops_.size()) return false;
    for (std::size_t i = 0; i < board_.paths.size(); ++i) {
        const PathManager* pm = PathOf(board_.paths[i].number);
        const std::vector<Vec2d>& road = m.roads[i];
        if (!pm) {
            // Judge stores a path without a manager as an empty road, so the memo still holds only
            // if it has an empty road here.
            if (!road.empty()) return false;
            continue;
        }
        const std::vector<Vec3>& v = pm->vertexs;
        if (road.size() != v.size() || m.lifted[i].size() != v.size()) return false;
        for (std::size_t j = 0; j < v.size(); ++j)
            if (!(road[j] == solver::Flat(v[j]))) return false;
        // Handle k belongs to vertex k + 1, so vertex 0 is never lifted. With 4 vertices k runs
        // from 0 to 2 and checks flags 1 to 3; a missing handle counts as not lifted, the same as
        // in Judge.
        for (std::size_t k = 0; k + 1 < v.size(); ++k) {
            bool up = false;
            if (k < pm->draggingList.size())
                if (SceneObject* h = pm->draggingList[k].get())
                    if (const DragglePoint* d = HandleOf(i, k, *h)) up = d->IsDraging;
            if (m.lifted[i][k + 1] != up) return false;
        }
    }
    return ServedHolds();
}

// The stops are a handful and their state is theirs: read each time.
bool LevelEntity::ServedHolds() const {
    const JudgeMemo& m = judgeMemo_;
    if (m.served.size() != stops_.size()) return false;
    for (std::size_t i = 0; i < stops_.size(); ++i) {
        auto* b = stops_[i] ? stops_[i]->GetComponent<BetweenStation>() : nullptr;
        // A stop that is gone or lacks its component counts as not served, which must match how
        // Judge fills the list.
        if (m.served[i] != (b && b->IsFinished)) return false;
    }
    return true;
}

// The cheap test, made before any vertex is read: the drag change counter and one version per road
// must equal those noted at the last judging. A false result does not mean the verdict is stale,
// only that JudgeMemoHolds has to compare the contents.
bool LevelEntity::JudgeMemoCurrent() const {
    const JudgeMemo& m = judgeMemo_;
    if (!m.valid || m.drags != CountedFlag::Changes() || m.versions.size() != board_.paths.size()) return false;
    for (std::size_t i = 0; i < board_.paths.size(); ++i) {
        const PathManager* pm = PathOf(board_.paths[i].number);
        if (m.versions[i] != (pm ? pm->vertexs.Version() : 0)) return false;
    }
    return ServedHolds();
}

// Call this only when the memo's contents are known to match the board. Noting newer versions
// beside older contents would make JudgeMemoCurrent vouch for a stale verdict. The versions follow
// the order of board_.paths, with 0 for a path without a manager.
void LevelEntity::NoteJudgedVersions() const {
    JudgeMemo& m = judgeMemo_;
    m.drags = CountedFlag::Changes();
    m.versions.clear();
    for (const solver::Board::Pair& pair : board_.paths) {
        const PathManager* pm = PathOf(pair.number);
        m.versions.push_back(pm ? pm->vertexs.Version() : 0);
    }
}

// Tries three steps, cheapest first: counters, then contents read in place, then a full judging on
// fresh copies. When only the counters moved, they are noted again so that the next call ends at
// the first step. The returned reference points into the memo, and a later call may overwrite it.
const rules::Verdict& LevelEntity::Judge() const {
    if (JudgeMemoCurrent()) return judgeMemo_.verdict;
    if (JudgeMemoHolds()) {
        NoteJudgedVersions();
        return judgeMemo_.verdict;
    }
    std::vector<std::vector<Vec2d>> roads;
    std::vector<std::vector<bool>> lifted;
    for (const solver::Board::Pair& pair : board_.paths) {
        roads.emplace_back();
        lifted.emplace_back();
        const PathManager* pm = PathOf(pair.number);
        if (!pm) continue;
        for (const Vec3& v : pm->vertexs) roads.back().push_back(solver::Flat(v));
        lifted.back().assign(pm->vertexs.size(), false);
        // The second bound keeps k + 1 inside the flags when there are more handles than vertices
        // to carry them.
        for (size_t k = 0; k < pm->draggingList.size() && k + 1 < pm->vertexs.size(); ++k)
            if (SceneObject* h = pm->draggingList[k].get())
                if (const DragglePoint* d = HandleOf(roads.size() - 1, k, *h); d && d->IsDraging)
                    lifted.back()[k + 1] = true;
    }
    std::vector<bool> served;
    for (const auto& o : stops_) {
        auto* b = o ? o->GetComponent<BetweenStation>() : nullptr;
        served.push_back(b && b->IsFinished);
    }
    JudgeMemo& m = judgeMemo_;
    if (!(m.valid && m.roads == roads && m.lifted == lifted && m.served == served)) {
        m.verdict = rules::Judge(board_, roads, served, lifted);
        // A new serial is given only with a new verdict. A road rewritten with equal points keeps
        // the old one, and TakeVerdict then skips its copy.
        m.serial = NextVersion();
        m.roads = std::move(roads);
        m.lifted = std::move(lifted);
        m.served = std::move(served);
        m.valid = true;
    }
    NoteJudgedVersions();
    return m.verdict;
}

// Brings verdict_ up to date, copying only when the serial differs. Reason and the refusal effects
// read verdict_ without judging, so this has to run before them.
void LevelEntity::TakeVerdict() {
    const rules::Verdict& v = Judge();
    if (verdictSerial_ == judgeMemo_.serial) return;
    verdict_ = v;
    verdictSerial_ = judgeMemo_.serial;
}

void LevelEntity::AfterUpdate() {
    std::vector<int> requests;
    // The queue is emptied before the early return below, so clicks on a board that cannot be
    // judged are lost rather than kept. A click that arrives while these are decided lands in the
    // fresh queue and waits for the next frame.
    requests.swap(startRequests_);
    // A board only shown (a level picture) is never judged.
    if (tornDown_ || clearing_ || !checkReadyAfterLayout) return;
    if (boardOk_ && !layoutFailed_) {
        // The rule book needs no physics contacts: a layout of this frame is
        // judged at its end.
        if (pendingLayoutCheck_) {
            // Cleared here so that Update does not repeat the check in the next frame.
            pendingLayoutCheck_ = false;
            CheckReady();
        }
        TakeVerdict();
        for (size_t i = 0; i < stops_.size() && i < verdict_.cover.size(); ++i)
            if (SceneObject* o = stops_[i].get())
                if (auto* b = o->GetComponent<BetweenStation>()) b->ShowCovered(verdict_.Covered(i));
        // The markers follow every change of the roads, whatever made it.
        // Unchanged versions say the roads are as last compared.
        std::size_t seen = 0;
        // Paths without a manager are skipped, so seen counts managers, not map entries. With
        // three stored versions and two roads now, both may match, yet seen ends at 2 and the size
        // test below still reports a change.
        bool current = true;
        for (auto& [n, g] : pathMap)
            if (PathManager* pm = PathOf(n))
                current =
                    current && seen < lastRoadVersions_.size() && lastRoadVersions_[seen++] == pm->vertexs.Version();
        if (!current || seen != lastRoadVersions_.size()) {
            // Taken before the markers move: a change made while they do is
            // seen next frame.
            lastRoadVersions_.clear();
            for (auto& [n, g] : pathMap)
                if (PathManager* pm = PathOf(n)) lastRoadVersions_.push_back(pm->vertexs.Version());
            seen = 0;
            // A new version does not prove that points moved. The lists are compared too, so that
            // the crossing search runs only for a real difference.
            bool same = true;
            for (auto& [n, g] : pathMap)
                if (PathManager* pm = PathOf(n))
                    same = same && seen < lastRoads_.size() && lastRoads_[seen++] == pm->vertexs.List();
            if (!same || seen != lastRoads_.size()) {
                std::vector<std::vector<Vec3>> roads;
                for (auto& [n, g] : pathMap)
                    if (PathManager* pm = PathOf(n)) roads.push_back(pm->vertexs.List());
                lastRoads_ = std::move(roads);
                HandleSegmentDrag();
            }
        }
        // Judged again because moving the markers can lead to CheckReady, whose listeners may have
        // changed the board.
        TakeVerdict();
        // CheckReady notifies on each call, so it is called here only when the answer has flipped.
        if (IsReady != verdict_.Ready()) CheckReady();
    }
    for (int pathNo : requests) Decide(pathNo);
}

SceneObject* LevelEntity::Container(const char* name) const {
    SceneObject* c = Obj().Find(name);
    if (!c) Log::Error(std::string("level: the level root has no \"") + name + "\" container");
    return c;
}

// Keeps its own copy of the level, because Render reads it again on each Rebuild.
void LevelEntity::SetLevel(const Level& l) {
    level = l;
    ++levelSerial;
    if (TutorialManager* t = tutorial.get()) t->SetActiveTutorial(true);
    Render();
}

// Takes a snapshot of the roads that Rebuild can put back after a new layout. A path without a
// manager is kept with an empty list.
BoardShape LevelEntity::Shape() const {
    BoardShape shape;
    for (auto& [n, g] : pathMap) {
        PathManager* pm = g ? g->GetComponent<PathManager>() : nullptr;
        shape.paths.emplace_back(n, pm ? pm->vertexs.List() : std::vector<Vec3>{});
    }
    return shape;
}

// Writes number and version in turn, so path 2 at version 7 adds 2, 7. Comparing two such lists
// shows whether roads may have changed without copying their vertices as Shape does. The caller's
// vector is cleared and reused.
void LevelEntity::ShapeVersions(std::vector<std::uint64_t>& out) const {
    out.clear();
    for (auto& [n, g] : pathMap) {
        PathManager* pm = g ? g->GetComponent<PathManager>() : nullptr;
        out.push_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(n)));
        out.push_back(pm ? pm->vertexs.Version() : 0);
    }
}

// Lays the level out afresh and then bends the roads to the given shape; numbers the level no
// longer has are skipped. pendingSettle_ must be set after Render, since Reset clears it.
void LevelEntity::Rebuild(const BoardShape& shape) {
    Render();
    if (layoutFailed_) return;
    for (const auto& [n, vertices] : shape.paths)
        if (PathManager* pm = PathOf(n)) pm->Reshape(vertices);
    pendingSettle_ = true;
}

// Reads and clears the flag, so each rebuild is reported once, and not before Update has begun
// settling its handles.
bool LevelEntity::TakeRebuilt() {
    const bool r = rebuilt_;
    rebuilt_ = false;
    return r;
}

void LevelEntity::Reset() {
    pendingLayoutCheck_ = false;
    startRequests_.clear();
    lastRoads_.clear();
    lastRoadVersions_.clear();
    stops_.clear();
    obstacles_.clear();
    pendingSettle_ = false;
    BetweenCheckedCount = 0;
    ArrivedCount = 0;
    tipsIndex = 1;
    IsReady = false;
    pathMap.Clear();
    arrivePath.Clear();
    GameState::Instance().SetIsRunning(false);
    // The markers hang under the level root, not in the three containers, so they survive the
    // clearing. They are hidden and used again by HandleSegmentDrag.
    for (auto& m : crosstips)
        if (SceneObject* o = m.get()) o->SetActive(false);
    // While this is set, the blocked and stop handlers return at once. A callback raised during
    // destruction can then neither shift the counts zeroed above nor trigger a check of a
    // half-cleared board.
    clearing_ = true;
    Utils::DestroyChilds(Container("Obstacles"));
    Utils::DestroyChilds(Container("Paths"));
    Utils::DestroyChilds(Container("BetweenPoints"));
    clearing_ = false;
}

// Builds in a fixed order: obstacles, paths, stops, then the board made from them. A failure
// leaves at once with layoutFailed_ set, and MakeBoard is not reached. boardOk_ may then still be
// true from the layout before, which is why the judging code tests both flags.
void LevelEntity::Render() {
    Reset();
    layoutFailed_ = false;
    SceneObject* obstacles = Container("Obstacles");
    SceneObject* paths = Container("Paths");
    SceneObject* betweens = Container("BetweenPoints");
    if (!obstacles || !paths || !betweens) return;
    // A template that cannot be loaded, or lacks its component, stops the
    // layout there (Resources has logged what and where).
    auto stop = [this](const std::string& what) {
        Log::Error("level: layout stopped: " + what);
        layoutFailed_ = true;
    };

    for (size_t i = 0; i < level.obstacles.size(); ++i) {
        const Obstacle& ob = level.obstacles[i];
        SceneObject* o = Resources::Instantiate("Prefab/Obstacles/" + ob.type, obstacles);
        if (!o) return stop("obstacle \"" + ob.type + "\"");
        o->SetPosition(ob.position);
        std::string n = o->name;
        // Swaps the clone suffix for the index: "Rock(Clone)" at index 2 has the suffix at
        // position 4, is cut to "Rock" and becomes "Rock-2". Obstacles of one type thus get
        // different names.
        auto pos = n.rfind("(Clone)");
        if (pos != std::string::npos) n = n.substr(0, pos);
        o->name = n + "-" + std::to_string(i);
        obstacles_.emplace_back(o);
    }

    for (const Station& s : level.stations) {
        const int n = s.type;
        // The number picks the templates by name after a fixed 0: path 3 loads Train03,
        // StartPoint03 and EndPoint03.
        const std::string num = std::to_string(n);
        auto [group, pm] = Resources::InstantiateWith<PathManager>(Path, paths, *this);
        if (!pm) return stop("path template \"" + Path + "\"");
        auto [trainObj, train] = Resources::InstantiateWith<Train>("Prefab/Train0" + num, group, *this, Look::Subtree);
        if (!train) return stop("train " + num);
        train->OnArrvived += WeakCall(this, &LevelEntity::HandleArrived);
        StationPoint* start = Resources::InstantiateWith<StationPoint>("Prefab/StartPoint0" + num, group, *this).comp;
        if (!start) return stop("start station " + num);
        start->Train(train);
        start->Init(StationType::START, s.start, s.end);
        StationPoint* end = Resources::InstantiateWith<StationPoint>("Prefab/EndPoint0" + num, group, *this).comp;
        if (!end) return stop("end station " + num);
        end->Init(StationType::END, s.start, s.end);
        // Colour is never the only cue: the path's glyph on the train, in
        // the end station's eye and as a badge by the start station.
        if (SceneObject* head = trainObj->Find("TrainHead/Head")) PathManager::AddGlyph(n, head, {0.1f, 0, -0.2f});
        // (Upright: not under the stations, which turn with the road.)
        if (SceneObject* eye = PathManager::AddGlyph(n, group, {0, 0, 0})) eye->SetPosition(s.end + Vec3(0, 0, -0.45f));
        if (SceneObject* badge = PathManager::AddGlyph(n, group, {0, 0, 0}))
            badge->SetPosition(s.start + Vec3(0.62f, 0.62f, -0.45f));
        pm->area = cornerArea;
        pm->Init(n, s.start, s.end);
        pm->SetStation(start, end);
        // The handlers are attached after Init and SetStation, so events raised during that setup
        // do not reach a level that is still being built.
        pm->OnBlockStateChange += WeakCall(this, &LevelEntity::HandleBlockedStateChange);
        pm->OnSegmentDrag += WeakCall(this, &LevelEntity::HandleSegmentDrag);
        pm->OnStationClick += WeakCall(this, &LevelEntity::HandleStartClick);
        // Entered last, so a path whose train or station failed to load never appears in the map.
        pathMap[n] = Ref<SceneObject>(group);
    }

    for (const Vec3& p : level.betweenStations) {
        auto [o, b] = Resources::InstantiateWith<BetweenStation>("Prefab/BetweenPoint", betweens, *this);
        if (!b) return stop("intermediate stop");
        o->SetPosition(p);
        b->judged = true;
        b->OnCheckStatChange += WeakCall(this, &LevelEntity::HandleBetweenState);
        stops_.emplace_back(o);
    }

    MakeBoard();
    // Has to follow MakeBoard: when crossings appear or vanish it leads through crossPoints to
    // CheckReady, which judges the new board.
    HandleSegmentDrag();
    // Obstacle contacts of the new roads arrive with the next physics step,
    // so the board's first evaluation waits for it.
    pendingLayoutCheck_ = checkReadyAfterLayout;
    layoutFrame_ = GameTime().frameCount;
}

// Finishes a layout in a later frame than the one that made it: laid out in frame 120, it is
// handled from 121 on. Handles settle before the check, so the check sees the roads as they end
// up. AfterUpdate usually makes the check first; this one catches a layout that came after it.
void LevelEntity::Update() {
    if (pendingSettle_ && GameTime().frameCount > layoutFrame_) {
        pendingSettle_ = false;
        rebuilt_ = true;
        for (auto& [n, g] : pathMap)
            if (PathManager* pm = PathOf(n))
                for (auto& h : std::vector<Ref<SceneObject>>(pm->draggingList))
                    if (SceneObject* o = h.get())
                        if (auto* d = o->GetComponent<DragglePoint>()) d->Settle();
    }
    if (pendingLayoutCheck_ && GameTime().frameCount > layoutFrame_) {
        pendingLayoutCheck_ = false;
        CheckReady();
    }
}

// Gives null for an unknown number, a group that is gone or one without a manager, so callers must
// test the result.
PathManager* LevelEntity::PathOf(int pathNo) const {
    const Ref<SceneObject>* g = pathMap.Find(pathNo);
    if (!g || !g->get()) return nullptr;
    return (*g)->GetComponent<PathManager>();
}

void LevelEntity::crossPoints(std::vector<Vec3> list) {
    // Only the step between none and some triggers a check: going from two crossings to one does
    // not. It is worked out before the move, which empties the list.
    bool changed = _crossPoints.empty() != list.empty();
    _crossPoints = std::move(list);
    if (changed) CheckReady();
}

// Judges the board and announces the result on each call, changed or not, so frequent callers
// should compare first. IsReady is set before the callbacks, and listeners that read it see the
// new state.
void LevelEntity::CheckReady() {
    IsReady = false;
    if (boardOk_ && !layoutFailed_) TakeVerdict();
    if (!boardOk_ || layoutFailed_ || !verdict_.Ready()) {
        if (TutorialManager* t = tutorial.get()) t->HideTips();
        OnReady(false);
        GameEvents::Emit("ready", {{"value", false}});
        return;
    }
    IsReady = true;
    ShowTips();
    OnReady(true);
    GameEvents::Emit("ready", {{"value", true}});
}

// Finds where the roads cross and puts a marker on each point, using the markers as a pool that
// only grows between layouts. With 3 markers and 1 crossing, the first is moved and the other two
// hidden; with 1 marker and 3 crossings, two more are made.
void LevelEntity::HandleSegmentDrag() {
    std::vector<std::vector<Vec3>> all;
    for (auto& [n, g] : pathMap) {
        PathManager* pm = g ? g->GetComponent<PathManager>() : nullptr;
        all.push_back(pm ? pm->Path() : std::vector<Vec3>{});
    }
    PathIntersection detection(all);
    crossPoints(detection.Intersection());
    const size_t crossings = _crossPoints.size();
    if (crossings == 0) {
        for (auto& m : crosstips)
            if (SceneObject* o = m.get()) o->SetActive(false);
        return;
    }
    const size_t reuse = std::min(crossings, crosstips.size());
    for (size_t i = 0; i < reuse; ++i) {
        if (SceneObject* o = crosstips[i].get()) {
            o->SetActive(true);
            o->SetPosition(_crossPoints[i]);
        }
    }
    for (size_t i = crosstips.size(); i < crossings; ++i) {
        SceneObject* m = Resources::Instantiate(RedDotMarker, &Obj());
        // Without the marker template the remaining crossings go unmarked. Readiness is not
        // affected, as it comes from the rule book and not from the markers.
        if (!m) return;
        crosstips.emplace_back(m);
        m->SetPosition(_crossPoints[i]);
    }
    for (size_t i = crossings; i < crosstips.size(); ++i)
        if (SceneObject* o = crosstips[i].get()) o->SetActive(false);
}

// The flag passed in is ignored: the event only prompts a check, and the verdict decides.
void LevelEntity::HandleBlockedStateChange(bool /*blocked*/) {
    if (clearing_ || tornDown_) return;
    CheckReady();
}

void LevelEntity::HandleBetweenState(bool arrived) {
    if (clearing_ || tornDown_) return;
    BetweenCheckedCount += arrived ? 1 : -1;
    CheckReady();
}

// Points the tutorial at the first path not yet started. With paths 1 and 2 and only 1 started,
// tipsIndex becomes 2. With both started it stays at 1, which arrivePath contains, so no tip is
// shown.
void LevelEntity::ShowTips() {
    tipsIndex = 1;
    for (auto& [n, g] : pathMap) {
        if (!arrivePath.Contains(n)) {
            tipsIndex = n;
            break;
        }
    }
    if (arrivePath.Contains(tipsIndex)) return;
    if (PathManager* pm = PathOf(tipsIndex))
        if (TutorialManager* t = tutorial.get()) t->ShowTips(pm->GetStart());
}

// Translates verdict_ as it stands, without judging, so call TakeVerdict first. Before a board
// exists the answer is StopsUncovered.
NotReady LevelEntity::Reason() const {
    if (!boardOk_) return NotReady::StopsUncovered;
    switch (verdict_.First()) {
        case rules::Reason::StopUncovered: return NotReady::StopsUncovered;
        case rules::Reason::Crossing: return NotReady::RoadsCross;
        case rules::Reason::Obstacle: return NotReady::RoadBlocked;
        case rules::Reason::None: break;
    }
    return NotReady::None;
}

namespace {
const char* ReasonName(NotReady r) {
    switch (r) {
        case NotReady::StopsUncovered: return "stops";
        case NotReady::RoadsCross: return "crossing";
        case NotReady::RoadBlocked: return "blocked";
        case NotReady::None: break;
    }
    return "none";
}

void Pulse(SceneObject* o) {
    if (!o) return;
    // Ends a running effect on the object first, so quick repeats do not pile up their scaling.
    Tweens().KillTarget(o, true);
    Tweens().PunchScale(o, Vec3(0.35f, 0.35f, 0), 0.9, 4).SetTarget(o);
}
}  // namespace

// Tells the player why a start was refused: an event, a sound, a shake of the path's start station
// and a pulse on whatever is in the way. It refreshes the verdict first, so the things that pulse
// fit the roads as they are now.
void LevelEntity::RefuseStart(int pathNo) {
    if (boardOk_ && !layoutFailed_) TakeVerdict();
    const NotReady reason = Reason();
    // One tap can reach here twice (the station and its waiting train).
    const double now = GameTime().unscaledTime;
    // A negative lastRefusal_ means none so far. After a refusal at 10.0 s, one at 10.1 is
    // swallowed and one at 10.4 is shown. The time is unscaled, so the gap does not depend on game
    // speed.
    if (reason == NotReady::None || layoutFailed_ || (lastRefusal_ >= 0 && now - lastRefusal_ < 0.3)) return;
    lastRefusal_ = now;
    GameEvents::Emit("start_refused", {{"path", pathNo}, {"reason", ReasonName(reason)}});
    if (AudioManager* a = AudioManager::Main()) a->PlayNewSound("refuse");
    if (const Ref<SceneObject>* g = pathMap.Find(pathNo); g && g->get())
        for (SceneObject* child : (*g)->Children())
            if (auto* st = child->GetComponent<StationPoint>(); st && st->Type == StationType::START)
                if (SceneObject* vis = child->Find("Station")) {
                    Tweens().KillTarget(vis, true);
                    Tweens().PunchPosition(vis, Vec3(0.22f, 0, 0), 0.45, 8).SetTarget(vis);
                }
    switch (reason) {
        case NotReady::StopsUncovered:
            for (size_t i = 0; i < stops_.size() && i < verdict_.cover.size(); ++i)
                if (SceneObject* o = stops_[i].get(); o && !verdict_.Covered(i)) Pulse(o->Find("Base"));
            break;
        case NotReady::RoadsCross:
            for (auto& m : crosstips)
                if (m && m->ActiveSelf()) Pulse(m.get());
            break;
        case NotReady::RoadBlocked: {
            // Overlaps are first gathered per obstacle, so one that is hit at several places
            // pulses once. The range test drops indices that match no obstacle.
            std::vector<bool> hit(obstacles_.size(), false);
            for (const rules::Overlap& o : verdict_.overlaps)
                if (o.obstacle >= 0 && static_cast<size_t>(o.obstacle) < hit.size()) hit[o.obstacle] = true;
            for (size_t i = 0; i < obstacles_.size(); ++i)
                if (SceneObject* o = obstacles_[i].get(); o && hit[i])
                    if (auto* ob = o->GetComponent<TrainObstacle>()) ob->Pulse();
            break;
        }
        case NotReady::None: break;
    }
    OnRefused(reason);
}

// Only queues the click. Deciding here would judge roads that may still change within the frame.
void LevelEntity::HandleStartClick(int pathNo) { startRequests_.push_back(pathNo); }

// Brings readiness up to date, then either refuses or starts the path's train. Each path can start
// once between resets, while the others stay free to start after it.
void LevelEntity::Decide(int pathNo) {
    if (boardOk_ && !layoutFailed_) {
        TakeVerdict();
        // With this environment variable set, the verdict, handles and vertices go to stderr; the
        // decision itself is unchanged.
        if (getenv("TD_DEBUG_JUDGE")) {
            fprintf(stderr, "frame %lld ready %d first %d cover0 %d r=%f\n", (long long)GameTime().frameCount,
                    verdict_.Ready(), (int)verdict_.First(), verdict_.cover.empty() ? -9 : verdict_.cover[0],
                    board_.sizes.stopRadius);
            for (auto& [n, g] : pathMap)
                if (PathManager* pm = PathOf(n))
                    for (auto& h : pm->draggingList)
                        if (h)
                            if (auto* d = h->GetComponent<DragglePoint>())
                                fprintf(stderr, " drag %d align %d\n", bool(d->IsDraging), d->IsAligning);
            for (auto& [n, g] : pathMap)
                if (PathManager* pm = PathOf(n)) {
                    for (auto& v : pm->vertexs) fprintf(stderr, " (%.2f,%.2f)", v.x, v.y);
                    fprintf(stderr, "\n");
                }
        }
        if (IsReady != verdict_.Ready()) CheckReady();
    }
    if (!IsReady) {
        // No refusal is shown for a path already started or while the game is running, so a tap
        // during a run stays quiet.
        if (!arrivePath.Contains(pathNo) && !GameState::Instance().IsRunning()) RefuseStart(pathNo);
        return;
    }
    if (const bool* started = arrivePath.Find(pathNo); started && *started) return;
    // Marked before ShowTips below, which would otherwise point at this same path again.
    arrivePath[pathNo] = true;
    GameState::Instance().SetIsRunning(true);
    const Ref<SceneObject>* g = pathMap.Find(pathNo);
    if (g && g->get()) {
        Train* train = (*g)->GetComponentInChildren<Train>(true);
        PathManager* pm = (*g)->GetComponent<PathManager>();
        if (train && pm) {
            GameEvents::Emit("train_run", {{"path", pathNo}});
            train->Run(pm->Path());
        }
    }
    // Listeners hear false although IsReady stays true, and it is IsReady that lets the next path
    // start.
    OnReady(false);
    if (TutorialManager* t = tutorial.get()) t->HideTips();
    ShowTips();
}

void LevelEntity::HandleArrived(int /*pathNo*/) {
    ++ArrivedCount;
    GameEvents::Emit("train_arrived", {{"count", ArrivedCount}});
    // The level ends when arrivals equal the number of mapped paths: with three paths, on the
    // third train. The equality test makes this fire once, as the count only rises until Reset.
    if (ArrivedCount == static_cast<int>(pathMap.Count())) {
        OnFinished();
        StageManager::Instance().SetTutorialFinish();
    }
}

bool LevelEntity::AnyTrainMoving() const {
    for (auto& [n, g] : pathMap) {
        if (!g) continue;
        Train* t = g->GetComponentInChildren<Train>(true);
        if (t && t->IsRunning()) return true;
    }
    return false;
}

// The corner area is stored as three separate fields. The quoted names are the keys in the saved
// data, so renaming one cuts off existing values.
void LevelEntity::Serialize(FieldReader& r) {
    r.Field("Path", Path);
    r.Field("RedDotMarker", RedDotMarker);
    r.Field("tutorial", tutorial);
    r.Field("checkReadyAfterLayout", checkReadyAfterLayout);
    r.Field("cornerMin", cornerArea.min);
    r.Field("cornerMax", cornerArea.max);
    r.Field("cornerRadius", cornerArea.corner);
}

}  // namespace td
