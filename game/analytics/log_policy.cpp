/*
 * Decides whether an event is sent or dropped by sampling. Names found in the fill list are drawn
 * against the current ratio, and others pass at once. A matching country or the FULL level lifts
 * the sampling. One mutex guards the settings and the generator, so decisions can come from
 * several threads.
 */
#include "analytics/log_policy.h"

#include <algorithm>
#include <cctype>

#include "analytics/iso_language_code.h"

namespace td {
namespace {
constexpr const char* kInitialFillEvents = "ad_load_delay-ad_load_failed-ad_load_success-";
// The noisy events are sent for one occurrence in a hundred.
constexpr LOGLEVEL kInitialLevel = LOGLEVEL::ONE_PERCENT;
// Indexed by the LOGLEVEL value: ONE_PERCENT is 3 and gives 0.01. OFF is 5, past the table, so
// RatioOf returns 0 for it.
constexpr float kRatios[] = {1.0f, 0.5f, 0.1f, 0.01f, 0.001f};

float RatioOf(LOGLEVEL level) {
    const int v = static_cast<int>(level);
    return (v >= 0 && v <= 4) ? kRatios[v] : 0.0f;
}
}  // namespace

LogPolicy& LogPolicy::Instance() {
    static LogPolicy p;
    return p;
}

// One generator for the process, seeded once: reseeding from the clock for
// every decision would give every event of the same millisecond the same fate.
LogPolicy::LogPolicy() : rng_(std::random_device{}()) {
    std::lock_guard lock(mu_);
    SetStartValuesLocked();
}

void LogPolicy::SetStartValuesLocked() {
    exception_ = false;
    fill_events_ = kInitialFillEvents;
    expectCountry_.clear();
    logLevel_ = kInitialLevel;
    ratio_ = RatioOf(kInitialLevel);
    draw_ = nullptr;
}

bool LogPolicy::ShouldLog(const std::string& event_name) {
    std::lock_guard lock(mu_);
    // A plain substring search over the joined list, so "ad_load_failed" is found and goes on to
    // sampling, while "game_start" is not and passes.
    if (fill_events_.find(event_name) == std::string::npos) return true;
    if (exception_) return true;
    if (logLevel_ == LOGLEVEL::FULL) return true;
    const double draw = draw_ ? draw_() : std::uniform_real_distribution<double>(0.0, 1.0)(rng_);
    // At ratio 0.01 a draw of 0.004 sends the event and 0.3 drops it.
    return draw <= static_cast<double>(ratio_);
}

void LogPolicy::LogLovel(LOGLEVEL level) {
    std::lock_guard lock(mu_);
    logLevel_ = level;
    ratio_ = RatioOf(level);
}

void LogPolicy::SetExceptCountry(const std::string& country) {
    std::string upper = country;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    // Asked outside the lock: the locale source may log.
    const bool match = ISOLanguageCode::GetCountryCode() == upper;
    std::lock_guard lock(mu_);
    // Only ever raised here: a later call with another country does not bring sampling back.
    if (match) exception_ = true;
}

void LogPolicy::AppendFillEvent(const std::string& event_name) {
    std::lock_guard lock(mu_);
    fill_events_ += "-" + event_name;
}

bool LogPolicy::exception() const {
    std::lock_guard lock(mu_);
    return exception_;
}
std::string LogPolicy::fill_events() const {
    std::lock_guard lock(mu_);
    return fill_events_;
}
LOGLEVEL LogPolicy::logLevel() const {
    std::lock_guard lock(mu_);
    return logLevel_;
}
float LogPolicy::ratio() const {
    std::lock_guard lock(mu_);
    return ratio_;
}

void LogPolicy::SetDrawForTesting(std::function<double()> draw) {
    std::lock_guard lock(mu_);
    draw_ = std::move(draw);
}

void LogPolicy::ResetForTesting() {
    std::lock_guard lock(mu_);
    SetStartValuesLocked();
}

}  // namespace td
