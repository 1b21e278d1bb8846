#include "platform/request.h"

#include <utility>

#include "platform/worker.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <map>
#endif

namespace td {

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
        fetch(location.href.split('#')[0], {method: 'HEAD', cache: 'no-store', signal: ctl ? ctl.signal : undefined})
            .then(function(r) { finish(r.ok); }, function() { finish(false); });
    } catch (e) {
        finish(false);
    }
});
// clang-format on

extern "C" EMSCRIPTEN_KEEPALIVE void td_fetch_done(int id, int ok) {
    auto it = Pending().find(id);
    if (it == Pending().end()) return;
    auto done = std::move(it->second);
    Pending().erase(it);
    if (done) done(ok != 0);
}

void RequestUrl(const std::string&, long timeoutMs, std::function<bool(const std::string&, long)>,
                std::function<void(bool)> done) {
    static int next = 0;
    const int id = ++next;
    Pending()[id] = std::move(done);
    td_fetch_start(id, static_cast<int>(timeoutMs));
}
#else
void RequestUrl(const std::string& url, long timeoutMs, std::function<bool(const std::string&, long)> blocking,
                std::function<void(bool)> done) {
    Worker::Detach([url, timeoutMs, blocking = std::move(blocking), done = std::move(done)] {
        const bool ok = blocking(url, timeoutMs);
        done(ok);
    });
}
#endif

}  // namespace td
