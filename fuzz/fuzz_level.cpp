// Feeds arbitrary bytes to the level-file reader: the one-pass reader and
// the tree reader must give the same records, bit for bit, or the same
// error; whatever is accepted must survive a write and read back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "level/level.h"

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

}  // namespace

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
    return 0;
}
