/*
 * Keeps a level under edit together with its history, and runs the check of a board on a worker
 * thread. Edits save a copy of the whole level to the undo stack and drop the redo stack; a drag
 * saves its copy at the first Move and files it at EndMove. Undo and Redo pass whole levels
 * between the two stacks and the current one. CheckJob works on its own copy of the level, so
 * editing can go on while the worker runs; Start, Cancel and Take belong to the owning thread.
 */
#include "custom/editor_board.h"

#include <algorithm>
#include <cmath>

namespace td::custom {

namespace {
// Pieces stay clear of the rim and of the edit buttons at the bottom, as
// the shipped and generated boards do.
constexpr float kMinX = -4.4f, kMaxX = 4.4f, kMinY = -6.5f, kMaxY = 7.5f;

float Dist(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

Vec3 EditorBoard::Place(Vec3 p) const {
    // A NaN would pass through the clamp below unchanged, so a position that is not finite goes to
    // the origin.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) p = Vec3(0.f);
    if (snap) {
        p.x = std::round(p.x / kGrid) * kGrid;
        p.y = std::round(p.y / kGrid) * kGrid;
    }
    // Clamping comes after snapping, so the limits win: x 4.3 snaps to 4.5 and is then held at
    // 4.4.
    return Vec3(std::clamp(p.x, kMinX, kMaxX), std::clamp(p.y, kMinY, kMaxY), 0.f);
}

Vec3 EditorBoard::PositionOf(Piece piece) const {
    switch (piece.kind) {
        case PieceKind::Start: return level_.stations[piece.index].start;
        case PieceKind::End: return level_.stations[piece.index].end;
        case PieceKind::Stop: return level_.betweenStations[piece.index];
        case PieceKind::Obstacle: return level_.obstacles[piece.index].position;
        case PieceKind::None: break;
    }
    return Vec3(0.f);
}

Piece EditorBoard::HitTest(Vec3 p, float reach) const {
    Piece best;
    float bestD = reach;
    auto consider = [&](Piece piece, float r) {
        const float d = Dist(PositionOf(piece), p);
        if (d <= r && d < bestD) {
            best = piece;
            bestD = d;
        }
    };
    for (size_t i = 0; i < level_.stations.size(); ++i) {
        consider({PieceKind::Start, i}, reach);
        consider({PieceKind::End, i}, reach);
    }
    for (size_t i = 0; i < level_.betweenStations.size(); ++i) consider({PieceKind::Stop, i}, reach);
    // A station or stop within reach wins even when an obstacle is nearer. Obstacles are then
    // tried with their own fixed radius, whatever reach was passed.
    if (best) return best;
    bestD = 1.2f;  // obstacles are larger than a station
    for (size_t i = 0; i < level_.obstacles.size(); ++i) consider({PieceKind::Obstacle, i}, 1.2f);
    return best;
}

void EditorBoard::Push() {
    undo_.push_back(level_);
    redo_.clear();
}

Piece EditorBoard::AddPair() {
    if (level_.stations.size() >= kMaxPairs) return {};
    // Takes the lowest free number: with pairs 1 and 3 on the board the new one is 2, and x
    // becomes 0, the column left open.
    int number = 1;
    while (
        std::any_of(level_.stations.begin(), level_.stations.end(), [&](const Station& s) { return s.type == number; }))
        ++number;
    // New pairs go side by side, top to bottom of the board; a fourth has no
    // room beside them and goes, shorter, between the second and third roads.
    const float x = -3.f + 3.f * static_cast<float>(number - 1);
    Push();
    if (number > 3)
        level_.stations.push_back({number, Place(Vec3(1.5f, 3.5f, 0.f)), Place(Vec3(1.5f, -3.5f, 0.f))});
    else
        level_.stations.push_back({number, Place(Vec3(x, 5.5f, 0.f)), Place(Vec3(x, -5.5f, 0.f))});
    return {PieceKind::Start, level_.stations.size() - 1};
}

Piece EditorBoard::AddStop(Vec3 p) {
    if (level_.betweenStations.size() >= kMaxStops) return {};
    Push();
    level_.betweenStations.push_back(Place(p));
    return {PieceKind::Stop, level_.betweenStations.size() - 1};
}

Piece EditorBoard::AddObstacle(const std::string& type, Vec3 p) {
    if (level_.obstacles.size() >= kMaxObstacles || !IsSafeObstacleType(type) || type.empty()) return {};
    Push();
    level_.obstacles.push_back({type, Place(p)});
    return {PieceKind::Obstacle, level_.obstacles.size() - 1};
}

bool EditorBoard::Delete(Piece piece) {
    if (!piece) return false;
    Push();
    // Later pieces in the list move down by one, so a Piece held from before the deletion may now
    // name another piece or none.
    auto at = [&](auto& list) { list.erase(list.begin() + static_cast<std::ptrdiff_t>(piece.index)); };
    switch (piece.kind) {
        case PieceKind::Start:
        case PieceKind::End: at(level_.stations); break;  // a station goes with its pair
        case PieceKind::Stop: at(level_.betweenStations); break;
        case PieceKind::Obstacle: at(level_.obstacles); break;
        case PieceKind::None: break;
    }
    return true;
}

void EditorBoard::Move(Piece piece, Vec3 p) {
    if (!piece) return;
    // Only the first Move of a drag saves the board; later ones must not overwrite it, or undo
    // would return to the middle of the drag.
    if (!moveStart_) moveStart_ = level_;
    const Vec3 to = Place(p);
    switch (piece.kind) {
        case PieceKind::Start: level_.stations[piece.index].start = to; break;
        case PieceKind::End: level_.stations[piece.index].end = to; break;
        case PieceKind::Stop: level_.betweenStations[piece.index] = to; break;
        case PieceKind::Obstacle: level_.obstacles[piece.index].position = to; break;
        case PieceKind::None: break;
    }
}

void EditorBoard::EndMove() {
    if (!moveStart_) return;
    // A drag that ends where it began adds no undo step and leaves the redo stack alone.
    if (!(*moveStart_ == level_)) {
        undo_.push_back(std::move(*moveStart_));
        redo_.clear();
    }
    moveStart_.reset();
}

bool EditorBoard::CycleType(Piece piece, const std::vector<std::string>& types) {
    if (piece.kind != PieceKind::Obstacle || types.empty()) return false;
    std::string& type = level_.obstacles[piece.index].type;
    auto it = std::find(types.begin(), types.end(), type);
    // The last name and a name not in the list both lead to the first. With a single name already
    // in use nothing changes, and no step is stored.
    const std::string next = it == types.end() || it + 1 == types.end() ? types.front() : *(it + 1);
    if (next == type) return false;
    undo_.push_back(level_);
    redo_.clear();
    level_.obstacles[piece.index].type = next;
    return true;
}

bool EditorBoard::Undo() {
    if (undo_.empty()) return false;
    redo_.push_back(std::move(level_));
    level_ = std::move(undo_.back());
    undo_.pop_back();
    return true;
}

bool EditorBoard::Redo() {
    if (redo_.empty()) return false;
    undo_.push_back(std::move(level_));
    level_ = std::move(redo_.back());
    redo_.pop_back();
    return true;
}

void EditorBoard::Reset(Level level) {
    level_ = std::move(level);
    undo_.clear();
    redo_.clear();
    // Without this, a later EndMove could file the old board as an undo step of the new one.
    moveStart_.reset();
}

// ---- CheckJob ----

CheckJob::~CheckJob() { Cancel(); }

void CheckJob::Start(const Level& level, BoardRules rules) {
    // The old worker must be joined before level_ is overwritten, as it reads it, and before
    // thread_ is assigned, as assigning over a joinable std::thread ends the program. Both flags
    // are cleared before the new worker starts.
    Cancel();
    level_ = level;
    done_ = false;
    cancel_ = false;
    started_ = std::chrono::steady_clock::now();
    rules.cancel = &cancel_;
    thread_ = std::thread([this, rules = std::move(rules)] {
        verdict_ = CheckBoard(level_, rules);
        // Set last, so that whoever sees done_ finds verdict_ complete.
        done_ = true;
    });
}

void CheckJob::Cancel() {
    if (!thread_.joinable()) return;
    cancel_ = true;
    // Blocks until CheckBoard returns; cancel_ reaches the solver through the rules. The verdict
    // of a cancelled check is dropped.
    thread_.join();
    done_ = false;
}

std::optional<BoardVerdict> CheckJob::Take() {
    if (!thread_.joinable() || !done_) return std::nullopt;
    // The join makes the job idle, so a second Take returns nothing until the next Start.
    thread_.join();
    done_ = false;
    return verdict_;
}

double CheckJob::Seconds() const {
    if (started_ == std::chrono::steady_clock::time_point{}) return 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

}  // namespace td::custom
