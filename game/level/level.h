#pragma once
// Level records and the level file (one JSON array of level objects).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/math.h"

namespace td {

// One train's pair of stations; `type` is the path number.
struct Station {
    int type = 0;
    Vec3 start{0.0f};
    Vec3 end{0.0f};
    bool operator==(const Station&) const = default;
};

// `type` names the template "Prefab/Obstacles/<type>".
struct Obstacle {
    std::string type;
    Vec3 position{0.0f};
    bool operator==(const Obstacle&) const = default;
};

struct Level {
    std::vector<Station> stations;
    std::vector<Obstacle> obstacles;
    std::vector<Vec3> betweenStations;
    bool operator==(const Level&) const = default;
};

struct LevelReadResult {
    std::vector<Level> levels;
    std::string error;  // "<file>: <where>: <what>"; empty on success
    bool ok() const { return error.empty(); }
};

// Reads level-file text. Keys match case-insensitively, unknown keys are
// skipped, absent keys keep construction values. Wrong types, fractional or
// out-of-range path numbers, non-finite coordinates, obstacle types that
// could leave their resource folder, and an empty level list all fail;
// `fileName` only labels the error. Never throws.
LevelReadResult ReadLevels(std::string_view text, std::string_view fileName);

// Where a record of a level file starts, for its errors to say where in the
// file it is.
struct RecordPlace {
    int index = 0;           // 0-based, in the file's list
    std::uint64_t byte = 0;  // of its first character
    int line = 1, column = 1;
};
// One record of a level file (the text of one element of its list), read as
// ReadLevels reads each: the one level, or the error ReadLevels would give
// for it.
LevelReadResult ReadLevelRecord(std::string_view record, const RecordPlace& at, std::string_view fileName);

// ReadLevels' two halves, apart for tests and fuzzing. The tree reader
// reads any text and words every error. The one-pass reader takes the
// common well-formed file only, builds the same records, and gives nullopt
// for anything else; ReadLevels then asks the tree reader.
LevelReadResult ReadLevelsTree(std::string_view text, std::string_view fileName);
std::optional<std::vector<Level>> ScanLevels(std::string_view text);

// An obstacle type is a resource name: no "/", "\\", ".." or NUL.
bool IsSafeObstacleType(std::string_view type);

// Writer: two-space indent, vectors carry "normalized", "magnitude" and
// "sqrMagnitude" after x, y, z; numbers in shortest single-precision form.
std::string WriteLevels(const std::vector<Level>& levels);
std::string WriteLevel(const Level& level);

}  // namespace td
