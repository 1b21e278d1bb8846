/*
 * Tests the level file format from the JSON text to the content checks. Levels are built in
 * memory, written with WriteLevels and read back with ReadLevels, whose answer has to equal that
 * of ReadLevelsTree down to the float bits and the error text, while ScanLevels must accept the
 * forms the writer produces. Records that read well are then checked for playability: templates
 * that exist, path numbers used once, counts within limits and obstacles inside the board's frame.
 * The resource root is state shared by the whole process, so tests that depend on it set it first,
 * and the one that moves it to a temporary folder puts it back.
 */
#include "level/level.h"
#include "level/level_content.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "draw/render.h"
#include "files/read_file.h"
#include "files/resources.h"
#include "level/load_level.h"
#include "scene/scene.h"
#include "temp_files.h"

namespace td {
namespace {

// Binary mode keeps line endings as stored, which a byte-for-byte comparison depends on. A file
// that can't be opened gives an empty string and no error, so callers must check for that.
std::string ReadFixture(const std::string& name) {
    std::ifstream in(std::string(TD_TEST_DIR) + "/fixtures/" + name, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// Must describe the same level as fixtures/level_golden.json, since it is compared with that file
// both as written text and as read records. A change to either one needs the same change in the
// other.
Level GoldenLevel() {
    Level level;
    level.stations.push_back({1, Vec3(0, 0, 0), Vec3(3, 4, 0)});
    level.obstacles.push_back({"Rock", Vec3(0, 1, 0)});
    return level;  // betweenStations stays empty
}

TEST(LevelWriterTest, MatchesGoldenFileByteForByte) {
    const std::string golden = ReadFixture("level_golden.json");
    // A missing fixture reads as empty; stopping here reports that plainly instead of as a large
    // text difference.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(WriteLevels({GoldenLevel()}), golden);

    // The read half starts from the stored bytes, not from the writer's output, so a mistake
    // shared by writer and reader can't cancel itself out.
    LevelReadResult back = ReadLevels(golden, "level_golden.json");
    ASSERT_TRUE(back.ok()) << back.error;
    ASSERT_EQ(back.levels.size(), 1u);
    EXPECT_EQ(back.levels[0], GoldenLevel());
}

// The writer puts a vector's unit vector under "normalized", and does the same for that vector in
// turn, until normalizing changes nothing. For (3, 4, 0) the length is 5 and the unit vector (0.6,
// 0.8, 0) is its own unit vector, so the key appears once. How deep it goes depends on float
// rounding, so a change in the arithmetic's precision or order can change the counts.
TEST(LevelWriterTest, NormalizedNestsUntilAUnitVectorReproducesItself) {
    struct Case {
        Vec3 v;
        size_t normalizedKeys;
    };
    const Case cases[] = {
        {Vec3(0, 0, 0), 0},   // unit vector of zero is zero: the vector itself
        {Vec3(0, 0, -1), 0},  // exact unit length
        {Vec3(3, 4, 0), 1},   // (0.6, 0.8, 0) reproduces itself
        {Vec3(1, 3, 0), 2},   // first unit vector is off by an ulp
        {Vec3(1, 22, 0), 3},
    };
    for (const Case& c : cases) {
        Level level;
        // The level holds this one vector and nothing else, so the counts below belong to it
        // alone.
        level.betweenStations.push_back(c.v);
        const std::string text = WriteLevel(level);
        EXPECT_EQ(Count(text, "\"normalized\""), c.normalizedKeys) << text;
        // One "magnitude" is expected for the vector itself and one for each nested unit vector,
        // hence the plus one: (1, 22, 0) nests three times and shows four.
        EXPECT_EQ(Count(text, "\"magnitude\""), c.normalizedKeys + 1) << text;
    }
}

TEST(LevelWriterTest, NumbersInShortestSinglePrecisionForm) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {2.0f, "2.0"}, {-7.0f, "-7.0"}, {0.1f, "0.1"}, {-5.3f, "-5.3"}, {123456.7f, "123456.7"}, {0.001f, "0.001"},
    };
    for (const Case& c : cases) {
        Level level;
        level.betweenStations.push_back(Vec3(c.value, 0, 0));
        const std::string text = WriteLevel(level);
        // The comma and line break after the number are part of the match. Without them "0.1"
        // would also be found at the start of a longer form such as "0.10000000149".
        EXPECT_NE(text.find(std::string("\"x\": ") + c.text + ",\n"), std::string::npos) << c.text << "\n" << text;
    }
}

// Pins what the reader tolerates: keys in any case, unknown keys, absent lists and absent fields.
// The expected levels are built up front and compared as whole records, so a value that lands in
// the wrong field shows up as well.
TEST(LevelReaderTest, ReadRules) {
    Level caseMix;
    // The text for this level gives only x for the end point, so the zeros here also check that
    // omitted coordinates stay 0.
    caseMix.stations.push_back({2, Vec3(1, 2, 3), Vec3(-1.5f, 0, 0)});
    caseMix.obstacles.push_back({"Tree", Vec3(0.5f, 0, 0)});
    caseMix.betweenStations.push_back(Vec3(4, 0, 0));

    Level plainVector;
    plainVector.betweenStations.push_back(Vec3(1, 2, 0));

    Level defaultStation;
    // Default-constructed records make the test follow whatever initial values the structs
    // declare, so changing a default needs no edit here.
    defaultStation.stations.push_back(Station{});
    defaultStation.obstacles.push_back(Obstacle{});

    Level deepZ;
    deepZ.betweenStations.push_back(Vec3(0, 0, -2.25f));

    struct Case {
        const char* name;
        const char* text;
        Level expected;
    };
    const Case cases[] = {
        {"keys ignore case",
         R"([{"STATIONS":[{"Type":2,"Start":{"X":1,"y":2,"Z":3},"END":{"x":-1.5}}],)"
         R"("Obstacles":[{"TYPE":"Tree","Position":{"x":0.5}}],"betweenstations":[{"x":4}]}])",
         caseMix},
        {"vector extras skipped",
         R"([{"betweenStations":[{"x":1,"y":2,"z":0,"normalized":{"x":"junk"},"magnitude":[1],"sqrMagnitude":null}],)"
         R"("comment":{"deep":[1,{"x":true}]}}])",
         plainVector},
        {"missing lists are empty", R"([{}])", Level{}},
        {"missing fields keep construction values", R"([{"stations":[{}],"obstacles":[{}]}])", defaultStation},
        {"z carried unchanged", R"([{"betweenStations":[{"z":-2.25}]}])", deepZ},
        {"integer coordinates", R"([{"betweenStations":[{"x":1,"y":2}]}])", plainVector},
    };
    for (const Case& c : cases) {
        LevelReadResult r = ReadLevels(c.text, "lvl.json");
        // ASSERT rather than EXPECT, because levels[0] is indexed below and a failed read holds no
        // levels.
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.error;
        ASSERT_EQ(r.levels.size(), 1u) << c.name;
        EXPECT_EQ(r.levels[0], c.expected) << c.name;
    }
}

// An error starts with the file name and then a place, in one of two forms. Text that does not
// parse as JSON is placed by byte, while well-formed JSON of the wrong shape is placed by a path
// from $ with indices counted from 0. The path repeats keys as the file spells them, so "Stations"
// and "TYPE" keep their capitals in the last case.
TEST(LevelReaderTest, BadFilesFailWithFileAndPlace) {
    struct Case {
        const char* text;
        const char* where;  // expected right after "lvl.json: "
    };
    // Two of these have numbers worth knowing. 1e39 is beyond the largest float, about 3.4e38, and
    // is placed at byte 30, its last character when counting from 1. 4294967296 is 2^32, which
    // would turn into path number 0 if it were cut to 32 bits instead of being range-checked.
    const Case cases[] = {
        {R"([{"stations":)", "byte "},
        {"", "byte "},
        {R"({"stations":[]})", "at $: expected an array"},
        {"[]", "at $: the level list holds no level"},
        {"[null]", "at $[0]: "},
        {R"([{"stations":{}}])", "at $[0].stations: "},
        {R"([{"betweenStations":[{"x":[1]}]}])", "at $[0].betweenStations[0].x: "},
        {R"([{"betweenStations":[{"y":true}]}])", "at $[0].betweenStations[0].y: "},
        {R"([{"betweenStations":[{"z":1e39}]}])", "byte 30: number overflow"},
        {R"([{"stations":[{"type":1.5}]}])", "at $[0].stations[0].type: "},
        {R"([{"stations":[{"type":2.0}]}])", "at $[0].stations[0].type: "},
        {R"([{"stations":[{"type":"1"}]}])", "at $[0].stations[0].type: "},
        {R"([{"stations":[{"type":4294967296}]}])", "at $[0].stations[0].type: path number out of"},
        {R"([{"stations":[{"start":[0,0,0]}]}])", "at $[0].stations[0].start: "},
        {R"([{"obstacles":[{"type":7}]}])", "at $[0].obstacles[0].type: "},
        {R"([{},{"Stations":[{},{"TYPE":null}]}])", "at $[1].Stations[1].TYPE: "},
    };
    for (const Case& c : cases) {
        LevelReadResult r = ReadLevels(c.text, "lvl.json");
        EXPECT_FALSE(r.ok()) << c.text;
        // A failed read hands back no levels at all, not even the good ones ahead of the fault, as
        // the last case with its leading {} shows.
        EXPECT_TRUE(r.levels.empty()) << c.text;
        // rfind with position 0 can match only at the very start, so this tests a prefix and
        // leaves the rest of the message free to change.
        EXPECT_EQ(r.error.rfind(std::string("lvl.json: ") + c.where, 0), 0u) << c.text << " -> " << r.error;
    }
}

// The obstacle type becomes part of a template path, as in "Prefab/Obstacles/Rock", so the reader
// refuses separators, ".." and zero bytes before such a path is ever built.
TEST(LevelReaderTest, ObstacleTypeMayNotLeaveItsResourceFolder) {
    // The last entry needs its explicit length of 6: built from the bare literal, the string would
    // end at the zero byte and be plain "Rock", which is accepted.
    const std::string bad[] = {"../Secret", "..", "a/b", "/abs", "a\\b", std::string("Rock\0x", 6)};
    for (const std::string& type : bad) {
        Level level;
        level.obstacles.push_back({type, Vec3(0)});
        LevelReadResult r = ReadLevels(WriteLevels({level}), "lvl.json");
        EXPECT_FALSE(r.ok()) << type;
        EXPECT_EQ(r.error.rfind("lvl.json: at $[0].obstacles[0].type: obstacle type", 0), 0u) << r.error;
        // The message must not carry the raw zero byte along, or it would appear cut off wherever
        // it is handled as a C string.
        EXPECT_EQ(r.error.find('\0'), std::string::npos);
    }
    // A dot inside a name is fine, unlike "..". The empty type also passes here;
    // FindUnplayableContent reports it later as a content fault.
    for (const char* ok : {"Rock", "Big Tree", "a.b", ""}) {
        Level level;
        level.obstacles.push_back({ok, Vec3(0)});
        EXPECT_TRUE(ReadLevels(WriteLevels({level}), "lvl.json").ok()) << ok;
    }
}

// Values are picked where a number format tends to lose something: 16777216 is 2^24, where floats
// stop holding every integer, 1.17549435e-38 is the smallest normal float and 3.4e38 lies near the
// largest. A negative path number and a type with non-ASCII letters go through too, since the
// reader does not judge whether a level is playable.
TEST(LevelReaderTest, RoundTripGivesEqualRecords) {
    std::vector<Level> levels(3);
    levels[0].stations = {{1, Vec3(-5.3f, 8.0f, 0), Vec3(0.1f, -0.2f, 0)}, {2, Vec3(1, 3, 0), Vec3(1, 22, 0)}};
    levels[0].obstacles = {{"Rock", Vec3(2.5f, -3.75f, 0.5f)}, {"Big Tree", Vec3(1e-7f, 3.4e38f, -1e6f)}};
    levels[0].betweenStations = {Vec3(0.333333f, 0.666667f, 0), Vec3(-0.0f, 0, 0)};
    levels[1].stations = {{0, Vec3(0), Vec3(0)}, {-7, Vec3(16777216.0f, 1.17549435e-38f, 0), Vec3(0)}};
    levels[2].obstacles = {{"B\xc3\xa4ume", Vec3(4.2f, 4.2f, 4.2f)}};

    const std::string text = WriteLevels(levels);
    LevelReadResult r = ReadLevels(text, "lvl.json");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.levels, levels);
    // Writing the read levels again must give the same text. This is stricter than comparing
    // records, as == cannot tell -0 from 0.
    EXPECT_EQ(WriteLevels(r.levels), text);
}

// Every float as its bits (== takes -0 for 0), and the error text.
std::string Bits(const LevelReadResult& r) {
    std::string out = "error: " + r.error + "\n";
    // One vector takes three groups of a space and eight hex digits, 27 characters plus the
    // terminator, so 40 bytes are enough.
    char buf[40];
    auto vec = [&](const Vec3& v) {
        std::snprintf(buf, sizeof buf, " %08x %08x %08x", std::bit_cast<std::uint32_t>(v.x),
                      std::bit_cast<std::uint32_t>(v.y), std::bit_cast<std::uint32_t>(v.z));
        out += buf;
    };
    for (const Level& l : r.levels) {
        out += "level\n";
        for (const Station& s : l.stations) {
            out += " station " + std::to_string(s.type);
            vec(s.start);
            vec(s.end);
            out += "\n";
        }
        for (const Obstacle& o : l.obstacles) {
            out += " obstacle \"" + o.type + "\"";
            vec(o.position);
            out += "\n";
        }
        for (const Vec3& p : l.betweenStations) {
            out += " stop";
            vec(p);
            out += "\n";
        }
    }
    return out;
}

// Changes the first occurrence only. A pattern that is not found fails the test, because the
// unedited text would otherwise pass without trying the intended case.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Continues after the inserted text. Turning "\n" into "\r\n" would never end if the search looked
// at the replacement again. The pattern must not be empty.
std::string ReplacedAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Wraps an empty vector in the given number of "normalized" objects: Nested(1) is
// [{"betweenStations":[{"normalized":{}}]}]. With the outer list, the level, its list and the
// innermost {}, the brackets nest depth + 4 deep.
std::string Nested(int depth) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += "{\"normalized\":";
        close += "}";
    }
    return R"([{"betweenStations":[)" + open + "{}" + close + "]}]";
}

