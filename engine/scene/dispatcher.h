#pragma once
// Main-thread dispatcher: actions enqueued from any thread, drained once per
// frame on the main thread; delayed actions run once their time has come.
#include <functional>
#include <mutex>
#include <vector>

namespace td {

class Dispatcher {
public:
    using Action = std::function<void()>;
    void Enqueue(Action a);
    // Runs at the first drain whose clock is at least now + seconds.
    void EnqueueDelayed(Action a, double seconds);
    // Runs everything due at `now` (the caller's clock); actions enqueued
    // while draining wait for the next drain. Returns the count run.
    int Drain(double now);
    bool Empty() const;
    std::size_t Pending() const;

    static Dispatcher& Main();  // the process-wide instance

private:
    struct Delayed {
        double due;  // < 0: not yet stamped with the drain clock
        double delay;
        Action a;
    };
    mutable std::mutex mu_;
    std::vector<Action> queue_;
    std::vector<Delayed> delayed_;
    double lastNow_ = 0;
};

}  // namespace td
