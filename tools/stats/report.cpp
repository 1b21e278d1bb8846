/*
 * Turns analytics events into the figures of the report and prints them as text. ReadSources sends
 * each source to ReadPlayerLog or ReadStore, and both hand one player's events at a time to
 * AddPlayer, which sorts them, runs ReadEvent over each and folds the result into the shared
 * Report. Retention depends on the last day of the whole period, so FinishRetention must run after
 * the last source and before MakeTables or TotalsOf read the variants. Those two only read the
 * Report; WriteText lays out the cells and sums they return.
 */
#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <ostream>

#include "files/read_file.h"
#include "store.h"

namespace stats {
namespace fs = std::filesystem;
using nlohmann::json;

std::optional<Quartiles> QuartilesOf(std::vector<double> v) {
    // Must come first: with no samples, v.size() - 1 below would wrap around to a huge index.
    if (v.empty()) return std::nullopt;
    std::sort(v.begin(), v.end());
    auto at = [&](double p) {
        // For samples 1, 2, 3, 4 and p = 0.25, pos is 0.75, so the result lies three quarters of
        // the way from v[0] to v[1]: 1.75. The median is 2.5 and q3 is 3.25.
        const double pos = p * static_cast<double>(v.size() - 1);
        const std::size_t lo = static_cast<std::size_t>(pos);
        // Keeps the upper neighbour inside the vector: a single sample has lo = 0 and hi = 0, so
        // all three quartiles equal it.
        const std::size_t hi = std::min(lo + 1, v.size() - 1);
        return v[lo] + (v[hi] - v[lo]) * (pos - static_cast<double>(lo));
    };
    return Quartiles{at(0.25), at(0.5), at(0.75)};
}

std::string Rate(std::int64_t part, std::int64_t whole) {
    // A zero whole gives a dash, which keeps "no data" apart from a real 0.0% and avoids the
    // division by zero.
    if (whole <= 0) return "-";
    char b[32];
    std::snprintf(b, sizeof b, "%.1f%%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return b;
}

std::string Seconds(double s) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f s", s);
    return b;
}

std::string Count(std::int64_t n) { return std::to_string(n); }

std::string Retention(std::int64_t kept, std::int64_t eligible) {
    return eligible > 0 ? Rate(kept, eligible) + " of " + Count(eligible) : "-";
}

namespace {

// The default stands in for a missing key or a value that is not a string. A key that holds an
// empty string returns that empty string, not the default.
std::string Str(const json& params, const char* key, const std::string& def = "") {
    auto it = params.find(key);
    return it != params.end() && it->is_string() ? it->get<std::string>() : def;
}
std::optional<double> Num(const json& params, const char* key) {
    auto it = params.find(key);
    if (it == params.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}
// A time or delay in seconds, or nullopt; a non-finite or absurd one is
// counted so the report can say it left it out.
std::optional<double> Duration(const json& params, const char* key, Report& r) {
    auto v = Num(params, key);
    // A missing or non-numeric value is simply no sample and is not counted as absurd.
    if (!v) return v;
    if (!std::isfinite(*v) || *v < 0 || *v > kMaxSeconds) {
        ++r.absurd;
        return std::nullopt;
    }
    return v;
}
// Booleans arrive as true/false or as the strings "True"/"False".
bool Truthy(const json& params, const char* key) {
    auto it = params.find(key);
    if (it == params.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    // Only these two spellings count as true; any other string is false.
    if (it->is_string()) return it->get<std::string>() == "True" || it->get<std::string>() == "true";
    // A non-zero integer is true as well, while a fractional number, null, array or object is
    // false.
    return it->is_number_integer() && it->get<std::int64_t>() != 0;
}

// What one player's events say.
struct Player {
    std::int64_t starts = 0, finishes = 0;
    std::int64_t furthest = 0;  // highest level started
    // Refers to the level in furthest alone, and is cleared whenever that level is started again
    // or a higher one is started.
    bool finishedFurthest = false;
    std::string campaign, source, variant;
    std::map<std::int64_t, std::pair<bool, bool>> levels;  // started, finished
};

// Relies on AddPlayer calling it in time order: which campaign, source and variant win, and
// whether the furthest level counts as finished, all depend on it. Plays, times and ad figures go
// straight to the report; what must be counted once per player is gathered in p first.
void ReadEvent(const Event& e, Report& r, Player& p) {
    if (!e.property.empty()) {
        // The first non-empty campaign and source stick, so later values do not move the player to
        // another row.
        if (e.property == "utm_campaign" && p.campaign.empty()) p.campaign = e.value;
        if (e.property == "utm_source" && p.source.empty()) p.source = e.value;
        // Here the last non-empty value wins, the opposite of the campaign, and all of the
        // player's sessions and levels go to that variant.
        if (e.property == "variant_name" && !e.value.empty()) p.variant = e.value;
        return;
    }
    const json& params = e.params;
    const std::string& n = e.name;
    if (n == "game_start" || n == "game_finish") {
        auto st = params.find("stage");
        // The stage must be a JSON integer: 3 is accepted, while 3.0 and "3" are counted as
        // skipped and change no level.
        if (st == params.end() || !st->is_number_integer()) {
            ++r.skipped;
            return;
        }
        const std::int64_t stage = st->get<std::int64_t>();
        LevelRow& row = r.levels[stage];
        if (n == "game_start") {
            ++row.starts;
            ++p.starts;
            p.levels[stage].first = true;
            // Equality matters: start 5, finish 5, start 5 again leaves the player "in the level"
            // at 5. A later replay of level 3 leaves both fields alone.
            if (stage >= p.furthest) {
                p.furthest = stage;
                p.finishedFurthest = false;
            }
        } else {
            ++row.finishes;
            ++p.finishes;
            p.levels[stage].second = true;
            // A finish without a usable time still counts as a finish; it only adds no sample to
            // the median and quartiles.
            if (auto t = Duration(params, "time", r)) row.times.push_back(*t);
            if (stage == p.furthest) p.finishedFurthest = true;
        }
    } else if (n == "custom_attribution_confirm") {
        // Fills only what is still empty, so an earlier user property or confirmation keeps its
        // value.
        if (p.campaign.empty()) p.campaign = Str(params, "campaign");
        if (p.source.empty()) p.source = Str(params, "source");
    } else if (n == "ruxo_ad_event") {
        AdTypeRow& a = r.adTypes[Str(params, "ad_type", "-")];
        const std::string type = Str(params, "event_type");
        const bool ready = Truthy(params, "ready");
        if (type == "is_ready") {
            ++a.queries;
            // The bool adds 0 or 1, so queriesReady never exceeds queries.
            a.queriesReady += ready;
        } else if (type == "show") {
            ++a.shows;
            a.showsReady += ready;
        } else if (type == "click") {
            ++a.clicks;
        }
        // Runs for each "ruxo_ad_event", including event types that none of the branches above
        // count.
        ++r.network[Str(params, "netstate", "-")].adEvents;
    } else if (n == "ad_load_success" || n == "ad_load_failed" || n == "ad_load_delay") {
        AdLoadRow& a = r.adLoads[Str(params, "position", "-")];
        // A delay is neither a load nor a failure, so it returns before touching the two counts
        // behind the fill rate or the load times.
        if (n == "ad_load_delay") {
            ++a.delayed;
            return;
        }
        // The conditional picks the counter itself, not a copy, so the increment lands in the row.
        // Load times are then taken from successes and failures alike.
        ++(n == "ad_load_success" ? a.loaded : a.failed);
        if (auto t = Duration(params, "load_time", r)) a.loadTimes.push_back(*t);
    } else if (n == "ad_netstate") {
        // Shares its map with the ad events above: the state is under "ad_state" here and
        // "netstate" there, and equal strings meet in one row.
        NetRow& net = r.network[Str(params, "ad_state", "-")];
        ++net.reports;
        if (auto v = Duration(params, "value", r)) net.delays.push_back(*v);
    }
}

// A damaged log's time past any calendar still falls on a day (the first or
// the last one there can be), never on a cast that does not fit.
std::int64_t DayOf(double ts) {
    constexpr double kFar = 1e15;
    // Rounds down, so second 86399 is day 0, 86400 is day 1 and -1 is day -1; a plain cast would
    // put -1 on day 0.
    const double day = std::floor(ts / 86400.0);
    // The comparison is negated so that a NaN, for which each comparison is false, is caught here
    // before the cast.
    if (!(day > -kFar)) return static_cast<std::int64_t>(-kFar);
    if (!(day < kFar)) return static_cast<std::int64_t>(kFar);
    return static_cast<std::int64_t>(day);
}

}  // namespace

bool ToEvent(const json& j, Event& e) {
    if (!j.is_object()) return false;
    auto ts = j.find("ts");
    // An event without a numeric time is kept and given time 0.
    e.ts = ts != j.end() && ts->is_number() ? ts->get<double>() : 0;
    // Tested before the name: an object that has both is taken as a user property, and its name
    // and params are not read.
    if (auto up = j.find("user_property"); up != j.end() && up->is_string()) {
        e.property = up->get<std::string>();
        e.value = Str(j, "value");
        return true;
    }
    auto name = j.find("name");
    if (name == j.end() || !name->is_string()) return false;
    e.name = name->get<std::string>();
    auto pit = j.find("params");
    // Params of another type are ignored and e.params stays the empty object, so the event still
    // counts but its lookups find nothing.
    if (pit != j.end() && pit->is_object()) e.params = *pit;
    return true;
}

// Call it once per player with all of that player's events: each call adds one to the players,
// even when the list is empty, and starts sessions and levels afresh.
void AddPlayer(std::vector<Event> events, Report& r) {
    // Stability matters when a start and a finish share a timestamp: if the finish came first, the
    // start after it would clear finishedFurthest and the player would seem stuck in the level.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.ts < b.ts; });
    Player p;
    std::int64_t sessions = 0;
    Report::Days days;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        // The gap must exceed the limit: events at 0, 1800 and 3601 seconds have gaps of 1800 and
        // 1801, which makes two sessions.
        if (i == 0 || e.ts - events[i - 1].ts > kSessionGap) ++sessions;
        const std::int64_t day = DayOf(e.ts);
        // Since the events are sorted, comparing with the last day is enough to keep the list
        // ascending and free of duplicates, as the binary search in FinishRetention requires.
        if (days.days.empty() || days.days.back() != day) days.days.push_back(day);
        // The first event of the whole report seeds both ends; otherwise the initial zeros would
        // pull the start of the period back to 1970.
        if (r.events == 0) r.first = r.last = e.ts;
        r.first = std::min(r.first, e.ts);
        r.last = std::max(r.last, e.ts);
        ++r.events;
        ReadEvent(e, r, p);
    }
    ++r.players;
    r.sessions += sessions;
    const std::string variant = p.variant.empty() ? "-" : p.variant;
    VariantRow& v = r.variants[variant];
    ++v.players;
    v.sessions += sessions;
    // Turns plays into players: three starts and two finishes of level 2 have already added 3 and
    // 2 to the plays, and add just 1 and 1 here.
    for (const auto& [level, sf] : p.levels) {
        LevelRow& row = r.levels[level];
        row.playersStarted += sf.first;
        // A finish counts only if the same player also started the level, so finished never
        // exceeds started and completion stays at or below 100%.
        row.playersFinished += sf.first && sf.second;
        auto& f = v.funnel[level];
        f.first += sf.first;
        f.second += sf.first && sf.second;
        v.levelStarted += sf.first;
        v.levelFinished += sf.first && sf.second;
    }
    // A player who started no level above 0 gets no stop row and is left out of the base for the
    // shares.
    if (p.furthest > 0) {
        ++r.playersInLevels;
        StopRow& s = r.stops[p.furthest];
        ++(p.finishedFurthest ? s.after : s.during);
    }
    AttributionRow& a = r.attribution[{p.campaign.empty() ? kOrganic : p.campaign, p.source.empty() ? "-" : p.source}];
    ++a.players;
    a.starts += p.starts;
    a.finishes += p.finishes;
    a.finishers += p.finishes > 0;
    // A player without events has no first day, and FinishRetention takes the front of each list
    // without checking.
    if (!days.days.empty()) {
        days.variant = variant;
        r.activity.push_back(std::move(days));
    }
}

// Can be called again after more players are added, because it recounts from r.activity each time.
void FinishRetention(Report& r) {
    // Cleared before the early return, so repeated calls do not add up.
    for (auto& [name, v] : r.variants) v.d1Eligible = v.d1 = v.d7Eligible = v.d7 = 0;
    if (r.events == 0) return;
    // A player counts for day N once the period reaches N days past their first.
    const std::int64_t lastDay = DayOf(r.last);
    for (const Report::Days& d : r.activity) {
        VariantRow& v = r.variants[d.variant];
        const std::int64_t first = d.days.front();
        // Asks for activity on exactly the nth day after the first, not on or before it. With days
        // 100, 101 and 105 and a period ending on day 107, the player counts as kept for day 1 but
        // only as eligible for day 7.
        auto active = [&](std::int64_t n) { return std::binary_search(d.days.begin(), d.days.end(), first + n); };
        // Without this check, players who arrived on the last day would count as lost before they
        // had a chance to return.
        if (lastDay >= first + 1) {
            ++v.d1Eligible;
            v.d1 += active(1);
        }
        if (lastDay >= first + 7) {
            ++v.d7Eligible;
            v.d7 += active(7);
        }
    }
}

void ReadPlayerLog(std::string_view text, Report& r) {
    std::vector<Event> events;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        // A last line without a newline is still handled: the rest becomes empty, which ends the
        // loop after this pass.
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        // Blank lines are passed over without counting as skipped.
        if (line.empty()) continue;
        // A crash mid-write leaves a partial line.
        json j;
        std::string error;
        Event e;
        if (!td::ParseJson(line, j, error) || !ToEvent(j, e)) {
            ++r.skipped;
            continue;
        }
        events.push_back(std::move(e));
    }
    // Runs even when no line was usable, so an empty log is still one player, with no sessions.
    AddPlayer(std::move(events), r);
}

// Stops at the first source that fails. The report then holds the sources read so far without
// their retention, so it should not be printed.
bool ReadSources(const std::vector<fs::path>& sources, Report& r, std::string& error) {
    for (fs::path path : sources) {
        if (td::store::IsStoreSpec(path.string())) {
            if (!ReadStore(path.string(), r, error)) return false;
            continue;
        }
        std::error_code ec;
        // The error_code form does not throw; a path that does not exist goes on to ReadFile,
        // whose error names the problem.
        if (fs::is_directory(path, ec)) path = path / "analytics" / "events.jsonl";
        td::FileRead read = td::ReadFile(path, td::FileKind::Log);
        if (!read.ok()) {
            error = "cannot read " + read.error;
            return false;
        }
        ReadPlayerLog(read.text, r);
    }
    // Once, after the loop: each source can move the end of the period and so change who is
    // eligible.
    FinishRetention(r);
    return true;
}

bool ReadStore(const std::string& spec, Report& r, std::string& error) {
    // Rows come ordered by installation: one player ends where the next begins.
    std::string current;
    std::vector<Event> events;
    bool any = false;
    const bool ok = td::store::ReadAll(
        spec,
        [&](td::store::Row&& row) {
            // The any flag, not an empty current, marks the first row, so no empty player is added
            // before it.
            if (any && row.installation != current) {
                AddPlayer(std::move(events), r);
                // A moved-from vector is valid but its contents are unspecified, so it is cleared
                // before the next player's events go in.
                events.clear();
            }
            any = true;
            current = row.installation;
            Event e;
            e.ts = row.ts;
            e.name = std::move(row.name);
            e.property = std::move(row.property);
            e.value = std::move(row.value);
            // With exceptions off, text that does not parse gives a discarded value, which is not
            // an object; the event is then kept with empty params.
            json p = json::parse(row.params, nullptr, false);
            if (p.is_object()) e.params = std::move(p);
            events.push_back(std::move(e));
        },
        error);
    // The last player has no following row to trigger the call above. This also runs after a
    // failed read, adding the events received up to then.
    if (any) AddPlayer(std::move(events), r);
    if (!ok) error = "cannot read " + spec + ": " + error;
    return ok;
}

std::string Period(const Report& r) {
    if (r.events == 0) return "-";
    auto stamp = [](double ts) {
        // Past any calendar (a damaged log): said so, not cast into nonsense.
        if (!(std::fabs(ts) < 1e12)) return std::string("(time out of range)");
        // Rounds down, so a fractional time before 1970 does not move forward to the next second.
        const std::time_t t = static_cast<std::time_t>(std::floor(ts));
        std::tm tm{};
        if (!gmtime_r(&t, &tm)) return std::string("(time out of range)");
        char b[32];
        std::strftime(b, sizeof b, "%Y-%m-%d %H:%M", &tm);
        return std::string(b);
    };
    char days[48];
    // Elapsed time, not calendar days touched: 36 hours shows as 1.5 days.
    std::snprintf(days, sizeof days, " UTC (%.1f days)", (r.last - r.first) / 86400.0);
    return stamp(r.first) + " to " + stamp(r.last) + days;
}

// Formats each figure into its final string here, so the writers need no arithmetic. Rows follow
// the maps' key order: levels ascending, names in byte order.
Tables MakeTables(const Report& r) {
    Tables t;
    t.levels = {
        "Levels: players who started and finished each, plays and time to finish",
        {"level", "players started", "players finished", "completion", "starts", "finishes", "median time", "q1", "q3"},
        {}};
    for (const auto& [level, row] : r.levels) {
        // Empty when no finish of this level had a usable time; the three time cells then show a
        // dash.
        auto q = QuartilesOf(row.times);
        t.levels.rows.push_back({Count(level), Count(row.playersStarted), Count(row.playersFinished),
                                 Rate(row.playersFinished, row.playersStarted), Count(row.starts), Count(row.finishes),
                                 q ? Seconds(q->median) : "-", q ? Seconds(q->q1) : "-", q ? Seconds(q->q3) : "-"});
    }
    t.stops = {"Where players stop (furthest level reached)",
               {"level", "in the level", "after finishing it", "share of players"},
               {}};
    // Each player counted in playersInLevels is in exactly one stop row, so the shares add up to
    // 100% apart from rounding.
    for (const auto& [level, s] : r.stops)
        t.stops.rows.push_back(
            {Count(level), Count(s.during), Count(s.after), Rate(s.during + s.after, r.playersInLevels)});
    t.attribution = {
        "Attribution", {"campaign", "source", "players", "finished a level", "share", "starts", "finishes"}, {}};
    for (const auto& [key, a] : r.attribution)
        t.attribution.rows.push_back({key.first, key.second, Count(a.players), Count(a.finishers),
                                      Rate(a.finishers, a.players), Count(a.starts), Count(a.finishes)});
    t.variants = {"A/B variants",
                  {"variant", "players", "sessions", "sessions per player", "level completion", "day-1 retention",
                   "day-7 retention"},
                  {}};
    for (const auto& [name, v] : r.variants) {
        char per[32];
        std::snprintf(per, sizeof per, "%.2f", v.players ? static_cast<double>(v.sessions) / v.players : 0.0);
        t.variants.rows.push_back({name, Count(v.players), Count(v.sessions), per,
                                   Rate(v.levelFinished, v.levelStarted), Retention(v.d1, v.d1Eligible),
                                   Retention(v.d7, v.d7Eligible)});
    }
    t.variantFunnel = {
        "Level funnel by variant", {"level", "variant", "players started", "players finished", "completion"}, {}};
    // Levels form the outer loop so that the variants of one level stand on adjacent rows for
    // comparison.
    for (const auto& [level, row] : r.levels)
        for (const auto& [name, v] : r.variants)
            if (auto f = v.funnel.find(level); f != v.funnel.end())
                t.variantFunnel.rows.push_back({Count(level), name, Count(f->second.first), Count(f->second.second),
                                                Rate(f->second.second, f->second.first)});
    t.adTypes = {"Ads by type", {"type", "queries", "ready", "shows", "shown ready", "not ready", "clicks"}, {}};
    for (const auto& [type, a] : r.adTypes)
        t.adTypes.rows.push_back({type, Count(a.queries), Rate(a.queriesReady, a.queries), Count(a.shows),
                                  Count(a.showsReady), Count(a.shows - a.showsReady), Count(a.clicks)});
    t.adLoads = {"Ad loads by position", {"position", "loaded", "failed", "fill rate", "delayed", "median load"}, {}};
    for (const auto& [pos, a] : r.adLoads) {
        auto q = QuartilesOf(a.loadTimes);
        // Delayed loads stay out of the fill rate: 8 loaded and 2 failed give 80.0% whatever the
        // delayed count.
        t.adLoads.rows.push_back({pos, Count(a.loaded), Count(a.failed), Rate(a.loaded, a.loaded + a.failed),
                                  Count(a.delayed), q ? Seconds(q->median) : "-"});
    }
    t.network = {"Network state", {"state", "reports", "median check", "ad events"}, {}};
    for (const auto& [state, n] : r.network) {
        auto q = QuartilesOf(n.delays);
        t.network.rows.push_back({state, Count(n.reports), q ? Seconds(q->median) : "-", Count(n.adEvents)});
    }
    return t;
}

// The retention sums are zero until FinishRetention has run.
Totals TotalsOf(const Report& r) {
    Totals t;
    for (const auto& [level, row] : r.levels) {
        t.starts += row.starts;
        t.finishes += row.finishes;
        // Sums players over levels, so someone who started three levels adds 3. The completion in
        // the summary is therefore a share of (player, level) pairs, not of players.
        t.playerStarts += row.playersStarted;
        t.playerFinishes += row.playersFinished;
    }
    // Each player belongs to a single variant, so adding the variants up counts nobody twice.
    for (const auto& [name, v] : r.variants) {
        t.d1 += v.d1;
        t.d1Eligible += v.d1Eligible;
        t.d7 += v.d7;
        t.d7Eligible += v.d7Eligible;
    }
    return t;
}

// Control characters from a player's log shown as \xNN, so a campaign name
// cannot move the cursor or recolour the operator's terminal.
static std::string Printable(const std::string& s) {
    std::string o;
    // Unsigned, because with a signed char the bytes from 0x80 up would be negative, fall below
    // 0x20 and be escaped; this way UTF-8 names pass through unchanged.
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7f) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02x", c);
            o += b;
        } else {
            o += static_cast<char>(c);
        }
    }
    return o;
}

