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

#include "engine/object.h"

namespace td {

class Scene;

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

    // Text resources: tries .json, .txt, then no extension.
    static std::optional<std::string> LoadText(const std::string& path, std::string* error = nullptr);

    // Parsed (and cached) template; nullptr + one log line on failure.
    static std::shared_ptr<const Template> LoadTemplate(const std::string& path);
    // Copy of a template under `parent`, named "<name>(Clone)"; nullptr + one
    // log line (file and field) when the template is missing or malformed.
    static SceneObject* Instantiate(const std::string& path, SceneObject* parent = nullptr);
    static SceneObject* Instantiate(const Template& t, SceneObject* parent = nullptr);
    // Builds a scene file's objects ("Scenes/Game") into `scene`.
    static bool LoadScene(const std::string& path, Scene& scene, std::string* error = nullptr);
    // Builds from JSON text (tests); `where` names the source in errors.
    static SceneObject* InstantiateJson(const nlohmann::json& j, const std::string& where, SceneObject* parent,
                                        std::string* error = nullptr);

    static void ClearCache();

private:
    static SceneObject* Build(Scene& scene, const nlohmann::json& j, const std::string& where, SceneObject* parent,
                              std::vector<std::function<void()>>& fixups, int depth, SceneObject* refRoot);
};

}  // namespace td
