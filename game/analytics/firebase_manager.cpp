/*
 * Delivers analytics events and user properties to the backend, holding both until the dependency
 * check has answered. Events pass the sampling policy first, then are either cached or converted
 * and sent; properties are not sampled. On completion the waiting callbacks run, then held
 * properties are applied, then held events are sent, and each kind switches to direct delivery.
 * This happens whatever status the check reports: the status goes to the callbacks as a bool and
 * does not stop the flush. The state is one process-wide Pipeline, split between three mutexes and
 * a few atomics.
 */
#include "analytics/firebase_manager.h"

#include <stdexcept>

#include "analytics/log_policy.h"
#include "base/log.h"
#include "sdk/services.h"

namespace td {
namespace {

// Lock order: methodsMu, then attrMu, then eventMu. The completion step
// takes methodsMu again inside the flush, hence re-entrant.
struct Pipeline {
    std::recursive_mutex methodsMu;
    std::vector<std::function<void(bool)>> initializedMethods;

    std::mutex attrMu;
    std::vector<AttrEvent> attrCache;
    bool attrsLive = false;  // held properties applied; new ones go straight through

    std::mutex eventMu;
    std::vector<FireBaseEvent> eventCache;
    bool eventsLive = false;  // held events sent; new ones go straight through

    // Starts as unavailable, so Available() is false until a check has stored its answer.
    std::atomic<DependencyStatus> dependencyStatus{DependencyStatus::UnavailableOther};
    std::atomic<bool> initialized{false};
    std::atomic<bool> hasinitialized{false};
    // Raised by a reset; a check keeps the value it started with and its answer is ignored once
    // the two differ.
    std::atomic<unsigned> generation{0};
};

Pipeline& P() {
    static Pipeline* p = new Pipeline;  // outlives late callers during exit
    return *p;
}

bool Available() { return P().dependencyStatus.load() == DependencyStatus::Available; }

// Parameter text for a user-visible error line.
std::string Describe(const std::exception& e) { return e.what(); }

}  // namespace

void FirebaseManager::Initialize() {
    Pipeline& p = P();
    // The exchange lets one caller through even when several threads arrive together; the others
    // return without waiting for the check.
    if (p.hasinitialized.exchange(true)) return;
    const unsigned gen = p.generation.load();
    Services::Analytics()->CheckDependencies([gen](DependencyStatus status) {
        Pipeline& p = P();
        std::lock_guard lock(p.methodsMu);
        if (p.generation.load() != gen || p.initialized.load()) return;
        // The status goes in before the flag, so a thread that sees IsInitialized() return true
        // also reads the status of the finished check.
        p.dependencyStatus.store(status);
        p.initialized.store(true);
        CallInitializedMethods();
    });
}

void FirebaseManager::Initialize(std::function<void(bool)> initializedMethod) {
    Pipeline& p = P();
    // Held from the test to the push: otherwise a completion on another thread could run the list
    // in between and leave this callback behind in it.
    std::lock_guard lock(p.methodsMu);
    if (p.initialized.load()) {
        if (initializedMethod) initializedMethod(Available());
        return;
    }
    Initialize();
    p.initializedMethods.push_back(std::move(initializedMethod));
}

void FirebaseManager::CallInitializedMethods() {
    Pipeline& p = P();
    const bool ok = Available();
    {
        std::lock_guard lock(p.methodsMu);
        // The list is moved out first, so a callback that calls Initialize again cannot change the
        // vector being walked. It gets its answer at once, as the initialized flag is already set.
        auto methods = std::move(p.initializedMethods);
        p.initializedMethods.clear();
        for (auto& m : methods)
            if (m) m(ok);
    }
    {
        // The lock spans the replay and the switch to live, so a property set meanwhile on another
        // thread waits and lands after the older held ones.
        std::lock_guard lock(p.attrMu);
        for (const auto& a : p.attrCache) DirectSetUserProperty(a.eventId, a.value);
        p.attrsLive = true;
    }
    {
        // Events follow the properties, so the backend already has the held user properties when
        // the first held event arrives.
        std::lock_guard lock(p.eventMu);
        for (const auto& e : p.eventCache) {
            // One bad held event must not take the rest with it.
            try {
                // Goes past LogEvent on purpose: these events were sampled on arrival, and
                // LogEvent would lock eventMu again, which is not re-entrant.
                LogEventWithParam(e.eventId, e.attributes);
            } catch (const std::exception& ex) {
                Log::Error("analytics: dropped held event '" + e.eventId + "': " + Describe(ex));
            }
        }
        p.eventCache.clear();
        p.eventsLive = true;
    }
}

void FirebaseManager::LogEvent(const std::string& eventId, std::optional<Attributes> attributes) {
    // Sampling comes before holding, so the cache contains just the events that were chosen and a
    // dropped one costs no memory.
    if (!LogPolicy::Instance().ShouldLog(eventId)) return;
    Pipeline& p = P();
    try {
        std::lock_guard lock(p.eventMu);
        if (p.eventsLive)
            LogEventWithParam(eventId, attributes);
        else
            p.eventCache.push_back({eventId, std::move(attributes)});
    } catch (const std::exception& ex) {
        Log::Error("analytics: dropped event '" + eventId + "': " + Describe(ex));
    }
}

std::vector<AnalyticsParam> FirebaseManager::ConvertParams(const std::optional<Attributes>& attributes) {
    std::vector<AnalyticsParam> out;
    if (!attributes) return out;
    out.reserve(attributes->Size());
    for (const auto& [name, value] : attributes->Entries()) {
        // Narrows the value types to what the backend takes: an int32 5 becomes an int64 5, a
        // float becomes a double, and true becomes the text "True". A single attribute without a
        // value throws, so the whole event is given up rather than sent incomplete.
        std::visit(
            [&, &name = name](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, AttrValue::Absent>)
                    throw std::invalid_argument("attribute '" + name + "' has no value");
                else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t>)
                    out.push_back({name, static_cast<std::int64_t>(v)});
                else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>)
                    out.push_back({name, static_cast<double>(v)});
                else if constexpr (std::is_same_v<T, bool>)
                    out.push_back({name, std::string(v ? "True" : "False")});
                else if constexpr (std::is_same_v<T, std::string>)
                    out.push_back({name, v});
                else
                    out.push_back({name, v.text});
            },
            value.Get());
    }
    return out;
}

