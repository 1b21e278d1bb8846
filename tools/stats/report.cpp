#include "report.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <ostream>

#include "files/read_file.h"

namespace stats {
namespace fs = std::filesystem;
using nlohmann::json;

std::optional<Quartiles> QuartilesOf(std::vector<double> v) {
    if (v.empty()) return std::nullopt;
    std::sort(v.begin(), v.end());
    auto at = [&](double p) {
        const double pos = p * static_cast<double>(v.size() - 1);
        const std::size_t lo = static_cast<std::size_t>(pos);
        const std::size_t hi = std::min(lo + 1, v.size() - 1);
        return v[lo] + (v[hi] - v[lo]) * (pos - static_cast<double>(lo));
    };
    return Quartiles{at(0.25), at(0.5), at(0.75)};
}

std::string Rate(std::int64_t part, std::int64_t whole) {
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

namespace {

std::string Str(const json& params, const char* key, const std::string& def = "") {
    auto it = params.find(key);
    return it != params.end() && it->is_string() ? it->get<std::string>() : def;
}
std::optional<double> Num(const json& params, const char* key) {
    auto it = params.find(key);
    if (it == params.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}
// Booleans arrive as true/false or as the strings "True"/"False".
bool Truthy(const json& params, const char* key) {
    auto it = params.find(key);
    if (it == params.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_string()) return it->get<std::string>() == "True" || it->get<std::string>() == "true";
    return it->is_number_integer() && it->get<std::int64_t>() != 0;
}

// What one player's file says.
struct Player {
    std::int64_t starts = 0, finishes = 0;
    std::int64_t furthest = 0;  // highest level started
    bool finishedFurthest = false;
    std::string campaign, source;
};

void ReadEvent(const json& j, Report& r, Player& p) {
    if (auto up = j.find("user_property"); up != j.end() && up->is_string()) {
        const std::string value = Str(j, "value");
        if (*up == "utm_campaign" && p.campaign.empty()) p.campaign = value;
        if (*up == "utm_source" && p.source.empty()) p.source = value;
        return;
    }
    auto name = j.find("name");
    auto pit = j.find("params");
    if (name == j.end() || !name->is_string()) return;
    static const json kNone = json::object();
    const json& params = pit != j.end() && pit->is_object() ? *pit : kNone;
    const std::string& n = name->get_ref<const std::string&>();
    if (n == "game_start" || n == "game_finish") {
        auto st = params.find("stage");
        if (st == params.end() || !st->is_number_integer()) {
            ++r.skipped;
            return;
        }
        const std::int64_t stage = st->get<std::int64_t>();
        LevelRow& row = r.levels[stage];
        if (n == "game_start") {
            ++row.starts;
            ++p.starts;
            if (stage >= p.furthest) {
                p.furthest = stage;
                p.finishedFurthest = false;
            }
        } else {
            ++row.finishes;
            ++p.finishes;
            if (auto t = Num(params, "time")) row.times.push_back(*t);
            if (stage == p.furthest) p.finishedFurthest = true;
        }
    } else if (n == "custom_attribution_confirm") {
        if (p.campaign.empty()) p.campaign = Str(params, "campaign");
        if (p.source.empty()) p.source = Str(params, "source");
    } else if (n == "ruxo_ad_event") {
        AdTypeRow& a = r.adTypes[Str(params, "ad_type", "-")];
        const std::string type = Str(params, "event_type");
        const bool ready = Truthy(params, "ready");
        if (type == "is_ready") {
            ++a.queries;
            a.queriesReady += ready;
        } else if (type == "show") {
            ++a.shows;
            a.showsReady += ready;
        } else if (type == "click") {
            ++a.clicks;
        }
        ++r.network[Str(params, "netstate", "-")].adEvents;
    } else if (n == "ad_load_success" || n == "ad_load_failed" || n == "ad_load_delay") {
        AdLoadRow& a = r.adLoads[Str(params, "position", "-")];
        if (n == "ad_load_delay") {
            ++a.delayed;
            return;
        }
        ++(n == "ad_load_success" ? a.loaded : a.failed);
        if (auto t = Num(params, "load_time")) a.loadTimes.push_back(*t);
    } else if (n == "ad_netstate") {
        NetRow& net = r.network[Str(params, "ad_state", "-")];
        ++net.reports;
        if (auto v = Num(params, "value")) net.delays.push_back(*v);
    }
}

}  // namespace

void ReadPlayerLog(std::string_view text, Report& r) {
    Player p;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (line.empty()) continue;
        // A crash mid-write leaves a partial line.
        json j;
        std::string error;
        if (!td::ParseJson(line, j, error) || !j.is_object()) {
            ++r.skipped;
            continue;
        }
        ReadEvent(j, r, p);
    }
    ++r.players;
    if (p.furthest > 0) {
        ++r.playersInLevels;
        StopRow& s = r.stops[p.furthest];
        ++(p.finishedFurthest ? s.after : s.during);
    }
    AttributionRow& a = r.attribution[{p.campaign.empty() ? kOrganic : p.campaign, p.source.empty() ? "-" : p.source}];
    ++a.players;
    a.starts += p.starts;
    a.finishes += p.finishes;
}

bool ReadSources(const std::vector<fs::path>& sources, Report& r, std::string& error) {
    for (fs::path path : sources) {
        std::error_code ec;
        if (fs::is_directory(path, ec)) path = path / "analytics" / "events.jsonl";
        td::FileRead read = td::ReadFile(path, td::FileKind::Log);
        if (!read.ok()) {
            error = "cannot read " + read.error;
            return false;
        }
        ReadPlayerLog(read.text, r);
    }
    return true;
}

Tables MakeTables(const Report& r) {
    Tables t;
    t.levels = {"Levels: starts, finishes and time to finish",
                {"level", "starts", "finishes", "completion", "median time", "q1", "q3"},
                {}};
    for (const auto& [level, row] : r.levels) {
        auto q = QuartilesOf(row.times);
        t.levels.rows.push_back({Count(level), Count(row.starts), Count(row.finishes), Rate(row.finishes, row.starts),
                                 q ? Seconds(q->median) : "-", q ? Seconds(q->q1) : "-", q ? Seconds(q->q3) : "-"});
    }
    t.stops = {"Where players stop (furthest level reached)",
               {"level", "in the level", "after finishing it", "share of players"},
               {}};
    for (const auto& [level, s] : r.stops)
        t.stops.rows.push_back(
            {Count(level), Count(s.during), Count(s.after), Rate(s.during + s.after, r.playersInLevels)});
    t.attribution = {"Attribution", {"campaign", "source", "players", "starts", "finishes", "completion"}, {}};
    for (const auto& [key, a] : r.attribution)
        t.attribution.rows.push_back(
            {key.first, key.second, Count(a.players), Count(a.starts), Count(a.finishes), Rate(a.finishes, a.starts)});
    t.adTypes = {"Ads by type", {"type", "queries", "ready", "shows", "shown ready", "not ready", "clicks"}, {}};
    for (const auto& [type, a] : r.adTypes)
        t.adTypes.rows.push_back({type, Count(a.queries), Rate(a.queriesReady, a.queries), Count(a.shows),
                                  Count(a.showsReady), Count(a.shows - a.showsReady), Count(a.clicks)});
    t.adLoads = {"Ad loads by position", {"position", "loaded", "failed", "fill rate", "delayed", "median load"}, {}};
    for (const auto& [pos, a] : r.adLoads) {
        auto q = QuartilesOf(a.loadTimes);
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

void WriteText(const Report& r, std::ostream& out) {
    std::int64_t starts = 0, finishes = 0;
    for (const auto& [level, row] : r.levels) {
        starts += row.starts;
        finishes += row.finishes;
    }
    out << "players: " << r.players << ", level starts: " << starts << ", finishes: " << finishes
        << ", completion: " << Rate(finishes, starts) << "\n";
    const Tables t = MakeTables(r);
    for (const Table* table : {&t.levels, &t.stops, &t.attribution, &t.adTypes, &t.adLoads, &t.network}) {
        out << "\n" << table->title << "\n";
        if (table->rows.empty()) {
            out << "(none)\n";
            continue;
        }
        std::vector<std::size_t> width(table->header.size());
        for (std::size_t c = 0; c < width.size(); ++c) {
            width[c] = table->header[c].size();
            for (const auto& row : table->rows) width[c] = std::max(width[c], row[c].size());
        }
        // First column left-aligned (a name), the figures right-aligned.
        auto line = [&](const std::vector<std::string>& cells) {
            std::string s;
            for (std::size_t c = 0; c < cells.size(); ++c) {
                const std::string pad(width[c] - cells[c].size(), ' ');
                s += c == 0 ? cells[c] + pad : "  " + pad + cells[c];
            }
            out << s << "\n";
        };
        line(table->header);
        for (const auto& row : table->rows) line(row);
    }
}

}  // namespace stats
