#pragma once
// Network state for analytics and ad events, the one-off connectivity
// report, and query parsing for app links.
#include <functional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace td {

// Keys in order of first appearance.
using QueryMap = nlohmann::ordered_map<std::string, std::string>;

// Raised for an address that is not a usable absolute address.
class UrlError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class NetworkUtils {
public:
    NetworkUtils() = delete;

    // "notReachable", "cellular", "wifi" or "unknow".
    static std::string NetState();
    // The state of the last completed check, else the live reachability.
    static std::string GetNetstate();
    // Queues the connectivity check on the main-thread dispatcher; its
    // outcome and duration go to the netstate reporter. Any thread.
    static void ReportNetState();
    // Starts the request; `action(connected)` runs later on the main thread.
    static void checkInternetConnection(std::function<void(bool)> action);
    // Throws UrlError when `url` is not an absolute address (or is too long
    // or holds control characters).
    static QueryMap ParseQueryParameters(const std::string& url);

    // Where ReportNetState delivers (state, seconds the check took); the
    // statistics controller installs its network-state event here. Without
    // one the outcome is only logged.
    using NetstateReporter = std::function<void(const std::string& state, double delay)>;
    static void SetNetstateReporter(NetstateReporter reporter);

    static constexpr std::size_t kMaxUrlLength = 8192;

    static void ResetForTesting();  // forgets the last check
};

}  // namespace td
