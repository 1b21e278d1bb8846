#pragma once
// Sampling policy: a few noisy ad-loading events are sent only for a share
// of their occurrences; everything else always.
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace td {

enum class LOGLEVEL { FULL = 0, HALF = 1, ONE_TENTH = 2, ONE_PERCENT = 3, THOUSANDTH = 4, OFF = 5 };

class LogPolicy {
public:
    // The process's policy. A fresh one (tests) starts as a run does.
    static LogPolicy& Instance();
    LogPolicy();

    // Thread-safe: events arrive from any thread.
    bool ShouldLog(const std::string& event_name);
    void LogLovel(LOGLEVEL level);  // sets the level and its ratio
    void SetExceptCountry(const std::string& country);
    void AppendFillEvent(const std::string& event_name);

    bool exception() const;
    std::string fill_events() const;
    LOGLEVEL logLevel() const;
    float ratio() const;

    // Test seam: `draw` replaces the uniform [0, 1) draw (empty restores it).
    void SetDrawForTesting(std::function<double()> draw);
    // Back to the values a run starts with (tests only).
    void ResetForTesting();

private:
    void SetStartValuesLocked();
    mutable std::mutex mu_;
    bool exception_ = false;
    std::string fill_events_;
    std::vector<std::string> expectCountry_;  // reserved
    LOGLEVEL logLevel_ = LOGLEVEL::OFF;
    float ratio_ = 0.f;
    std::mt19937_64 rng_;
    std::function<double()> draw_;
};

}  // namespace td
