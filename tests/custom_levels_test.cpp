// Boards made by players: the shared file refuses hostile input whole, the
// store keeps what it was given, the editor's board keeps to the limits and
// its history, and the daily board is fixed by the date.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "custom/daily.h"
#include "custom/editor_board.h"
#include "custom/level_share.h"
#include "custom/my_levels.h"
#include "files/resources.h"
#include "scene/scene.h"
#include "temp_files.h"

namespace td::custom {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so a scene, rules or folder path set in
// one test is not seen by the next.
class CustomLevelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Resources::SetRoot(TD_SOURCE_RESOURCES);
        std::string error;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no board is ever judged
        // against rules that failed to load.
        ASSERT_TRUE(LoadBoardRules(rules, &error)) << error;
        dir = td_test::TempDir("custom_levels");
    }
    void TearDown() override { fs::remove_all(dir); }

    Scene scene;
    BoardRules rules;
    fs::path dir;
};

// One pair around a rock: needs a corner, always solvable.
Level Simple(float dx = 0) {
    // The pair runs straight down from (-3, 5) to (-3, -5) and the rock sits at its midpoint,
    // which blocks the direct line. The stop lies off that line at (0, 1). The shift dx moves each
    // piece alike, so Simple(3) has the same shape with its stations at x = 0 and compares unequal
    // to Simple().
    Level l;
    l.stations.push_back({1, Vec3(-3.f + dx, 5.f, 0.f), Vec3(-3.f + dx, -5.f, 0.f)});
    l.obstacles.push_back({"Rock", Vec3(-3.f + dx, 0.f, 0.f)});
    l.betweenStations.push_back(Vec3(0.f + dx, 1.f, 0.f));
    return l;
}

// Both arguments are pasted in as raw JSON, without quotes, so a case can give a value of the
// wrong type: "\"1\"" makes the version a text and "{}" makes the levels an object.
std::string Envelope(const std::string& levels, const std::string& version = "1") {
    return "{\"trackdraw\": \"levels\", \"version\": " + version + ", \"levels\": " + levels + "}";
}

// Coordinates are text, not floats, so that NaN, a quoted "NaN" and 1e39 reach the file exactly as
// written.
std::string Vec(const std::string& x, const std::string& y) { return "{\"x\": " + x + ", \"y\": " + y + ", \"z\": 0}"; }

// The type is an int here, which is why the case with path number 1.5 spells out its station by
// hand.
std::string Pair(int type, const std::string& a, const std::string& b) {
    return "{\"type\": " + std::to_string(type) + ", \"start\": " + a + ", \"end\": " + b + "}";
}

// Each argument must be a complete JSON array, brackets included. The defaults give a board
// without obstacles or stops.
std::string LevelText(const std::string& stations, const std::string& obstacles = "[]",
                      const std::string& stops = "[]") {
    return "{\"stations\": " + stations + ", \"obstacles\": " + obstacles + ", \"betweenStations\": " + stops + "}";
}

// Joins n copies into one JSON array: Repeat("x", 3) gives "[x, x, x]", and n = 0 gives "[]". The
// count cases use it to go one past a limit, such as 201 levels against 200.
std::string Repeat(const std::string& item, int n) {
    std::string out = "[";
    for (int i = 0; i < n; ++i) out += (i ? ", " : "") + item;
    return out + "]";
}

// Constants at namespace scope in one file are initialised from top to bottom, so this must stay
// above kGood, which is built from it.
const std::string kPair = Pair(1, Vec("-3.0", "5.0"), Vec("3.0", "-5.0"));
// The rock at (0, 0) is the midpoint of the diagonal from (-3, 5) to (3, -5). The board itself is
// acceptable, so a case that wraps it in a bad envelope is refused for the envelope.
const std::string kGood =
    LevelText("[" + kPair + "]", "[{\"type\": \"Rock\", \"position\": " + Vec("0.0", "0.0") + "}]");

