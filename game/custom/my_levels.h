#pragma once
// The player's own boards in the data folder: "levels/my_levels.json" is a
// level file in the shipped form (the level tool checks, solves and renders
// it as it is), "levels/my_levels_info.json" says per board whether the
// player made or imported it and keeps its best time and winning run.
#include <filesystem>
#include <string>
#include <vector>

#include "custom/level_share.h"
#include "level/level.h"

namespace td::custom {

enum class Origin { Mine, Imported };

struct MyLevel {
    Level level;
    Origin origin = Origin::Mine;
    int bestMs = -1;     // -1: not finished yet
    std::string replay;  // scripted input of the best run; "" when none
};

class MyLevels {
public:
    explicit MyLevels(std::filesystem::path dataDir);

    std::filesystem::path LevelFile() const { return dir_ / "my_levels.json"; }
    std::filesystem::path InfoFile() const { return dir_ / "my_levels_info.json"; }

    // Reads both files; missing files are an empty list. On a fault the list
    // stays as it was and `error` says what and where.
    bool Load(std::string* error);
    const std::vector<MyLevel>& Levels() const { return levels_; }
    std::vector<Level> Boards() const;

    // Every change is written at once; when the write fails the list in
    // memory is put back as it was, so what is shown is what is stored.
    bool Add(const Level& level, Origin origin, std::string* error);
    bool Replace(size_t index, const Level& level, std::string* error);
    bool Remove(size_t index, std::string* error);
    // Keeps `ms` (and its run) when it beats the stored best.
    bool RecordFinish(size_t index, int ms, const std::string& replay, std::string* error);

    // A ".trackdraw" file: every board checked first, then all kept or none.
    // Returns the number added, or -1 with `error`.
    int Import(const std::filesystem::path& file, const BoardRules& rules, std::string* error);
    // Writes the chosen boards (all when `which` is empty) as a ".trackdraw" file.
    bool Export(const std::vector<size_t>& which, const std::filesystem::path& file, std::string* error) const;

private:
    bool Save(std::string* error);
    std::filesystem::path dir_;
    std::vector<MyLevel> levels_;
};

}  // namespace td::custom
