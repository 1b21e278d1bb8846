#pragma once
// One connectivity request. On the desktop `blocking` (a GET made by a
// helper process) runs on a worker and `done` is called there; in the
// browser the page makes a fetch of its own address (a page may talk to no
// other host) with the same time-out, and `done` runs later on the main
// thread.
#include <functional>
#include <string>

namespace td {

void RequestUrl(const std::string& url, long timeoutMs, std::function<bool(const std::string&, long)> blocking,
                std::function<void(bool reached)> done);

}  // namespace td
