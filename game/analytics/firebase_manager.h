#pragma once
// The one pipeline every analytics event and user property goes through:
// sampling, holding until the dependency check completes, then conversion
// into typed parameters for the analytics backend. Usable from any thread.
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sdk/analytics_backend.h"
#include "sdk/attributes.h"

namespace td {

// An event held until initialisation.
struct FireBaseEvent {
    std::string eventId;
    std::optional<Attributes> attributes;
};

// A user property held until initialisation.
struct AttrEvent {
    std::string eventId;
    std::string value;
};

class FirebaseManager {
public:
    FirebaseManager() = delete;

    // Starts the dependency check, at most once per process.
    static void Initialize();
    // Calls `initializedMethod` at once if the check has completed, else
    // starts it and calls back at completion (true when available).
    static void Initialize(std::function<void(bool)> initializedMethod);

    // Sampling, then sending or holding. Never throws.
    static void LogEvent(const std::string& eventId, std::optional<Attributes> attributes = std::nullopt);
    // Converts and sends at once. Throws std::invalid_argument when an
    // attribute has no value; backend failures become an error line.
    static void LogEventWithParam(const std::string& eventId, const std::optional<Attributes>& attributes);
    static void SetUserProperty(const std::string& name, const std::string& property);
    static void DirectSetUserProperty(const std::string& name, const std::string& property);
    // The flush run at completion of the check.
    static void CallInitializedMethods();

    static bool IsInitialized();
    static DependencyStatus Status();

    // The attribute map as the backend takes it.
    static std::vector<AnalyticsParam> ConvertParams(const std::optional<Attributes>& attributes);

    // Back to "not started", dropping held items; a check still in flight
    // is ignored when it completes (tests only).
    static void ResetForTesting();
};

}  // namespace td
