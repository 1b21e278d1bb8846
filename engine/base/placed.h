#pragma once
// Values that say where things are (an object's local placement, a
// collider's shape) and count their writes, so the physics can tell that
// nothing moved since its last sync without comparing every collider.
#include <atomic>
#include <cstdint>
#include <cstring>

namespace td {

// Every counted write anywhere bumps it (any scene, any thread): a reader
// that saw the same count twice knows no counted value changed in between.
inline std::atomic<std::uint64_t> gPlacementWrites{0};
inline std::uint64_t PlacementWrites() { return gPlacementWrites.load(std::memory_order_relaxed); }
inline void PlacementWritten() { gPlacementWrites.fetch_add(1, std::memory_order_relaxed); }

// Reads as the vector or quaternion it holds. Assignment and compound
// assignment are counted; a write to one member (v.x = 1, v[0] = 1) is not,
// so assign the whole value.
template <class T>
class Placed : public T {
public:
    // Made only from a whole value, so that `p = {x, y, z}` is one assignment.
    Placed() = default;
    Placed(const T& v) : T(v) {}
    Placed(const Placed&) = default;
    Placed& operator=(const Placed& v) { return *this = static_cast<const T&>(v); }
    // Writing the value it already has (to the bit: -0 is not 0) is not a
    // change, so a frame loop may write the same placement every frame.
    Placed& operator=(const T& v) {
        if (std::memcmp(&v, static_cast<const T*>(this), sizeof(T)) != 0) {
            T::operator=(v);
            PlacementWritten();
        }
        return *this;
    }
    template <class U>
    Placed& operator+=(const U& v) {
        return *this = T(static_cast<const T&>(*this) + v);
    }
    template <class U>
    Placed& operator-=(const U& v) {
        return *this = T(static_cast<const T&>(*this) - v);
    }
    template <class U>
    Placed& operator*=(const U& v) {
        return *this = T(static_cast<const T&>(*this) * v);
    }
    template <class U>
    Placed& operator/=(const U& v) {
        return *this = T(static_cast<const T&>(*this) / v);
    }
};

// A counted number (a collider's radius).
class PlacedFloat {
public:
    PlacedFloat(float v = 0) : v_(v) {}
    PlacedFloat(const PlacedFloat&) = default;
    PlacedFloat& operator=(const PlacedFloat& o) { return *this = o.v_; }
    PlacedFloat& operator=(float v) {
        if (std::memcmp(&v, &v_, sizeof v) != 0) {
            v_ = v;
            PlacementWritten();
        }
        return *this;
    }
    operator float() const { return v_; }

private:
    float v_;
};

}  // namespace td
