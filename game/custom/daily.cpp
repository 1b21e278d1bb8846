/*
 * Turns a calendar date into a generated board and reports on it. A date is checked, counted in
 * days since 1970-01-01 and mapped to its weekday, which picks a difficulty range, while the
 * date's text gives the seed. MakeDaily feeds both to the generator and keeps the board nearest
 * the range; DailySummary then solves that board again and prints it with digests of its text and
 * answer. Streaks use the same day count, so month and year ends need no handling of their own.
 */
#include "custom/daily.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <set>

#include "level/level.h"
#include "solver/board.h"
#include "solver/script.h"

namespace td::custom {

namespace {
bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysIn(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && Leap(y) ? 29 : days[m - 1];
}
}  // namespace

std::optional<Date> ParseDate(std::string_view t) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
    auto number = [&](size_t at, size_t len, int& out) {
        // Digits are checked first because from_chars would accept a leading minus sign, so "-5"
        // as a month fails here.
        for (size_t i = at; i < at + len; ++i)
            if (t[i] < '0' || t[i] > '9') return false;
        return std::from_chars(t.data() + at, t.data() + at + len, out).ec == std::errc();
    };
    Date d;
    if (!number(0, 4, d.year) || !number(5, 2, d.month) || !number(8, 2, d.day)) return std::nullopt;
    // The order matters: the month is known to be 1..12 before DaysIn uses it as an index.
    // 2023-02-29 is refused, 2024-02-29 passes.
    if (d.year < 2000 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > DaysIn(d.year, d.month))
        return std::nullopt;
    return d;
}

std::string FormatDate(Date d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

// Civil-calendar day counting (proleptic Gregorian), exact for every year.
long long DayNumber(Date d) {
    // Years run from March, which puts the leap day last, so January and February count in the
    // year before. 1970-01-01 gives y 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 +
    // 135080 - 719468 is 0.
    const int y = d.year - (d.month <= 2);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = static_cast<unsigned>((153 * (d.month + (d.month > 2 ? -3 : 9)) + 2) / 5 + d.day - 1);
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<long long>(era) * 146097 + static_cast<long long>(doe) - 719468;
}

Date DateOfDay(long long z) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Leap days are taken out before the division by 365, or the last day of a leap year would
    // spill into the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    Date d;
    d.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    d.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    d.year = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (d.month <= 2));
    return d;
}

int Weekday(Date d) {
    // 1970-01-01 was a Thursday (3 counting from Monday).
    const long long n = DayNumber(d);
    // A remainder keeps the sign of n, hence the added 7: day -1 gives -1 + 7 + 3 = 9, and 9 % 7
    // is 2, a Wednesday.
    return static_cast<int>(((n % 7) + 7 + 3) % 7);
}

Date TodayUtc() { return DateOfDay(static_cast<long long>(std::time(nullptr)) / 86400); }

std::uint64_t DailySeed(Date d) {
    // FNV-1a of the date's text: fixed by the date alone.
    std::uint64_t h = 14695981039346656037ULL;
    // The seed covers the exact text, so changing the prefix or FormatDate's layout changes the
    // boards.
    for (char c : "daily " + FormatDate(d)) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    return h;
}

DayRange DailyRange(Date d) {
    using solver::Band;
    static const DayRange kDays[7] = {
        {Band::Easy, 0.0, 3.5}, {Band::Easy, 3.5, 5.0},  {Band::Medium, 5.0, 6.5}, {Band::Medium, 6.5, 8.0},
        {Band::Hard, 8.0, 9.0}, {Band::Hard, 9.0, 10.0}, {Band::Hard, 10.0, 1e9},
    };
    return kDays[Weekday(d)];
}

std::optional<DailyBoard> MakeDaily(Date date, const BoardRules& rules) {
    const DayRange range = DailyRange(date);
    std::vector<std::string> types;
    for (const auto& [name, outline] : rules.shapes) types.push_back(name);  // sorted: a map
    solver::Generator gen(DailySeed(date), range.band, rules.shapes, rules.sizes, types);
    // The band's boards until one falls in the day's own part of it; the
    // closest one seen stands in when none does.
    std::optional<solver::Generated> best;
    double bestMiss = 1e18;
    for (int i = 0; i < 40; ++i) {
        auto g = gen.Next();
        if (!g) break;
        const double d = g->solution.difficulty;
        // How far outside the range the board lies: for Wednesday's 5.0 to 6.5, a 4.6 misses by
        // 0.4 and beats a 7.0, which misses by 0.5.
        const double miss = d < range.low ? range.low - d : d >= range.high ? d - range.high : 0;
        if (miss < bestMiss) {
            bestMiss = miss;
            best = std::move(g);
        }
        if (miss == 0) break;
    }
    if (!best) return std::nullopt;
    return DailyBoard{date, std::move(best->level), std::move(best->solution)};
}

namespace {
std::uint64_t Fnv(const std::string& text) {
    std::uint64_t h = 14695981039346656037ULL;
    for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return h;
}
}  // namespace

std::string DailyAnswer(const DailyBoard& board, const BoardRules& rules) {
    solver::Board b;
    if (!solver::MakeBoard(board.level, rules.shapes, rules.sizes, b, nullptr)) return "";
    return solver::MakeScript(b, board.solution).text;
}

std::string DailySummary(const DailyBoard& board, const BoardRules& rules, bool* solvable) {
    static const char* kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    const DayRange range = DailyRange(board.date);
    // Solves the level afresh; the corners and difficulty printed below still come from
    // board.solution.
    const BoardVerdict again = CheckBoard(board.level, rules);
    if (solvable) *solvable = again.ok();
    char high[32] = "";
    // Sunday's 1e9 means no upper end, so its range prints as "10.0.." with nothing after the
    // dots.
    if (range.high < 1e8) std::snprintf(high, sizeof high, "%.1f", range.high);
    char line[512];
    std::snprintf(line, sizeof line,
                  "daily %s %s: %s, %zu paths, %zu stops, %zu obstacles, %d corners, difficulty %.1f "
                  "(day range %.1f..%s), %s, board %016llx, answer %016llx",
                  FormatDate(board.date).c_str(), kDays[Weekday(board.date)], solver::BandName(range.band),
                  board.level.stations.size(), board.level.betweenStations.size(), board.level.obstacles.size(),
                  board.solution.cornerCount, board.solution.difficulty, range.low, high,
                  again.ok() ? "solvable" : ("UNSOLVED: " + again.problem).c_str(),
                  static_cast<unsigned long long>(Fnv(WriteLevel(board.level))),
                  static_cast<unsigned long long>(Fnv(DailyAnswer(board, rules))));
    return line;
}

int StreakOf(const std::vector<std::string>& finishedDates, Date today) {
    std::set<long long> days;
    for (const std::string& t : finishedDates)
        if (auto d = ParseDate(t)) days.insert(DayNumber(*d));
    long long day = DayNumber(today);
    // With today as day 100 and days 98 and 99 finished, counting starts at 99 and gives 2. If 99
    // is missing too, the result is 0.
    if (!days.count(day)) --day;
    int streak = 0;
    while (days.count(day)) {
        ++streak;
        --day;
    }
    return streak;
}

}  // namespace td::custom