void WriteText(const Report& r, std::ostream& out) {
    const Totals s = TotalsOf(r);
    out << "players: " << r.players << ", sessions: " << r.sessions << ", level starts: " << s.starts
        << ", finishes: " << s.finishes << ", completion: " << Rate(s.playerFinishes, s.playerStarts) << "\n";
    out << "period: " << Period(r) << "\n";
    out << "retention: day 1 " << Retention(s.d1, s.d1Eligible) << ", day 7 " << Retention(s.d7, s.d7Eligible) << "\n";
    const Tables t = MakeTables(r);
    for (const Table* table :
         {&t.levels, &t.variants, &t.variantFunnel, &t.stops, &t.attribution, &t.adTypes, &t.adLoads, &t.network}) {
        out << "\n" << table->title << "\n";
        if (table->rows.empty()) {
            out << "(none)\n";
            continue;
        }
        // Cells are escaped before the widths are measured, since an escape turns one byte into
        // four characters.
        std::vector<std::vector<std::string>> rows;
        for (const auto& row : table->rows) {
            rows.emplace_back();
            for (const auto& cell : row) rows.back().push_back(Printable(cell));
        }
        std::vector<std::size_t> width(table->header.size());
        for (std::size_t c = 0; c < width.size(); ++c) {
            width[c] = table->header[c].size();
            // Expects each row to have as many cells as the header, so a column added in
            // MakeTables must be added to both.
            for (const auto& row : rows) width[c] = std::max(width[c], row[c].size());
        }
        // First column left-aligned (a name), the figures right-aligned.
        auto line = [&](const std::vector<std::string>& cells) {
            std::string s;
            for (std::size_t c = 0; c < cells.size(); ++c) {
                // The subtraction cannot wrap, because width[c] is the maximum over the header and
                // all the cells passed to this lambda.
                const std::string pad(width[c] - cells[c].size(), ' ');
                s += c == 0 ? cells[c] + pad : "  " + pad + cells[c];
            }
            out << s << "\n";
        };
        line(table->header);
        for (const auto& row : rows) line(row);
    }
}

}  // namespace stats
