/*
 * Stores the player's boards, with their origin, best time and replay, in two files: a level file
 * and a side file whose entries match the boards by position. Load builds a fresh list and swaps
 * it in only once the level file has been read. The calls that change the list go through Change,
 * which alters it in memory, saves, and restores the old list if saving fails. Imported boards
 * must pass the full check of ReadShared before they join the list.
 */
#include "custom/my_levels.h"

#include <functional>
#include <nlohmann/json.hpp>

#include "files/files.h"
#include "files/read_file.h"

namespace td::custom {

namespace fs = std::filesystem;

MyLevels::MyLevels(fs::path dataDir) : dir_(std::move(dataDir) / "levels") {}

std::vector<Level> MyLevels::Boards() const {
    std::vector<Level> out;
    for (const MyLevel& m : levels_) out.push_back(m.level);
    return out;
}

bool MyLevels::Load(std::string* error) {
    std::error_code ec;
    // No level file simply means no boards yet, which is a success.
    if (!fs::exists(LevelFile(), ec)) {
        levels_.clear();
        return true;
    }
    FileRead text = ReadFile(LevelFile(), FileKind::Resource);
    if (!text.ok()) {
        if (error) *error = text.error;
        return false;
    }
    LevelReadResult read = ReadLevels(text.text, LevelFile().string());
    if (!read.ok()) {
        if (error) *error = read.error;
        return false;
    }
    // Filled apart from levels_, so an unreadable level file leaves the current list as it was.
    std::vector<MyLevel> loaded;
    for (Level& l : read.levels) loaded.push_back({std::move(l), Origin::Mine, -1, {}});
    // The side file only adds to the boards: a missing or odd entry leaves
    // the board as the player's own, unfinished.
    FileRead info = ReadFile(InfoFile(), FileKind::Settings);
    if (info.ok()) {
        // With exceptions turned off, broken JSON gives a discarded value, which is not an array,
        // and the boards keep their defaults.
        auto doc = nlohmann::json::parse(info.text, nullptr, false);
        if (doc.is_array())
            for (size_t i = 0; i < doc.size() && i < loaded.size(); ++i) {
                const auto& e = doc[i];
                if (!e.is_object()) continue;
                if (e.contains("origin") && e["origin"] == "imported") loaded[i].origin = Origin::Imported;
                if (e.contains("best_ms") && e["best_ms"].is_number_integer()) {
                    const auto ms = e["best_ms"].get<std::int64_t>();
                    // Keeps the time within int, at most 2147483647. The -1 that Save writes for
                    // an unfinished board fails the test and leaves the default -1.
                    if (ms >= 0 && ms < (1LL << 31)) loaded[i].bestMs = static_cast<int>(ms);
                }
                if (e.contains("replay") && e["replay"].is_string()) loaded[i].replay = e["replay"].get<std::string>();
            }
    }
    levels_ = std::move(loaded);
    return true;
}

bool MyLevels::Save(std::string* error) {
    std::error_code ec;
    if (levels_.empty()) {
        // A level file holds at least one level: no boards, no files.
        fs::remove(LevelFile(), ec);
        fs::remove(InfoFile(), ec);
        return true;
    }
    nlohmann::json info = nlohmann::json::array();
    for (const MyLevel& m : levels_) {
        nlohmann::json e = {{"origin", m.origin == Origin::Imported ? "imported" : "mine"}, {"best_ms", m.bestMs}};
        if (!m.replay.empty()) e["replay"] = m.replay;
        info.push_back(std::move(e));
    }
    // Both files follow the order of levels_, which Load depends on. If the level file cannot be
    // written, the side file is not touched.
    return WriteFileAtomic(LevelFile(), WriteLevels(Boards()), error) &&
           WriteFileAtomic(InfoFile(), info.dump(2) + "\n", error);
}

namespace {
// Runs `change`, saves, and puts the list back when the save fails.
template <class F>
bool Change(std::vector<MyLevel>& levels, F&& change, const std::function<bool()>& save) {
    // A full copy of the list, so any kind of change can be taken back without code of its own.
    std::vector<MyLevel> before = levels;
    change();
    if (save()) return true;
    levels = std::move(before);
    return false;
}
}  // namespace

bool MyLevels::Add(const Level& level, Origin origin, std::string* error) {
    return Change(
        levels_,
        [&] {
            levels_.push_back({level, origin, -1, {}});
        },
        [&] { return Save(error); });
}

bool MyLevels::Replace(size_t index, const Level& level, std::string* error) {
    if (index >= levels_.size()) {
        if (error) *error = "no board " + std::to_string(index + 1);
        return false;
    }
    return Change(
        levels_,
        [&] {
            // The origin stays, but the time and replay belonged to the old board and are reset.
            levels_[index] = {level, levels_[index].origin, -1, {}};
        },
        [&] { return Save(error); });
}

bool MyLevels::Remove(size_t index, std::string* error) {
    if (index >= levels_.size()) {
        if (error) *error = "no board " + std::to_string(index + 1);
        return false;
    }
    return Change(
        levels_, [&] { levels_.erase(levels_.begin() + static_cast<std::ptrdiff_t>(index)); },
        [&] { return Save(error); });
}

bool MyLevels::RecordFinish(size_t index, int ms, const std::string& replay, std::string* error) {
    if (index >= levels_.size() || ms < 0) return false;
    // This reference holds during the change, which only assigns fields. A failed save replaces
    // the whole list, so m must not be used after Change returns.
    MyLevel& m = levels_[index];
    // A finish that is no faster counts as success without a save: with a best of 5000, a 5000
    // keeps the earlier replay and a 4000 replaces it.
    if (m.bestMs >= 0 && m.bestMs <= ms) return true;
    return Change(
        levels_,
        [&] {
            m.bestMs = ms;
            m.replay = replay;
        },
        [&] { return Save(error); });
}

int MyLevels::Import(const fs::path& file, const BoardRules& rules, std::string* error) {
    FileRead text = ReadFile(file, FileKind::Resource);
    if (!text.ok()) {
        if (error) *error = text.error;
        return -1;
    }
    ShareRead read = ReadShared(text.text, file.string(), rules);
    if (!read.ok()) {
        if (error) *error = read.error;
        return -1;
    }
    const size_t before = levels_.size();
    // The import is refused whole instead of being cut to fit: 194 boards plus 6 make 200 and
    // pass, 195 plus 6 do not.
    if (before + read.levels.size() > kMaxSharedLevels) {
        if (error) *error = file.string() + ": would make more than " + std::to_string(kMaxSharedLevels) + " boards";
        return -1;
    }
    const bool ok = Change(
        levels_,
        [&] {
            for (Level& l : read.levels) levels_.push_back({std::move(l), Origin::Imported, -1, {}});
        },
        [&] { return Save(error); });
    // The levels were moved out one by one, but the vector keeps its size, so the count is still
    // right.
    return ok ? static_cast<int>(read.levels.size()) : -1;
}

bool MyLevels::Export(const std::vector<size_t>& which, const fs::path& file, std::string* error) const {
    std::vector<Level> out;
    // An empty selection means all boards; an index given twice is written twice.
    if (which.empty()) out = Boards();
    for (size_t i : which) {
        if (i >= levels_.size()) {
            if (error) *error = "no board " + std::to_string(i + 1);
            return false;
        }
        out.push_back(levels_[i].level);
    }
    if (out.empty()) {
        if (error) *error = "no boards to export";
        return false;
    }
    // Never over the store itself.
    std::error_code ec;
    for (const fs::path& own : {LevelFile(), InfoFile()})
        if (fs::equivalent(file, own, ec)) {
            if (error) *error = file.string() + ": is the store of the player's boards";
            return false;
        }
    return WriteFileAtomic(file, WriteShared(out), error);
}

}  // namespace td::custom
