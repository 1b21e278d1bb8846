/*
 * Sorts the argument list into an Options record in one left-to-right pass, and offers two strict
 * converters for values that arrive as text. ParseArgs does not judge what a value says: "--count
 * abc" passes here and is refused later, when a command hands the text to LevelNumber. Failures
 * come back as results the caller must test, either Parsed::Bad with a one-line message or an
 * empty optional.
 */
#include "args.h"

#include <cmath>
#include <cstdlib>

#include "base/log.h"

namespace td::levels {

Parsed ParseArgs(const std::vector<std::string>& args, Options& opt, std::string& error) {
    auto bad = [&](const std::string& why) {
        error = LogSafe(why);  // a value with a line break must not split the message
        return Parsed::Bad;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An empty value would quietly mean the default (the shipped resources).
        auto value = [&](std::optional<std::filesystem::path>& slot) {
            // The value is taken whatever it looks like, so "-o --seed" names a file called
            // --seed. Advancing i keeps the main loop from reading the value again as an argument.
            if (i + 1 >= args.size() || args[i + 1].empty()) return false;
            slot = std::filesystem::path(args[++i]);
            return true;
        };
        if (a == "--resources") {
            if (!value(opt.resources)) return bad("--resources needs a folder");
        } else if (a == "-o" || a == "--output") {
            if (!value(opt.output)) return bad("-o needs a file");
        } else if (a == "--solutions") {
            if (!value(opt.solutions)) return bad("--solutions needs a folder");
        } else if (a == "--levels") {
            if (!value(opt.levels)) return bad("--levels needs a file");
        } else if (a == "--time-limit") {
            if (!value(opt.timeLimit)) return bad("--time-limit needs seconds");
        } else if (a == "--count") {
            if (!value(opt.count)) return bad("--count needs a number");
        } else if (a == "--seed") {
            if (!value(opt.seed)) return bad("--seed needs a number");
        } else if (a == "--difficulty") {
            if (!value(opt.difficulty)) return bad("--difficulty needs easy, medium or hard");
        } else if (a == "--style") {
            if (!value(opt.style)) return bad("--style needs rim, inside, wall, gate, maze, four or lone");
        } else if (a == "--days") {
            if (!value(opt.days)) return bad("--days needs a number");
        } else if (a == "--data-dir") {
            if (!value(opt.dataDir)) return bad("--data-dir needs a folder");
        } else if (a == "--first") {
            if (!value(opt.first)) return bad("--first needs a level number");
        } else if (a == "-h" || a == "--help") {
            return Parsed::Help;
        } else if (a == "--version") {
            return Parsed::Version;
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" has size 1 and falls through to the command or a positional, while "-5"
            // ends here.
            return bad("unknown option " + a);
        } else if (opt.command.empty()) {
            opt.command = a;
        } else {
            opt.positional.push_back(a);
        }
    }
    if (opt.command.empty()) return bad("no command");
    return Parsed::Run;
}

std::optional<int> LevelNumber(const std::string& arg, int max) {
    // Digits only: strtol would also take " 7", "+7" and "7\n".
    if (arg.empty() || arg.size() > 9 || arg.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    // Nine digits reach at most 999999999, which fits even a 32-bit long, so strtol cannot
    // overflow. "0" passes the digit test and fails the range test.
    const long n = std::strtol(arg.c_str(), nullptr, 10);
    if (n < 1 || n > max) return std::nullopt;
    return static_cast<int>(n);
}

std::optional<double> Seconds(const std::string& arg) {
    char* end = nullptr;
    const double v = std::strtod(arg.c_str(), &end);
    // The end pointer catches trailing text such as "5s"; !(v > 0) also refuses NaN, which v <= 0
    // would let by; isfinite refuses an overflow such as "1e999".
    if (arg.empty() || end != arg.c_str() + arg.size() || !(v > 0) || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace td::levels
