#pragma once
// The daily board: one generated board per calendar day (UTC), the same on
// every machine — the seed comes from the date, the generator's search is
// bounded by steps, not time. Monday's is easy, Sunday's hard.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "custom/level_share.h"
#include "solver/generate.h"

namespace td::custom {

struct Date {
    int year = 1970, month = 1, day = 1;
    bool operator==(const Date&) const = default;
};

// Strict "YYYY-MM-DD" of a real calendar day (years 2000..9999).
std::optional<Date> ParseDate(std::string_view text);
std::string FormatDate(Date date);
long long DayNumber(Date date);  // days since 1970-01-01
Date DateOfDay(long long day);
int Weekday(Date date);  // 0 Monday .. 6 Sunday
Date TodayUtc();

std::uint64_t DailySeed(Date date);
// The difficulty the day's board falls in: [low, high), rising Monday to Sunday.
struct DayRange {
    solver::Band band;
    double low, high;
};
DayRange DailyRange(Date date);

struct DailyBoard {
    Date date;
    Level level;
    solver::Solution solution;
};
// Nullopt only when the generator finds no board (it always has so far).
std::optional<DailyBoard> MakeDaily(Date date, const BoardRules& rules);

// The day's board in one line, the same wherever it is made (the level tool,
// the game, the browser build): date, weekday, band, counts, corners,
// difficulty against the day's range, the solver's verdict again, and
// digests of the board's level text and of its answer's scripted input.
// `solvable` (when given) says whether the check passed.
std::string DailySummary(const DailyBoard& board, const BoardRules& rules, bool* solvable = nullptr);
// The answer as the scripted input a player's moves are written in.
std::string DailyAnswer(const DailyBoard& board, const BoardRules& rules);

// Days in a row with the daily board finished, ending today — or yesterday
// while today's is still open. Dates that do not parse are skipped.
int StreakOf(const std::vector<std::string>& finishedDates, Date today);

}  // namespace td::custom