// The base text for the edits below, which look for exact pieces of it such as "x":0.5 or
// "magnitude":6.5. Changing a number or the order of keys here means changing those patterns as
// well.
const std::string kSmall =
    R"([{"stations":[{"type":1,"start":{"x":0.5,"y":-6.5,"z":0.0},"end":{"x":0.0,"y":6.5,"z":0.0,)"
    R"("normalized":{"x":0.0,"y":1.0,"z":0.0,"magnitude":1.0,"sqrMagnitude":1.0},"magnitude":6.5,)"
    R"("sqrMagnitude":42.25}}],"obstacles":[{"type":"Rock","position":{"x":1.25,"y":2.0,"z":0.0}}],)"
    R"("betweenStations":[{"x":-2.5,"y":0.0,"z":0.0}]}])";

// Spaced and broken over lines the way the writer does it.
std::string Spaced(const std::string& compact) {
    // Works character by character without noticing strings, which is fine for kSmall because none
    // of its strings contains a colon, comma or opening bracket.
    std::string out;
    for (char c : compact) {
        out += c;
        if (c == ':') out += ' ';
        if (c == ',' || c == '{' || c == '[') out += "\n  ";
    }
    return out;
}

// ScanLevels may decline a text by returning nothing. ReadLevels would still give the right levels
// then, so a comparison of results alone could not show that ordinary files had stopped taking the
// one-pass route. This test asks ScanLevels directly.
TEST(LevelReaderTest, OnePassReaderTakesTheShippedPackAndWhatTheWriterWrites) {
    FileRead pack = ReadFile(std::string(TD_SOURCE_RESOURCES) + "/Json/level/level.json", FileKind::Resource);
    ASSERT_TRUE(pack.ok()) << pack.error;
    LevelReadResult tree = ReadLevelsTree(pack.text, "level.json");
    ASSERT_TRUE(tree.ok()) << tree.error;
    std::vector<std::string> texts = {pack.text};
    // Each shipped level is also written out as a text of its own, which brings the writer's
    // spacing and nested unit vectors to the scanner with real data.
    for (const Level& l : tree.levels) texts.push_back(WriteLevels({l}));
    std::vector<Level> odd(1);
    odd[0].stations = {{-7, Vec3(-0.0f, 16777216.0f, 1.17549435e-38f), Vec3(3.4e38f, -1e-7f, 123456.7f)}};
    odd[0].betweenStations = {Vec3(1, 3, 0), Vec3(1, 22, 0), Vec3(0.333333f, -0.0f, 1e6f)};
    texts.push_back(WriteLevels(odd));
    for (const std::string& text : texts) {
        std::optional<std::vector<Level>> scanned = ScanLevels(text);
        ASSERT_TRUE(scanned.has_value()) << text.substr(0, 400);
        // The scanned levels are paired with an empty error so that both sides print in the same
        // form. An error from the tree reader would therefore show as a difference.
        EXPECT_EQ(Bits({*scanned, ""}), Bits(ReadLevelsTree(text, "level.json"))) << text.substr(0, 400);
    }
}

