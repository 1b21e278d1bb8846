/*
 * Tracks the network state for events and parses the query part of app links. A report is queued
 * to the main thread, where the connectivity check starts; its answer is stored as the last known
 * state and passed with its duration to the installed reporter. Query parsing is separate and
 * keeps no state: it validates the address, cuts out the raw query, escapes it, then splits it
 * into keys and values.
 */
#include "analytics/network_utils.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include "base/log.h"
#include "scene/dispatcher.h"
#include "sdk/network.h"
#include "sdk/services.h"

namespace td {
namespace {

struct NetState {
    // Guards both fields below; it is held for short copies and never while the reporter runs.
    std::mutex mu;
    std::string mState;  // written on the main thread only; read by ad events
    NetworkUtils::NetstateReporter reporter;
};
NetState& N() {
    // Never deleted, so a check that completes during exit still finds the mutex and the reporter.
    static NetState* n = new NetState;
    return *n;
}

// Plain ASCII ranges rather than <cctype>, so the result does not depend on the C locale.
bool IsAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHex(unsigned char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Characters a query may carry unescaped (unreserved, sub-delims, ":@/?").
bool QueryChar(unsigned char c) {
    if (IsAlpha(c) || IsDigit(c)) return true;
    switch (c) {
        case '-':
        case '.':
        case '_':
        case '~':
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
        case ':':
        case '@':
        case '/':
        case '?': return true;
        default: return false;
    }
}

// The escaped form of a raw query: valid %XX escapes kept as they are (not
// decoded), every other byte that may not appear in an address escaped.
std::string EscapeQuery(const std::string& raw) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        // The bound makes sure both digits exist. "%41" is copied whole, while a cut-off "%4"
        // fails the test and its percent sign is escaped, giving "%254".
        if (c == '%' && i + 2 < raw.size() && IsHex(raw[i + 1]) && IsHex(raw[i + 2])) {
            out += raw.substr(i, 3);
            i += 2;
        } else if (QueryChar(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            // High half of the byte, then the low half: a space, 0x20, becomes "%20".
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

// Makes an address fit for an error line: at most 80 bytes, control characters shown as '?', and
// "..." added when something was cut.
std::string Shown(const std::string& s) {
    std::string out;
    for (unsigned char c : s.substr(0, 80)) out.push_back(c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c));
    return s.size() > 80 ? out + "..." : out;
}

// The raw query of an absolute address ("" when it has none).
std::string QueryOf(const std::string& url) {
    if (url.size() > NetworkUtils::kMaxUrlLength)
        throw UrlError("address too long (" + std::to_string(url.size()) + " bytes)");
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f) throw UrlError("address holds a control character: '" + Shown(url) + "'");
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
    std::size_t i = 0;
    if (url.empty() || !IsAlpha(url[0])) throw UrlError("not an absolute address: '" + Shown(url) + "'");
    while (i < url.size() && (IsAlpha(url[i]) || IsDigit(url[i]) || url[i] == '+' || url[i] == '-' || url[i] == '.'))
        ++i;
    if (i >= url.size() || url[i] != ':') throw UrlError("not an absolute address: '" + Shown(url) + "'");
    std::string rest = url.substr(i + 1);
    // Without a '#' the search gives npos, which min turns into the size, so the erase removes
    // nothing instead of throwing.
    rest.erase(std::min(rest.find('#'), rest.size()));
    if (rest.rfind("//", 0) == 0) {
        const std::size_t end = rest.find_first_of("/?", 2);
        const std::string authority = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
        for (unsigned char c : authority)
            if (c == ' ' || c == '\\' || c == '<' || c == '>' || c == '"' || c == '{' || c == '}' || c == '|' ||
                c == '^' || c == '`')
                throw UrlError("address has a malformed host: '" + Shown(url) + "'");
        const std::string scheme = url.substr(0, i);
        // An empty host is refused just for these two schemes; an app's own scheme may have none.
        if (authority.empty() && (scheme == "http" || scheme == "https"))
            throw UrlError("address has no host: '" + Shown(url) + "'");
    }
    const std::size_t q = rest.find('?');
    return q == std::string::npos ? std::string() : rest.substr(q + 1);
}

// Calls `fn` for each non-empty piece between separators, so "a&&b" gives "a" and "b". At the last
// piece `end` is the size, so `start` becomes size + 1 and the loop ends.
template <class Fn>
void SplitDroppingEmpty(const std::string& s, const char* seps, Fn&& fn) {
    std::size_t start = 0;
    while (start <= s.size()) {
        std::size_t end = s.find_first_of(seps, start);
        if (end == std::string::npos) end = s.size();
        if (end > start) fn(s.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace

std::string NetworkUtils::NetState() {
    switch (Services::Network()->GetReachability()) {
        case Reachability::NotReachable: return "notReachable";
        case Reachability::ViaCarrierDataNetwork: return "cellular";
        case Reachability::ViaLocalAreaNetwork: return "wifi";
        default: return "unknow";
    }
}

std::string NetworkUtils::GetNetstate() {
    {
        std::lock_guard lock(N().mu);
        // Empty means no check has completed yet; the live reachability is then asked after the
        // lock is released.
        if (!N().mState.empty()) return N().mState;
    }
    return NetState();
}

void NetworkUtils::checkInternetConnection(std::function<void(bool)> action) {
    Services::Network()->CheckConnectivity(std::move(action));
}

void NetworkUtils::ReportNetState() {
    // How long the request really took: a monotonic clock in double
    // precision, never the game clock (virtual in headless runs).
    const auto startLoadTime = std::chrono::steady_clock::now();
    // The start time is taken before queuing, so the reported delay includes the wait for the main
    // thread.
    Dispatcher::Main().Enqueue([startLoadTime] {
        checkInternetConnection([startLoadTime](bool connected) {
            std::string state = NetState();
            // An interface can be up while the request fails: "wifi" without a connection becomes
            // "neterror", but "notReachable" stays as the more exact answer.
            if (!connected && state != "notReachable") state = "neterror";
            NetstateReporter reporter;
            {
                std::lock_guard lock(N().mu);
                N().mState = state;
                // Copied so that it can be called after the lock is released; a reporter that
                // calls GetNetstate() would otherwise block on the same mutex.
                reporter = N().reporter;
            }
            const double delay =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - startLoadTime).count();
            if (reporter)
                reporter(state, delay);
            else
                Log::Info("network state: " + state);
        });
    });
}

void NetworkUtils::SetNetstateReporter(NetstateReporter reporter) {
    // Replaces the previous reporter; an empty one brings back the plain log line.
    std::lock_guard lock(N().mu);
    N().reporter = std::move(reporter);
}

void NetworkUtils::ResetForTesting() {
    std::lock_guard lock(N().mu);
    // The reporter stays installed; only the stored state goes.
    N().mState.clear();
}

QueryMap NetworkUtils::ParseQueryParameters(const std::string& url) {
    QueryMap result;
    std::string query = EscapeQuery(QueryOf(url));
    query.erase(0, std::min(query.find_first_not_of('?'), query.size()));
    if (query.empty()) return result;
    SplitDroppingEmpty(query, "&;", [&](const std::string& param) {
        std::vector<std::string> pieces;
        // Empty pieces vanish here as well, so "a==b" reads as key "a" with value "b", and a bare
        // "a" gets an empty value.
        SplitDroppingEmpty(param, "=", [&](const std::string& piece) { pieces.push_back(piece); });
        if (pieces.empty()) return;  // only "=": nothing to take a key from
        std::string value;
        if (pieces.size() == 2) {
            value = pieces[1];
        } else if (pieces.size() >= 3) {
            value = pieces[1];
            // Puts back the separators inside a value: "a=1=2" splits into three pieces and gives
            // "a" the value "1=2".
            for (std::size_t k = 2; k < pieces.size(); ++k) value += "=" + pieces[k];
        }
        auto it = result.find(pieces[0]);
        if (it == result.end())
            result.emplace(pieces[0], std::move(value));
        else
            it->second += "," + value;
    });
    return result;
}

}  // namespace td
