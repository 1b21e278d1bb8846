/*
 * Reads and writes level files as JSON. ReadLevels tries ScanLevels first and turns to
 * ReadLevelsTree when that gives nothing; the tree route checks the nesting depth, parses the text
 * into a Json tree and walks it with a Reader, whose first failure ends the read. ReadLevelRecord
 * does the same for a single element and shifts the positions in syntax errors to where the record
 * sits in the file. Failures travel as text in LevelReadResult::error, with no levels beside it.
 * Writing runs from Level through LevelJson and VectorJson to Dump.
 */
#include "level/level.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <limits>
#include <nlohmann/json.hpp>

#include "files/read_file.h"

namespace td {
namespace {

// Single-precision numbers and insertion-ordered keys: dumps 0.6f as 0.6 and
// 2.0f as 2.0, and parses numbers straight to float (no double rounding).
using Json =
    nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t, std::uint64_t, float>;

// A unit vector's own unit vector almost always reproduces it after one or
// two steps; this only bounds pathological inputs.
constexpr int kMaxNormalizedDepth = 16;
// Bounds how much of a refused obstacle type is quoted in its error message.
constexpr size_t kMaxQuoted = 80;

// Folds only A to Z, so the locale plays no part and bytes outside ASCII must match exactly.
bool KeyIs(std::string_view key, std::string_view field) {
    if (key.size() != field.size()) return false;
    for (size_t i = 0; i < key.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(key[i]) != lower(field[i])) return false;
    }
    return true;
}

// Hostile text must not reach the log raw.
std::string Printable(std::string_view s, size_t max) {
    std::string out;
    size_t i = 0;
    for (; i < s.size() && out.size() < max; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == 0) {
            out += "\\0";
        } else if (c < 0x20 || c >= 0x7f) {
            out += '?';
        } else {
            out += static_cast<char>(c);
        }
    }
    if (i < s.size()) out += "...";
    return out;
}

// The float test must come before is_number, which is true for floats as well. A value written as
// 2.0 counts as fractional here.
std::string Describe(const Json& v) {
    if (v.is_number_float()) return "a fractional number";
    if (v.is_number()) return "an integer";
    if (v.is_string()) return "a string";
    if (v.is_boolean()) return "a boolean";
    if (v.is_null()) return "null";
    if (v.is_array()) return "an array";
    return "an object";
}

// Copies a parsed tree into level records. A method that fails stores its message through Fail and
// returns false, and its callers pass the false straight up, so the message is that of the first
// fault. `where` grows on the way down, as in $[2].stations[0].type. The file name is held as a
// view and must outlive the Reader.
class Reader {
public:
    explicit Reader(std::string_view file) : file_(file) {}
    const std::string& Error() const { return error_; }

    bool Fail(const std::string& where, const std::string& what) {
        error_ = std::string(file_) + ": at " + where + ": " + what;
        return false;
    }

    // Integers are accepted too, so 3 reads as 3.0f. `out` is written only after both checks, so a
    // failure leaves it as it was.
    bool Number(const Json& v, const std::string& where, float& out) {
        if (!v.is_number()) return Fail(where, "expected a number, found " + Describe(v));
        float f = v.get<float>();
        if (!std::isfinite(f)) return Fail(where, "number out of single-precision range");
        out = f;
        return true;
    }

    bool Vector(const Json& v, const std::string& where, Vec3& out) {
        if (!v.is_object()) return Fail(where, "expected a vector object, found " + Describe(v));
        for (const auto& [key, val] : v.items()) {
            // Any other key gives a null slot and its value is not looked at; this is how the
            // "normalized" and magnitude fields added by the writer are passed over.
            float* slot = KeyIs(key, "x") ? &out.x : KeyIs(key, "y") ? &out.y : KeyIs(key, "z") ? &out.z : nullptr;
            if (slot && !Number(val, where + "." + key, *slot)) return false;
        }
        return true;
    }

    bool StationRec(const Json& v, const std::string& where, Station& out) {
        if (!v.is_object()) return Fail(where, "expected a station object, found " + Describe(v));
        for (const auto& [key, val] : v.items()) {
            const std::string at = where + "." + key;
            if (KeyIs(key, "type")) {
                if (!val.is_number_integer())
                    return Fail(at, "expected an integer path number, found " + Describe(val));
                // The parser stores non-negative integers as unsigned and negative ones as signed,
                // so each is compared in its own type. Read as signed, 18446744073709551615 would
                // turn into -1 and pass the range check.
                bool fits = val.is_number_unsigned() ? val.get<std::uint64_t>() <=
                                                           static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                                                     : (val.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                                                        val.get<std::int64_t>() <= std::numeric_limits<int>::max());
                if (!fits) return Fail(at, "path number out of 32-bit range");
                out.type = static_cast<int>(val.get<std::int64_t>());
            } else if (KeyIs(key, "start")) {
                if (!Vector(val, at, out.start)) return false;
            } else if (KeyIs(key, "end")) {
                if (!Vector(val, at, out.end)) return false;
            }
        }
        return true;
    }

