// Level export from authored templates, the region report and the static
// level checks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/log.h"
#include "files/resources.h"
#include "level/level.h"
#include "level/load_level.h"
#include "scene/scene.h"

namespace fs = std::filesystem;
using namespace td;

namespace {

// Checks how level templates become level records and JSON, how the region report measures them
// and which faults the level checks name. Most loading tests build a temporary resources folder
// from fixture templates, point Resources at it, run a LoadLevel component and compare its levels,
// JSON and log lines with expected records. The resources root is global, so a guard taken before
// it is changed puts it back when the test ends. The region and check tests call their functions
// directly on small hand-made values.
const fs::path kFixtures = fs::path(TD_TEST_DIR) / "fixtures" / "levels";

// Reads in binary so that comparisons are byte for byte. A file that cannot be opened gives an
// empty string, not an error.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Puts the resources root back for the tests that follow.
struct RootGuard {
    // Remembers the root at the moment of construction, so a guard has to be created before
    // SetRoot is called.
    fs::path prev = Resources::Root();
    ~RootGuard() { Resources::SetRoot(prev); }
};

// A resources root whose Prefab/Level<n> are copies of fixture templates.
class LevelRoot {
public:
    explicit LevelRoot(const std::string& name) {
        // The process id keeps test processes running at the same time out of each other's
        // folders; the removal clears what an earlier run with the same id may have left.
        dir_ = fs::temp_directory_path() / ("td_export_" + name + "_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "Prefab");
    }
    ~LevelRoot() {
        // The error_code form does not throw when removal fails, which matters in a destructor.
        // The old root is restored after this body, when guard_ is destroyed.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // fixture is a file name without its extension: Put(2, "Plain") copies Plain.json to
    // Prefab/Level2.json, replacing a file already there.
    void Put(int n, const std::string& fixture) {
        fs::copy_file(kFixtures / "Prefab" / (fixture + ".json"),
                      dir_ / "Prefab" / ("Level" + std::to_string(n) + ".json"), fs::copy_options::overwrite_existing);
    }
    const fs::path& Dir() const { return dir_; }

private:
    RootGuard guard_;
    fs::path dir_;
};

// What Prefab/Authored must read as (its root sits at (0, 1, 0)).
Level AuthoredRecord() {
    Level l;
    // Stations sharing a path number stay separate entries, as the two with number 2 show, and a
    // point that was never given stays at zero.
    l.stations = {
        {1, Vec3(1, -5, 0), Vec3(1, 7, 0.5f)},  // inactive extra start skipped
        {2, Vec3(3, -5, 0), Vec3(-2, 6, 0)},    // later end point overwrites
        {0, Vec3(4, 1, 0), Vec3(0, 0, 0)},      // no number in the name
        {2, Vec3(0, 0, 0), Vec3(0, 0, 0)},      // "PathHandler02 BetweenPoint"
    };
    l.betweenStations = {Vec3(-2, 1, 0), Vec3(0, 3, 0)};
    l.obstacles = {
        {"Rock", Vec3(0, 0, 0)},
        {"Rock", Vec3(1.5f, 2, 0)},
        {"Tree", Vec3(-1.5f, 3, 0)},
        {"(odd)", Vec3(0, 4, 0)},
    };
    return l;
}

Level PlainRecord() {
    Level l;
    l.stations = {{1, Vec3(0, -6.5f, 0), Vec3(0, 6.5f, 0)}};
    l.obstacles = {{"Rock", Vec3(0.5f, 0, 0)}};
    return l;
}

}  // namespace

TEST(LevelExport, NameRules) {
    struct Case {
        const char* name;
        int path;
        const char* obstacle;
    };
    // The number comes from a "01" to "04" found anywhere in the name, otherwise 0. The obstacle
    // type is the name cut at the first bracket and trimmed, so "A (b) (c)" gives "A"; "(odd)"
    // stays whole, as cutting it would leave nothing.
    const Case cases[] = {
        {"PathHandler01", 1, "PathHandler01"},
        {"PathHandler02", 2, "PathHandler02"},
        {"PathHandler03", 3, "PathHandler03"},
        {"PathHandler04", 4, "PathHandler04"},
        {"PathHandler", 0, "PathHandler"},
        {"PathHandler02 (01)", 1, "PathHandler02"},  // "01" is tested first
        {"Rock (1)", 0, "Rock"},
        {"  Tree\t(01) ", 1, "Tree"},
        {"House(3)", 0, "House"},
        {"(odd)", 0, "(odd)"},
        {"  Pond  ", 0, "Pond"},
        {"A (b) (c)", 0, "A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathNumberFromName(c.name), c.path) << c.name;
        EXPECT_EQ(ObstacleTypeFromName(c.name), c.obstacle) << c.name;
    }
    // One decimal is printed. -5.25 is exact in binary and lies halfway, so it rounds to the even
    // digit and gives -5.2, not -5.3.
    EXPECT_EQ(FormatPoint(Vec3(2, -5.25f, 0.04f)), "(2.0, -5.2, 0.0)");
}

TEST(LevelExport, ReadsActiveChildrenByName) {
    RootGuard guard;
    Scene scene;
    Resources::SetRoot(kFixtures);
    SceneObject* root = Resources::Instantiate("Prefab/Authored", nullptr);
    ASSERT_NE(root, nullptr);
    std::vector<std::string> visited;
    // The callback notes the names in reading order. Both "EndPoint02" and "EndPoint02 (1)" are
    // reported although the second overwrites the first in the record, while the inactive start is
    // not reported.
    Level got =
        ReadAuthoredLevel(*root, [&](AuthoredKind, const SceneObject& o, const Vec3&) { visited.push_back(o.name); });
    EXPECT_EQ(got, AuthoredRecord());
    const std::vector<std::string> order = {
        "StartPoint01", "EndPoint01", "StartPoint02", "EndPoint02",  "EndPoint02 (1)", "StartPoint",
        "BetweenPoint", "Rock",       "Rock (1)",     "  Tree  (2)", "(odd)",          "PathHandler02 BetweenPoint"};
    EXPECT_EQ(visited, order);
}

TEST(LevelExport, LoadWritesAllFifteenLevels) {
    LevelRoot res("all");
    // Level 1 gets a different template from the rest, so levels stored in the wrong order would
    // not match.
    res.Put(1, "Authored");
    for (int n = 2; n <= 15; ++n) res.Put(n, "Plain");
    Scene scene;
    Resources::SetRoot(res.Dir());
    LoadLevel* tool = scene.CreateObject("Tool")->AddComponent<LoadLevel>();
    LogCapture log;
    ASSERT_TRUE(tool->Load());

    std::vector<Level> want(15, PlainRecord());
    want[0] = AuthoredRecord();
    EXPECT_EQ(tool->levels, want);
    EXPECT_EQ(tool->json, WriteLevels(want));
    // A successful load logs exactly one line, with the length of the JSON text in bytes.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"json:" + std::to_string(tool->json.size())});
    // The templates were only read: nothing is left in the scene.
    EXPECT_EQ(scene.Roots().size(), 1u);
}

TEST(LevelExport, LoadReadsEveryLevelUpToTheFirstMissingNumber) {
    struct Case {
        int templates;  // Level1..LevelN present
        bool ok;
    };
    // One and twenty templates both load, so the number of levels is not fixed at fifteen. With
    // none, the first number is already missing and the load fails.
    for (Case c : {Case{1, true}, Case{20, true}, Case{0, false}}) {
        SCOPED_TRACE(c.templates);
        LevelRoot res("count" + std::to_string(c.templates));
        for (int n = 1; n <= c.templates; ++n) res.Put(n, "Plain");
        Scene scene;
        Resources::SetRoot(res.Dir());
        LoadLevel* tool = scene.CreateObject("Tool")->AddComponent<LoadLevel>();
        LogCapture log;
        EXPECT_EQ(tool->Load(), c.ok);
        EXPECT_EQ(tool->levels.size(), static_cast<size_t>(c.ok ? c.templates : 0));
        if (!c.ok) {
            EXPECT_EQ(log.Lines(), std::vector<std::string>{"level not find"});
        }
    }
}

// Level 7 is missing while 8 to 15 exist. Running out after the last template ends a load
// normally, but a gap with templates beyond it makes the whole load fail.
TEST(LevelExport, MissingLevelStopsWithNothingProduced) {
    LevelRoot res("missing");
    for (int n = 1; n <= 15; ++n)
        if (n != 7) res.Put(n, "Plain");
    Scene scene;
    Resources::SetRoot(res.Dir());
    LoadLevel* tool = scene.CreateObject("Tool")->AddComponent<LoadLevel>();
    // Filled beforehand so that the check below proves a failed load clears old output instead of
    // leaving it to be taken for new.
    tool->json = "stale";
    {
        LogCapture log;
        EXPECT_FALSE(tool->Load());
        EXPECT_EQ(log.Lines(), std::vector<std::string>{"level not find"});
    }
    EXPECT_TRUE(tool->json.empty());
    EXPECT_TRUE(tool->levels.empty());
    {
        LogCapture log;
        // The region report stops at the same gap: its last line is the error, and no "min:"
        // summary built from part of the levels is printed.
        EXPECT_FALSE(tool->PrintRegion());
        ASSERT_FALSE(log.Lines().empty());
        EXPECT_EQ(log.Lines().back(), "level not find");
        EXPECT_FALSE(log.Contains("min:"));
    }
}

TEST(LevelExport, ObstacleNameThatLeavesItsFolderIsRefused) {
    LevelRoot res("unsafe");
    for (int n = 1; n <= 15; ++n) res.Put(n, "Plain");
    // The temporary stream closes at the end of the statement, so the file is complete before Load
    // reads it. Obstacle templates live under Prefab/Obstacles/, so "../Train01" would lead out to
    // Prefab/Train01; the load must fail and name the level's template.
    std::ofstream(res.Dir() / "Prefab" / "Level4.json")
        << R"({"name":"L","children":[{"name":"Obstacles","children":[{"name":"../Train01"}]}]})";
    Scene scene;
    Resources::SetRoot(res.Dir());
    LoadLevel* tool = scene.CreateObject("Tool")->AddComponent<LoadLevel>();
    LogCapture log;
    EXPECT_FALSE(tool->Load());
    EXPECT_TRUE(tool->json.empty());
    EXPECT_TRUE(log.Contains("Prefab/Level4"));
}

TEST(LevelExport, ShippedLevelFileMatchesShippedTemplates) {
    RootGuard guard;
    Scene scene;
    Resources::SetRoot(TD_SOURCE_RESOURCES);
    LoadLevel* tool = scene.CreateObject("Tool")->AddComponent<LoadLevel>();
    ASSERT_TRUE(tool->Load());
    const fs::path shipped = fs::path(TD_SOURCE_RESOURCES) / "Json" / "level" / "level.json";
    // Compares the shipped file with a fresh export byte for byte, so a template edited without
    // exporting again fails here.
    EXPECT_EQ(ReadAll(shipped), tool->json) << "re-run: trackdraw-levels export";
    EXPECT_TRUE(CheckLevels(tool->levels).empty());
}

TEST(LevelRegion, ComputeRegionLogsEachNewExtreme) {
    struct Case {
        Vec3 point, min, max;
        std::vector<std::string> lines;
        Vec3 minOut, maxOut;
    };
    // The starting corners are inverted, low at 100 and high at 0, so that a first point such as
    // (2, 3, 0) replaces both in x and y and logs four lines. Changes in z are kept but not
    // logged.
    const Vec3 lo0(100, 100, 100), hi0(0, 0, 0);
    const Case cases[] = {
        {Vec3(2, 3, 0),
         lo0,
         hi0,
         {"Print-min.x-level:1 position:(2.0, 3.0, 0.0)", "Print-min.y-level:1 position:(2.0, 3.0, 0.0)",
          "Print-max.x-level:1 position:(2.0, 3.0, 0.0)", "Print-max.y-level:1 position:(2.0, 3.0, 0.0)"},
         Vec3(2, 3, 0),
         Vec3(2, 3, 0)},
        // Inside the region: nothing logged, z still folded in.
        {Vec3(0, 0, -1), Vec3(-1, -1, 0), Vec3(1, 1, 0), {}, Vec3(-1, -1, -1), Vec3(1, 1, 0)},
        // Negative coordinates never beat the zero upper corner.
        {Vec3(-3, -4, 2),
         lo0,
         hi0,
         {"Print-min.x-level:1 position:(-3.0, -4.0, 2.0)", "Print-min.y-level:1 position:(-3.0, -4.0, 2.0)"},
         Vec3(-3, -4, 2),
         Vec3(0, 0, 2)},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Vec3 lo, hi;
        LoadLevel::ComputeRegion(1, c.point, c.min, c.max, lo, hi);
        EXPECT_EQ(log.Lines(), c.lines);
        EXPECT_EQ(lo, c.minOut);
        EXPECT_EQ(hi, c.maxOut);
    }
    // Outputs may be the inputs themselves.
    Vec3 lo = lo0, hi = hi0;
    LogCapture log;
    // Passing the same variables as input and output must still work: 1 and 2 are below 100 and
    // above 0, so both corners end at (1, 2, 0).
    LoadLevel::ComputeRegion(3, Vec3(1, 2, 0), lo, hi, lo, hi);
    EXPECT_EQ(lo, Vec3(1, 2, 0));
    EXPECT_EQ(hi, Vec3(1, 2, 0));
}

TEST(LevelRegion, PrintReportsObjectsBeyondTheVisibleRange) {
    Scene scene;
    SceneObject* o = scene.CreateObject("Rock (1)");
    struct Case {
        float x;
        Vec3 min, max;
        bool logged;
    };
    // An object is reported when it lies beyond the visible range and also is the extreme itself:
    // -6.0 is far enough out, but with a minimum of -7.0 some other object holds the extreme.
    const Case cases[] = {
        {-5.3f, Vec3(-5.3f, 0, 0), Vec3(0), true},  // float -5.3 lies below the double -5.3
        {-5.2f, Vec3(-5.2f, 0, 0), Vec3(0), false},
        {-6.0f, Vec3(-7.0f, 0, 0), Vec3(0), false},  // not the extreme object
        {8.5f, Vec3(0), Vec3(8.5f, 0, 0), true},
        {8.0f, Vec3(0), Vec3(8.0f, 0, 0), false},
    };
    for (const Case& c : cases) {
        o->SetPosition(Vec3(c.x, 1, 0));
        LogCapture log;
        LoadLevel::Print(*o, 4, c.min, c.max);
        EXPECT_EQ(log.Lines().size(), c.logged ? 1u : 0u) << c.x;
        if (c.logged) {
            EXPECT_EQ(log.Lines()[0], "Print-level:4 Rock (1) " + FormatPoint(o->Position()));
        }
    }
}

TEST(LevelCheck, ReportsEachFault) {
    Level good;
    // The points sit exactly on the limits, x at 5 and -5 and y at 9 and -9, which must pass. The
    // stop's z of 3 is not judged.
    good.stations = {{1, Vec3(0, -9, 0), Vec3(5, 9, 0)}, {2, Vec3(-5, -9, 0), Vec3(-5, 9, 0)}};
    good.betweenStations = {Vec3(0, 0, 3)};
    good.obstacles = {{"Rock", Vec3(1, 1, 0)}};
    struct Case {
        const char* what;
        std::function<void(Level&)> spoil;
        std::string reason;  // empty: passes
    };
    // Each row spoils one value of a good level. 5.01 is off the board although the message prints
    // it rounded, as 5.0.
    const Case cases[] = {
        {"edges of the board pass", [](Level&) {}, ""},
        {"number without templates", [](Level& l) { l.stations[0].type = 0; }, "path 0: path numbers run"},
        {"start off the side", [](Level& l) { l.stations[0].start.x = 5.01f; }, "path 1 start (5.0, -9.0, 0.0) is off"},
        {"stop off the top", [](Level& l) { l.betweenStations[0].y = 9.5f; }, "stop 1 (0.0, 9.5, 3.0) is off"},
        {"obstacle off the bottom", [](Level& l) { l.obstacles[0].position.y = -12; }, "obstacle 1 (Rock)"},
    };
    for (const Case& c : cases) {
        Level bad = good;
        c.spoil(bad);
        // The spoiled level comes second, so the reported number must be 2: levels are counted
        // from one, and the good level adds no problem.
        std::vector<LevelProblem> problems = CheckLevels({good, bad});
        if (c.reason.empty()) {
            EXPECT_TRUE(problems.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(problems.size(), 1u) << c.what;
        EXPECT_EQ(problems[0].level, 2) << c.what;
        EXPECT_NE(problems[0].reason.find(c.reason), std::string::npos) << c.what << ": " << problems[0].reason;
    }
}

// A path number outside 1..4 is one fault: the game's refusal when it has
// no templates, else the shipping rule; never both.
TEST(LevelCheck, ReportsAPathNumberOutsideTheRangeOnce) {
    struct Case {
        int number;
        bool templates;  // its train, stations and road templates exist
        int refusals, rangeProblems;
    } cases[] = {
        {2, true, 0, 0},  {4, true, 0, 0}, {5, false, 1, 0},
        {0, false, 1, 0}, {5, true, 0, 1},  // playable, but not a shipped path number
    };
    for (const Case& c : cases) {
        Level level;
        level.stations = {{c.number, Vec3(0, -8, 0), Vec3(0, 8, 0)}};
        // Stands in for the template lookup. Obstacles always exist, and other paths exist when
        // they end in 1 to 4 or when the case says so. Number 5 without templates therefore misses
        // several paths at once, yet must give a single refusal.
        const TemplateExists exists = [&](const std::string& path) {
            const char last = path.back();
            return c.templates || path.rfind("Prefab/Obstacles/", 0) == 0 || (last >= '1' && last <= '4');
        };
        const auto refusals = FindUnplayableContent({level}, exists);
        const auto problems = CheckLevels({level}, exists);
        EXPECT_EQ(refusals.size(), size_t(c.refusals)) << "path " << c.number;
        EXPECT_EQ(problems.size(), size_t(c.rangeProblems)) << "path " << c.number;
        if (c.rangeProblems == 1 && !problems.empty()) {
            EXPECT_NE(problems[0].reason.find("path numbers run from 1 to 4"), std::string::npos) << problems[0].reason;
        }
    }
}

TEST(LevelExport, AtomicWriteReplacesWholeFile) {
    LevelRoot res("atomic");
    const fs::path file = res.Dir() / "out" / "level.json";
    std::string error;
    // The "out" folder does not exist yet, so the writer has to create it. The first text is
    // longer than the second, so an overwrite that left the old tail behind would show in the
    // comparison.
    ASSERT_TRUE(WriteFileAtomic(file, "first, longer text", &error)) << error;
    ASSERT_TRUE(WriteFileAtomic(file, "second", &error)) << error;
    EXPECT_EQ(ReadAll(file), "second");
    size_t entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(file.parent_path())) ++entries;
    EXPECT_EQ(entries, 1u) << "temporary file left behind";

    // A parent that is a plain file cannot hold the output.
    std::ofstream(res.Dir() / "plain") << "x";
    // The failure must be returned as false with a message in error, not thrown.
    EXPECT_FALSE(WriteFileAtomic(res.Dir() / "plain" / "level.json", "t", &error));
    EXPECT_FALSE(error.empty());
}
