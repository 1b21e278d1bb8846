#pragma once
// Callback fields: zero or more subscribers of one signature; raising one
// with no subscriber does nothing.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace td {

template <class... Args>
class Event {
public:
    using Fn = std::function<void(Args...)>;
    using Id = std::uint64_t;

    Id Subscribe(Fn fn) {
        Id id = ++next_;
        subs_.push_back({id, std::move(fn)});
        return id;
    }
    void Unsubscribe(Id id) {
        std::erase_if(subs_, [id](const Sub& s) { return s.id == id; });
    }
    Id operator+=(Fn fn) { return Subscribe(std::move(fn)); }
    void Clear() { subs_.clear(); }
    bool HasSubscribers() const { return !subs_.empty(); }
    std::size_t Count() const { return subs_.size(); }

    // Walks a copy, so handlers may subscribe or unsubscribe while raised.
    void Invoke(Args... args) const {
        if (subs_.empty()) return;
        auto copy = subs_;
        for (auto& s : copy) s.fn(args...);
    }
    void operator()(Args... args) const { Invoke(args...); }

private:
    struct Sub {
        Id id;
        Fn fn;
    };
    std::vector<Sub> subs_;
    Id next_ = 0;
};

// Thread-safe variant: subscribe/unsubscribe replace the whole subscriber
// list under a lock, and Invoke calls a snapshot of it outside the lock (a
// handler may subscribe or unsubscribe). A plain mutex rather than an atomic
// shared_ptr, which not every standard library has yet.
template <class... Args>
class AtomicEvent {
public:
    using Fn = std::function<void(Args...)>;
    using Id = std::uint64_t;

    AtomicEvent() : list_(std::make_shared<const List>()) {}

    Id Subscribe(Fn fn) {
        std::lock_guard lock(mu_);
        const Id id = ++next_;
        auto next = std::make_shared<List>(*list_);
        next->push_back({id, std::move(fn)});
        list_ = std::move(next);
        return id;
    }
    void Unsubscribe(Id id) {
        std::lock_guard lock(mu_);
        auto next = std::make_shared<List>(*list_);
        std::erase_if(*next, [id](const Sub& s) { return s.id == id; });
        list_ = std::move(next);
    }
    Id operator+=(Fn fn) { return Subscribe(std::move(fn)); }
    bool HasSubscribers() const { return !Snapshot()->empty(); }
    std::size_t Count() const { return Snapshot()->size(); }
    void Invoke(Args... args) const {
        auto snap = Snapshot();
        for (auto& s : *snap) s.fn(args...);
    }
    void operator()(Args... args) const { Invoke(args...); }

private:
    struct Sub {
        Id id;
        Fn fn;
    };
    using List = std::vector<Sub>;
    std::shared_ptr<const List> Snapshot() const {
        std::lock_guard lock(mu_);
        return list_;
    }
    mutable std::mutex mu_;
    std::shared_ptr<const List> list_;
    Id next_ = 0;
};

}  // namespace td
