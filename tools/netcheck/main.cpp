// trackdraw-netcheck: the connectivity check's request, in a process of its
// own. libcurl and its TLS chain (some thirty libraries, about 8 MB once
// loaded) never enter the game: loading them there held the loader's lock
// against the game's threads and stayed resident for the whole run.
//   trackdraw-netcheck --allowed URL     exit 0: allowed; 3: refused
//   trackdraw-netcheck URL TIMEOUT_MS    exit 0: reached; 1: failed; 3: refused
//   trackdraw-netcheck --post URL FILE TIMEOUT_MS
//       sends FILE as a JSON body with the app key in $TRACKDRAW_COLLECTOR_KEY;
//       exit 0 and the HTTP status as the line: answered; 1: failed; 3: refused
// What went wrong is one line on standard output.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int kReached = 0, kFailed = 1, kUsage = 2, kRefused = 3;

// Gives the answer and ends. Started by the game, the code goes first, as a
// byte on the descriptor it names (the game then has it without waiting
// for this process to unmap its libraries, about half a millisecond); the
// libraries' teardown (the TLS stacks free their tables one by one) is left
// to the system either way.
[[noreturn]] void End(int code) {
    std::fflush(stdout);
    if (const char* named = std::getenv("TRACKDRAW_HELPER_STATUS_FD")) {
        char* end = nullptr;
        const long fd = std::strtol(named, &end, 10);
        if (end != named && !*end && fd > STDERR_FILENO && fd < 1024) {
            close(STDOUT_FILENO);  // the whole answer is out before its code
            const unsigned char c = static_cast<unsigned char>(code);
            (void)!write(static_cast<int>(fd), &c, 1);
            close(static_cast<int>(fd));
        }
    }
    std::_Exit(code);
}

bool IsLoopbackLiteral(std::string host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    in_addr a4{};
    if (inet_pton(AF_INET, host.c_str(), &a4) == 1) return (ntohl(a4.s_addr) >> 24) == 127;
    in6_addr a6{};
    if (inet_pton(AF_INET6, host.c_str(), &a6) == 1) return IN6_IS_ADDR_LOOPBACK(&a6);
    return false;
}

struct Url {
    CURLU* h = curl_url();
    ~Url() {
        if (h) curl_url_cleanup(h);
    }
    std::string Get(CURLUPart part) const {
        char* out = nullptr;
        if (curl_url_get(h, part, &out, 0) != CURLUE_OK || !out) return {};
        std::string s = out;
        curl_free(out);
        return s;
    }
};

// https anywhere; plain http only to a literal loopback address.
bool Allowed(const std::string& url, std::string& why, bool& local) {
    if (url.size() > 2048) {
        why = "address too long";
        return false;
    }
    Url u;
    if (!u.h || curl_url_set(u.h, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        why = "not an absolute address";
        return false;
    }
    const std::string scheme = u.Get(CURLUPART_SCHEME);
    local = scheme == "http";
    if (scheme == "https") return true;
    if (local && IsLoopbackLiteral(u.Get(CURLUPART_HOST))) return true;
    why = "only https (or http to a loopback address) is allowed";
    return false;
}

size_t DiscardBody(char*, size_t size, size_t n, void*) { return size * n; }

int Fetch(const std::string& url, long timeoutMs) {
    std::unique_ptr<CURL, void (*)(CURL*)> c(curl_easy_init(), curl_easy_cleanup);
    if (!c) {
        std::puts("cannot create a request");
        return kFailed;
    }
    bool local = false;
    std::string why;
    Allowed(url, why, local);
    char err[CURL_ERROR_SIZE] = {0};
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
    // A loopback address is never meant for a proxy.
    if (local) curl_easy_setopt(h, CURLOPT_PROXY, "");
    const CURLcode rc = curl_easy_perform(h);
    if (rc == CURLE_OK) return kReached;
    std::puts(err[0] ? err : curl_easy_strerror(rc));
    return kFailed;
}

size_t KeepBody(char* data, size_t size, size_t n, void* out) {
    auto* s = static_cast<std::string*>(out);
    if (s->size() < 4096) s->append(data, size * n);
    return size * n;
}

// The outbox's send: one POST of a batch.
int Post(const std::string& url, const std::string& file, long timeoutMs) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) {
        std::puts("cannot read the batch");
        return kFailed;
    }
    std::string body;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) body.append(buf, n);
    std::fclose(f);
    std::unique_ptr<CURL, void (*)(CURL*)> c(curl_easy_init(), curl_easy_cleanup);
    if (!c) {
        std::puts("cannot create a request");
        return kFailed;
    }
    bool local = false;
    std::string why;
    Allowed(url, why, local);
    const char* key = std::getenv("TRACKDRAW_COLLECTOR_KEY");
    const std::string keyHeader = std::string("X-App-Key: ") + (key ? key : "");
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    headers = curl_slist_append(headers, keyHeader.c_str());
    headers = curl_slist_append(headers, "Expect:");
    char err[CURL_ERROR_SIZE] = {0};
    std::string answer;
    CURL* h = c.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, err);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, std::min(timeoutMs, 3000L));
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, local ? "http" : "https");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &KeepBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
    if (local) curl_easy_setopt(h, CURLOPT_PROXY, "");
    const CURLcode rc = curl_easy_perform(h);
    curl_slist_free_all(headers);
    if (rc != CURLE_OK) {
        std::puts(err[0] ? err : curl_easy_strerror(rc));
        return kFailed;
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    std::printf("%ld\n", status);
    return kReached;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs("usage: trackdraw-netcheck --allowed URL | URL TIMEOUT_MS\n", stdout);
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::fputs("trackdraw-netcheck " TD_VERSION "\n", stdout);
        return 0;
    }
    if (argc == 5 && std::string(argv[1]) == "--post") {
        char* end = nullptr;
        const long ms = std::strtol(argv[4], &end, 10);
        if (!end || *end || ms <= 0) return kUsage;
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return kFailed;
        std::string why;
        bool local = false;
        if (!Allowed(argv[2], why, local)) {
            std::puts(why.c_str());
            return kRefused;
        }
        End(Post(argv[2], argv[3], ms));
    }
    const bool policyOnly = argc == 3 && std::string(argv[1]) == "--allowed";
    char* end = nullptr;
    const long timeoutMs = argc == 3 && !policyOnly ? std::strtol(argv[2], &end, 10) : 0;
    if (!policyOnly && (argc != 3 || !end || *end || timeoutMs <= 0)) {
        std::fputs("usage: trackdraw-netcheck --allowed URL | URL TIMEOUT_MS\n", stderr);
        return kUsage;
    }
    const std::string url = argv[policyOnly ? 2 : 1];
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        std::puts("libcurl cannot start");
        return kFailed;
    }
    std::string why;
    bool local = false;
    if (!Allowed(url, why, local)) {
        std::puts(why.c_str());
        End(kRefused);
    }
    End(policyOnly ? kReached : Fetch(url, timeoutMs));  // the game waits for this answer
}
