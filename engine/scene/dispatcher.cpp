/*
 * Hands actions to whoever calls Drain: Enqueue and EnqueueDelayed only store them under the
 * mutex, and Drain takes out what is due and runs it.
 */
#include "scene/dispatcher.h"

#include "base/log.h"

namespace td {

Dispatcher& Dispatcher::Main() {
    static Dispatcher d;
    return d;
}

void Dispatcher::Enqueue(Action a) {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(a));
}

// With the last drain at 10.0, a delay of 0.5 is due at 10.5: a drain at 10.4 leaves it, one at
// 10.6 runs it.
void Dispatcher::EnqueueDelayed(Action a, double seconds) {
    std::lock_guard lock(mu_);
    // Stamped against the last drain's clock: other threads do not know it.
    delayed_.push_back({lastNow_ + seconds, seconds, std::move(a)});
}

int Dispatcher::Drain(double now) {
    std::vector<Action> run;
    {
        std::lock_guard lock(mu_);
        lastNow_ = now;
        run.swap(queue_);
        for (auto it = delayed_.begin(); it != delayed_.end();) {
            if (it->due <= now) {
                run.push_back(std::move(it->a));
                it = delayed_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Run with the mutex released, since an action may itself call Enqueue and the mutex is not
    // recursive.
    for (auto& a : run) {
        if (a) a();
    }
    return static_cast<int>(run.size());
}

bool Dispatcher::Empty() const {
    std::lock_guard lock(mu_);
    return queue_.empty() && delayed_.empty();
}
std::size_t Dispatcher::Pending() const {
    std::lock_guard lock(mu_);
    return queue_.size() + delayed_.size();
}

}  // namespace td
