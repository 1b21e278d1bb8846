#include "platform/processor.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <pthread.h>
#include <sched.h>
#endif

namespace td {

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
namespace {
// `allowed` without the caller's processor; false when it is not in it or
// would be the last one left.
bool WithoutThisOne(cpu_set_t& allowed) {
    const int here = sched_getcpu();
    if (here < 0 || here >= CPU_SETSIZE || !CPU_ISSET(here, &allowed) || CPU_COUNT(&allowed) < 2) return false;
    CPU_CLR(here, &allowed);
    return true;
}
}  // namespace

void KeepOffThisProcessor(std::thread& thread) {
    cpu_set_t allowed;
    if (pthread_getaffinity_np(thread.native_handle(), sizeof allowed, &allowed) == 0 && WithoutThisOne(allowed))
        pthread_setaffinity_np(thread.native_handle(), sizeof allowed, &allowed);
}

void KeepOffThisProcessor(pid_t pid) {
    cpu_set_t allowed;
    if (sched_getaffinity(pid, sizeof allowed, &allowed) == 0 && WithoutThisOne(allowed))
        sched_setaffinity(pid, sizeof allowed, &allowed);
}
#else
void KeepOffThisProcessor(std::thread&) {}
void KeepOffThisProcessor(pid_t) {}
#endif

}  // namespace td
