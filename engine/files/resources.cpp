#include "files/resources.h"

#include <unistd.h>

#include <mutex>

#include "base/log.h"
#include "files/read_file.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace td {
namespace fs = std::filesystem;
namespace {
fs::path g_root;
std::mutex g_rootMu;
std::optional<fs::path> g_rootCanon;  // the root with its links resolved, found on first use
std::mutex g_cacheMu;
std::map<std::string, std::shared_ptr<const Template>> g_cache;

// Objects one copy may make: a template holding the next one twice, twenty
// deep, would otherwise make a million.
constexpr int kMaxObjectsPerCopy = 20000;

fs::path RootCanon() {
    std::lock_guard lock(g_rootMu);
    if (!g_rootCanon) {
        std::error_code ec;
        g_rootCanon = fs::weakly_canonical(g_root, ec);
    }
    return *g_rootCanon;
}

// Whether a step of a safe relative path under the root is a symbolic link.
// Without one the file lies inside the root, and the root need not be
// resolved for every look-up (a level pack asks for hundreds).
bool LinkBelowRoot(const std::string& relative) {
    std::error_code ec;
    fs::path at = g_root;
    for (size_t from = 0; from <= relative.size();) {
        size_t slash = relative.find('/', from);
        if (slash == std::string::npos) slash = relative.size();
        at /= relative.substr(from, slash - from);
        if (fs::is_symlink(fs::symlink_status(at, ec))) return true;
        from = slash + 1;
    }
    return false;
}

Vec3 ReadVec3(const nlohmann::json& j, const std::string& where, const char* key) {
    if (!j.is_array() || j.size() < 2 || j.size() > 3) throw TemplateError(where + "." + key + ": expected [x, y, z]");
    Vec3 v(0);
    for (size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) throw TemplateError(where + "." + key + ": expected [x, y, z]");
        v[static_cast<int>(i)] = j[i].get<float>();
    }
    return v;
}
}  // namespace

std::string Template::Name() const {
    if (root.is_object() && root.contains("name") && root["name"].is_string()) return root["name"].get<std::string>();
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void Resources::SetRoot(fs::path root) {
    {
        std::lock_guard lock(g_rootMu);
        g_root = std::move(root);
        g_rootCanon.reset();
    }
    ClearCache();
}
const fs::path& Resources::Root() { return g_root; }

bool Resources::IsSafePath(const std::string& path) {
    if (path.empty() || path.size() > 512) return false;
    if (path.front() == '/' || path.find('\\') != std::string::npos) return false;
    if (path.find('\0') != std::string::npos || path.find(':') != std::string::npos) return false;
    std::string_view rest(path);
    while (!rest.empty()) {
        auto slash = rest.find('/');
        auto part = rest.substr(0, slash);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) break;
        rest = rest.substr(slash + 1);
    }
    return true;
}

std::optional<fs::path> Resources::Resolve(const std::string& path, std::initializer_list<const char*> exts,
                                           std::string* error) {
    if (!IsSafePath(path)) {
        if (error) *error = "resource path \"" + path + "\" is not allowed (outside the resources folder)";
        return std::nullopt;
    }
    std::error_code ec;
    for (const char* ext : exts) {
        fs::path p = g_root / (path + ext);
        if (!fs::is_regular_file(p, ec)) continue;
        if (!LinkBelowRoot(path + ext)) return p;
        // Symlinks must not lead outside the root either.
        fs::path canon = fs::weakly_canonical(p, ec);
        auto rel = canon.lexically_relative(RootCanon());
        if (rel.empty() || *rel.begin() == "..") {
            if (error) *error = "resource \"" + path + "\" leads outside the resources folder";
            return std::nullopt;
        }
        return p;
    }
    if (error) *error = "resource \"" + path + "\" not found under " + g_root.string();
    return std::nullopt;
}

std::optional<std::string> Resources::LoadText(const std::string& path, std::string* error, FileKind kind) {
    auto file = Resolve(path, {".json", ".txt", ""}, error);
    if (!file) return std::nullopt;
    FileRead read = ReadFile(*file, kind);
    if (!read.ok()) {
        if (error) *error = read.error;
        return std::nullopt;
    }
    return std::move(read.text);
}

