/*
 * Keeps the table of component types that can be created and called by name, and reads a
 * component's fields from JSON with type checks. Create builds a component from its entry and
 * passes it to AddComponentRaw; Call finds the entry again through the component's type name. The
 * Field overloads fetch their value through Take, which notes the key as consumed: a missing key
 * leaves the variable alone and returns false, a value of the wrong type throws TemplateError.
 * Object references are only queued as fixups. CheckAllConsumed belongs after the last read, since
 * it rejects keys nobody took.
 */
#include "scene/registry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>

namespace td {
namespace {
std::map<std::string, ComponentRegistry::Entry>& Table() {
    // Built on first use, so Add can run during static initialisation whatever the order of the
    // source files.
    static std::map<std::string, ComponentRegistry::Entry> t;
    return t;
}
}  // namespace

bool ComponentRegistry::Add(Entry e) {
    // Copied first, because the move below empties e. A second entry with the same name replaces
    // the first.
    auto name = e.name;
    Table()[name] = std::move(e);
    return true;
}

// The pointer stays valid while other types are added, since std::map does not move its nodes.
const ComponentRegistry::Entry* ComponentRegistry::Find(const std::string& name) {
    auto it = Table().find(name);
    return it == Table().end() ? nullptr : &it->second;
}

std::vector<std::string> ComponentRegistry::Names() {
    std::vector<std::string> out;
    for (auto& [k, v] : Table()) out.push_back(k);
    return out;
}

// Returns null for an unknown name. On an active object Awake and OnEnable have already run when
// this returns, because AddComponentRaw activates the component.
Component* ComponentRegistry::Create(SceneObject& obj, const std::string& name) {
    const Entry* e = Find(name);
    if (!e) return nullptr;
    return obj.AddComponentRaw(e->create(), name);
}

// False means that the type is not registered or has no such method; nothing is called then.
bool ComponentRegistry::Call(Component& c, const std::string& method) {
    const Entry* e = Find(c.TypeName());
    if (!e) return false;
    auto it = e->methods.find(method);
    if (it == e->methods.end()) return false;
    it->second(c);
    return true;
}

// ---- FieldReader ----

FieldReader::FieldReader(const Json& obj, std::string where, SceneObject* root, std::vector<Fixup>* fixups)
    : obj_(obj), where_(std::move(where)), root_(root), fixups_(fixups) {}

// Only looks: unlike Take it does not mark the key as consumed.
bool FieldReader::Has(const char* key) const { return obj_.is_object() && obj_.contains(key); }

// A key holding null counts as present, so a caller expecting a number or string fails on it
// instead of keeping its default.
const FieldReader::Json* FieldReader::Take(const char* key) {
    if (!obj_.is_object()) return nullptr;
    auto it = obj_.find(key);
    if (it == obj_.end()) return nullptr;
    consumed_.emplace_back(key);
    return &*it;
}

// Always throws, and the readers depend on that: they use the value right after the check without
// returning first.
void FieldReader::Fail(const std::string& key, const std::string& msg) const {
    throw TemplateError(Where(key) + ": " + msg);
}

namespace {
// A number that fits T: a double past float's range would convert to an
// undefined value.
template <class T>
bool Num(const nlohmann::json& j, T& out) {
    if (!j.is_number()) return false;
    const double d = j.get<double>();
    // For example 1e39 is a valid double but lies beyond float's maximum of about 3.4e38. The
    // output is written only after this test.
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<T>::max())) return false;
    out = static_cast<T>(d);
    return true;
}
// Accepts minN to n numbers and leaves the remaining slots as the caller filled them. A bad
// element can leave earlier slots written, so callers pass a scratch array.
bool ReadVec(const nlohmann::json& j, float* out, size_t n, size_t minN) {
    if (!j.is_array() || j.size() < minN || j.size() > n) return false;
    for (size_t i = 0; i < j.size(); ++i)
        if (!Num(j[i], out[i])) return false;
    return true;
}
template <class T>
std::string Range(T lo, T hi) {
    std::ostringstream s;
    s << "expected a number from " << lo << " to " << hi;
    return s.str();
}
}  // namespace

