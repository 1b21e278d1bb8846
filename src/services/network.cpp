#include "services/network.h"

#include <cstdlib>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/dispatcher.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "services/services.h"

namespace td {
namespace {

std::once_flag g_curlInit;

bool IsLoopbackLiteral(std::string host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    in_addr a4{};
    if (inet_pton(AF_INET, host.c_str(), &a4) == 1) return (ntohl(a4.s_addr) >> 24) == 127;
    in6_addr a6{};
    if (inet_pton(AF_INET6, host.c_str(), &a6) == 1) return IN6_IS_ADDR_LOOPBACK(&a6);
    return false;
}

std::string Shown(const std::string& s) { return s.size() > 200 ? s.substr(0, 200) + "..." : s; }

struct UrlHandle {
    CURLU* h = curl_url();
    ~UrlHandle() { curl_url_cleanup(h); }
    std::string Get(CURLUPart part) const {
        char* out = nullptr;
        if (curl_url_get(h, part, &out, 0) != CURLUE_OK || !out) return {};
        std::string s = out;
        curl_free(out);
        return s;
    }
};

// Lets a late request stop once the process is on its way out.
int AbortOnShutdown(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return Services::ShuttingDown() ? 1 : 0;
}

size_t DiscardBody(char*, size_t size, size_t n, void*) { return size * n; }

}  // namespace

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
            info.wireless = std::filesystem::exists(std::filesystem::path("/sys/class/net") / info.name / "wireless", ec);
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
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (url.size() > 2048) {
        why = "address too long";
        return false;
    }
    UrlHandle u;
    if (!u.h || curl_url_set(u.h, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        why = "not an absolute address";
        return false;
    }
    const std::string scheme = u.Get(CURLUPART_SCHEME);
    if (scheme == "https") return true;
    if (scheme == "http" && IsLoopbackLiteral(u.Get(CURLUPART_HOST))) return true;
    why = "only https (or http to a loopback address) is allowed";
    return false;
}

bool DesktopNetwork::Fetch(const std::string& url, long timeoutMs) {
    std::string why;
    if (!UrlAllowed(url, why)) {
        Log::Warn("connectivity check: refusing '" + Shown(url) + "': " + why);
        return false;
    }
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> c(curl_easy_init(), &curl_easy_cleanup);
    if (!c) {
        Log::Warn("connectivity check: cannot create a request");
        return false;
    }
    char err[CURL_ERROR_SIZE] = {0};
    UrlHandle u;
    curl_url_set(u.h, CURLUPART_URL, url.c_str(), 0);
    const bool local = u.Get(CURLUPART_SCHEME) == "http";
    CURL* h = c.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, err);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, std::min(timeoutMs, 3000L));
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, local ? "http" : "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &DiscardBody);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &AbortOnShutdown);
    // A loopback address is never meant for a proxy.
    if (local) curl_easy_setopt(h, CURLOPT_PROXY, "");
    const CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        Log::Info("connectivity check: " + Shown(url) + ": " + (err[0] ? std::string(err) : curl_easy_strerror(rc)));
        return false;
    }
    return true;
}

void DesktopNetwork::CheckConnectivity(std::function<void(bool connected)> done) {
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // The environment can point every run at a local address (the tests do,
    // so that no test reaches off this machine).
    std::string url = Settings::Current().GetString(kNetCheckUrlKey, kNetCheckDefaultUrl);
    if (const char* env = std::getenv("TRACKDRAW_NET_CHECK_URL"); env && *env && !Settings::Current().HasKey(kNetCheckUrlKey))
        url = env;
    long timeout = Settings::Current().GetInt(kNetCheckTimeoutKey, kNetCheckDefaultTimeoutMs);
    if (timeout <= 0) timeout = kNetCheckDefaultTimeoutMs;
    Services::BeginWork();
    std::thread([done = std::move(done), url, timeout]() mutable {
        const bool ok = Fetch(url, timeout);
        if (!Services::ShuttingDown())
            Dispatcher::Main().Enqueue([done = std::move(done), ok] {
                if (done) done(ok);
            });
        Services::EndWork();
    }).detach();
}

}  // namespace td
