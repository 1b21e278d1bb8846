/*
 * Sends web requests in the way each build can. In the browser, a callback waits in a map under a
 * number, the script's fetch carries that number, and an exported function takes the callback out
 * and runs it with the result. On the desktop, the blocking call goes to a detached worker, while
 * a POST is answered with 0 and not sent.
 */
#include "platform/request.h"

#include <utility>

#include "platform/worker.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <map>
#include <nlohmann/json.hpp>
#endif

namespace td {

#ifdef __EMSCRIPTEN__
const char* PlatformName() { return "web"; }
#else
const char* PlatformName() { return "desktop"; }
#endif

#ifdef __EMSCRIPTEN__
namespace {
std::map<int, std::function<void(bool)>>& Pending() {
    static std::map<int, std::function<void(bool)>> pending;
    return pending;
}
}  // namespace

// clang-format off
EM_JS(void, td_fetch_start, (int id, int timeoutMs), {
    var ctl = typeof AbortController !== 'undefined' ? new AbortController() : null;
    var timer = setTimeout(function() { if (ctl) ctl.abort(); }, timeoutMs);
    var finish = function(ok) { clearTimeout(timer); _td_fetch_done(id, ok ? 1 : 0); };
    try {
        // The address is cut at '#', and no-store keeps a cached copy from passing as a
        // connection. `r.ok` holds for statuses 200 to 299, so a 404 reports false.
        fetch(location.href.split('#')[0], {method: 'HEAD', cache: 'no-store', signal: ctl ? ctl.signal : undefined})
            .then(function(r) { finish(r.ok); }, function() { finish(false); });
    } catch (e) {
        // A fetch that throws at once must still report, or its callback would stay in the map.
        finish(false);
    }
});
// clang-format on

extern "C" EMSCRIPTEN_KEEPALIVE void td_fetch_done(int id, int ok) {
    auto it = Pending().find(id);
    if (it == Pending().end()) return;
    // Taken out of the map before it runs, so the callback can start another request and a
    // repeated report of this id finds nothing.
    auto done = std::move(it->second);
    Pending().erase(it);
    if (done) done(ok != 0);
}

// clang-format off
EM_JS(void, td_post_start, (int id, const char* url, const char* headers, const char* body, int timeoutMs), {
    var ctl = typeof AbortController !== 'undefined' ? new AbortController() : null;
    var timer = setTimeout(function() { if (ctl) ctl.abort(); }, timeoutMs);
    var finish = function(status) { clearTimeout(timer); _td_post_done(id, status); };
    try {
        var h = JSON.parse(UTF8ToString(headers));
        // Set after the caller's headers are parsed, so it replaces an entry spelled the same way.
        h['Content-Type'] = 'application/json';
        fetch(UTF8ToString(url), {method: 'POST', headers: h, body: UTF8ToString(body), cache: 'no-store',
                                  credentials: 'omit', signal: ctl ? ctl.signal : undefined})
            .then(function(r) { finish(r.status); }, function() { finish(0); });
    } catch (e) {
        // Headers that do not parse also end here, as status 0.
        finish(0);
    }
});
// clang-format on

static std::map<int, std::function<void(int)>>& Posts() {
    static std::map<int, std::function<void(int)>> posts;
    return posts;
}

extern "C" EMSCRIPTEN_KEEPALIVE void td_post_done(int id, int status) {
    auto it = Posts().find(id);
    if (it == Posts().end()) return;
    auto done = std::move(it->second);
    Posts().erase(it);
    if (done) done(status);
}

void PostJson(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers,
              const std::string& body, long timeoutMs, std::function<void(int)> done) {
    // Counts apart from the counter in RequestUrl: both may hand out 1, since their callbacks live
    // in separate maps.
    static int next = 0;
    const int id = ++next;
    nlohmann::json h = nlohmann::json::object();
    // A header name given twice keeps its last value.
    for (const auto& [k, v] : headers) h[k] = v;
    Posts()[id] = std::move(done);
    // The strings need to live only for this call, as the script copies them before it returns.
    td_post_start(id, url.c_str(), h.dump().c_str(), body.c_str(), static_cast<int>(timeoutMs));
}

void RequestUrl(const std::string&, long timeoutMs, std::function<bool(const std::string&, long)>,
                std::function<void(bool)> done) {
    static int next = 0;
    const int id = ++next;
    Pending()[id] = std::move(done);
    td_fetch_start(id, static_cast<int>(timeoutMs));
}
#else
void PostJson(const std::string&, const std::vector<std::pair<std::string, std::string>>&, const std::string&, long,
              std::function<void(int)> done) {
    if (done) done(0);
}

void RequestUrl(const std::string& url, long timeoutMs, std::function<bool(const std::string&, long)> blocking,
                std::function<void(bool)> done) {
    // The worker may outlive this call, so the lambda owns its copies. Neither function may be
    // empty: both are called unchecked.
    Worker::Detach([url, timeoutMs, blocking = std::move(blocking), done = std::move(done)] {
        const bool ok = blocking(url, timeoutMs);
        done(ok);
    });
}
#endif

}  // namespace td
