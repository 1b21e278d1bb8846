#pragma once
// What the board's judge reads every frame, with a version that changes at
// every write: a frame at rest sees the versions it saw last time and knows
// nothing changed without comparing every corner.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/math.h"

namespace td {

// Process-wide, so that a version is never seen twice: a list made anew
// (a rebuilt path) never matches a version read from an older one.
std::uint64_t NextVersion();

// A path's corner list. Reads as a const vector; writing goes only through
// the members below, each of which takes a fresh version.
class VertexList {
public:
    using value_type = Vec3;
    using const_iterator = std::vector<Vec3>::const_iterator;
    using iterator = const_iterator;

    VertexList() = default;
    VertexList(const VertexList& o) : v_(o.v_) {}
    VertexList& operator=(const VertexList& o) { return *this = o.v_; }
    VertexList& operator=(std::vector<Vec3> v) {
        v_ = std::move(v);
        Touch();
        return *this;
    }

    const std::vector<Vec3>& List() const { return v_; }
    operator const std::vector<Vec3>&() const { return v_; }
    const Vec3& operator[](std::size_t i) const { return v_[i]; }
    std::size_t size() const { return v_.size(); }
    bool empty() const { return v_.empty(); }
    const Vec3& front() const { return v_.front(); }
    const Vec3& back() const { return v_.back(); }
    const_iterator begin() const { return v_.begin(); }
    const_iterator end() const { return v_.end(); }
    auto rbegin() const { return v_.rbegin(); }
    auto rend() const { return v_.rend(); }
    friend bool operator==(const VertexList& a, const std::vector<Vec3>& b) { return a.v_ == b; }
    friend bool operator==(const VertexList& a, const VertexList& b) { return a.v_ == b.v_; }

    void Set(std::size_t i, const Vec3& p) {
        v_[i] = p;
        Touch();
    }
    void Insert(std::size_t i, const Vec3& p) {
        v_.insert(v_.begin() + static_cast<std::ptrdiff_t>(i), p);
        Touch();
    }
    void Erase(std::size_t i) {
        v_.erase(v_.begin() + static_cast<std::ptrdiff_t>(i));
        Touch();
    }
    void PushBack(const Vec3& p) {
        v_.push_back(p);
        Touch();
    }
    // Something read together with the list changed (its handles).
    void Touch() { version_ = NextVersion(); }
    std::uint64_t Version() const { return version_; }

private:
    std::vector<Vec3> v_;
    std::uint64_t version_ = NextVersion();
};

// A flag that reads as a bool and counts its changes in one process-wide
// count: a reader that saw the same count twice knows no such flag changed.
class CountedFlag {
public:
    CountedFlag(bool v = false) : v_(v) {}
    CountedFlag(const CountedFlag& o) : v_(o.v_) {}
    // A raised flag going away is a change to whoever read it through a
    // handle that is now gone.
    ~CountedFlag() {
        if (v_) Changed();
    }
    CountedFlag& operator=(const CountedFlag& o) { return *this = o.v_; }
    CountedFlag& operator=(bool v) {
        if (v != v_) {
            v_ = v;
            Changed();
        }
        return *this;
    }
    operator bool() const { return v_; }
    static std::uint64_t Changes();

private:
    static void Changed();
    bool v_;
};

}  // namespace td
