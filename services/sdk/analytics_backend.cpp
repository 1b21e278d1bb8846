/*
 * Turns events and user properties into single JSON lines, appends each to the local log and then
 * offers the same text to an outbox that forwards it to a collector. The outbox is built on the
 * first line, under a mutex because lines may come from several threads; without a collector
 * address or a data folder at that moment, only the local log is written. The dependency check
 * runs on a worker and hands its outcome back through the main dispatcher.
 */
#include "sdk/analytics_backend.h"

#include <nlohmann/json.hpp>

#include "collector/outbox.h"
#include "files/settings.h"
#include "platform/request.h"
#include "platform/worker.h"
#include "scene/dispatcher.h"

#ifndef TD_COLLECTOR_URL
#define TD_COLLECTOR_URL ""
#endif
#ifndef TD_COLLECTOR_KEY
#define TD_COLLECTOR_KEY ""
#endif

namespace td {

namespace {
// The environment wins, then the setting, then the value built in. A variable that is set but
// empty counts as unset.
std::string Configured(const char* env, const char* setting, const char* built) {
    if (const char* v = std::getenv(env); v && *v) return v;
    std::string s = Settings::Current().GetString(setting);
    return s.empty() ? built : s;
}
}  // namespace

// Constructor and destructor are defined here because the header only forward-declares Outbox, and
// unique_ptr needs the complete type to delete it.
DesktopAnalyticsBackend::DesktopAnalyticsBackend() = default;
DesktopAnalyticsBackend::~DesktopAnalyticsBackend() = default;

// The outbox starts with the first event, once the data folder is known.
void DesktopAnalyticsBackend::Queue(const std::string& line) {
    std::lock_guard lock(outboxMu_);
    if (!outboxTried_) {
        // Marked before the checks, so the decision is made once: a first line that finds no
        // address or folder leaves this object without an outbox.
        outboxTried_ = true;
        const std::string url = Configured("TRACKDRAW_COLLECTOR_URL", kCollectorUrlKey, TD_COLLECTOR_URL);
        const auto dir = Services::DataDir();
        if (url.empty() || dir.empty()) return;
        collector::OutboxConfig cfg;
        cfg.url = url;
        cfg.appKey = Configured("TRACKDRAW_COLLECTOR_KEY", kCollectorAppKey, TD_COLLECTOR_KEY);
        cfg.dir = dir / "analytics" / "outbox";
        cfg.installation = collector::Outbox::InstallationId(dir / "analytics");
        cfg.appVersion = TD_VERSION;
        cfg.platform = PlatformName();
        if (const char* s = std::getenv("TRACKDRAW_OUTBOX_BATCH_SECONDS")) cfg.batchSeconds = std::atof(s);
        outbox_ = std::make_unique<collector::Outbox>(std::move(cfg));
    }
    if (outbox_) outbox_->Add(line);
}

void DesktopAnalyticsBackend::CheckDependencies(std::function<void(DependencyStatus)> done) {
    // Read on the caller's thread: the settings belong to the main thread.
    const bool disabled = Settings::Current().GetInt(kAnalyticsUnavailableKey, 0) == 1;
    const auto dir = Services::DataDir();
    // Called before the worker starts and paired with EndWork as the job's last step, so the work
    // is counted for its whole length.
    Services::BeginWork();
    Worker::Detach([done = std::move(done), disabled, dir]() mutable {
        DependencyStatus status = DependencyStatus::Available;
        if (disabled) {
            status = DependencyStatus::UnavailableDisabled;
        } else if (!dir.empty()) {
            // The one dependency a desktop has: a folder to write into.
            std::error_code ec;
            // The error_code form reports failure instead of throwing on the worker, and a folder
            // that already exists is no error.
            std::filesystem::create_directories(dir / "analytics", ec);
            if (ec) status = DependencyStatus::UnavailableOther;
        }
        // During shutdown the outcome is dropped, so a caller can't count on `done` running.
        if (!Services::ShuttingDown()) Dispatcher::Main().Enqueue([done = std::move(done), status] { done(status); });
        Services::EndWork();
    });
}

std::string DesktopAnalyticsBackend::EventLine(double ts, const std::string& name,
                                               const std::vector<AnalyticsParam>& params) {
    nlohmann::ordered_json j;
    j["ts"] = ts;
    j["name"] = name;
    auto params_json = nlohmann::ordered_json::object();
    for (const auto& p : params) {
        // The visit keeps each value's own JSON type: an integer 3 is written as 3, the string "3"
        // with quotes. A repeated name keeps its first position and takes the last value.
        std::visit([&](const auto& v) { params_json[p.name] = v; }, p.value);
    }
    j["params"] = std::move(params_json);
    // Replace invalid UTF-8 rather than throw: a name is never worth an event.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void DesktopAnalyticsBackend::LogEvent(const std::string& name, const std::vector<AnalyticsParam>& params) {
    // Built once, so both copies carry the same timestamp. If Append throws, the line isn't queued
    // either.
    const std::string line = EventLine(UnixTimeSeconds(), name, params);
    out_.Append(line);
    Queue(line);
}

void DesktopAnalyticsBackend::SetUserProperty(const std::string& name, const std::string& value) {
    nlohmann::ordered_json j;
    j["ts"] = UnixTimeSeconds();
    j["user_property"] = name;
    j["value"] = value;
    const std::string line = j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    out_.Append(line);
    Queue(line);
}

}  // namespace td