// Collects many texts, good and broken, and demands that ReadLevels and ReadLevelsTree give the
// same levels or the same error for each. The order matters: texts that ScanLevels has to accept
// come first, and `taken` marks where they end.
TEST(LevelReaderTest, OnePassAndTreeReadersAgreeOnEveryText) {
    std::vector<std::string> texts = {kSmall, Spaced(kSmall), ReplacedAll(Spaced(kSmall), "\n", "\r\n"),
                                      ReplacedAll(Spaced(kSmall), "  ", "\t"), " \t\r\n" + kSmall + " \t\r\n"};
    // Forms the one-pass reader must take itself, not hand on: texts[0..n).
    const char* numbers[] = {"-0",
                             "-0.0",
                             "0",
                             "1E2",
                             "1e+2",
                             "2.5E-3",
                             "16777217",
                             "123456789012345678",
                             "-123456789012345678",
                             "3.4028235e38",
                             "1.17549435e-38",
                             "0.30000001192092895507812"};
    // 16777217 is 2^24 + 1, which no float can hold, so both readers have to round it to the same
    // neighbour. The long digit strings and the smallest and largest normal floats test the same
    // agreement elsewhere in the range.
    for (const char* n : numbers) texts.push_back(Replaced(kSmall, R"("x":0.5)", std::string(R"("x":)") + n));
    for (const char* n : {"0", "-0", "-7", "2147483647", "-2147483648"})
        texts.push_back(Replaced(kSmall, R"("type":1)", std::string(R"("type":)") + n));
    // Texts added before this line must be accepted by ScanLevels; those added after it need only
    // agree. A new form belongs on the side that matches what is asked of it.
    const size_t taken = texts.size();

    // The two 39-digit integers starting with 34028 are the largest float and the point halfway
    // between it and 2^128, where rounding first leaves the range. The readers must draw that line
    // at the same value.
    const std::string odd[] = {
        // numbers on the edges of float and of the 64-bit integers
        "1e400", "-1e400", "1e39", "3.4028236e38", "3.40282357e38", "340282346638528859811704183484516925440",
        "340282356779733661637539395458142568448", "3402823466385288598117041834845169254400", "99999999999999999999",
        "18446744073709551615", "18446744073709551616", "9223372036854775807", "9223372036854775808",
        "-9223372036854775808", "-9223372036854775809", "1234567890123456789", "1e-50", "-1e-50", "1e-45", "1.5e-40",
        "1.1754942e-38", "0e999", "0.0000000000000000000000000000000000000000001",
        "0.1000000000000000055511151231257827021181583404541015625",
        // not JSON numbers, or not numbers
        "00", "01", "-01", "-", "1.", ".5", "+1", "1e", "1e+", "1.5.5", "--1", "0x10", "NaN", "Infinity", "-Infinity",
        R"("1")", "true", "false", "null", "[]", "{}", "[1]", "tru", "nul"};
    for (const std::string& n : odd) {
        // Each token goes in twice, because a skipped value is still parsed: a malformed or
        // overflowing number under an ignored key has to lead to the same outcome in both readers.
        texts.push_back(Replaced(kSmall, R"("x":0.5)", R"("x":)" + n));                  // read
        texts.push_back(Replaced(kSmall, R"("magnitude":6.5)", R"("magnitude":)" + n));  // skipped
    }
    // A path number has to be an integer within 32 bits, so these step one past either end,
    // 2147483648 and -2147483649, or write a whole number with a fraction or an exponent.
    for (const char* n : {"2147483648", "-2147483649", "4294967296", "99999999999999999999", "1.0", "1e2", "1E0",
                          "-0.0", R"("1")", "true", "null", "{}", "[]"})
        texts.push_back(Replaced(kSmall, R"("type":1)", std::string(R"("type":)") + n));
    // Covers escapes, bytes that are not valid UTF-8, a raw control character and types the reader
    // refuses. Some are faults of the JSON and some of the content, so the kind of error has to
    // match as well.
    for (const char* t : {R"("R\u006fck")", R"("Ro\/ck")", "\"B\xc3\xa4ume\"", "\"\xff\"", "\"\xc3\"", R"("a/b")",
                          R"("..")", R"("a\\b")", R"("")", "\"tab\there\"", R"("\u0000")", "\"del\x7f\"", "7", "null"})
        texts.push_back(Replaced(kSmall, R"("type":"Rock")", std::string(R"("type":)") + t));

    // Keys: case, duplicates, escapes, extras; missing and mistyped fields.
    const std::pair<const char*, const char*> edits[] = {
        {R"("x":0.5)", R"("X":0.5)"},
        {R"("x":0.5)", R"("x":0.5,"x":1)"},
        {R"("x":0.5)", R"("x":0.5,"X":1)"},
        {R"("x":0.5)", R"("X":0.5,"x":1,"X":2)"},
        {R"("x":0.5)", R"("\u0078":0.5)"},
        {R"("x":0.5)", R"("x":0.5,"comment":{"a":[1,{"b":null}],"a":2})"},
        {R"("x":0.5)", R"("x":0.5,"magnitude":1,"magnitude":2)"},
        {R"("x":0.5,)", ""},
        {R"("stations":)", R"("Stations":)"},
        {R"("stations":)", R"("stations":[],"stations":)"},
        {R"("stations":[)", R"("stations":[{},)"},
        {R"("stations":[{"type":1,)", R"("stations":[{)"},
        {R"("type":1,)", R"("type":1,"type":2,)"},
        {R"("type":1,)", R"("type":1,"TYPE":2,)"},
        {R"("start":{"x":0.5,"y":-6.5,"z":0.0},)", ""},
        {R"("start":{"x":0.5,"y":-6.5,"z":0.0})", R"("start":[0.5,-6.5,0.0])"},
        {R"("start":{"x":0.5,"y":-6.5,"z":0.0})", R"("start":null)"},
        {R"("obstacles":)", R"("extra":{"a":[1,{"b":null}],"c":"d"},"obstacles":)"},
        {R"("obstacles":)", R"("betweenstations":[{"x":9}],"obstacles":)"},
        {R"("obstacles":[{"type":"Rock",)", R"("obstacles":[{)"},
        {R"("obstacles":[)", R"("obstacles":{},"x":[)"},
        {R"("normalized":{)", R"("normalized":{"deep":[[[[]]]],"s":"t",)"},
        {R"("normalized":{)", R"("normalized":"junk","n":{)"},
        {R"("betweenStations":[)", R"("betweenStations":[7,)"},
        {R"("betweenStations":[{"x":-2.5,"y":0.0,"z":0.0}])", R"("betweenStations":[])"},
        {R"(}]}])", R"(}]},{}])"},
        {R"(}]}])", R"(}]},])"},
        {R"(}]}])", R"(}]}]])"},
        {R"(}]}])", R"(}]}] x)"},
        {R"(}]}])", R"(}]}]//)"},
        {R"(}]}])", R"(}]},null])"},
    };
    for (const auto& [from, to] : edits) texts.push_back(Replaced(kSmall, from, to));

    for (const char* t : {"", " ", "[]", "[ ]", "[{}]", "[{ }]", "{}", "null", "[null]", "[1]", "[[]]", "[{},]", "[{}",
                          "[{}]]", "\xef\xbb\xbf[{}]", "/*c*/[{}]", "[{}]\n\n", "[{},{},{}]"})
        texts.push_back(t);
    // The explicit length of 5 keeps the zero byte after the four characters of [{}]; a plain
    // literal would lose it and repeat a text already in the list.
    texts.push_back(std::string("[{}]\0", 5));
    texts.push_back(std::string("[{\"stations\":[]}\0]", 19));
    for (int depth : {60, 70, 126, 127, 128}) texts.push_back(Nested(depth));
    // Cuts the text after every byte, from nothing up to one short of the end, so that input may
    // stop inside any token. The spaced form below repeats this in steps of three.
    for (size_t n = 0; n < kSmall.size(); ++n) texts.push_back(kSmall.substr(0, n));
    const std::string spaced = Spaced(kSmall);
    for (size_t n = 0; n < spaced.size(); n += 3) texts.push_back(spaced.substr(0, n));

    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string& text = texts[i];
        // Compares through Bits so that the sign of a zero and the wording and place of an error
        // count too.
        EXPECT_EQ(Bits(ReadLevels(text, "lvl.json")), Bits(ReadLevelsTree(text, "lvl.json"))) << text;
        if (i < taken) {
            EXPECT_TRUE(ScanLevels(text).has_value()) << text;
        }
    }
}

}  // namespace
}  // namespace td

