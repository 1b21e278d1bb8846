// trackdraw-stats: the operator's report from the analytics events the game
// wrote — per level starts, finishes, completion and time to finish, where
// players stop, attribution, ads and network state — as text, and with
// --html FILE also as one self-contained page.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "args.h"
#include "files/output.h"
#include "report.h"

namespace {

const char* kUsage =
    "usage: trackdraw-stats [--html FILE] [--from] SOURCE...\n"
    "Each SOURCE is one player's data dir (its analytics/events.jsonl), an events\n"
    "file, or a collector's store: sqlite:FILE or\n"
    "clickhouse://HOST:PORT/DB[?cluster=NAME&nodes=H:P,...] (every installation in\n"
    "it is one player).\n"
    "Prints per level the starts, finishes, completion rate and the median and\n"
    "quartiles of the \"time\" of \"game_finish\"; where players stop; players by\n"
    "campaign and source; ads by type and loads by position; network states.\n"
    "  --html FILE   also write the report as one self-contained HTML page\n"
    "  --help, --version\n";

int Usage(const std::string& why) {
    std::cerr << "trackdraw-stats: " << why << " (see --help)\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    stats::Args args;
    std::string argsError;
    switch (stats::ParseArgs(std::vector<std::string>(argv + 1, argv + argc), args, argsError)) {
        case stats::Parsed::Help: std::fputs(kUsage, stdout); return 0;
        case stats::Parsed::Version: std::fputs("trackdraw-stats " TD_VERSION "\n", stdout); return 0;
        case stats::Parsed::Bad: return Usage(argsError);
        case stats::Parsed::NoSources: std::fputs(kUsage, stderr); return 2;
        case stats::Parsed::Run: break;
    }
    const std::vector<std::filesystem::path>& sources = args.sources;
    const std::string& html = args.html;
    const bool htmlGiven = args.htmlGiven;
    // The page is never one of the sources, nor written over anything but a file.
    for (const auto& s : sources) {
        if (s.string().rfind("sqlite:", 0) == 0) td::ProtectOutputFile(s.string().substr(7));
        td::ProtectOutputFile(s);
        td::ProtectOutputFile(s / "analytics" / "events.jsonl");
    }
    td::OutputOptions pageOpt;
    pageOpt.what = "trackdraw-stats: --html";
    if (htmlGiven)
        if (std::string why = td::OutputRefusal(html, pageOpt); !why.empty()) {
            std::cerr << why << "\n";
            return 2;
        }
    stats::Report report;
    std::string error;
    if (!stats::ReadSources(sources, report, error)) {
        std::cerr << "trackdraw-stats: " << error << "\n";
        return 2;
    }
    stats::WriteText(report, std::cout);
    if (htmlGiven) {
        // Whole or not at all: a page is put in place only once complete.
        std::ostringstream page;
        stats::WriteHtml(report, page);
        if (!td::WriteOutput(html, page.str(), &error, pageOpt)) {
            std::cerr << error << "\n";
            return 2;
        }
    }
    if (report.skipped > 0) std::cerr << "trackdraw-stats: skipped " << report.skipped << " unreadable line(s)\n";
    if (report.absurd > 0)
        std::cerr << "trackdraw-stats: left out " << report.absurd << " time(s) outside 0 to " << stats::kMaxSeconds
                  << " s\n";
    return 0;
}
