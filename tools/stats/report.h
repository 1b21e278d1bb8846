#pragma once
// The operator's report: every figure trackdraw-stats prints, computed once
// from the analytics events of one or more players, and the formatting both
// the text and the HTML page use, so they always show the same numbers.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stats {

struct Quartiles {
    double q1 = 0, median = 0, q3 = 0;
};
// Linear interpolation between the closest ranks; nothing for no samples.
std::optional<Quartiles> QuartilesOf(std::vector<double> v);

struct LevelRow {
    std::int64_t starts = 0, finishes = 0;
    std::vector<double> times;  // "time" of each "game_finish" that had one
};
// Players whose furthest level was this one: still in it, or finished it
// and started nothing after.
struct StopRow {
    std::int64_t during = 0, after = 0;
};
struct AttributionRow {
    std::int64_t players = 0, starts = 0, finishes = 0;
};
// "ruxo_ad_event" by ad type: readiness queries, shows, clicks.
struct AdTypeRow {
    std::int64_t queries = 0, queriesReady = 0, shows = 0, showsReady = 0, clicks = 0;
};
// The mediation's loads by position.
struct AdLoadRow {
    std::int64_t loaded = 0, failed = 0, delayed = 0;
    std::vector<double> loadTimes;
};
// "ad_netstate" reports, and ad events logged in each network state.
struct NetRow {
    std::int64_t reports = 0, adEvents = 0;
    std::vector<double> delays;
};

struct Report {
    std::int64_t players = 0;
    std::int64_t playersInLevels = 0;  // those who started a level at all
    std::map<std::int64_t, LevelRow> levels;
    std::map<std::int64_t, StopRow> stops;
    std::map<std::pair<std::string, std::string>, AttributionRow> attribution;  // (campaign, source)
    std::map<std::string, AdTypeRow> adTypes;
    std::map<std::string, AdLoadRow> adLoads;
    std::map<std::string, NetRow> network;
    std::int64_t skipped = 0;  // lines that were not events (partial, foreign)
};

// One player's events (JSON lines, as the game appends them); lines that
// are not events are counted in `skipped`.
void ReadPlayerLog(std::string_view text, Report& r);

// One source per player: a data folder (its analytics/events.jsonl) or an
// events file. Returns false with `error` (one line) for an unreadable source.
bool ReadSources(const std::vector<std::filesystem::path>& sources, Report& out, std::string& error);

// Shared cell formatting: "66.7%", "15.25 s", "-" for nothing.
std::string Rate(std::int64_t part, std::int64_t whole);
std::string Seconds(double s);
std::string Count(std::int64_t n);
inline constexpr const char* kOrganic = "(organic)";

// A table as both outputs show it: a title, a header and rows of cells.
struct Table {
    std::string title;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};
struct Tables {
    Table levels, stops, attribution, adTypes, adLoads, network;
};
Tables MakeTables(const Report& r);

void WriteText(const Report& r, std::ostream& out);
void WriteHtml(const Report& r, std::ostream& out);

}  // namespace stats
