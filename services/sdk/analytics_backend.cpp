#include "sdk/analytics_backend.h"

#include <nlohmann/json.hpp>

#include "files/settings.h"
#include "platform/worker.h"
#include "scene/dispatcher.h"

namespace td {

void DesktopAnalyticsBackend::CheckDependencies(std::function<void(DependencyStatus)> done) {
    // Read on the caller's thread: the settings belong to the main thread.
    const bool disabled = Settings::Current().GetInt(kAnalyticsUnavailableKey, 0) == 1;
    const auto dir = Services::DataDir();
    Services::BeginWork();
    Worker::Detach([done = std::move(done), disabled, dir]() mutable {
        DependencyStatus status = DependencyStatus::Available;
        if (disabled) {
            status = DependencyStatus::UnavailableDisabled;
        } else if (!dir.empty()) {
            // The one dependency a desktop has: a folder to write into.
            std::error_code ec;
            std::filesystem::create_directories(dir / "analytics", ec);
            if (ec) status = DependencyStatus::UnavailableOther;
        }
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
        std::visit([&](const auto& v) { params_json[p.name] = v; }, p.value);
    }
    j["params"] = std::move(params_json);
    // Replace invalid UTF-8 rather than throw: a name is never worth an event.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void DesktopAnalyticsBackend::LogEvent(const std::string& name, const std::vector<AnalyticsParam>& params) {
    out_.Append(EventLine(UnixTimeSeconds(), name, params));
}

void DesktopAnalyticsBackend::SetUserProperty(const std::string& name, const std::string& value) {
    nlohmann::ordered_json j;
    j["ts"] = UnixTimeSeconds();
    j["user_property"] = name;
    j["value"] = value;
    out_.Append(j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

}  // namespace td
