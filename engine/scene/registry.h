#pragma once
// Component registry: type name -> factory + named methods (button
// bindings). Fields are read by Component::Serialize through FieldReader.
//
//   class Spinner : public Component { ... void Serialize(FieldReader& r) override {
//       r.Field("speed", speed); r.Field("target", target); } };
//   ComponentRegistry::AddType<Spinner>("Spinner", {{"Reset", [](Spinner& s) { s.Reset(); }}});
// Nothing registers itself: each layer lists its types in one function
// (RegisterEngineComponents below, RegisterGameComponents in the game),
// which the program calls at start-up.
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "scene/object.h"

namespace td {

class ComponentRegistry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;
    using Method = std::function<void(Component&)>;
    struct Entry {
        std::string name;
        Factory create;
        std::map<std::string, Method> methods;
    };
    static bool Add(Entry e);
    static const Entry* Find(const std::string& name);
    static std::vector<std::string> Names();
    // Creates a registered component on `obj` (no fields read); nullptr if unknown.
    static Component* Create(SceneObject& obj, const std::string& name);
    // Calls a named method; false when the type or method is unknown.
    static bool Call(Component& c, const std::string& method);

    template <class T>
    static bool AddType(const std::string& name,
                        std::vector<std::pair<std::string, std::function<void(T&)>>> methods = {}) {
        Entry e;
        e.name = name;
        e.create = [] { return std::unique_ptr<Component>(new T()); };
        for (auto& [n, f] : methods) {
            auto fn = f;
            e.methods[n] = [fn](Component& c) { fn(static_cast<T&>(c)); };
        }
        return Add(std::move(e));
    }
};

// The engine's own component types (cameras, colliders, renderers, UI).
void RegisterEngineComponents();

// Thrown inside template loading only; Resources turns it into one log line
// naming the file and the field.
struct TemplateError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads one component's serialised fields. Each Field() consumes a key;
// keys left unread at the end are reported as unknown fields.
class FieldReader {
public:
    using Json = nlohmann::json;
    // Deferred object references are resolved after the whole tree exists.
    using Fixup = std::function<void()>;
    FieldReader(const Json& obj, std::string where, SceneObject* root, std::vector<Fixup>* fixups);

    bool Has(const char* key) const;
    bool Field(const char* key, float& v);
    bool Field(const char* key, double& v);
    bool Field(const char* key, int& v);
    // The same, refusing a value outside [lo, hi] with the range in the line.
    bool Field(const char* key, float& v, float lo, float hi);
    bool Field(const char* key, int& v, int lo, int hi);
    bool Field(const char* key, bool& v);
    bool Field(const char* key, std::string& v);
    bool Field(const char* key, Vec2& v);
    bool Field(const char* key, Vec3& v);
    bool Field(const char* key, Color& v);
    bool Field(const char* key, std::vector<float>& v);
    bool Field(const char* key, std::vector<int>& v);
    bool Field(const char* key, std::vector<Vec3>& v);
    bool Field(const char* key, std::vector<std::string>& v);
    bool Field(const char* key, std::vector<Color>& v);
    // {"ref": "Child/Path"} relative to the template root ("" = the root).
    bool Field(const char* key, Ref<SceneObject>& v);
    template <class T>
    bool Field(const char* key, Ref<T>& v) {
        std::string path;
        if (!RefPath(key, path)) return false;
        SceneObject* root = root_;
        std::string where = Where(key);
        fixups_->push_back([&v, root, path, where] {
            SceneObject* o = ResolvePath(root, path, where);
            T* t = o->GetComponent<T>();
            if (!t) throw TemplateError(where + ": object \"" + path + "\" has no component of the wanted type");
            v = Ref<T>(t);
        });
        return true;
    }
    template <class T>
    bool Field(const char* key, std::vector<Ref<T>>& v) {
        std::vector<std::string> paths;
        if (!RefPaths(key, paths)) return false;
        SceneObject* root = root_;
        std::string where = Where(key);
        fixups_->push_back([&v, root, paths, where] {
            v.clear();
            for (auto& p : paths) {
                SceneObject* o = ResolvePath(root, p, where);
                if constexpr (std::is_same_v<T, SceneObject>) {
                    v.push_back(Ref<SceneObject>(o));
                } else {
                    T* t = o->GetComponent<T>();
                    if (!t) throw TemplateError(where + ": object \"" + p + "\" lacks the wanted component");
                    v.push_back(Ref<T>(t));
                }
            }
        });
        return true;
    }
    template <class E>
    requires std::is_enum_v<E>
    bool Field(const char* key, E& v) {
        int i = static_cast<int>(v);
        if (!Field(key, i)) return false;
        v = static_cast<E>(i);
        return true;
    }
    // Raw JSON for structured fields (animation states, particle settings).
    const Json* Raw(const char* key);
    [[noreturn]] void Fail(const std::string& key, const std::string& msg) const;
    std::string Where(const std::string& key) const { return where_ + "." + key; }
    // Throws for keys nobody read.
    void CheckAllConsumed() const;

    static SceneObject* ResolvePath(SceneObject* root, const std::string& path, const std::string& where);

private:
    const Json* Take(const char* key);
    bool RefPath(const char* key, std::string& out);
    bool RefPaths(const char* key, std::vector<std::string>& out);
    const Json& obj_;
    std::string where_;
    SceneObject* root_;
    std::vector<Fixup>* fixups_;
    std::vector<std::string> consumed_;
};

}  // namespace td
