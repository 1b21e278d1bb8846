// Wires the analytics stand-ins into the program shell: where they write,
// the launch links, the clock they read, and the wait for work in flight.
#include <chrono>
#include <memory>

#include "engine/app.h"
#include "engine/dispatcher.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "services/services.h"

namespace td {
namespace {

// Before the scene loads: its components log and read the clock at creation.
void OnBeforeScene(Scene&, const AppOptions& opt) {
    Services::SetDataDir(App::DataDir());
    Services::SetOpenUrl(opt.openUrl);
    Services::SetDeferredUrl(opt.deferredUrl);
    // The scene clock (virtual when headless).
    Services::SetRealtimeClock([] { return GameTime().realtimeSinceStartup; });
}

void OnShutdown() {
    // Held events land once the dependency check's continuation has run.
    Services::WaitIdle(std::chrono::seconds(2),
                       [] { return Dispatcher::Main().Drain(GameTime().realtimeSinceStartup) > 0; });
    Services::Shutdown();
    Services::SetRealtimeClock(nullptr);
}

[[maybe_unused]] const bool g_installed = [] {
    App::onBeforeScene.push_back(&OnBeforeScene);
    App::onShutdown.push_back(&OnShutdown);
    return true;
}();

}  // namespace
}  // namespace td
