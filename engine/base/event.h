#pragma once
// Callback fields: zero or more subscribers of one signature; raising one
// with no subscriber does nothing.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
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
// list with compare-and-swap, so concurrent changes are never lost.
template <class... Args>
class AtomicEvent {
public:
    using Fn = std::function<void(Args...)>;
    using Id = std::uint64_t;

    AtomicEvent() : list_(std::make_shared<const List>()) {}

    Id Subscribe(Fn fn) {
        Id id = next_.fetch_add(1) + 1;
        auto cur = list_.load();
        for (;;) {
            auto next = std::make_shared<List>(*cur);
            next->push_back({id, fn});
            std::shared_ptr<const List> n = next;
            if (list_.compare_exchange_weak(cur, n)) return id;
        }
    }
    void Unsubscribe(Id id) {
        auto cur = list_.load();
        for (;;) {
            auto next = std::make_shared<List>(*cur);
            std::erase_if(*next, [id](const Sub& s) { return s.id == id; });
            std::shared_ptr<const List> n = next;
            if (list_.compare_exchange_weak(cur, n)) return;
        }
    }
    Id operator+=(Fn fn) { return Subscribe(std::move(fn)); }
    bool HasSubscribers() const { return !list_.load()->empty(); }
    std::size_t Count() const { return list_.load()->size(); }
    void Invoke(Args... args) const {
        auto snap = list_.load();
        for (auto& s : *snap) s.fn(args...);
    }
    void operator()(Args... args) const { Invoke(args...); }

private:
    struct Sub {
        Id id;
        Fn fn;
    };
    using List = std::vector<Sub>;
    std::atomic<std::shared_ptr<const List>> list_;
    std::atomic<Id> next_{0};
};

}  // namespace td
