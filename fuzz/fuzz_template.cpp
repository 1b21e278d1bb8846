// Arbitrary JSON as an object template (or a scene's object list) built into
// a live scene with every registered component type available, then run for
// a few frames. A rejected template leaves nothing behind; an accepted one
// must survive its components waking, updating and being destroyed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "audio/audio.h"
#include "base/log.h"
#include "core/game_state.h"
#include "files/read_file.h"
#include "files/resources.h"
#include "game_components.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace {

void Sink(td::LogLevel, const std::string& line) {
    if (line.find_first_of("\r\n") != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    td::Log::SetSink(Sink);
    td::Resources::SetRoot(TD_SOURCE_RESOURCES);
    td::RegisterEngineComponents();
    td::RegisterGameComponents();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Parsed as the game parses a template file, nesting bounded.
    nlohmann::json j;
    std::string parseError;
    if (!td::ParseJson(std::string_view(reinterpret_cast<const char*>(data), size), j, parseError)) return 0;

    td::GameState::Instance().SetIsRunning(false);
    td::AudioSystem audio{td::AudioBackend::Silent};
    td::AudioSystem::SetCurrent(&audio);
    {
        td::Scene scene;
        // A scene's roots go under one holder, so references between roots
        // resolve from it as they do in a scene file.
        nlohmann::json holder;
        if (j.is_object() && j.contains("objects") && j["objects"].is_array())
            holder = nlohmann::json{{"name", "Scene"}, {"children", j["objects"]}};
        std::string error;
        if (!td::Resources::InstantiateJson(holder.is_null() ? j : holder, "fuzz.json", nullptr, &error)) {
            if (error.empty() || !scene.Roots().empty()) std::abort();
        }
        for (int f = 0; f < 3; ++f) {
            audio.Update(td::Time::kVirtualStep);
            scene.Step();
        }
    }
    td::AudioSystem::SetCurrent(nullptr);
    return 0;
}