void FirebaseManager::LogEventWithParam(const std::string& eventId, const std::optional<Attributes>& attributes) {
    // Outside the try block, so a conversion error reaches the caller, while a failure in the send
    // below ends here as an error line.
    auto params = ConvertParams(attributes);
    try {
        Services::Analytics()->LogEvent(eventId, params);
    } catch (const std::exception& ex) {
        Log::Error("analytics: sending '" + eventId + "' failed: " + Describe(ex));
    }
}

void FirebaseManager::SetUserProperty(const std::string& name, const std::string& property) {
    Pipeline& p = P();
    std::lock_guard lock(p.attrMu);
    if (p.attrsLive)
        DirectSetUserProperty(name, property);
    else
        p.attrCache.push_back({name, property});
}

void FirebaseManager::DirectSetUserProperty(const std::string& name, const std::string& property) {
    // Caught like event failures: a write error must not end the caller
    // (a link callback) nor stop the flush half-way.
    try {
        Services::Analytics()->SetUserProperty(name, property);
    } catch (const std::exception& ex) {
        Log::Error("analytics: setting user property '" + name + "' failed: " + Describe(ex));
    }
}

bool FirebaseManager::IsInitialized() { return P().initialized.load(); }
DependencyStatus FirebaseManager::Status() { return P().dependencyStatus.load(); }

void FirebaseManager::ResetForTesting() {
    Pipeline& p = P();
    std::lock_guard l1(p.methodsMu);
    std::lock_guard l2(p.attrMu);
    std::lock_guard l3(p.eventMu);
    // Changed under methodsMu, the lock a completing check takes before it compares generations,
    // so an old check cannot mark the fresh state as initialized.
    p.generation.fetch_add(1);
    p.initializedMethods.clear();
    p.attrCache.clear();
    p.eventCache.clear();
    p.attrsLive = false;
    p.eventsLive = false;
    p.dependencyStatus.store(DependencyStatus::UnavailableOther);
    p.initialized.store(false);
    p.hasinitialized.store(false);
}

}  // namespace td
