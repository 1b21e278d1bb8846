#pragma once
// One connectivity request. On the desktop `blocking` (a GET made by a
// helper process) runs on a worker and `done` is called there; in the
// browser the page makes a fetch of its own address (a page may talk to no
// other host) with the same time-out, and `done` runs later on the main
// thread.
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace td {

void RequestUrl(const std::string& url, long timeoutMs, std::function<bool(const std::string&, long)> blocking,
                std::function<void(bool reached)> done);

// What this build is to a collector: "desktop" or "web".
const char* PlatformName();

// A POST of a JSON body with extra headers, for a program without threads
// (a page: its fetch); `done(status)` runs later on the main thread with the
// HTTP status, 0 when no answer came within `timeoutMs`. Threaded programs
// send through their helper process instead: there `done(0)` at once.
void PostJson(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers,
              const std::string& body, long timeoutMs, std::function<void(int status)> done);

}  // namespace td