// The text is an owned string because it is put together at run time, while the other two fields
// point at literals.
struct Hostile {
    const char* name;
    std::string text;
    const char* says;  // a part of the refusal line
};

// Each case pairs a file with words its refusal must contain, so a file turned down for the wrong
// reason still fails the test. When adding one, break a single thing and keep the rest valid, or
// an earlier check may answer first.
std::vector<Hostile> HostileFiles() {
    // Used for the 65 copies that pass the obstacle limit, and with a stop at the same (0, 0),
    // which leaves the board without an answer.
    const std::string rock = "{\"type\": \"Rock\", \"position\": " + Vec("0.0", "0.0") + "}";
    // Some values sit just past an edge. 1e39 is larger than the biggest float, about 3.4e38, and
    // must be refused as "not JSON". Stations at x = 1.0 and x = 1.2 differ, yet 0.2 apart counts
    // as lying on each other. In the case with a good board first, the error must name levels[1],
    // and the good board must not be kept either.
    return {
        {"not JSON", "{\"trackdraw\": \"levels\", ", "not JSON"},
        {"empty file", "", "not JSON"},
        {"a bare level file", "[" + kGood + "]", "expected an object"},
        {"no format key", "{\"version\": 1, \"levels\": [" + kGood + "]}", "not a Trackdraw level file"},
        {"another format", "{\"trackdraw\": \"photos\", \"version\": 1, \"levels\": []}", "not a Trackdraw level file"},
        {"no version", "{\"trackdraw\": \"levels\", \"levels\": [" + kGood + "]}", "version: missing"},
        {"version 2", Envelope("[" + kGood + "]", "2"), "version 2 is not 1"},
        {"version as text", Envelope("[" + kGood + "]", "\"1\""), "expected a whole number"},
        {"fractional version", Envelope("[" + kGood + "]", "1.5"), "expected a whole number"},
        {"version 0", Envelope("[" + kGood + "]", "0"), "version 0 is not 1"},
        {"unknown top key", "{\"trackdraw\": \"levels\", \"version\": 1, \"run\": \"x\", \"levels\": []}",
         "unknown key"},
        {"no levels", "{\"trackdraw\": \"levels\", \"version\": 1}", "levels: missing"},
        {"levels not a list", Envelope("{}"), "expected an array"},
        {"no level", Envelope("[]"), "holds no level"},
        {"huge level count", Envelope(Repeat(kGood, 201)), "more than the 200"},
        {"huge station count", Envelope("[" + LevelText(Repeat(kPair, 17)) + "]"), "station pairs, more than"},
        {"huge obstacle count", Envelope("[" + LevelText("[" + kPair + "]", Repeat(rock, 65)) + "]"),
         "obstacles, more than"},
        {"NaN position", Envelope("[" + LevelText("[" + Pair(1, Vec("NaN", "5.0"), Vec("3.0", "-5.0")) + "]") + "]"),
         "not JSON"},
        {"NaN as text", Envelope("[" + LevelText("[" + Pair(1, Vec("\"NaN\"", "5.0"), Vec("3.0", "-5.0")) + "]") + "]"),
         "expected a number"},
        {"infinite position",
         Envelope("[" + LevelText("[" + Pair(1, Vec("1e39", "5.0"), Vec("3.0", "-5.0")) + "]") + "]"), "not JSON"},
        {"off the board", Envelope("[" + LevelText("[" + Pair(1, Vec("50.0", "5.0"), Vec("3.0", "-5.0")) + "]") + "]"),
         "off the board"},
        {"stations on top of each other",
         Envelope("[" + LevelText("[" + Pair(1, Vec("1.0", "2.0"), Vec("1.2", "2.0")) + "]") + "]"),
         "stations[0].end: lies on stations[0].start"},
        {"two pairs on one spot",
         Envelope("[" + LevelText("[" + kPair + ", " + Pair(2, Vec("-3.0", "5.0"), Vec("-3.0", "-5.0")) + "]") + "]"),
         "stations[1].start: lies on stations[0].start"},
        {"stop on a station", Envelope("[" + LevelText("[" + kPair + "]", "[]", "[" + Vec("-3.0", "5.2") + "]") + "]"),
         "betweenStations[0]: lies on stations[0].start"},
        {"unknown template",
         Envelope("[" +
                  LevelText("[" + kPair + "]", "[{\"type\": \"Volcano\", \"position\": " + Vec("0.0", "0.0") + "}]") +
                  "]"),
         "Volcano"},
        {"template path outside its folder",
         Envelope("[" +
                  LevelText("[" + kPair + "]",
                            "[{\"type\": \"../../Scenes/Game\", \"position\": " + Vec("0.0", "0.0") + "}]") +
                  "]"),
         "obstacle type"},
        {"one path number twice",
         Envelope("[" + LevelText("[" + kPair + ", " + Pair(1, Vec("-3.0", "-1.0"), Vec("3.0", "2.0")) + "]") + "]"),
         "already used"},
        {"path number without templates",
         Envelope("[" + LevelText("[" + Pair(7, Vec("-3.0", "5.0"), Vec("3.0", "-5.0")) + "]") + "]"), "7"},
        {"fractional path number",
         Envelope("[" +
                  LevelText("[{\"type\": 1.5, \"start\": " + Vec("-3.0", "5.0") + ", \"end\": " + Vec("3.0", "-5.0") +
                            "}]") +
                  "]"),
         "integer path number"},
        {"unsolvable board (stop under a rock)",
         Envelope("[" + LevelText("[" + kPair + "]", "[" + rock + "]", "[" + Vec("0.0", "0.0") + "]") + "]"),
         "no answer"},
        {"good board then an unsolvable one",
         Envelope("[" + kGood + ", " + LevelText("[" + kPair + "]", "[" + rock + "]", "[" + Vec("0.0", "0.0") + "]") +
                  "]"),
         "levels[1]: no answer"},
        {"no stations", Envelope("[" + LevelText("[]") + "]"), "no station pair"},
        {"nested too deep", Envelope(std::string(40, '[') + std::string(40, ']')), "nested deeper"},
    };
}

