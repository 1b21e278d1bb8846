#pragma once
// The board being made in the level editor: a level record edited piece by
// piece within the game's limits, every finished edit one undoable step,
// positions held on the board and (when snapping) on a grid. Whether it can
// be kept is asked of the solver in a worker (CheckJob), never decided here.
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "custom/level_share.h"
#include "level/level.h"
#include "level/load_level.h"

namespace td::custom {

enum class PieceKind { None, Start, End, Stop, Obstacle };

struct Piece {
    PieceKind kind = PieceKind::None;
    size_t index = 0;  // into stations, betweenStations or obstacles
    bool operator==(const Piece&) const = default;
    explicit operator bool() const { return kind != PieceKind::None; }
};

class EditorBoard {
public:
    static constexpr float kGrid = 0.5f;
    static constexpr size_t kMaxPairs = kMaxPathNumber;  // path numbers with their own templates
    static constexpr size_t kMaxStops = 6;
    static constexpr size_t kMaxObstacles = 8;

    EditorBoard() = default;
    explicit EditorBoard(Level level) : level_(std::move(level)) {}

    const Level& level() const { return level_; }
    bool snap = true;

    // Where `p` lands: on the board, on the grid when snapping.
    Vec3 Place(Vec3 p) const;
    Vec3 PositionOf(Piece piece) const;
    // The piece under `p` (stations and stops before obstacles), or none.
    Piece HitTest(Vec3 p, float reach = 0.8f) const;

    // Each returns the new piece (none when a limit is reached) as one step.
    Piece AddPair();
    Piece AddStop(Vec3 p);
    Piece AddObstacle(const std::string& type, Vec3 p);
    bool Delete(Piece piece);
    // Dragging: Move as often as needed, then EndMove makes it one step.
    void Move(Piece piece, Vec3 p);
    void EndMove();
    // Obstacle pieces cycle through the template names given.
    bool CycleType(Piece piece, const std::vector<std::string>& types);

    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    bool Undo();
    bool Redo();
    // Starts over with `level` and no history.
    void Reset(Level level);

private:
    void Push();  // the board as it was, before a change
    Level level_;
    std::vector<Level> undo_, redo_;
    std::optional<Level> moveStart_;
};

// The solver's verdict on a board, worked out off the main thread.
class CheckJob {
public:
    ~CheckJob();
    void Start(const Level& level, BoardRules rules);
    void Cancel();
    bool Running() const { return thread_.joinable() && !done_; }
    // The verdict once the worker is done (then the job is idle again).
    std::optional<BoardVerdict> Take();
    double Seconds() const;
    const Level& Checked() const { return level_; }

private:
    std::thread thread_;
    std::atomic<bool> done_{false}, cancel_{false};
    BoardVerdict verdict_;
    Level level_;
    std::chrono::steady_clock::time_point started_{};
};

}  // namespace td::custom