namespace td {
namespace {

// Level numbers in the lines count from 1 and record indices from 0, so the second level's fourth
// pair is "level 2: stations[3]". A path number is padded to two digits in template names, and a
// pair gives one line even when several of its templates are absent: none exist for path 0, yet
// only Prefab/Train00 is named.
TEST(UnplayableContentTest, NamesLevelRecordAndFieldOfEachFaultInFileOrder) {
    // Templates: paths 1 and 2 complete, path 3 without its road; one obstacle.
    const std::set<std::string> have = {
        "Prefab/Train01",      "Prefab/StartPoint01",   "Prefab/EndPoint01", "Prefab/Road01",  "Prefab/Train02",
        "Prefab/StartPoint02", "Prefab/EndPoint02",     "Prefab/Road02",     "Prefab/Train03", "Prefab/StartPoint03",
        "Prefab/EndPoint03",   "Prefab/Obstacles/Rock", "Prefab/Cabin01",    "Prefab/Cabin02", "Prefab/Cabin03"};
    auto exists = [&](const std::string& p) { return have.count(p) > 0; };
    Level good;
    good.stations = {{1, Vec3(0, -6, 0), Vec3(0, 6, 0)}, {2, Vec3(2, -6, 0), Vec3(2, 6, 0)}};
    good.obstacles = {{"Rock", Vec3(1, 1, 0)}};
    Level bad;
    // The third pair repeats path 2, whose templates all exist, so its only fault is the reuse.
    // Path 3 lacks nothing but its road.
    bad.stations = {{2, Vec3(0), Vec3(1)}, {3, Vec3(0), Vec3(1)}, {2, Vec3(0), Vec3(1)}, {0, Vec3(0), Vec3(1)}};
    bad.obstacles = {{"Rock", Vec3(0)}, {"Cactus", Vec3(0)}, {"", Vec3(0)}};
    Level empty;
    // The obstacle is a valid one, which leaves the missing station pair as the sole fault.
    empty.obstacles = {{"Rock", Vec3(0)}};

    // The same level twice is accepted, so path numbers need to be unique within a level, not
    // across the pack.
    EXPECT_TRUE(FindUnplayableContent({good, good}, exists).empty());
    std::vector<std::string> lines;
    for (const auto& u : FindUnplayableContent({good, bad, empty}, exists)) lines.push_back(u.Line());
    const std::vector<std::string> expected = {
        "level 2: stations[1].type: path number 3 has no template \"Prefab/Road03\"",
        "level 2: stations[2].type: path number 2 is already used by stations[0]",
        "level 2: stations[3].type: path number 0 has no template \"Prefab/Train00\"",
        "level 2: obstacles[1].type: no obstacle template \"Prefab/Obstacles/Cactus\"",
        "level 2: obstacles[2].type: the obstacle type is empty",
        "level 3: stations: no station pair: the level could never finish",
    };
    EXPECT_EQ(lines, expected);
}

TEST(UnplayableContentTest, ALevelOverALimitIsRefusedWithItsCount) {
    // Every template exists here, so the lines can come from nothing but the limits.
    auto exists = [](const std::string&) { return true; };
    auto level = [](size_t stations, size_t obstacles, size_t stops) {
        Level l;
        // Numbering the pairs from 1 gives each its own path; equal numbers would add lines about
        // reuse to the expected one.
        for (size_t i = 0; i < stations; ++i) l.stations.push_back({static_cast<int>(i) + 1, Vec3(0), Vec3(1)});
        l.obstacles.assign(obstacles, Obstacle{"Rock", Vec3(0)});
        l.betweenStations.assign(stops, Vec3(0.5f));
        return l;
    };
    // The first case sits exactly on all three limits and is accepted, which shows they are
    // inclusive. 65 obstacles and 17 pairs are each one too many.
    struct Case {
        Level level;
        std::string line;  // empty: accepted
    } cases[] = {
        {level(kMaxStationsPerLevel, kMaxObstaclesPerLevel, kMaxStopsPerLevel), ""},
        {level(1, 0, 10000), "level 1: betweenStations: 10000 stops, more than the 64 a level may hold"},
        {level(1, 65, 0), "level 1: obstacles: 65 obstacles, more than the 64 a level may hold"},
        {level(17, 0, 0), "level 1: stations: 17 station pairs, more than the 16 a level may hold"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines;
        for (const auto& u : FindUnplayableContent({c.level}, exists)) lines.push_back(u.Line());
        EXPECT_EQ(lines, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    }
}

// The content check's look-ups (remembered per path) answer as
// Resources::Resolve does: links count only while they stay inside the root.
TEST(LevelContent, TemplateLookUpsAnswerAsResolveDoes) {
    namespace fs = std::filesystem;
    const fs::path dir = td_test::TempDir("tpl-exists");
    fs::create_directories(dir / "root" / "Prefab" / "Obstacles");
    // A folder whose name ends in .json, to show that a matching name is not enough and the entry
    // has to be a file.
    fs::create_directories(dir / "root" / "Prefab" / "Dir.json");
    fs::create_directories(dir / "elsewhere");
    td_test::WriteFile(dir / "root" / "Prefab" / "Train01.json", "{}");
    td_test::WriteFile(dir / "root" / "Prefab" / "Road01.json", "{}");
    td_test::WriteFile(dir / "root" / "Prefab" / "Obstacles" / "Rock.json", "{}");
    td_test::WriteFile(dir / "root" / "Top.json", "{}");
    td_test::WriteFile(dir / "elsewhere" / "Out.json", "{}");
    td_test::WriteFile(dir / "elsewhere" / "Far.json", "{}");
    fs::create_symlink(dir / "root" / "Prefab" / "Road01.json", dir / "root" / "Prefab" / "Road02.json");
    fs::create_symlink(dir / "elsewhere" / "Out.json", dir / "root" / "Prefab" / "Out.json");
    fs::create_directory_symlink(dir / "elsewhere", dir / "root" / "Prefab" / "Away");
    // From here on look-ups go to the temporary tree, and the root has to be set back before the
    // test ends.
    Resources::SetRoot(dir / "root");
    // "Prefab/train01" differs from an existing file only in case, and "Prefab/../Top" leads to a
    // file that exists inside the root; both are still refused.
    struct Case {
        const char* path;
        bool exists;
    } cases[] = {
        {"Prefab/Train01", true},   {"Prefab/Obstacles/Rock", true}, {"Top", true},
        {"Prefab/Road02", true},                            // a link that stays inside the root
        {"Prefab/Out", false},                              // a link leading out of it
        {"Prefab/Away/Far", false},                         // through a linked folder that leads out
        {"Prefab/Train02", false},  {"Prefab/Dir", false},  // a folder is no template
        {"Prefab/train01", false},  {"Prefab/../Top", false},        {"Nowhere/Train01", false},
    };
    const TemplateExists exists = TemplatesUnderResourceRoot();
    for (int round = 0; round < 2; ++round)  // the second round from what the first remembered
        for (const auto& c : cases) {
            // EXPECT lets the loop carry on after a mismatch, so the lines that restore the root
            // and remove the folder are still reached.
            EXPECT_EQ(exists(c.path), c.exists) << c.path;
            EXPECT_EQ(Resources::Resolve(c.path, {".json"}).has_value(), c.exists) << c.path;
        }
    Resources::SetRoot(TD_SOURCE_RESOURCES);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace td

namespace td {
namespace {

// An obstacle drawn past the board's frame is named with how far it sticks
// out; the shipped pack has none; the frame is the game scene's board.
namespace fs = std::filesystem;

// Checks the rule on made-up levels first, then on the shipped pack, and last compares the frame
// constants with the board in the scene file.
TEST(BoardFrameTest, ObstaclesDrawnPastTheFrameAreNamedAndTheShippedPackHasNone) {
    Resources::SetRoot(TD_SOURCE_RESOURCES);
    Scene scene;
    auto level = [](std::vector<Obstacle> obstacles) {
        Level l;
        l.stations = {Station{1, {0, -7, 0}, {0, 7, 0}}};
        l.obstacles = std::move(obstacles);
        return l;
    };
    // The Rock pair brackets the right edge: at x = 4.2 it fits, at 4.4 it is 0.10 past, so its
    // centre may go up to about 4.3. The distance is measured from the drawn outline and not from
    // the position.
    const std::vector<Level> levels = {
        level({{"Tree", {0, 0, 0}}, {"Rock", {4.2f, 4, 0}}}),  // inside
        level({{"Tree", {0, 0, 0}}, {"Rock", {4.4f, 4, 0}}}),  // 0.1 past the right edge
        level({{"Pond", {0, -8.2f, 0}}}),                      // past the foot
        level({{"House", {-4.05f, 0, 0}}}),                    // just inside on the left
    };
    const std::vector<LevelProblem> got = ObstaclesPastTheFrame(levels);
    // Stops here on a wrong count, since both entries are indexed below.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].level, 2);
    // Levels and obstacles both count from 1 in these messages, so the Rock at index 1 is
    // "obstacle 2". The lines of FindUnplayableContent index records from 0 instead.
    EXPECT_EQ(got[0].reason, "obstacle 2 (Rock) (4.4, 4.0, 0.0) is drawn 0.10 past the board's frame");
    EXPECT_EQ(got[1].level, 3);
    EXPECT_NE(got[1].reason.find("obstacle 1 (Pond)"), std::string::npos);

    FileRead text = ReadFile(fs::path(TD_SOURCE_RESOURCES) / "Json" / "level" / "level.json", FileKind::Resource);
    ASSERT_TRUE(text.ok());
    LevelReadResult pack = ReadLevels(text.text, "level.json");
    ASSERT_TRUE(pack.ok());
    // Each obstacle found becomes its own failure, so one run lists all that need moving.
    for (const LevelProblem& p : ObstaclesPastTheFrame(pack.levels)) ADD_FAILURE() << p.level << ": " << p.reason;

    std::string error;
    ASSERT_TRUE(Resources::LoadScene("Scenes/Game", scene, &error)) << error;
    auto* frame = scene.Find("Board")->GetComponent<MeshRenderer>();
    ASSERT_NE(frame, nullptr);
    // The frame's half sizes are constants in code, while the board's full size comes from the
    // scene. Resizing the board without updating them would make the check measure against the
    // wrong edge, and this comparison catches that.
    EXPECT_FLOAT_EQ(frame->size.x * 0.5f, kFrameHalfWidth);
    EXPECT_FLOAT_EQ(frame->size.y * 0.5f, kFrameHalfHeight);
    scene.ClearAll();
}

}  // namespace
}  // namespace td
