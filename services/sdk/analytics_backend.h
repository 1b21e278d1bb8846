#pragma once
// The analytics service the event pipeline talks to, and its desktop
// stand-in that writes JSON lines to <data dir>/analytics/events.jsonl.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "sdk/services.h"

namespace td {

enum class DependencyStatus { Available, UnavailableDisabled, UnavailableOther };

// One typed parameter as the service takes it: integer, double or string.
struct AnalyticsParam {
    std::string name;
    std::variant<std::int64_t, double, std::string> value;
    bool operator==(const AnalyticsParam&) const = default;
};

class AnalyticsBackend {
public:
    virtual ~AnalyticsBackend() = default;
    // Starts the dependency check; `done` runs later on the main thread
    // (through Dispatcher::Main()) with the outcome.
    virtual void CheckDependencies(std::function<void(DependencyStatus)> done) = 0;
    // Both may be called from any thread and may throw on failure.
    virtual void LogEvent(const std::string& name, const std::vector<AnalyticsParam>& params) = 0;
    virtual void SetUserProperty(const std::string& name, const std::string& value) = 0;
};

// Settings::Current() key: an integer 1 makes the dependency check report
// "not available" (to exercise that path).
inline constexpr const char* kAnalyticsUnavailableKey = "analytics_unavailable";
// Where events also go, when set: the collector's address and app key
// ($TRACKDRAW_COLLECTOR_URL / $TRACKDRAW_COLLECTOR_KEY first, then these
// settings, then the build's TD_COLLECTOR_URL / TD_COLLECTOR_KEY).
inline constexpr const char* kCollectorUrlKey = "collector_url";
inline constexpr const char* kCollectorAppKey = "collector_key";

namespace collector {
class Outbox;
}

// Lines: {"ts":<unix seconds>,"name":<event>,"params":{...}} for events and
// {"ts":...,"user_property":<name>,"value":<text>} for user properties.
class DesktopAnalyticsBackend : public AnalyticsBackend {
public:
    DesktopAnalyticsBackend();
    ~DesktopAnalyticsBackend() override;
    void CheckDependencies(std::function<void(DependencyStatus)> done) override;
    void LogEvent(const std::string& name, const std::vector<AnalyticsParam>& params) override;
    void SetUserProperty(const std::string& name, const std::string& value) override;

    static std::string EventLine(double ts, const std::string& name, const std::vector<AnalyticsParam>& params);

private:
    void Queue(const std::string& line);
    JsonLinesWriter out_{"analytics/events.jsonl"};
    std::mutex outboxMu_;
    bool outboxTried_ = false;
    std::unique_ptr<collector::Outbox> outbox_;
};

}  // namespace td
