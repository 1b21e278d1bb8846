#pragma once
// The level root: lays a level record out under its three containers
// ("Obstacles", "Paths", "BetweenPoints") and applies the board's rules:
// readiness, crossing markers, the start hint, starting trains, arrivals.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/event.h"
#include "base/math.h"
#include "level/level.h"
#include "paths/board_area.h"
#include "play/edit_history.h"
#include "scene/object.h"
#include "solver/board.h"
#include "solver/judge.h"

namespace td {

class TutorialManager;
class PathManager;
class DragglePoint;

// Insertion-ordered map: "map order" is the order path numbers were first
// entered during layout.
template <class V>
class OrderedIntMap {
public:
    V& operator[](int k) {
        for (auto& e : items_)
            if (e.first == k) return e.second;
        items_.emplace_back(k, V{});
        return items_.back().second;
    }
    const V* Find(int k) const {
        for (auto& e : items_)
            if (e.first == k) return &e.second;
        return nullptr;
    }
    bool Contains(int k) const { return Find(k) != nullptr; }
    void Clear() { items_.clear(); }
    size_t Count() const { return items_.size(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<std::pair<int, V>> items_;
};

// Why a board is not ready, in the order a player is told.
enum class NotReady { None, StopsUncovered, RoadsCross, RoadBlocked };

class LevelEntity : public Component {
public:
    Level level;
    std::string Path = "Prefab/Path";                  // template of one path group's root
    std::string RedDotMarker = "Prefab/RedDotMarker";  // the crossing marker
    Ref<TutorialManager> tutorial;
    int BetweenCheckedCount = 0;
    int ArrivedCount = 0;
    int tipsIndex = 1;
    Event<> OnFinished;
    Event<bool> OnReady;
    // A start tap on a board that is not ready, with the first reason.
    Event<NotReady> OnRefused;
    bool IsReady = false;
    std::vector<Ref<SceneObject>> crosstips;
    OrderedIntMap<Ref<SceneObject>> pathMap;
    OrderedIntMap<bool> arrivePath;
    // Evaluate readiness once after each layout, so a board that already
    // meets every condition is not left unstartable.
    bool checkReadyAfterLayout = true;
    // Where corners may rest: the board's inside edge less a handle's
    // radius, above the edit buttons.
    BoardArea cornerArea;
    // Counts layouts of a new level (not rebuilds), so the edit history
    // knows when it starts over.
    int levelSerial = 0;

    void SetLevel(const Level& l);
    void Render();
    void Reset();

    const std::vector<Vec3>& crossPoints() const { return _crossPoints; }
    void crossPoints(std::vector<Vec3> list);
    void CheckReady();
    void HandleSegmentDrag();
    void HandleBlockedStateChange(bool blocked);
    void HandleBetweenState(bool arrived);
    void ShowTips();
    // A start request. It is decided once every edit of the frame is done
    // (after the frame's updates), by the rule book on the board as it then is.
    void HandleStartClick(int pathNo);
    // The first reason the board is not ready (None when it is).
    NotReady Reason() const;
    // Shakes the tapped start station, plays the refusal sound and makes
    // the culprits pulse: the empty stops, the crossing markers, or the
    // obstacles a road runs into.
    void RefuseStart(int pathNo);
    void HandleArrived(int pathNo);

    PathManager* PathOf(int pathNo) const;
    // The rule book's verdict on the board as it stands: the scene's roads
    // (a held corner rests on no stop) and the stops trains have served.
    // (The memo's: good until the next call.)
    const rules::Verdict& Judge() const;
    // The verdict of the last evaluation.
    const rules::Verdict& LastVerdict() const { return verdict_; }
    // The board the rule book judges (false: none could be made for the level).
    const solver::Board& JudgedBoard() const { return board_; }
    bool HasBoard() const { return boardOk_; }
    // The board's current shape (every path's vertices, map order).
    BoardShape Shape() const;
    // What says the shape is unchanged without reading it: every path's
    // number and corner list version, map order (into `out`, reused).
    void ShapeVersions(std::vector<std::uint64_t>& out) const;
    // Lays the level out afresh and gives every path the corners of
    // `shape` through the path model's own operations. Handles resting on
    // a stop take their place on it after the next physics step (the
    // contacts are known only then); Settled() is false until that ran.
    void Rebuild(const BoardShape& shape);
    bool Settled() const { return !pendingSettle_; }
    // True once after a rebuild has settled.
    bool TakeRebuilt();
    // Every train of the board has arrived.
    bool Finished() const { return pathMap.Count() > 0 && ArrivedCount >= static_cast<int>(pathMap.Count()); }
    // True while any train of the board is on its way.
    bool AnyTrainMoving() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void Serialize(FieldReader& r) override;

private:
    SceneObject* Container(const char* name) const;
    // End of every frame: the stops' shown cover, the crossing markers and
    // readiness follow the verdict, then queued start requests are decided.
    void AfterUpdate();
    void Decide(int pathNo);
    void MakeBoard();
    solver::Board board_;
    bool boardOk_ = false;
    rules::Verdict verdict_;
    // The last judged board and its verdict: a frame at rest asks again and
    // gets the same answer without the geometry being measured again.
    struct JudgeMemo {
        bool valid = false;
        std::vector<std::vector<Vec2d>> roads;
        std::vector<std::vector<bool>> lifted;
        std::vector<bool> served;
        rules::Verdict verdict;
        // The handles' components, found once: a lookup per handle per
        // frame was most of a resting frame's cost.
        std::vector<std::vector<Ref<DragglePoint>>> handles;
        // What the memo was last found to hold against: every road's
        // version (0: no road) and the handles' drag count. Equal, the
        // board is as judged without reading it.
        std::vector<std::uint64_t> versions;
        std::uint64_t drags = 0;
        std::uint64_t serial = 0;  // fresh at every verdict made
    };
    mutable JudgeMemo judgeMemo_;
    // verdict_ = Judge(), copied only when it is a verdict made since.
    void TakeVerdict();
    std::uint64_t verdictSerial_ = 0;
    bool JudgeMemoHolds() const;
    bool JudgeMemoCurrent() const;
    bool ServedHolds() const;
    void NoteJudgedVersions() const;
    const DragglePoint* HandleOf(std::size_t path, std::size_t k, SceneObject& handle) const;
    std::vector<Ref<SceneObject>> stops_;      // board order
    std::vector<Ref<SceneObject>> obstacles_;  // board order
    std::vector<int> startRequests_;
    std::vector<std::vector<Vec3>> lastRoads_;
    std::vector<std::uint64_t> lastRoadVersions_;  // the versions lastRoads_ was found equal at
    Scene* hooked_ = nullptr;
    unsigned long long hook_ = 0;
    std::vector<Vec3> _crossPoints;
    bool layoutFailed_ = false;
    // Roads being destroyed release their obstacle contacts; those reports
    // come from the old board (or a scene going away) and are not changes.
    bool clearing_ = false;
    bool tornDown_ = false;
    bool pendingLayoutCheck_ = false;
    bool pendingSettle_ = false;
    bool rebuilt_ = false;
    double lastRefusal_ = -1;
    long long layoutFrame_ = 0;
};

}  // namespace td
