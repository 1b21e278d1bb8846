#pragma once
// Work off the main thread. On the desktop each worker is a thread of its
// own; a build with one thread (the browser's by default) runs the work
// right away on the caller's thread, so it is done when the call returns.
#include <functional>
#include <thread>

namespace td {

class Worker {
public:
    Worker() = default;
    explicit Worker(std::function<void()> work);
    Worker(Worker&&) = default;
    Worker& operator=(Worker&&) = default;
    ~Worker();
    bool Joinable() const { return thread_.joinable(); }
    void Join();
    // Starts `work` and forgets it (it reports through the dispatcher).
    static void Detach(std::function<void()> work);
    // False where workers run inline.
    static bool Threaded();

private:
    std::thread thread_;
};

}  // namespace td