// The store starts with one board, so "nothing is stored" is checked against real content, both in
// memory and on disk, after each refused file.
TEST_F(CustomLevelsTest, HostileFilesAreRefusedWithOneLineAndNothingIsStored) {
    MyLevels mine(dir / "data");
    std::string error;
    ASSERT_TRUE(mine.Add(Simple(), Origin::Mine, &error)) << error;
    // The exact bytes are kept, so even a rewrite of the same board in another layout would show.
    const std::string before = td_test::ReadText(mine.LevelFile());
    // Kept for a look from the level tool when asked.
    const char* keep = std::getenv("TD_KEEP_HOSTILE_FILES");
    int n = 0;
    for (const Hostile& h : HostileFiles()) {
        SCOPED_TRACE(h.name);
        // Files are numbered from 1 in list order. With the variable set they go to that folder,
        // which TearDown does not remove.
        const fs::path file = (keep ? fs::path(keep) : dir) / (std::to_string(++n) + ".trackdraw");
        td_test::WriteFile(file, h.text);
        // Cleared for each case, so the message of the previous file cannot satisfy the checks
        // below.
        error.clear();
        // A refused import gives -1, while a successful one gives the number of boards taken in,
        // as the export test shows with 2.
        EXPECT_EQ(mine.Import(file, rules, &error), -1);
        EXPECT_NE(error.find(h.says), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        // rfind with position 0 can match at the very start and nowhere else, so this means
        // "begins with".
        EXPECT_EQ(error.rfind(file.string(), 0), 0u) << "the line names the file: " << error;
        EXPECT_EQ(mine.Levels().size(), 1u);
        EXPECT_EQ(td_test::ReadText(mine.LevelFile()), before);
    }
    // Guards against the list being emptied or cut down, which would let the loop pass while
    // testing little. The list has 33 cases now.
    EXPECT_GE(n, 30);
}

TEST_F(CustomLevelsTest, ExportedBoardsImportWholeIntoAnotherDataFolder) {
    MyLevels mine(dir / "a");
    std::string error;
    ASSERT_TRUE(mine.Add(Simple(), Origin::Mine, &error)) << error;
    // Shifted by 3 so that the two boards differ and a swapped order would be noticed.
    ASSERT_TRUE(mine.Add(Simple(3.0f), Origin::Mine, &error)) << error;
    // Gives the first board a time, so that the -1 expected after the import shows the time was
    // left out.
    ASSERT_TRUE(mine.RecordFinish(0, 4200, "[]", &error));
    const fs::path out = dir / "set.trackdraw";
    // An empty selection exports the whole store, which is why the import below must return 2.
    ASSERT_TRUE(mine.Export({}, out, &error)) << error;
    EXPECT_FALSE(mine.Export({}, mine.LevelFile(), &error)) << "never over its own store";

    MyLevels other(dir / "b");
    ASSERT_EQ(other.Import(out, rules, &error), 2) << error;
    // A separate object loads the folder from disk, so the checks cover what was written and not
    // just what the importing object holds in memory.
    MyLevels reread(dir / "b");
    ASSERT_TRUE(reread.Load(&error)) << error;
    ASSERT_EQ(reread.Levels().size(), 2u);
    // Compares whole levels, so each coordinate must come back from the text unchanged.
    EXPECT_EQ(reread.Levels()[1].level, Simple(3.0f));
    EXPECT_EQ(reread.Levels()[0].origin, Origin::Imported);
    EXPECT_EQ(reread.Levels()[0].bestMs, -1) << "times stay with the player who made them";
    // The store is a plain level file.
    LevelReadResult plain = ReadLevels(td_test::ReadText(reread.LevelFile()), "my_levels.json");
    ASSERT_TRUE(plain.ok()) << plain.error;
    EXPECT_EQ(plain.levels.size(), 2u);
}

TEST_F(CustomLevelsTest, BestTimeOnlyImprovesAndRemovingTheLastBoardLeavesNoFile) {
    MyLevels mine(dir / "data");
    std::string error;
    ASSERT_TRUE(mine.Add(Simple(), Origin::Mine, &error)) << error;
    mine.RecordFinish(0, 5000, "run a", &error);
    // The slower run in the middle must change nothing, and 3000 then beats 5000. The replay has
    // to travel with its time, so "run c" is expected beside 3000.
    mine.RecordFinish(0, 7000, "run b", &error);
    mine.RecordFinish(0, 3000, "run c", &error);
    MyLevels again(dir / "data");
    ASSERT_TRUE(again.Load(&error));
    EXPECT_EQ(again.Levels()[0].bestMs, 3000);
    EXPECT_EQ(again.Levels()[0].replay, "run c");
    ASSERT_TRUE(again.Remove(0, &error));
    EXPECT_FALSE(fs::exists(again.LevelFile()));
}

TEST_F(CustomLevelsTest, ABrokenStoreIsReportedAndNotOverwrittenOnLoad) {
    MyLevels mine(dir / "data");
    // Nothing has been saved through this object, so the folder is made by hand before the file is
    // planted.
    fs::create_directories(mine.LevelFile().parent_path());
    // This is valid JSON with the wrong shape, so the refusal must come from checking the content
    // and not just from parsing.
    td_test::WriteFile(mine.LevelFile(), "[{\"stations\": 5}]");
    std::string error;
    EXPECT_FALSE(mine.Load(&error));
    EXPECT_NE(error.find("my_levels.json"), std::string::npos) << error;
    EXPECT_EQ(td_test::ReadText(mine.LevelFile()), "[{\"stations\": 5}]");
}

TEST_F(CustomLevelsTest, TheEditorBoardKeepsLimitsGridAndHistory) {
    EditorBoard b;
    // A returned piece tests true when it was added and false when it was refused.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(b.AddPair());
    EXPECT_FALSE(b.AddPair()) << "four path numbers have templates";
    std::vector<int> numbers;
    for (const Station& s : b.level().stations) numbers.push_back(s.type);
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(CheckLevels({b.level()}).empty()) << "every new pair is on the board";

    // On a grid of 0.5, 1.2 is 2.4 steps and rounds to 2, giving 1.0, while 2.8 is 5.6 steps and
    // rounds to 6, giving 3.0.
    const Piece stop = b.AddStop(Vec3(1.2f, 2.8f, 0.f));
    EXPECT_EQ(b.PositionOf(stop), Vec3(1.0f, 3.0f, 0.f)) << "snapped to the half-unit grid";
    // With snapping off, the next moves show the board limits alone: 4.4 is not a multiple of 0.5.
    b.snap = false;
    // Moves up to EndMove make one drag and one history step, however many there are.
    b.Move(stop, Vec3(1.2f, 2.8f, 0.f));
    b.Move(stop, Vec3(99.f, -99.f, 0.f));
    b.EndMove();
    EXPECT_EQ(b.PositionOf(stop), Vec3(4.4f, -6.5f, 0.f)) << "held on the board";
    // Comparisons with NaN are false, so a plain limit check could let it through. The stop is
    // expected at the origin, and this drag is a history step of its own.
    b.Move(stop, Vec3(std::nanf(""), 0.f, 0.f));
    b.EndMove();
    EXPECT_EQ(b.PositionOf(stop), Vec3(0.f)) << "a NaN pointer lands nowhere strange";

    EXPECT_EQ(b.HitTest(Vec3(0.1f, 0.1f, 0.f)), stop);
    EXPECT_FALSE(b.HitTest(Vec3(0.f, -3.f, 0.f)));

    // The drag is one step: undo puts the stop back where it was snapped.
    ASSERT_TRUE(b.Undo());
    // The first undo takes back the NaN move, to (4.4, -6.5), and this one takes back the whole
    // drag, skipping its point at (1.2, 2.8).
    ASSERT_TRUE(b.Undo());
    EXPECT_EQ(b.PositionOf(stop), Vec3(1.0f, 3.0f, 0.f));
    ASSERT_TRUE(b.Redo());
    EXPECT_EQ(b.PositionOf(stop), Vec3(4.4f, -6.5f, 0.f));

    // Deleting a station takes its pair; a new pair takes the free number.
    ASSERT_TRUE(b.Delete({PieceKind::End, 1}));
    EXPECT_EQ(b.level().stations.size(), 3u);
    // Index 1 held path number 2, so 1, 3 and 4 remain and the new pair must fill the gap instead
    // of taking 5.
    EXPECT_EQ(b.level().stations[b.AddPair().index].type, 2);
    const Piece rock = b.AddObstacle("Rock", Vec3(0.f, 0.f, 0.f));
    // The type moves to the next name in the given list, from Rock to Tree.
    ASSERT_TRUE(b.CycleType(rock, {"House", "Pond", "Rock", "Tree"}));
    EXPECT_EQ(b.level().obstacles[0].type, "Tree");
    EXPECT_FALSE(b.AddObstacle("../x", Vec3(0.f)));
    // One stop exists already, so 20 more go past the limit. Adding then has no effect, and stops
    // on the same spot still count one by one.
    for (int i = 0; i < 20; ++i) b.AddStop(Vec3(0.f));
    EXPECT_EQ(b.level().betweenStations.size(), EditorBoard::kMaxStops);
}

TEST_F(CustomLevelsTest, TheCheckRunsInAWorkerAndGivesTheSolversVerdict) {
    CheckJob job;
    job.Start(Simple(), rules);
    // Take gives nothing until the worker has finished, so the loops below poll it and yield the
    // processor between tries.
    std::optional<BoardVerdict> v;
    while (!(v = job.Take())) std::this_thread::yield();
    ASSERT_TRUE(v->ok()) << v->problem;
    // The rock on the straight line forces at least one corner.
    EXPECT_GE(v->corners, 1);
    EXPECT_GT(v->difficulty, 0);

    Level blocked = Simple();
    // Putting the stop on the rock makes the board unsolvable, while both pieces stay on the
    // board.
    blocked.betweenStations[0] = blocked.obstacles[0].position;
    // The same job object can be started again once its verdict has been taken.
    job.Start(blocked, rules);
    while (!(v = job.Take())) std::this_thread::yield();
    EXPECT_NE(v->problem.find("no answer"), std::string::npos) << v->problem;
    job.Start(Simple(), rules);
    job.Cancel();  // a cancelled check leaves nothing running
    EXPECT_FALSE(job.Running());
}

TEST(DailyBoardTest, DatesParseStrictlyAndCountDays) {
    // In order: no leap day in 2027, no month 13, a one-digit month, a two-digit year, a trailing
    // character, a year before the accepted range, and an empty text.
    for (const char* bad : {"2027-02-29", "2027-13-01", "2027-1-01", "27-01-01", "2027-01-01x", "1999-12-31", ""})
        EXPECT_FALSE(ParseDate(bad)) << bad;
    // 2028 divides by 4 and is not a century year, so it has a leap day.
    ASSERT_TRUE(ParseDate("2028-02-29"));
    EXPECT_EQ(Weekday(*ParseDate("2027-01-04")), 0);  // a Monday
    // Weekdays run from 0 for Monday to 6 for Sunday, and this date is six days after the Monday
    // above.
    EXPECT_EQ(Weekday(*ParseDate("2027-01-10")), 6);
    const Date d = *ParseDate("2027-12-31");
    // Adding one to the day number has to carry over the end of both the month and the year.
    EXPECT_EQ(FormatDate(DateOfDay(DayNumber(d) + 1)), "2028-01-01");
    EXPECT_NE(DailySeed(d), DailySeed(DateOfDay(DayNumber(d) + 1)));
}

TEST(DailyBoardTest, TheStreakCountsDaysInARowEndingTodayOrYesterday) {
    const Date today = *ParseDate("2027-01-10");
    EXPECT_EQ(StreakOf({}, today), 0);
    EXPECT_EQ(StreakOf({"2027-01-08", "2027-01-09", "2027-01-10"}, today), 3);
    EXPECT_EQ(StreakOf({"2027-01-08", "2027-01-09"}, today), 2) << "today's board is still open";
    // The 9th and 10th make two, and the missing 8th ends the run before the 7th is reached. Text
    // that is not a date is skipped without breaking the streak.
    EXPECT_EQ(StreakOf({"2027-01-07", "2027-01-09", "2027-01-10", "junk"}, today), 2);
    EXPECT_EQ(StreakOf({"2027-01-07"}, today), 0);
}

TEST_F(CustomLevelsTest, TheDailyBoardIsFixedByTheDateAndRisesThroughTheWeek) {
    const Date monday = *ParseDate("2027-01-04");
    // Below zero, so the first day passes with a difficulty of zero or more.
    double previous = -1;
    for (int i = 0; i < 7; ++i) {
        const Date d = DateOfDay(DayNumber(monday) + i);
        // Made twice from the same date and rules, so any hidden randomness would show as two
        // different levels.
        auto a = MakeDaily(d, rules), b = MakeDaily(d, rules);
        ASSERT_TRUE(a && b) << FormatDate(d);
        EXPECT_EQ(a->level, b->level);
        EXPECT_TRUE(CheckBoard(a->level, rules).ok());
        // Strictly greater: two days of equal difficulty would fail.
        EXPECT_GT(a->solution.difficulty, previous) << FormatDate(d);
        previous = a->solution.difficulty;
    }
}

}  // namespace
}  // namespace td::custom