    bool ObstacleRec(const Json& v, const std::string& where, Obstacle& out) {
        if (!v.is_object()) return Fail(where, "expected an obstacle object, found " + Describe(v));
        for (const auto& [key, val] : v.items()) {
            const std::string at = where + "." + key;
            if (KeyIs(key, "type")) {
                if (!val.is_string()) return Fail(at, "expected a string, found " + Describe(val));
                const auto& s = val.get_ref<const std::string&>();
                // The type is later joined onto "Prefab/Obstacles/" to look up a template, so a
                // name such as "../x" is refused before it enters the record.
                if (!IsSafeObstacleType(s))
                    return Fail(at, "obstacle type \"" + Printable(s, kMaxQuoted) +
                                        "\" may not contain '/', '\\', '..' or NUL");
                out.type = s;
            } else if (KeyIs(key, "position")) {
                if (!Vector(val, at, out.position)) return false;
            }
        }
        return true;
    }

    template <typename T, typename F>
    bool List(const Json& v, const std::string& where, std::vector<T>& out, F&& readOne) {
        // Elements are appended to `out` up to the first bad one, and those before it stay there;
        // ReadLevelsTree and ReadLevelRecord drop such a partial result. Each item starts
        // value-initialised, so fields absent from the text keep their defaults.
        if (!v.is_array()) return Fail(where, "expected an array, found " + Describe(v));
        for (size_t i = 0; i < v.size(); ++i) {
            T item{};
            if (!readOne(v[i], where + "[" + std::to_string(i) + "]", item)) return false;
            out.push_back(std::move(item));
        }
        return true;
    }

    // An object with none of the three keys still reads as a level with empty lists; a level
    // without stations is reported by FindUnplayableContent, not here.
    bool LevelRec(const Json& v, const std::string& where, Level& out) {
        if (!v.is_object()) return Fail(where, "expected a level object, found " + Describe(v));
        for (const auto& [key, val] : v.items()) {
            const std::string at = where + "." + key;
            bool ok = true;
            if (KeyIs(key, "stations")) {
                ok = List(val, at, out.stations,
                          [this](const Json& j, const std::string& w, Station& s) { return StationRec(j, w, s); });
            } else if (KeyIs(key, "obstacles")) {
                ok = List(val, at, out.obstacles,
                          [this](const Json& j, const std::string& w, Obstacle& o) { return ObstacleRec(j, w, o); });
            } else if (KeyIs(key, "betweenStations")) {
                ok = List(val, at, out.betweenStations,
                          [this](const Json& j, const std::string& w, Vec3& p) { return Vector(j, w, p); });
            }
            if (!ok) return false;
        }
        return true;
    }

private:
    std::string_view file_;
    std::string error_;
};

