#include "platform/worker.h"

#include "platform/processor.h"

#include <utility>

namespace td {

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
bool Worker::Threaded() { return false; }
Worker::Worker(std::function<void()> work) {
    if (work) work();
}
void Worker::Detach(std::function<void()> work) {
    if (work) work();
}
#else
bool Worker::Threaded() { return true; }
Worker::Worker(std::function<void()> work) : thread_(std::move(work)) {}
void Worker::Detach(std::function<void()> work) {
    std::thread thread(std::move(work));
    KeepOffThisProcessor(thread);  // started from the main thread, it would queue behind it
    thread.detach();
}
#endif

Worker::~Worker() {
    // A worker nobody joined is joined here: a running thread must not be
    // destroyed (std::terminate).
    Join();
}

void Worker::Join() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace td
