/*
 * Judges whether the machine is online, from the local interface list or by fetching a check
 * address through libcurl. The interface query runs on the caller's thread, while a fetch runs on
 * a detached worker bracketed by Services::BeginWork and EndWork. StartCheck can begin a fetch
 * ahead of need; the first CheckConnectivity after it takes that result through a shared,
 * mutex-guarded record, and later calls start their own. Results go back through the main
 * dispatcher and are dropped once shutdown has begun. An address has to pass UrlAllowed before a
 * request is made.
 */
#include "services/network.h"

#include <cstdint>
#include <cstdlib>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <dlfcn.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

#include "engine/dispatcher.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "services/services.h"

namespace td {
namespace {

// libcurl and its TLS chain cost start-up time and memory that the first
// frame does not need: they are loaded when the first check runs (on its
// worker thread), not linked.
struct CurlApi {
    CURLcode (*global_init)(long);
    CURLU* (*url)();
    void (*url_cleanup)(CURLU*);
    CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int);
    CURLUcode (*url_get)(const CURLU*, CURLUPart, char**, unsigned int);
    void (*free)(void*);
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL*);
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_perform)(CURL*);
    const char* (*easy_strerror)(CURLcode);
};

// The library, loaded and initialised once; null (after one log line) when
// it is not installed.
const CurlApi* Curl() {
    // The static's initialiser runs once even if several workers arrive together. A null result is
    // kept as well, so a failed load is not tried again.
    static const CurlApi* api = [] () -> const CurlApi* {
        void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            Log::Warn(std::string("connectivity check: cannot load libcurl: ") + dlerror());
            return nullptr;
        }
        static CurlApi a;
        bool ok = true;
        // The cast takes its type from the field being filled, so each field's declaration has to
        // match the library's function. One missing symbol leaves ok false even when later ones
        // are found.
        auto get = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            ok = ok && fn;
        };
        get(a.global_init, "curl_global_init");
        get(a.url, "curl_url");
        get(a.url_cleanup, "curl_url_cleanup");
        get(a.url_set, "curl_url_set");
        get(a.url_get, "curl_url_get");
        get(a.free, "curl_free");
        get(a.easy_init, "curl_easy_init");
        get(a.easy_cleanup, "curl_easy_cleanup");
        get(a.easy_setopt, "curl_easy_setopt");
        get(a.easy_perform, "curl_easy_perform");
        get(a.easy_strerror, "curl_easy_strerror");
        // Loaded late, the TLS library must not tear itself down at exit
        // while a check may still be using it (the exit waits for the
        // check instead, see Services::BeginWork).
        using InitCrypto = int (*)(std::uint64_t, const void*);
        constexpr std::uint64_t kNoAtExit = 0x00080000L;  // OPENSSL_INIT_NO_ATEXIT
        // Has to come before global_init, which would otherwise set up the TLS library with its
        // default exit handling. When the symbol is not found, the step is skipped.
        if (auto init = reinterpret_cast<InitCrypto>(dlsym(lib, "OPENSSL_init_crypto"))) init(kNoAtExit, nullptr);
        // ok is tested first so that a missing global_init is not called through a null pointer.
        if (!ok || a.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            Log::Warn("connectivity check: libcurl lacks what the check needs");
            return nullptr;  // the library stays loaded: cheaper than tracking who else uses it
        }
        return &a;
    }();
    return api;
}

// Only literals count: a name such as localhost parses as neither family and gives false. libcurl
// keeps the brackets round an IPv6 host, so they are stripped first. For IPv4, 0x7F000001 in host
// order shifted right by 24 leaves 127.
bool IsLoopbackLiteral(std::string host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    in_addr a4{};
    if (inet_pton(AF_INET, host.c_str(), &a4) == 1) return (ntohl(a4.s_addr) >> 24) == 127;
    in6_addr a6{};
    if (inet_pton(AF_INET6, host.c_str(), &a6) == 1) return IN6_IS_ADDR_LOOPBACK(&a6);
    return false;
}

