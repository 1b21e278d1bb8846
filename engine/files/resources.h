#pragma once
// Resources by path without extension ("Prefab/Train01", "Json/level/level",
// "Sound/start"), relative to one root folder. Paths are confined to the
// root: "..", absolute paths, backslashes and NULs are refused.
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "files/read_file.h"
#include "scene/object.h"

namespace td {

class Scene;

// A template's copy and the component its user needs from it.
template <class T>
struct Made {
    SceneObject* obj = nullptr;  // the copy's root
    T* comp = nullptr;
    explicit operator bool() const { return comp != nullptr; }
};

// Where InstantiateWith looks for the component.
enum class Look { Root, Subtree };

struct Template {
    std::string path;  // resource path
    std::string file;  // file name for messages
    nlohmann::json root;
    std::string Name() const;
};

class Resources {
public:
    static void SetRoot(std::filesystem::path root);
    static const std::filesystem::path& Root();

    // The file for a resource path with one of the extensions, or an error.
    static std::optional<std::filesystem::path> Resolve(const std::string& path,
                                                        std::initializer_list<const char*> exts,
                                                        std::string* error = nullptr);
    static bool IsSafePath(const std::string& path);

    // Text resources: tries .json, .txt, then no extension; read as `kind`
    // (its size cap).
    static std::optional<std::string> LoadText(const std::string& path, std::string* error = nullptr,
                                               FileKind kind = FileKind::Resource);

    // Parsed (and cached) template; nullptr + one log line on failure.
    static std::shared_ptr<const Template> LoadTemplate(const std::string& path);
    // Copy of a template under `parent`, named "<name>(Clone)"; nullptr + one
    // log line (file and field) when the template is missing or malformed, or
    // would make more than 20,000 objects.
    static SceneObject* Instantiate(const std::string& path, SceneObject* parent = nullptr);
    static SceneObject* Instantiate(const Template& t, SceneObject* parent = nullptr);
    // Instantiate, and the T the copy must carry (on its root, or anywhere
    // below it, inactive parts too). A copy without one is destroyed and
    // logged as `by`'s fault ("<type> \"<name>\": template \"<path>\" has no
    // <T>"); both fields are null then, as when the template is missing.
    template <class T>
    static Made<T> InstantiateWith(const std::string& path, SceneObject* parent, const Component& by,
                                   Look look = Look::Root);
    template <class T>
    static Made<T> InstantiateWith(const Template& t, SceneObject* parent, const Component& by, Look look = Look::Root);
    // Builds a scene file's objects ("Scenes/Game") into `scene`.
    static bool LoadScene(const std::string& path, Scene& scene, std::string* error = nullptr);
    // Builds from JSON text (tests); `where` names the source in errors.
    static SceneObject* InstantiateJson(const nlohmann::json& j, const std::string& where, SceneObject* parent,
                                        std::string* error = nullptr);

    static void ClearCache();

private:
    template <class T>
    static Made<T> Pick(SceneObject* copy, const std::string& path, const Component& by, Look look);
    // Logs the missing component and destroys the copy.
    static void Refuse(SceneObject* copy, const std::string& path, const Component& by, const std::string& type);
    static SceneObject* Build(Scene& scene, const nlohmann::json& j, const std::string& where, SceneObject* parent,
                              std::vector<std::function<void()>>& fixups, int& objects, int depth,
                              SceneObject* refRoot);
};

template <class T>
Made<T> Resources::Pick(SceneObject* copy, const std::string& path, const Component& by, Look look) {
    if (!copy) return {};  // Instantiate has said what and where
    T* c = look == Look::Subtree ? copy->GetComponentInChildren<T>(true) : copy->GetComponent<T>();
    if (!c) {
        Refuse(copy, path, by, DemangledName(typeid(T)));
        return {};
    }
    return {copy, c};
}

template <class T>
Made<T> Resources::InstantiateWith(const std::string& path, SceneObject* parent, const Component& by, Look look) {
    return Pick<T>(Instantiate(path, parent), path, by, look);
}

template <class T>
Made<T> Resources::InstantiateWith(const Template& t, SceneObject* parent, const Component& by, Look look) {
    return Pick<T>(Instantiate(t, parent), t.path, by, look);
}

}  // namespace td
