/*
 * Reads and writes files of shared boards and decides whether a board may be kept. LoadBoardRules
 * fills in the obstacle outlines and sizes the checks need, so it or an equivalent setup comes
 * first. CheckBoard runs the cheap static checks and goes on to the solver only if they pass.
 * ReadShared parses the envelope, hands the inner list to the ordinary level reader and puts each
 * level through CheckBoard, and a single failure empties the result. Errors travel as text, and an
 * empty text means success.
 */
#include "custom/level_share.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "files/read_file.h"
#include "files/resources.h"
#include "level/load_level.h"
#include "solver/script.h"
#include "solver/solver.h"

namespace td::custom {
namespace {

using Json =
    nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t, std::uint64_t, float>;

// Gives the wording for "expected ..., found ..." messages; signed and unsigned integers share the
// default case.
std::string Describe(const Json& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean: return "a boolean";
        case nlohmann::json::value_t::string: return "a string";
        case nlohmann::json::value_t::array: return "an array";
        case nlohmann::json::value_t::object: return "an object";
        case nlohmann::json::value_t::number_float: return "a fractional number";
        default: return "a number";
    }
}

std::string Point(const char* list, size_t i, const char* end) {
    return std::string(list) + "[" + std::to_string(i) + "]" + end;
}

}  // namespace

bool LoadBoardRules(BoardRules& rules, std::string* error) {
    std::vector<std::string> types;
    std::error_code ec;
    const auto folder = Resources::Root() / "Prefab" / "Obstacles";
    // With ec passed, a missing folder does not throw: the loop runs zero times and the empty list
    // is reported below.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().extension() == ".json") types.push_back(e.path().stem().string());
    // Directory order is unspecified, so sorting keeps the order of the templates the same on
    // every machine.
    std::sort(types.begin(), types.end());
    if (types.empty()) {
        if (error) *error = "no obstacle templates in " + folder.string();
        return false;
    }
    if (!solver::LoadShapes(types, rules.shapes, rules.sizes, error)) return false;
    // A caller may set its own exists test beforehand, and it is kept.
    if (!rules.exists) rules.exists = TemplatesUnderResourceRoot();
    return true;
}

