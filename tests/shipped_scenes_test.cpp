// Every shipped scene loads: its templates, fields, references and button
// bindings all resolve (a misspelt binding fails the load, not the press).
#include <gtest/gtest.h>

#include <filesystem>

#include "audio/audio.h"
#include "files/resources.h"
#include "files/settings.h"
#include "level/stage_manager.h"
#include "scene/context.h"
#include "scene/scene.h"

namespace td {
namespace {

TEST(ShippedScenes, EveryOneLoads) {
    Resources::SetRoot(TD_SOURCE_RESOURCES);
    int loaded = 0;
    for (const auto& f : std::filesystem::directory_iterator(std::filesystem::path(TD_SOURCE_RESOURCES) / "Scenes")) {
        if (f.path().extension() != ".json") continue;
        const std::string name = "Scenes/" + f.path().stem().string();
        Settings settings;
        AudioSystem audio{AudioBackend::Silent};
        Context context;
        context.settings = &settings;
        context.audio = &audio;
        context.emitsEvents = false;
        Scene scene(context);
        std::string error;
        EXPECT_TRUE(Resources::LoadScene(name, scene, &error)) << name << ": " << error;
        EXPECT_TRUE(error.empty()) << name << ": " << error;
        scene.ClearAll();
        ++loaded;
    }
    EXPECT_GE(loaded, 4);
}

}  // namespace
}  // namespace td
