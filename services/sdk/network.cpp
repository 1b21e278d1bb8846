#include "sdk/network.h"

#include <cstdint>
#include <cstdlib>

#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>

#include "base/log.h"
#include "files/locations.h"
#include "files/settings.h"
#include "platform/helper.h"
#include "platform/request.h"
#include "scene/dispatcher.h"
#include "sdk/services.h"

namespace td {
namespace {

// The request runs in a helper process (tools/netcheck): libcurl and its
// TLS chain stay out of the game, which neither waits on the loader for
// them nor keeps them resident.
constexpr const char* kHelper = "trackdraw-netcheck";
constexpr int kHelperReached = 0, kHelperRefused = 3;

// Next to the program (a build), else ../libexec/trackdraw (installed).
std::filesystem::path HelperPath() {
    std::error_code ec;
    const std::filesystem::path dir = ProgramDir(nullptr);
    if (std::filesystem::exists(dir / kHelper, ec)) return dir / kHelper;
    return dir.parent_path() / "libexec" / "trackdraw" / kHelper;
}

HelperResult RunHelper(const std::vector<std::string>& args, long limitMs, std::vector<std::string> env = {}) {
    // libcurl brings a second TLS library along (for streaming protocols the
    // helper never allows), which sets itself up as it loads unless told
    // not to: a tenth of the helper's start.
    env.emplace_back("GNUTLS_NO_IMPLICIT_INIT=1");
    return RunHelperProcess(
        HelperPath(), args, limitMs, [] { return Services::ShuttingDown(); }, env);
}

std::string Shown(const std::string& s) { return s.size() > 200 ? s.substr(0, 200) + "..." : s; }

}  // namespace

HelperResult RunNetHelper(const std::vector<std::string>& args, long limitMs, const std::vector<std::string>& env) {
    return RunHelper(args, limitMs, env);
}

Reachability DesktopNetwork::Classify(const std::vector<InterfaceInfo>& interfaces) {
    bool lan = false, cellular = false;
    for (const auto& i : interfaces) {
        if (!i.up || i.loopback || !i.hasAddress) continue;
        if (i.name.rfind("wwan", 0) == 0)
            cellular = true;
        else
            lan = true;  // wireless or wired: a local area network either way
    }
    if (lan) return Reachability::ViaLocalAreaNetwork;
    if (cellular) return Reachability::ViaCarrierDataNetwork;
    return Reachability::NotReachable;
}

std::vector<InterfaceInfo> DesktopNetwork::ListInterfaces(bool& ok) {
    std::vector<InterfaceInfo> out;
    ifaddrs* list = nullptr;
    ok = getifaddrs(&list) == 0;
    if (!ok) return out;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_name) continue;
        auto it = std::find_if(out.begin(), out.end(), [&](const InterfaceInfo& i) { return i.name == a->ifa_name; });
        if (it == out.end()) {
            InterfaceInfo info;
            info.name = a->ifa_name;
            std::error_code ec;
            info.wireless =
                std::filesystem::exists(std::filesystem::path("/sys/class/net") / info.name / "wireless", ec);
            out.push_back(info);
            it = out.end() - 1;
        }
        it->up = it->up || (a->ifa_flags & IFF_UP);
        it->loopback = it->loopback || (a->ifa_flags & IFF_LOOPBACK);
        if (a->ifa_addr && (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6))
            it->hasAddress = true;
    }
    freeifaddrs(list);
    return out;
}

Reachability DesktopNetwork::GetReachability() {
    bool ok = false;
    auto list = ListInterfaces(ok);
    return ok ? Classify(list) : Reachability::Unknown;
}

bool DesktopNetwork::UrlAllowed(const std::string& url, std::string& why) {
    HelperResult r = RunHelper({"--allowed", url}, 5000);
    if (r.code == kHelperReached) return true;
    why = r.line.empty() ? "cannot be checked" : r.line;
    return false;
}

bool DesktopNetwork::Fetch(const std::string& url, long timeoutMs) {
    // Its own time-out, and a little for the helper to start and answer.
    HelperResult r = RunHelper({url, std::to_string(timeoutMs)}, timeoutMs + 2000);
    if (r.code == kHelperReached) return true;
    if (r.code == kHelperRefused)
        Log::Warn("connectivity check: refusing '" + Shown(url) + "': " + r.line);
    else
        Log::Info("connectivity check: " + Shown(url) + ": " + (r.line.empty() ? "no answer" : r.line));
    return false;
}

namespace {

// Where the check goes: the setting, else the environment (the tests point
// every run at a closed local port so that no test leaves the machine).
void CheckTarget(std::string& url, long& timeout) {
    url = Settings::Current().GetString(kNetCheckUrlKey, kNetCheckDefaultUrl);
    if (const char* env = std::getenv("TRACKDRAW_NET_CHECK_URL");
        env && *env && !Settings::Current().HasKey(kNetCheckUrlKey))
        url = env;
    timeout = Settings::Current().GetInt(kNetCheckTimeoutKey, kNetCheckDefaultTimeoutMs);
    if (timeout <= 0) timeout = kNetCheckDefaultTimeoutMs;
}

void Deliver(std::function<void(bool)> done, bool ok) {
    if (!Services::ShuttingDown())
        Dispatcher::Main().Enqueue([done = std::move(done), ok] {
            if (done) done(ok);
        });
}

}  // namespace

struct DesktopNetwork::Early {
    std::mutex mu;
    bool finished = false, ok = false;
    std::function<void(bool)> waiting;
};

void DesktopNetwork::StartCheck() {
    if (early_) return;
    std::string url;
    long timeout = 0;
    CheckTarget(url, timeout);
    early_ = std::make_shared<Early>();
    Services::BeginWork();
    RequestUrl(url, timeout, &Fetch, [early = early_](bool ok) {
        std::function<void(bool)> waiting;
        {
            std::lock_guard lock(early->mu);
            early->finished = true;
            early->ok = ok;
            waiting = std::move(early->waiting);
        }
        if (waiting) Deliver(std::move(waiting), ok);
        Services::EndWork();
    });
}

void DesktopNetwork::CheckConnectivity(std::function<void(bool connected)> done) {
    if (early_ && !earlyTaken_) {  // the first check takes the one started at launch
        earlyTaken_ = true;
        std::unique_lock lock(early_->mu);
        if (!early_->finished) {
            early_->waiting = std::move(done);
            return;
        }
        const bool ok = early_->ok;
        lock.unlock();
        Deliver(std::move(done), ok);
        return;
    }
    std::string url;
    long timeout = 0;
    CheckTarget(url, timeout);
    Services::BeginWork();
    RequestUrl(url, timeout, &Fetch, [done = std::move(done)](bool ok) mutable {
        Deliver(std::move(done), ok);
        Services::EndWork();
    });
}

}  // namespace td
