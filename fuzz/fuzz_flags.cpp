// Arbitrary argument lists (the input split at NUL bytes) through the
// command-line parsers of the game, the level tool and the stats tool. A
// refusal is one line that says why; what is accepted keeps to the ranges
// the programs document; the same arguments always parse the same way.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/options.h"
#include "tools/levels/args.h"
#include "tools/stats/args.h"

namespace {

bool OneLine(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

void Game(std::vector<std::string> args) {
    args.insert(args.begin(), "trackdraw");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    td::ProgramOptions opt, again;
    std::string error, error2;
    const bool ok = td::ParseArgs(static_cast<int>(args.size()), argv.data(), opt, error);
    if (ok != error.empty() || !OneLine(error)) std::abort();
    if (td::ParseArgs(static_cast<int>(args.size()), argv.data(), again, error2) != ok || error2 != error) std::abort();
    if (!ok) return;
    if (opt.width < 100 || opt.width > 8000 || opt.height < 100 || opt.height > 8000) std::abort();
    if (opt.stage && *opt.stage < 1) std::abort();
    if (!(opt.maxSeconds >= 0 && opt.maxSeconds < 1e7) || opt.soak < 0) std::abort();
    for (const auto& [t, file] : opt.screenshotsAt)
        if (!(t >= 0 && t < 1e7) || file.empty()) std::abort();
    if (!opt.until.empty() && opt.until != "finished" && opt.until != "next" && opt.until != "idle") std::abort();
    if (opt.scene.empty()) std::abort();
}

void Levels(const std::vector<std::string>& args) {
    td::levels::Options opt;
    std::string error;
    const td::levels::Parsed p = td::levels::ParseArgs(args, opt, error);
    if ((p == td::levels::Parsed::Bad) == error.empty() || !OneLine(error)) std::abort();
    if (p != td::levels::Parsed::Run) return;
    if (opt.command.empty()) std::abort();
    // No path option may be empty: it would quietly mean the default.
    for (const auto* slot : {&opt.resources, &opt.output, &opt.solutions, &opt.levels, &opt.dataDir})
        if (*slot && (*slot)->empty()) std::abort();
    for (const auto* slot : {&opt.count, &opt.first, &opt.days})
        if (*slot)
            if (auto n = td::levels::LevelNumber((*slot)->string(), 1000); n && (*n < 1 || *n > 1000)) std::abort();
    if (opt.timeLimit)
        if (auto s = td::levels::Seconds(opt.timeLimit->string()); s && !(*s > 0 && std::isfinite(*s))) std::abort();
}

void Stats(const std::vector<std::string>& args) {
    stats::Args out;
    std::string error;
    const stats::Parsed p = stats::ParseArgs(args, out, error);
    if ((p == stats::Parsed::Bad) == error.empty() || !OneLine(error)) std::abort();
    if (p == stats::Parsed::Run && out.sources.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size && args.size() <= 64; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    Game(args);
    Levels(args);
    Stats(args);
    return 0;
}
