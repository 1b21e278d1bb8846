#include "files/persist.h"

#include <cerrno>
#include <utility>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace td {

#ifdef __EMSCRIPTEN__
namespace {
std::function<void(const std::string&, int)>& Failed() {
    static std::function<void(const std::string&, int)> failed;
    return failed;
}
}  // namespace

// The page's file glue (pre.js) syncs the data folder into IndexedDB, one
// sync at a time, and reports each outcome.
EM_JS(void, td_persist_start, (), { Module.tdPersist(); });

extern "C" EMSCRIPTEN_KEEPALIVE void td_persist_done(int status) {
    if (status == 0 || !Failed()) return;
    // 1: the storage is full (quota); 2: no storage or it refused the write.
    Failed()(status == 1 ? "browser storage: the quota is used up" : "browser storage: the save was refused",
             status == 1 ? ENOSPC : EIO);
}

void PersistDataFiles(std::function<void(const std::string&, int)> failed) {
    Failed() = std::move(failed);
    td_persist_start();
}
#else
void PersistDataFiles(std::function<void(const std::string&, int)>) {}
#endif

}  // namespace td
