#pragma once
// The payload of an analytics event: named values of a few kinds, kept in
// insertion order.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace td {

// A value with a text form that is none of the typed kinds.
struct AttrText {
    std::string text;
};

class AttrValue {
public:
    // No value at all; such an attribute cannot be converted and drops its event.
    struct Absent {};
    using Storage = std::variant<Absent, std::int32_t, std::int64_t, float, double, std::string, bool, AttrText>;

    AttrValue() : v_(Absent{}) {}
    AttrValue(Absent) : v_(Absent{}) {}
    AttrValue(std::int32_t v) : v_(v) {}
    AttrValue(std::int64_t v) : v_(v) {}
    AttrValue(float v) : v_(v) {}
    AttrValue(double v) : v_(v) {}
    AttrValue(std::string v) : v_(std::move(v)) {}
    AttrValue(const char* v) : v_(std::string(v ? v : "")) {}
    AttrValue(bool v) : v_(v) {}
    AttrValue(AttrText v) : v_(std::move(v)) {}

    const Storage& Get() const { return v_; }

private:
    Storage v_;
};

class Attributes {
public:
    using Entry = std::pair<std::string, AttrValue>;
    Attributes() = default;
    Attributes(std::initializer_list<Entry> init) {
        for (const auto& e : init) Set(e.first, e.second);
    }
    // Replaces an existing name in place (its position stays).
    void Set(const std::string& name, AttrValue value) {
        for (auto& e : entries_)
            if (e.first == name) {
                e.second = std::move(value);
                return;
            }
        entries_.emplace_back(name, std::move(value));
    }
    const std::vector<Entry>& Entries() const { return entries_; }
    std::size_t Size() const { return entries_.size(); }

private:
    std::vector<Entry> entries_;
};

}  // namespace td