// A double beyond the float range converts to infinity instead of UB.
float ToFloat(double d) {
    if (d > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (d < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

void Magnitudes(const Vec3& v, float& mag, float& sqrMag) {
    // Sum in double: products of floats are exact there, so the result does
    // not depend on whether the compiler fuses multiply-adds.
    double sq = double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z;
    sqrMag = ToFloat(sq);
    // The root is taken from the double sum, not from the rounded sqrMag, so the length can be
    // finite where the square is not: x = 1e20 gives mag 1e20 and an infinite sqrMag.
    mag = ToFloat(std::sqrt(sq));
}

Vec3 Normalized(const Vec3& v) {
    float mag, sqrMag;
    Magnitudes(v, mag, sqrMag);
    // Lengths up to 1e-5 give the zero vector, and the negated test sends a NaN length the same
    // way. Above that, (3, 0, 4) has length 5 and gives (0.6, 0, 0.8).
    if (!(mag > 1e-5f)) return Vec3(0.0f);
    return Vec3(ToFloat(v.x / double(mag)), ToFloat(v.y / double(mag)), ToFloat(v.z / double(mag)));
}

// `outer` holds the vectors being written further out, this one included.
Json VectorJson(const Vec3& v, std::vector<Vec3>& outer) {
    Json j = Json::object();
    j["x"] = v.x;
    j["y"] = v.y;
    j["z"] = v.z;
    outer.push_back(v);
    Vec3 n = Normalized(v);
    bool seen = false;
    // "normalized" holds a whole vector object that may carry its own "normalized", so the chain
    // must end: it does once the unit vector equals one already being written. (2, 0, 0) nests (1,
    // 0, 0), whose unit vector is itself, and stops there. The zero vector matches itself at once
    // and gets no "normalized" key.
    for (const Vec3& o : outer) seen = seen || (o.x == n.x && o.y == n.y && o.z == n.z);
    // `outer` already counts this vector, so at most 16 objects nest.
    if (!seen && static_cast<int>(outer.size()) < kMaxNormalizedDepth) j["normalized"] = VectorJson(n, outer);
    outer.pop_back();
    float mag, sqrMag;
    Magnitudes(v, mag, sqrMag);
    // Set after "normalized" because keys are written in the order they are inserted.
    j["magnitude"] = mag;
    j["sqrMagnitude"] = sqrMag;
    return j;
}

Json VectorJson(const Vec3& v) {
    std::vector<Vec3> outer;
    return VectorJson(v, outer);
}

// The order of the assignments is the order of the keys in the file. All three lists are written
// even when empty.
Json LevelJson(const Level& level) {
    Json stations = Json::array();
    for (const Station& s : level.stations) {
        Json j = Json::object();
        j["type"] = static_cast<std::int64_t>(s.type);
        j["start"] = VectorJson(s.start);
        j["end"] = VectorJson(s.end);
        stations.push_back(std::move(j));
    }
    Json obstacles = Json::array();
    for (const Obstacle& o : level.obstacles) {
        Json j = Json::object();
        j["type"] = o.type;
        j["position"] = VectorJson(o.position);
        obstacles.push_back(std::move(j));
    }
    Json between = Json::array();
    for (const Vec3& p : level.betweenStations) between.push_back(VectorJson(p));
    Json j = Json::object();
    j["stations"] = std::move(stations);
    j["obstacles"] = std::move(obstacles);
    j["betweenStations"] = std::move(between);
    return j;
}

// Invalid UTF-8, which an obstacle type may contain, is written as the replacement character; the
// library's default handler would throw instead.
std::string Dump(const Json& j) { return j.dump(2, ' ', false, nlohmann::detail::error_handler_t::replace); }

// The library's tree builder, but a syntax error or a number beyond float
// range is recorded with its byte offset instead of being thrown.
struct PositionedDomParser {
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    // The second argument turns off exceptions in the tree builder. The callbacks below hand their
    // events on to it unchanged, apart from parse_error.
    explicit PositionedDomParser(Json& root) : dom(root, false) {}
    bool null() { return dom.null(); }
    bool boolean(bool v) { return dom.boolean(v); }
    bool number_integer(number_integer_t v) { return dom.number_integer(v); }
    bool number_unsigned(number_unsigned_t v) { return dom.number_unsigned(v); }
    bool number_float(number_float_t v, const string_t& s) { return dom.number_float(v, s); }
    bool string(string_t& v) { return dom.string(v); }
    bool binary(binary_t& v) { return dom.binary(v); }
    bool start_object(std::size_t n) { return dom.start_object(n); }
    bool key(string_t& k) { return dom.key(k); }
    bool end_object() { return dom.end_object(); }
    bool start_array(std::size_t n) { return dom.start_array(n); }
    bool end_array() { return dom.end_array(); }
    // Returning false ends the parse and makes sax_parse return false, after which ParseJson picks
    // up byte and what.
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
        byte = position;
        what = ex.what();
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<Json> dom;
    std::size_t byte = 0;
    std::string what;
};

// Moves "line L, column C" in a message about a record to where the record
// sits in the file.
std::string InFile(std::string what, const RecordPlace& at) {
    const std::string key = "line ";
    const auto p = what.find(key);
    if (p == std::string::npos) return what;
    int line = 0, column = 0, used = 0;
    // %n is not counted as a conversion, so 2 means both numbers were read, and `used` marks where
    // the rest of the message goes on. Text of another shape is returned unchanged.
    if (std::sscanf(what.c_str() + p, "line %d, column %d%n", &line, &column, &used) != 2) return what;
    if (line == 1) column += at.column - 1;
    line += at.line - 1;
    return what.substr(0, p) + "line " + std::to_string(line) + ", column " + std::to_string(column) +
           what.substr(p + static_cast<std::size_t>(used));
}

// Parses text into doc, or says why it cannot: "byte B: " and the parser's
// words without its "[json.exception...] " tag. A record's place, when
// given, moves the byte, line and column to where it sits in the file.
std::string ParseJson(std::string_view text, Json& doc, const RecordPlace* at) {
    try {
        PositionedDomParser sax(doc);
        // The empty string stands for success, and callers test nothing else.
        if (Json::sax_parse(text.begin(), text.end(), &sax)) return {};
        std::string what = sax.what;
        if (const auto cut = what.find("] "); cut != std::string::npos) what.erase(0, cut + 2);
        if (at) what = InFile(std::move(what), *at);
        // sax.byte counts within the text passed in, so byte 7 of a record that starts at byte 100
        // is reported as 107.
        return "byte " + std::to_string((at ? at->byte : 0) + sax.byte) + ": " + Printable(what, 300);
    } catch (const std::exception& e) {
        // Takes exceptions that do not come through the parse_error callback, such as a failed
        // allocation, so they too end as an error text.
        return std::string("cannot be read: ") + Printable(e.what(), 300);
    }
}

}  // namespace

// ".." is refused anywhere, so "a..b" fails while "a.b" passes. The empty string passes here and
// is reported by FindUnplayableContent.
bool IsSafeObstacleType(std::string_view type) {
    return type.find('/') == std::string_view::npos && type.find('\\') == std::string_view::npos &&
           type.find("..") == std::string_view::npos && type.find('\0') == std::string_view::npos;
}

LevelReadResult ReadLevels(std::string_view text, std::string_view fileName) {
    LevelReadResult result;
    if (auto levels = ScanLevels(text)) {
        result.levels = std::move(*levels);
        return result;
    }
    return ReadLevelsTree(text, fileName);
}

LevelReadResult ReadLevelsTree(std::string_view text, std::string_view fileName) {
    LevelReadResult result;
    Json doc;
    std::string parseError;
    // Runs before the parser, so text that is nested too deeply is turned away without a tree
    // being built.
    if (!CheckJsonDepth(text, parseError)) {
        result.error = std::string(fileName) + ": " + parseError;
        return result;
    }
    parseError = ParseJson(text, doc, nullptr);
    if (!parseError.empty()) {
        result.error = std::string(fileName) + ": " + parseError;
        return result;
    }

    Reader reader(fileName);
    if (!doc.is_array()) {
        reader.Fail("$", "expected an array of levels, found " + Describe(doc));
        result.error = reader.Error();
        return result;
    }
    // Filled apart from the result and moved over only on success, so a fault in the third level
    // does not hand back the first two.
    std::vector<Level> levels;
    bool ok = reader.List(doc, "$", levels, [&reader](const Json& j, const std::string& w, Level& l) {
        return reader.LevelRec(j, w, l);
    });
    if (ok && levels.empty()) ok = reader.Fail("$", "the level list holds no level");
    if (!ok) {
        result.error = reader.Error();
        return result;
    }
    result.levels = std::move(levels);
    return result;
}

LevelReadResult ReadLevelRecord(std::string_view record, const RecordPlace& at, std::string_view fileName) {
    LevelReadResult result;
    std::string list;
    list.reserve(record.size() + 2);
    // The brackets make the record a list of one, so ScanLevels and the depth check see it at the
    // nesting it has in the file.
    list.append("[").append(record).append("]");
    // Text such as "{},{}" would scan as two levels. The size test sends it on to ParseJson, which
    // gets the record without brackets and fails at the comma.
    if (auto levels = ScanLevels(list); levels && levels->size() == 1) {
        result.levels = std::move(*levels);
        return result;
    }
    Json doc;
    std::string parseError;
    // Inside its list, as in the file (one column to the left of the record).
    if (!CheckJsonDepth(list, parseError)) {
        RecordPlace inList = at;
        // The added bracket puts the record's first character in column 2 of the list. For a
        // record at column 3 the place passed on is column 2, and InFile gives 2 + 2 - 1 = 3, the
        // column in the file.
        inList.column -= 1;
        result.error = std::string(fileName) + ": " + InFile(parseError, inList);
        return result;
    }
    parseError = ParseJson(record, doc, &at);
    if (!parseError.empty()) {
        result.error = std::string(fileName) + ": " + parseError;
        return result;
    }
    Reader reader(fileName);
    Level level;
    // The record's index in the file goes into the path, so the error reads as it would from a
    // read of the whole list.
    if (!reader.LevelRec(doc, "$[" + std::to_string(at.index) + "]", level)) {
        result.error = reader.Error();
        return result;
    }
    result.levels.push_back(std::move(level));
    return result;
}

// An empty vector gives an empty array, which ReadLevels refuses.
std::string WriteLevels(const std::vector<Level>& levels) {
    Json j = Json::array();
    for (const Level& l : levels) j.push_back(LevelJson(l));
    return Dump(j);
}

// Gives a bare object, the form ReadLevelRecord takes; ReadLevels expects an array around it.
std::string WriteLevel(const Level& level) { return Dump(LevelJson(level)); }

}  // namespace td