std::shared_ptr<const Template> Resources::LoadTemplate(const std::string& path) {
    {
        std::lock_guard lock(g_cacheMu);
        auto it = g_cache.find(path);
        if (it != g_cache.end()) return it->second;
    }
    std::string error;
    auto file = Resolve(path, {".json"}, &error);
    if (!file) {
        Log::Error("template: " + error);
        return nullptr;
    }
    FileRead read = ReadFile(*file, FileKind::Resource);
    if (!read.ok()) {
        Log::Error("template: " + read.error);
        return nullptr;
    }
    auto t = std::make_shared<Template>();
    t->path = path;
    t->file = path + ".json";
    if (!ParseJson(read.text, t->root, error)) {
        Log::Error("template: " + t->file + ": " + error);
        return nullptr;
    }
    if (!t->root.is_object()) {
        Log::Error("template: " + t->file + ": the top level must be an object");
        return nullptr;
    }
    std::lock_guard lock(g_cacheMu);
    g_cache[path] = t;
    return t;
}

void Resources::ClearCache() {
    std::lock_guard lock(g_cacheMu);
    g_cache.clear();
}

SceneObject* Resources::Build(Scene& scene, const nlohmann::json& j, const std::string& where, SceneObject* parent,
                              std::vector<std::function<void()>>& fixups, int& objects, int depth,
                              SceneObject* refRoot) {
    if (depth > 64) throw TemplateError(where + ": nesting too deep");
    if (!j.is_object()) throw TemplateError(where + ": an object must be a JSON object");
    SceneObject* obj = nullptr;
    std::string w = where;
    if (j.contains("template")) {
        // A nested copy of another template, with overrides.
        if (!j["template"].is_string()) throw TemplateError(where + ".template: expected a resource path");
        auto t = LoadTemplate(j["template"].get<std::string>());
        if (!t) throw TemplateError(where + ".template: cannot load \"" + j["template"].get<std::string>() + "\"");
        obj = Build(scene, t->root, t->file + ":" + t->Name(), parent, fixups, objects, depth + 1, nullptr);
    } else {
        if (++objects > kMaxObjectsPerCopy)
            throw TemplateError(where + ": more than " + std::to_string(kMaxObjectsPerCopy) + " objects in one copy");
        obj = scene.CreateObject("GameObject", parent);
    }
    // References resolve from the template's own root object.
    if (!refRoot) refRoot = obj;
    for (auto& [k, v] : j.items()) {
        const std::string kw = w + "." + k;
        if (k == "template") continue;
        if (k == "name") {
            if (!v.is_string()) throw TemplateError(kw + ": expected a string");
            obj->name = v.get<std::string>();
            w = where + "(" + obj->name + ")";
        } else if (k == "tag") {
            if (!v.is_string()) throw TemplateError(kw + ": expected a string");
            obj->tag = v.get<std::string>();
        } else if (k == "active") {
            if (!v.is_boolean()) throw TemplateError(kw + ": expected true or false");
            obj->SetActive(v.get<bool>());
        } else if (k == "keepAcrossLoads") {
            if (!v.is_boolean()) throw TemplateError(kw + ": expected true or false");
            obj->keepAcrossLoads = v.get<bool>();
        } else if (k == "position") {
            obj->localPosition = ReadVec3(v, w, "position");
        } else if (k == "rotation") {
            if (v.is_array() && v.size() == 4) {
                for (auto& e : v)
                    if (!e.is_number()) throw TemplateError(kw + ": expected numbers");
                obj->localRotation =
                    glm::normalize(Quat(v[3].get<float>(), v[0].get<float>(), v[1].get<float>(), v[2].get<float>()));
            } else {
                obj->localRotation = EulerToQuat(ReadVec3(v, w, "rotation"));
            }
        } else if (k == "scale") {
            obj->localScale = ReadVec3(v, w, "scale");
        } else if (k != "components" && k != "children") {
            throw TemplateError(kw + ": unknown key");
        }
    }
    if (j.contains("components")) {
        const auto& comps = j["components"];
        if (!comps.is_array()) throw TemplateError(w + ".components: expected a list");
        for (size_t i = 0; i < comps.size(); ++i) {
            const auto& cj = comps[i];
            std::string cw = w + ".components[" + std::to_string(i) + "]";
            if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
                throw TemplateError(cw + ": a component needs a \"type\"");
            std::string type = cj["type"].get<std::string>();
            cw += "(" + type + ")";
            // A nested template may already carry this component: then the
            // fields override it.
            Component* c = nullptr;
            if (cj.value("merge", false)) c = obj->GetComponentByName(type);
            if (!c) c = ComponentRegistry::Create(*obj, type);
            if (!c) throw TemplateError(cw + ": unknown component type");
            if (cj.contains("enabled")) {
                if (!cj["enabled"].is_boolean()) throw TemplateError(cw + ".enabled: expected true or false");
                c->SetEnabled(cj["enabled"].get<bool>());
            }
            // Only a "merge" flag needs a copy without it (a copy per component adds up).
            std::optional<nlohmann::json> trimmed;
            if (cj.contains("merge")) {
                trimmed = cj;
                trimmed->erase("merge");
            }
            FieldReader r(trimmed ? *trimmed : cj, cw, refRoot, &fixups);
            c->Serialize(r);
            r.CheckAllConsumed();
        }
    }
    if (j.contains("children")) {
        const auto& kids = j["children"];
        if (!kids.is_array()) throw TemplateError(w + ".children: expected a list");
        for (size_t i = 0; i < kids.size(); ++i)
            Build(scene, kids[i], w + ".children[" + std::to_string(i) + "]", obj, fixups, objects, depth + 1, refRoot);
    }
    return obj;
}