std::string Shown(const std::string& s) { return s.size() > 200 ? s.substr(0, 200) + "..." : s; }

// Owns one parsed address. c has to stay declared before h, because members initialise in
// declaration order and h is created through c.
struct UrlHandle {
    const CurlApi& c;
    CURLU* h = c.url();
    explicit UrlHandle(const CurlApi& api) : c(api) {}
    ~UrlHandle() {
        if (h) c.url_cleanup(h);
    }
    std::string Get(CURLUPart part) const {
        char* out = nullptr;
        if (c.url_get(h, part, &out, 0) != CURLUE_OK || !out) return {};
        // The text belongs to libcurl, so it is copied before being released with libcurl's own
        // free.
        std::string s = out;
        c.free(out);
        return s;
    }
};

// Lets a late request stop once the process is on its way out.
int AbortOnShutdown(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero return makes libcurl abort the transfer, so easy_perform returns with an error
    // and the worker can finish.
    return Services::ShuttingDown() ? 1 : 0;
}

// Reporting the full size tells libcurl the data was consumed; a smaller count would fail the
// transfer, and without a callback the body would go to stdout.
size_t DiscardBody(char*, size_t size, size_t n, void*) { return size * n; }

}  // namespace

// Interfaces that are down, loopback or without an address do not count. A local network wins over
// a carrier: wwan0 alone gives the carrier result, wwan0 with eth0 gives the local one.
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
    // getifaddrs returns one entry per address, so an interface with both an IPv4 and an IPv6
    // address appears more than once; its entries are merged by name.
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
        // ifa_addr may be null, and link-layer entries carry no IP address, so neither sets
        // hasAddress.
        if (a->ifa_addr && (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6))
            it->hasAddress = true;
    }
    freeifaddrs(list);
    return out;
}

Reachability DesktopNetwork::GetReachability() {
    bool ok = false;
    auto list = ListInterfaces(ok);
    // A failed query is Unknown, which keeps it apart from a machine that has no usable interface.
    return ok ? Classify(list) : Reachability::Unknown;
}