std::string StaticProblem(const Level& level, const BoardRules& rules) {
    const TemplateExists exists = rules.exists ? rules.exists : TemplatesUnderResourceRoot();
    // Returning from inside the loop reports just the first finding; an empty list falls through
    // to the next check.
    for (const UnplayableContent& u : FindUnplayableContent({level}, exists)) return u.field + ": " + u.what;
    for (const LevelProblem& p : CheckLevels({level}, exists)) return p.reason;
    for (const Obstacle& o : level.obstacles)
        if (!rules.shapes.count(o.type)) return "obstacle type \"" + o.type + "\" has no outline";
    // Two stations (or a stop and a station) on one spot: the board would
    // show one piece over another, and a road could never leave between them.
    struct Spot {
        std::string name;
        Vec2d at;
        double radius;
    };
    std::vector<Spot> spots;
    for (size_t i = 0; i < level.stations.size(); ++i) {
        spots.push_back(
            {Point("stations", i, ".start"), solver::Flat(level.stations[i].start), rules.sizes.stationHalf});
        spots.push_back({Point("stations", i, ".end"), solver::Flat(level.stations[i].end), rules.sizes.stationHalf});
    }
    for (size_t i = 0; i < level.betweenStations.size(); ++i)
        spots.push_back(
            {Point("betweenStations", i, ""), solver::Flat(level.betweenStations[i]), rules.sizes.stopRadius});
    // Compares each pair once and names the later piece first, as in "stations[1].start: lies on
    // stations[0].end". Pieces that just touch are allowed: with radii 0.5 and 0.25, centres 0.7
    // apart are refused and 0.75 apart pass.
    for (size_t i = 0; i < spots.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (Distance(spots[i].at, spots[j].at) < spots[i].radius + spots[j].radius)
                return spots[i].name + ": lies on " + spots[j].name;
    return "";
}

BoardVerdict CheckBoard(const Level& level, const BoardRules& rules) {
    BoardVerdict v;
    v.problem = StaticProblem(level, rules);
    // The solver is the costly part, and MakeBoard below relies on outlines that StaticProblem has
    // already looked for.
    if (!v.ok()) return v;
    solver::Board board;
    std::string error;
    if (!solver::MakeBoard(level, rules.shapes, rules.sizes, board, &error)) {
        v.problem = error;
        return v;
    }
    solver::Options o;
    o.timeLimitSeconds = 1e9;  // the step bound decides, the same everywhere
    o.maxNodes = rules.maxNodes;
    o.cancel = rules.cancel;
    // An answer counts only if it can also be written as scripted input, so the solver is asked to
    // accept no other kind.
    o.accept = [&](const solver::Solution& s) { return solver::MakeScript(board, s).ok; };
    const solver::Solution s = solver::Solve(board, o);
    // The numbers of the verdict are filled in only after this point, so a refused board keeps
    // them at 0.
    if (!s.solved) {
        v.problem = "no answer: " + s.reason;
        return v;
    }
    v.corners = s.cornerCount;
    v.difficulty = s.difficulty;
    v.clearance = s.clearance;
    return v;
}

ShareRead ReadSharedEnvelope(std::string_view text, std::string_view fileName) {
    ShareRead out;
    const std::string file(fileName);
    // Every refusal made through this helper clears the levels, which keeps the rule that a file
    // is taken whole or not at all.
    auto fail = [&](const std::string& where, const std::string& what) {
        out.levels.clear();
        out.error = file + ": " + where + ": " + what;
        return out;
    };
    // Deeper nesting than any level file needs is refused before parsing, so a
    // hostile file cannot run the parser or the destructor down the stack.
    if (std::string depthError; !CheckJsonDepth(text, depthError, kMaxShareDepth))
        return fail("$", "nested deeper than " + std::to_string(kMaxShareDepth));
    Json doc;
    try {
        doc = Json::parse(text.begin(), text.end());
    } catch (const std::exception& e) {
        // "[json.exception.parse_error.101] parse error at line 1, column 3: ..." -> after the tag
        std::string what = e.what();
        if (const size_t cut = what.find("] "); cut != std::string::npos) what.erase(0, cut + 2);
        // The parser's message can quote bytes of the input, so control characters become spaces
        // and the text is cut to 160 characters to stay on one short line.
        for (char& c : what)
            if (static_cast<unsigned char>(c) < 0x20) c = ' ';
        return fail("$", "not JSON (" + what.substr(0, 160) + ")");
    }
    if (!doc.is_object()) return fail("$", "expected an object, found " + Describe(doc));
    // Unknown keys are refused rather than ignored, so a misspelt or newer field is reported to
    // the user.
    for (const auto& [key, value] : doc.items())
        if (key != "trackdraw" && key != "version" && key != "levels")
            return fail("$", "unknown key \"" + key.substr(0, 40) + "\"");
    // contains comes first because operator[] on a non-const object would insert a missing key as
    // null.
    if (!doc.contains("trackdraw") || !doc["trackdraw"].is_string() || doc["trackdraw"] != "levels")
        return fail("$.trackdraw", "not a Trackdraw level file (expected \"levels\")");
    if (!doc.contains("version")) return fail("$.version", "missing");
    const Json& version = doc["version"];
    if (!version.is_number_integer() && !version.is_number_unsigned())
        return fail("$.version", "expected a whole number, found " + Describe(version));
    if (version.get<std::int64_t>() != kShareVersion)
        return fail("$.version", "version " + std::to_string(version.get<std::int64_t>()) + " is not " +
                                     std::to_string(kShareVersion));
    if (!doc.contains("levels")) return fail("$.levels", "missing");
    const Json& list = doc["levels"];
    if (!list.is_array()) return fail("$.levels", "expected an array, found " + Describe(list));
    if (list.empty()) return fail("$.levels", "holds no level");
    // Counted before the level reader runs, so an overlong list costs no further work.
    if (list.size() > kMaxSharedLevels)
        return fail("$.levels",
                    std::to_string(list.size()) + " levels, more than the " + std::to_string(kMaxSharedLevels));
    // The levels themselves are read exactly as the shipped level file is.
    LevelReadResult read = ReadLevels(list.dump(), file);
    if (!read.ok()) {
        std::string e = read.error;
        // "$[0]..." counts in the levels list, which sits under "levels" here.
        if (const size_t at = e.find("$["); at != std::string::npos) e.replace(at, 1, "$.levels");
        out.error = e;
        return out;
    }
    out.levels = std::move(read.levels);
    return out;
}

ShareRead ReadShared(std::string_view text, std::string_view fileName, const BoardRules& rules) {
    ShareRead out = ReadSharedEnvelope(text, fileName);
    if (!out.ok()) return out;
    // Each level may cost a full solver search of up to rules.maxNodes steps, so a long file can
    // take a while. The first bad board stops the loop.
    for (size_t i = 0; i < out.levels.size(); ++i) {
        const BoardVerdict v = CheckBoard(out.levels[i], rules);
        if (!v.ok()) {
            out.error = std::string(fileName) + ": $.levels[" + std::to_string(i) + "]: " + v.problem;
            out.levels.clear();
            return out;
        }
    }
    return out;
}

bool LooksShared(std::string_view text) {
    const size_t at = text.find_first_not_of(" \t\r\n");
    // A level file has an array at its top, a shared file an object, so the first character that
    // is not blank tells them apart. Blank text gives false.
    return at != std::string_view::npos && text[at] == '{';
}

std::string WriteShared(const std::vector<Level>& levels) {
    // The levels in the level file's own writing, inside the envelope.
    std::string body = WriteLevels(levels);
    std::string indented;
    for (size_t i = 0; i < body.size(); ++i) {
        indented += body[i];
        // Shifts the nested lines two spaces to the right. String values stay intact, since JSON
        // writes a line break inside a string as an escape.
        if (body[i] == '\n') indented += "  ";
    }
    // An empty list would still be written, but ReadSharedEnvelope refuses a file without levels,
    // so callers should pass at least one.
    return "{\n  \"trackdraw\": \"levels\",\n  \"version\": " + std::to_string(kShareVersion) +
           ",\n  \"levels\": " + indented + "\n}\n";
}

}  // namespace td::custom