SceneObject* Resources::InstantiateJson(const nlohmann::json& j, const std::string& where, SceneObject* parent,
                                        std::string* error) {
    Scene& scene = Scene::Get();
    // Built under an inactive holder so nothing wakes before every field
    // and reference is in place.
    SceneObject* holder = scene.CreateObject("__building");
    holder->SetActive(false);
    std::vector<std::function<void()>> fixups;
    int objects = 0;
    SceneObject* obj = nullptr;
    try {
        obj = Build(scene, j, where, holder, fixups, objects, 0, nullptr);
        for (auto& f : fixups) f();
    } catch (const std::exception& e) {
        std::string msg = std::string("template: ") + e.what();
        if (error) *error = msg;
        Log::Error(msg);
        scene.DestroyImmediate(holder);
        return nullptr;
    }
    obj->SetParent(parent, false);
    scene.DestroyImmediate(holder);
    return obj && obj->Alive() ? obj : nullptr;
}

SceneObject* Resources::Instantiate(const Template& t, SceneObject* parent) {
    SceneObject* o = InstantiateJson(t.root, t.file, parent);
    if (o) o->name = t.Name() + "(Clone)";
    return o;
}

SceneObject* Resources::Instantiate(const std::string& path, SceneObject* parent) {
    auto t = LoadTemplate(path);
    if (!t) return nullptr;
    return Instantiate(*t, parent);
}

void Resources::Refuse(SceneObject* copy, const std::string& path, const Component& by, const std::string& type) {
    const std::string who = by.TypeName().empty() ? DemangledName(typeid(by)) : by.TypeName();
    Log::Error(who + " \"" + by.Obj().name + "\": template \"" + path + "\" has no " + type);
    Scene::Get().DestroyImmediate(copy);
}

bool Resources::LoadScene(const std::string& path, Scene& scene, std::string* error) {
    auto t = LoadTemplate(path);
    if (!t) return false;  // LoadTemplate has said what and where
    const auto& root = t->root;
    if (!root.contains("objects") || !root["objects"].is_array()) {
        std::string msg = t->file + ": a scene needs an \"objects\" list";
        if (error)
            *error = msg;
        else
            Log::Error(msg);
        return false;
    }
    if (root["objects"].empty()) {
        // Nothing would ever be drawn or played: a run would wait for its time limit.
        std::string msg = t->file + ": the scene has no objects; nothing to show or play";
        if (error)
            *error = msg;
        else
            Log::Error(msg);
        return false;
    }
    if (root.contains("name") && root["name"].is_string()) scene.name = root["name"].get<std::string>();
    SceneObject* holder = scene.CreateObject("__building");
    holder->SetActive(false);
    std::vector<std::function<void()>> fixups;
    int objects = 0;
    try {
        for (size_t i = 0; i < root["objects"].size(); ++i)
            Build(scene, root["objects"][i], t->file + ":objects[" + std::to_string(i) + "]", holder, fixups, objects,
                  0, holder);
        for (auto& f : fixups) f();
    } catch (const std::exception& e) {
        std::string msg = std::string("scene: ") + e.what();
        if (error)
            *error = msg;
        else
            Log::Error(msg);
        scene.DestroyImmediate(holder);
        return false;
    }
    // Refs inside a scene resolve from the holder, i.e. from the scene roots.
    for (auto* o : holder->Children()) o->SetParent(nullptr, false);
    scene.DestroyImmediate(holder);
    return true;
}

}  // namespace td