bool FieldReader::Field(const char* key, float& v) {
    auto* j = Take(key);
    if (!j) return false;
    if (!j->is_number()) Fail(key, "expected a number");
    if (!Num(*j, v)) Fail(key, "number out of range");
    return true;
}
bool FieldReader::Field(const char* key, double& v) {
    auto* j = Take(key);
    if (!j) return false;
    if (!j->is_number()) Fail(key, "expected a number");
    if (!Num(*j, v)) Fail(key, "number out of range");
    return true;
}
bool FieldReader::Field(const char* key, int& v) {
    auto* j = Take(key);
    if (!j) return false;
    // A number written as 3.0 is a float to the JSON library and is refused here.
    if (!j->is_number_integer()) Fail(key, "expected an integer");
    // Unsigned values are compared as unsigned: 18446744073709551615 read as int64_t would turn
    // into -1 and seem to fit.
    const bool fits = j->is_number_unsigned() ? j->get<std::uint64_t>() <= std::numeric_limits<int>::max()
                                              : j->get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                                                    j->get<std::int64_t>() <= std::numeric_limits<int>::max();
    if (!fits) Fail(key, "integer out of range");
    v = j->get<int>();
    return true;
}
bool FieldReader::Field(const char* key, float& v, float lo, float hi) {
    // Reads into a copy, so v keeps its old value when the range check throws. Both bounds are
    // allowed.
    float got = v;
    if (!Field(key, got)) return false;
    if (!(got >= lo && got <= hi)) Fail(key, Range(lo, hi));
    v = got;
    return true;
}
bool FieldReader::Field(const char* key, int& v, int lo, int hi) {
    int got = v;
    if (!Field(key, got)) return false;
    if (got < lo || got > hi) Fail(key, Range(lo, hi));
    v = got;
    return true;
}
bool FieldReader::Field(const char* key, bool& v) {
    auto* j = Take(key);
    if (!j) return false;
    if (!j->is_boolean()) Fail(key, "expected true or false");
    v = j->get<bool>();
    return true;
}
bool FieldReader::Field(const char* key, std::string& v) {
    auto* j = Take(key);
    if (!j) return false;
    if (!j->is_string()) Fail(key, "expected a string");
    v = j->get<std::string>();
    return true;
}
bool FieldReader::Field(const char* key, Vec2& v) {
    auto* j = Take(key);
    if (!j) return false;
    float f[2] = {0, 0};
    if (!ReadVec(*j, f, 2, 2)) Fail(key, "expected [x, y]");
    v = {f[0], f[1]};
    return true;
}
bool FieldReader::Field(const char* key, Vec3& v) {
    auto* j = Take(key);
    if (!j) return false;
    float f[3] = {0, 0, 0};
    // The third number may be left out: [4, 5] gives (4, 5, 0), with z set to 0 and not kept from
    // v.
    if (!ReadVec(*j, f, 3, 2)) Fail(key, "expected [x, y, z]");
    v = {f[0], f[1], f[2]};
    return true;
}

static bool ReadColor(const nlohmann::json& j, Color& c) {
    if (j.is_string()) {
        // "#rrggbb" or "#rrggbbaa"
        std::string s = j.get<std::string>();
        // Seven characters are # and three pairs, nine add an alpha pair; without one, alpha stays
        // at 255.
        if (s.size() != 7 && s.size() != 9) return false;
        if (s[0] != '#') return false;
        unsigned v[4] = {0, 0, 0, 255};
        for (size_t i = 0; i < (s.size() - 1) / 2; ++i) {
            auto hex = s.substr(1 + 2 * i, 2);
            // Checked beforehand because stoul would accept a sign or leading space, and would
            // throw its own exception on other text.
            if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
            v[i] = static_cast<unsigned>(std::stoul(hex, nullptr, 16));
        }
        // "#ff8000" becomes (1, 0.502, 0, 1).
        c = {v[0] / 255.f, v[1] / 255.f, v[2] / 255.f, v[3] / 255.f};
        return true;
    }
    // Numbers in a list are taken as they stand, neither divided by 255 nor clamped; with three of
    // them alpha is 1.
    float f[4] = {1, 1, 1, 1};
    if (!ReadVec(j, f, 4, 3)) return false;
    c = {f[0], f[1], f[2], f[3]};
    return true;
}

bool FieldReader::Field(const char* key, Color& v) {
    auto* j = Take(key);
    if (!j) return false;
    if (!ReadColor(*j, v)) Fail(key, "expected a colour: [r, g, b(, a)] or \"#rrggbb(aa)\"");
    return true;
}

