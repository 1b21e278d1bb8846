// trackdraw-stats: per-level starts, finishes, completion rate and median
// play time from the analytics events a run of the game wrote.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct LevelStats {
    std::int64_t starts = 0;
    std::int64_t finishes = 0;
    std::vector<double> times;  // "time" of each "game_finish" that carried one
};

const char* kUsage =
    "usage: trackdraw-stats <data dir | events.jsonl>\n"
    "Prints, per level number, the logged starts and finishes, the completion\n"
    "rate and the median \"time\" (seconds) of \"game_finish\".\n";

// The level number of an event line, when it is a level event at all.
bool StageOf(const nlohmann::json& params, std::int64_t& stage) {
    if (!params.is_object()) return false;
    auto it = params.find("stage");
    if (it == params.end() || !it->is_number_integer()) return false;
    stage = it->get<std::int64_t>();
    return true;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
        std::fputs(kUsage, argc == 2 ? stdout : stderr);
        return argc == 2 ? 0 : 2;
    }
    fs::path path = argv[1];
    std::error_code ec;
    if (fs::is_directory(path, ec)) path = path / "analytics" / "events.jsonl";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "trackdraw-stats: cannot read " << path.string() << "\n";
        return 2;
    }

    std::map<std::int64_t, LevelStats> levels;
    std::int64_t skipped = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // A crash mid-write leaves a partial line; user-property lines and
        // other events are simply not level events.
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded() || !j.is_object()) {
            ++skipped;
            continue;
        }
        auto name = j.find("name");
        auto params = j.find("params");
        if (name == j.end() || !name->is_string() || params == j.end()) continue;
        const std::string& n = name->get_ref<const std::string&>();
        if (n != "game_start" && n != "game_finish") continue;
        std::int64_t stage = 0;
        if (!StageOf(*params, stage)) {
            ++skipped;
            continue;
        }
        LevelStats& s = levels[stage];
        if (n == "game_start") {
            ++s.starts;
        } else {
            ++s.finishes;
            auto t = params->find("time");
            if (t != params->end() && t->is_number()) s.times.push_back(t->get<double>());
        }
    }

    std::printf("%-8s %8s %9s %11s %13s\n", "level", "starts", "finishes", "completion", "median time");
    for (const auto& [stage, s] : levels) {
        char rate[32] = "-";
        if (s.starts > 0)
            std::snprintf(rate, sizeof rate, "%.1f%%", 100.0 * static_cast<double>(s.finishes) / static_cast<double>(s.starts));
        char median[32] = "-";
        if (!s.times.empty()) std::snprintf(median, sizeof median, "%.2f s", Median(s.times));
        std::printf("%-8lld %8lld %9lld %11s %13s\n", static_cast<long long>(stage), static_cast<long long>(s.starts),
                    static_cast<long long>(s.finishes), rate, median);
    }
    if (levels.empty()) std::printf("(no level events in %s)\n", path.string().c_str());
    if (skipped > 0) std::cerr << "trackdraw-stats: skipped " << skipped << " unreadable line(s) in " << path.string() << "\n";
    return 0;
}