// Sets why only when it returns false. The first call may load libcurl, so it can be slow.
bool DesktopNetwork::UrlAllowed(const std::string& url, std::string& why) {
    if (url.size() > 2048) {
        why = "address too long";
        return false;
    }
    const CurlApi* c = Curl();
    if (!c) {
        why = "libcurl is not available";
        return false;
    }
    UrlHandle u(*c);
    // With no flags libcurl does not guess a scheme, so an address without one is refused here.
    if (!u.h || c->url_set(u.h, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        why = "not an absolute address";
        return false;
    }
    const std::string scheme = u.Get(CURLUPART_SCHEME);
    if (scheme == "https") return true;
    if (scheme == "http" && IsLoopbackLiteral(u.Get(CURLUPART_HOST))) return true;
    why = "only https (or http to a loopback address) is allowed";
    return false;
}

// Blocks until the request ends, so it is run on a worker thread. True means the transfer
// succeeded, with an HTTP status below 400.
bool DesktopNetwork::Fetch(const std::string& url, long timeoutMs) {
    std::string why;
    if (!UrlAllowed(url, why)) {
        Log::Warn("connectivity check: refusing '" + Shown(url) + "': " + why);
        return false;
    }
    const CurlApi& api = *Curl();  // UrlAllowed has loaded it
    std::unique_ptr<CURL, void (*)(CURL*)> c(api.easy_init(), api.easy_cleanup);
    if (!c) {
        Log::Warn("connectivity check: cannot create a request");
        return false;
    }
    char err[CURL_ERROR_SIZE] = {0};
    UrlHandle u(api);
    api.url_set(u.h, CURLUPART_URL, url.c_str(), 0);
    // UrlAllowed lets http through only for loopback, so the scheme alone is enough to tell here.
    const bool local = u.Get(CURLUPART_SCHEME) == "http";
    CURL* h = c.get();
    // The connect limit is the smaller of the whole limit and 3000: 5000 ms allows 3000 for
    // connecting, 1000 ms allows 1000. Redirects may only go to https, even from a local http
    // address. The progress callback runs only because NOPROGRESS is 0.
    auto set = api.easy_setopt;
    set(h, CURLOPT_URL, url.c_str());
    set(h, CURLOPT_ERRORBUFFER, err);
    set(h, CURLOPT_NOSIGNAL, 1L);
    set(h, CURLOPT_FAILONERROR, 1L);
    set(h, CURLOPT_TIMEOUT_MS, timeoutMs);
    set(h, CURLOPT_CONNECTTIMEOUT_MS, std::min(timeoutMs, 3000L));
    set(h, CURLOPT_PROTOCOLS_STR, local ? "http" : "https");
    set(h, CURLOPT_FOLLOWLOCATION, 1L);
    set(h, CURLOPT_MAXREDIRS, 5L);
    set(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set(h, CURLOPT_SSL_VERIFYPEER, 1L);
    set(h, CURLOPT_SSL_VERIFYHOST, 2L);
    set(h, CURLOPT_WRITEFUNCTION, &DiscardBody);
    set(h, CURLOPT_NOPROGRESS, 0L);
    set(h, CURLOPT_XFERINFOFUNCTION, &AbortOnShutdown);
    // A loopback address is never meant for a proxy.
    if (local) set(h, CURLOPT_PROXY, "");
    const CURLcode rc = api.easy_perform(h);
    if (rc != CURLE_OK) {
        Log::Info("connectivity check: " + Shown(url) + ": " + (err[0] ? std::string(err) : api.easy_strerror(rc)));
        return false;
    }
    return true;
}

namespace {

// Where the check goes: the setting, else the environment (the tests point
// every run at a closed local port so that no test leaves the machine).
void CheckTarget(std::string& url, long& timeout) {
    url = Settings::Current().GetString(kNetCheckUrlKey, kNetCheckDefaultUrl);
    // The environment counts only when it is non-empty and the setting's key is absent, so a
    // stored address wins.
    if (const char* env = std::getenv("TRACKDRAW_NET_CHECK_URL"); env && *env && !Settings::Current().HasKey(kNetCheckUrlKey))
        url = env;
    timeout = Settings::Current().GetInt(kNetCheckTimeoutKey, kNetCheckDefaultTimeoutMs);
    // libcurl reads a zero timeout as no limit, which would let a check hang.
    if (timeout <= 0) timeout = kNetCheckDefaultTimeoutMs;
}

void Deliver(std::function<void(bool)> done, bool ok) {
    if (!Services::ShuttingDown())
        Dispatcher::Main().Enqueue([done = std::move(done), ok] {
            if (done) done(ok);
        });
}

}  // namespace

// mu guards all three fields. Whichever side comes second delivers: the worker if a callback is
// already waiting, the caller if finished is already set.
struct DesktopNetwork::Early {
    std::mutex mu;
    bool finished = false, ok = false;
    std::function<void(bool)> waiting;
};

// Calls after the first do nothing. early_ and earlyTaken_ are used without a lock, so this and
// CheckConnectivity belong on one thread.
void DesktopNetwork::StartCheck() {
    if (early_) return;
    std::string url;
    long timeout = 0;
    CheckTarget(url, timeout);
    early_ = std::make_shared<Early>();
    // Counted before the thread exists, so an exit cannot slip in between the two.
    Services::BeginWork();
    std::thread([early = early_, url, timeout] {
        const bool ok = Fetch(url, timeout);
        std::function<void(bool)> waiting;
        {
            std::lock_guard lock(early->mu);
            early->finished = true;
            early->ok = ok;
            // Moved out under the lock but delivered after it is released. The worker holds its
            // own reference to the record, not to this object.
            waiting = std::move(early->waiting);
        }
        if (waiting) Deliver(std::move(waiting), ok);
        Services::EndWork();
    }).detach();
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
    // mutable lets the lambda move done out of its capture.
    std::thread([done = std::move(done), url, timeout]() mutable {
        Deliver(std::move(done), Fetch(url, timeout));
        Services::EndWork();
    }).detach();
}

}  // namespace td
