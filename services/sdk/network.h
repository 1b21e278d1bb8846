#pragma once
// The device's reachability and a one-off connectivity check, and their
// desktop stand-ins (network interfaces; a GET made by a helper process,
// trackdraw-netcheck, waited for on a worker thread).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/helper.h"

namespace td {

enum class Reachability { NotReachable, ViaCarrierDataNetwork, ViaLocalAreaNetwork, Unknown };

class NetworkService {
public:
    virtual ~NetworkService() = default;
    virtual Reachability GetReachability() = 0;
    // Runs one request off the main thread; `done(connected)` runs later
    // on the main thread (through Dispatcher::Main()).
    virtual void CheckConnectivity(std::function<void(bool connected)> done) = 0;
    // Starts the request at launch, so that the first CheckConnectivity
    // finds it under way or done instead of starting it then.
    virtual void StartCheck() {}
};

// Settings::Current() keys of the connectivity check.
inline constexpr const char* kNetCheckUrlKey = "net_check_url";             // string
inline constexpr const char* kNetCheckTimeoutKey = "net_check_timeout_ms";  // integer, total time-out
inline constexpr const char* kNetCheckDefaultUrl = "https://www.google.com/";
inline constexpr int kNetCheckDefaultTimeoutMs = 5000;

struct InterfaceInfo {
    std::string name;
    bool up = false;
    bool loopback = false;
    bool hasAddress = false;  // an IPv4 or IPv6 address is assigned
    bool wireless = false;    // /sys/class/net/<name>/wireless exists
};

class DesktopNetwork : public NetworkService {
public:
    Reachability GetReachability() override;
    void CheckConnectivity(std::function<void(bool connected)> done) override;
    void StartCheck() override;

    // Any usable local network (wireless or wired) wins over a mobile
    // modem (wwan*); nothing usable is "not reachable".
    static Reachability Classify(const std::vector<InterfaceInfo>& interfaces);
    // The machine's interfaces; `ok` is false when they cannot be listed.
    static std::vector<InterfaceInfo> ListInterfaces(bool& ok);
    // https anywhere; plain http only to a literal loopback address
    // (127.0.0.0/8, ::1) so tests can run a local server. On refusal
    // `why` says what is wrong.
    static bool UrlAllowed(const std::string& url, std::string& why);
    // The blocking request itself (what the worker runs): the helper's
    // answer. One log line on failure.
    static bool Fetch(const std::string& url, long timeoutMs);

private:
    struct Early;  // the request started at launch, shared with its worker
    std::shared_ptr<Early> early_;
    bool earlyTaken_ = false;
};

// Runs the network helper (trackdraw-netcheck) with `args` and extra
// environment entries ("NAME=value"), at most `limitMs`, and never past the
// program's shutdown.
HelperResult RunNetHelper(const std::vector<std::string>& args, long limitMs, const std::vector<std::string>& env = {});

}  // namespace td
