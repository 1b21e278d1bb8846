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

#include <nlohmann/json.hpp>

namespace stats {

struct Quartiles {
    double q1 = 0, median = 0, q3 = 0;
};
// Linear interpolation between the closest ranks; nothing for no samples.
std::optional<Quartiles> QuartilesOf(std::vector<double> v);

// Players are counted once per level however often they start it; the
// raw starts and finishes stay beside them as plays.
struct LevelRow {
    std::int64_t starts = 0, finishes = 0;
    std::int64_t playersStarted = 0, playersFinished = 0;
    std::vector<double> times;  // "time" of each "game_finish" that had one
};
// Players whose furthest level was this one: still in it, or finished it
// and started nothing after.
struct StopRow {
    std::int64_t during = 0, after = 0;
};
struct AttributionRow {
    std::int64_t players = 0, starts = 0, finishes = 0;
    std::int64_t finishers = 0;  // players who finished at least one level
};
// One A/B variant ("-" for players whose events name none).
struct VariantRow {
    std::int64_t players = 0, sessions = 0;
    std::int64_t levelStarted = 0, levelFinished = 0;  // (player, level) pairs
    std::int64_t d1Eligible = 0, d1 = 0, d7Eligible = 0, d7 = 0;
    std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> funnel;  // level -> players started, finished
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

// One event as every source gives it: the local log's line, or a stored row.
struct Event {
    double ts = 0;
    std::string name;      // an event, or
    std::string property;  // a user property
    std::string value;     // its value
    nlohmann::json params = nlohmann::json::object();
};

// A new session starts after this much silence.
inline constexpr double kSessionGap = 30 * 60;

struct Report {
    std::int64_t players = 0;
    std::int64_t sessions = 0;
    double first = 0, last = 0;  // the period the events cover (unix seconds); valid when events > 0
    std::int64_t events = 0;
    std::int64_t playersInLevels = 0;  // those who started a level at all
    std::map<std::int64_t, LevelRow> levels;
    std::map<std::int64_t, StopRow> stops;
    std::map<std::pair<std::string, std::string>, AttributionRow> attribution;  // (campaign, source)
    std::map<std::string, AdTypeRow> adTypes;
    std::map<std::string, AdLoadRow> adLoads;
    std::map<std::string, NetRow> network;
    std::map<std::string, VariantRow> variants;
    std::int64_t skipped = 0;  // lines that were not events (partial, foreign)
    std::int64_t absurd = 0;   // times outside 0..kMaxSeconds, left out of the figures
    // Per player: the variant and the days (since the epoch, UTC) with events;
    // retention is decided once the last day of the whole period is known.
    struct Days {
        std::string variant;
        std::vector<std::int64_t> days;
    };
    std::vector<Days> activity;
};

// Adds one player's events (any order; they are sorted by time, keeping
// the given order among equal times).
void AddPlayer(std::vector<Event> events, Report& r);
// Day-1 and day-7 retention per variant (and "all"), from r.activity.
void FinishRetention(Report& r);
// The event an object (a log line) describes; false when it is none.
bool ToEvent(const nlohmann::json& j, Event& e);

// One player's events (JSON lines, as the game appends them); lines that
// are not events are counted in `skipped`.
inline constexpr double kMaxSeconds = 1e6;  // a time past this (about 11 days) is no real measurement
void ReadPlayerLog(std::string_view text, Report& r);

// One source per player: a data folder (its analytics/events.jsonl) or an
// events file. Returns false with `error` (one line) for an unreadable source.
bool ReadSources(const std::vector<std::filesystem::path>& sources, Report& out, std::string& error);

// A collector's store (sqlite:FILE, clickhouse://...): each installation is
// one player. Call FinishRetention after the last source.
bool ReadStore(const std::string& spec, Report& r, std::string& error);

// Shared cell formatting: "66.7%", "15.25 s", "-" for nothing.
std::string Rate(std::int64_t part, std::int64_t whole);
std::string Seconds(double s);
std::string Count(std::int64_t n);
std::string Retention(std::int64_t kept, std::int64_t eligible);  // "33.3% of 3", "-" when none could return
// Sums over levels and variants.
struct Totals {
    std::int64_t starts = 0, finishes = 0, playerStarts = 0, playerFinishes = 0;
    std::int64_t d1 = 0, d1Eligible = 0, d7 = 0, d7Eligible = 0;
};
Totals TotalsOf(const Report& r);
inline constexpr const char* kOrganic = "(organic)";

// A table as both outputs show it: a title, a header and rows of cells.
struct Table {
    std::string title;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};
struct Tables {
    Table levels, stops, attribution, adTypes, adLoads, network;
    Table variants, variantFunnel;
};
std::string Period(const Report& r);  // "2027-01-01 10:00 to 2027-01-08 08:00 UTC (7.9 days)"
Tables MakeTables(const Report& r);

void WriteText(const Report& r, std::ostream& out);
void WriteHtml(const Report& r, std::ostream& out);

}  // namespace stats
