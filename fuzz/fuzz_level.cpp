// Feeds arbitrary bytes to the level-file reader: the one-pass reader and
// the tree reader must give the same records, bit for bit, or the same
// error; whatever is accepted must survive a write and read back equal.
// What is read then goes through the checks the level tool's check runs,
// and the game, reading the same text, must refuse it exactly when they
// find something, with the first finding's line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "files/resources.h"
#include "game_components.h"
#include "level/level.h"
#include "level/level_content.h"
#include "level/load_level.h"
#include "level/stage_manager.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace {

// == would take -0 for 0.
bool Same(const td::Vec3& a, const td::Vec3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool Same(const std::vector<td::Level>& a, const std::vector<td::Level>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const td::Level& x = a[i];
        const td::Level& y = b[i];
        if (x.stations.size() != y.stations.size() || x.obstacles.size() != y.obstacles.size() ||
            x.betweenStations.size() != y.betweenStations.size())
            return false;
        for (size_t k = 0; k < x.stations.size(); ++k)
            if (x.stations[k].type != y.stations[k].type || !Same(x.stations[k].start, y.stations[k].start) ||
                !Same(x.stations[k].end, y.stations[k].end))
                return false;
        for (size_t k = 0; k < x.obstacles.size(); ++k)
            if (x.obstacles[k].type != y.obstacles[k].type || !Same(x.obstacles[k].position, y.obstacles[k].position))
                return false;
        for (size_t k = 0; k < x.betweenStations.size(); ++k)
            if (!Same(x.betweenStations[k], y.betweenStations[k])) return false;
    }
    return true;
}

// Findings name a level of the file in one line.
void CheckFindings(const std::vector<td::LevelProblem>& problems, std::size_t levels) {
    for (const td::LevelProblem& p : problems)
        if (p.level < 1 || static_cast<std::size_t>(p.level) > levels || p.reason.empty() ||
            p.reason.find_first_of("\r\n") != std::string::npos)
            std::abort();
}

std::string g_text;      // what the game's level loader reads
std::string g_lastLine;  // the last line logged

void Sink(td::LogLevel, const std::string& line) {
    if (line.find_first_of("\r\n") != std::string::npos) std::abort();
    g_lastLine = line;
}

bool EndsWith(const std::string& said, const std::string& why) {
    return said.size() >= why.size() && said.compare(said.size() - why.size(), why.size(), why) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    td::Log::SetSink(Sink);
    td::Resources::SetRoot(TD_SOURCE_RESOURCES);
    td::RegisterEngineComponents();
    td::RegisterGameComponents();
    td::StageManager::SetLevelTextLoader([](const std::string&) { return std::optional<std::string>(g_text); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    td::LevelReadResult r = td::ReadLevels(text, "fuzz.json");
    if (r.ok() == r.levels.empty()) std::abort();
    td::LevelReadResult tree = td::ReadLevelsTree(text, "fuzz.json");
    if (r.error != tree.error || !Same(r.levels, tree.levels)) std::abort();
    if (auto scanned = td::ScanLevels(text); scanned && (!tree.ok() || !Same(*scanned, tree.levels))) std::abort();
    if (!r.ok()) return 0;
    td::LevelReadResult back = td::ReadLevels(td::WriteLevels(r.levels), "fuzz.json");
    if (!back.ok() || !(back.levels == r.levels)) std::abort();

    static const td::TemplateExists exists = td::TemplatesUnderResourceRoot();
    const std::vector<td::LevelProblem> problems = td::RefusedLevelProblems(r.levels, exists);
    CheckFindings(problems, r.levels.size());
    g_text.assign(text);
    td::StageManager::ResetForTests();
    const td::StageManager& game = td::StageManager::Instance();
    // The game reads a level as it comes up (the one on the board at load,
    // the rest when asked for) and refuses exactly the levels the check
    // finds something in, each with the check's first line for it.
    auto firstFor = [&](int level) -> const td::LevelProblem* {
        for (const td::LevelProblem& p : problems)
            if (p.level == level) return &p;
        return nullptr;
    };
    if (const td::LevelProblem* p = firstFor(1)) {
        if (game.LoadError().empty() || !EndsWith(game.LoadError(), p->reason)) std::abort();
    } else {
        if (!game.LoadError().empty()) std::abort();
        if (game.Count() != static_cast<int>(r.levels.size())) std::abort();
        for (int i = 1; i < game.Count(); ++i) {
            const td::LevelProblem* q = firstFor(i + 1);
            g_lastLine.clear();
            if ((game.LevelAt(i) == nullptr) != (q != nullptr)) std::abort();
            if (q && !EndsWith(g_lastLine, q->reason)) std::abort();
        }
        if (problems.empty()) {
            td::Scene scene;  // the obstacle templates are read through a scene
            CheckFindings(td::ObstaclesPastTheFrame(r.levels), r.levels.size());
        }
    }
    td::StageManager::ResetForTests();
    return 0;
}