bool FieldReader::Field(const char* key, std::vector<float>& v) {
    auto* j = Take(key);
    if (!j) return false;
    if (!j->is_array()) Fail(key, "expected a list of numbers");
    // The list replaces the old contents, so an empty list in the template clears a default while
    // a missing key keeps it.
    v.clear();
    for (auto& e : *j) {
        if (!e.is_number()) Fail(key, "expected a list of numbers");
        v.push_back(e.get<float>());
    }
    return true;
}
bool FieldReader::Field(const char* key, std::vector<int>& v) {
    auto* j = Take(key);
    if (!j) return false;
    if (!j->is_array()) Fail(key, "expected a list of integers");
    v.clear();
    for (auto& e : *j) {
        if (!e.is_number_integer()) Fail(key, "expected a list of integers");
        v.push_back(e.get<int>());
    }
    return true;
}
bool FieldReader::Field(const char* key, std::vector<Vec3>& v) {
    auto* j = Take(key);
    if (!j) return false;
    if (!j->is_array()) Fail(key, "expected a list of [x, y, z]");
    v.clear();
    for (auto& e : *j) {
        // Fresh for each element, so a two-number entry gets z = 0 and not the z of the one
        // before.
        float f[3] = {0, 0, 0};
        if (!ReadVec(e, f, 3, 2)) Fail(key, "expected a list of [x, y, z]");
        v.push_back({f[0], f[1], f[2]});
    }
    return true;
}
bool FieldReader::Field(const char* key, std::vector<std::string>& v) {
    auto* j = Take(key);
    if (!j) return false;
    if (!j->is_array()) Fail(key, "expected a list of strings");
    v.clear();
    for (auto& e : *j) {
        if (!e.is_string()) Fail(key, "expected a list of strings");
        v.push_back(e.get<std::string>());
    }
    return true;
}
bool FieldReader::Field(const char* key, std::vector<Color>& v) {
    auto* j = Take(key);
    if (!j) return false;
    if (!j->is_array()) Fail(key, "expected a list of colours");
    v.clear();
    for (auto& e : *j) {
        Color c;
        if (!ReadColor(e, c)) Fail(key, "expected a list of colours");
        v.push_back(c);
    }
    return true;
}

bool FieldReader::RefPath(const char* key, std::string& out) {
    auto* j = Take(key);
    if (!j) return false;
    // An explicit null means no reference: the key is consumed, but the result is the same as for
    // a missing key.
    if (j->is_null()) return false;
    if (!j->is_object() || !j->contains("ref") || !(*j)["ref"].is_string())
        Fail(key, "expected {\"ref\": \"path/in/template\"}");
    out = (*j)["ref"].get<std::string>();
    return true;
}

bool FieldReader::RefPaths(const char* key, std::vector<std::string>& out) {
    auto* j = Take(key);
    if (!j) return false;
    if (!j->is_array()) Fail(key, "expected a list of {\"ref\": ...}");
    for (auto& e : *j) {
        if (!e.is_object() || !e.contains("ref") || !e["ref"].is_string())
            Fail(key, "expected a list of {\"ref\": ...}");
        // Appends to what out already holds, unlike the list fields above, which clear first. A
        // null element is an error here.
        out.push_back(e["ref"].get<std::string>());
    }
    return true;
}

bool FieldReader::Field(const char* key, Ref<SceneObject>& v) {
    std::string path;
    if (!RefPath(key, path)) return false;
    SceneObject* root = root_;
    std::string where = Where(key);
    // The lookup waits until the queue is run, so the target need not exist yet. The lambda holds
    // v by reference and root as a plain pointer: the component and the root must both still be
    // there at that time. Path and where are locals, hence copied.
    fixups_->push_back([&v, root, path, where] { v = Ref<SceneObject>(ResolvePath(root, path, where)); });
    return true;
}

// An empty path gives the root itself, as Find does. A null root fails like an unmatched path.
SceneObject* FieldReader::ResolvePath(SceneObject* root, const std::string& path, const std::string& where) {
    SceneObject* o = root ? root->Find(path) : nullptr;
    if (!o) throw TemplateError(where + ": no object at \"" + path + "\"");
    return o;
}

// Consumes the key without checking the value's type; that is left to the caller.
const FieldReader::Json* FieldReader::Raw(const char* key) { return Take(key); }

void FieldReader::CheckAllConsumed() const {
    if (!obj_.is_object()) return;
    for (auto& [k, v] : obj_.items()) {
        // These two keys are accepted even if no reader took them. Only the top level is compared,
        // so keys inside nested values are not checked.
        if (k == "type" || k == "enabled") continue;
        if (std::find(consumed_.begin(), consumed_.end(), k) == consumed_.end())
            throw TemplateError(Where(k) + ": unknown field");
    }
}

}  // namespace td
