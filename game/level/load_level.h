#pragma once
// Authoring side of the level file: reads the level templates
// "Prefab/Level1".."Prefab/LevelN" (plain objects: named children with
// positions) into level records, reports the board region they use, and
// checks a level file before it ships.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/files.h"  // WriteFileAtomic for the export
#include "level/level.h"
#include "level/level_content.h"
#include "scene/object.h"

namespace td {

// Path number carried in an authored pair's name: "01" -> 1, "02" -> 2,
// "03" -> 3, "04" -> 4, none -> 0 (first match in that order).
int PathNumberFromName(std::string_view name);
// Template name of an obstacle copy: the name up to its first "(", trimmed;
// the whole name trimmed when there is no "(" or it begins with one.
std::string ObstacleTypeFromName(std::string_view name);
// "(x, y, z)" with one decimal per coordinate.
std::string FormatPoint(const Vec3& p);

// One object read from an authored level, in visiting order.
enum class AuthoredKind { Start, End, Stop, Obstacle };
using AuthoredVisitor = std::function<void(AuthoredKind kind, const SceneObject& obj, const Vec3& position)>;

// Walks the active children of a level template's root and builds its
// record; `visit` (optional) sees every point as it is read.
Level ReadAuthoredLevel(const SceneObject& root, const AuthoredVisitor& visit = {});

class LoadLevel : public Component {
public:
    std::string levelPrefix = "Prefab/Level";
    // 0: Level1, Level2, ... up to the first missing number; a template
    // numbered past a gap counts as a missing level. > 0: exactly that many.
    int levelCount = 0;

    // Text of the last successful Load(); empty otherwise.
    std::string json;
    // Records of the last successful Load().
    std::vector<Level> levels;

    // Reads every level template and writes the level-file text into `json`;
    // logs "json:<length>". A missing template logs "level not find" and
    // leaves `json` and `levels` empty; returns false then.
    bool Load();
    // Logs the region the levels occupy and the objects furthest out.
    bool PrintRegion();

    static void ComputeRegion(int index, const Vec3& point, const Vec3& min, const Vec3& max, Vec3& minOut,
                              Vec3& maxOut);
    static void Print(const SceneObject& child, int level, const Vec3& min, const Vec3& max);

    void Serialize(FieldReader& r) override;

private:
    // Calls `perLevel(n, root)` for each template; false after "level not find".
    bool ForEachLevel(const std::function<void(int, const SceneObject&)>& perLevel);
};

// How far past the last template a stray one is looked for.
inline constexpr int kLevelGapLookahead = 100;

// Board limits a shipped level must keep to (the camera shows a little more).
inline constexpr float kBoardHalfWidth = 5.0f;
inline constexpr float kBoardHalfHeight = 9.0f;
// Half the board's drawn frame (the game scene's "Board"): an obstacle
// drawn past it would stick out of the board.
inline constexpr float kFrameHalfWidth = 5.2f;
inline constexpr float kFrameHalfHeight = 8.6f;
// Path numbers that have their own train, station and road templates.
inline constexpr int kMaxPathNumber = 4;

struct LevelProblem {
    int level = 0;  // 1-based
    std::string reason;
};
// Shipping checks of level records beyond playability (see
// FindUnplayableContent): path numbers within 1..kMaxPathNumber, every
// position on the board. Given `exists`, a path number without templates is
// left to FindUnplayableContent, so it is reported once.
std::vector<LevelProblem> CheckLevels(const std::vector<Level>& levels, const TemplateExists& exists = {});

// Everything a level file is refused for, by the game at load and by the
// level tool's check alike: unplayable content (FindUnplayableContent) as
// "field: what", then CheckLevels' findings.
std::vector<LevelProblem> RefusedLevelProblems(const std::vector<Level>& levels, const TemplateExists& exists);

// Obstacles whose drawn outline reaches past the board's frame, one line
// each. Reads the obstacle templates through the resources root into the
// current scene (and removes what it made).
std::vector<LevelProblem> ObstaclesPastTheFrame(const std::vector<Level>& levels);

}  // namespace td
