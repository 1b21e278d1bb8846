/*
 * Registers the audio component by name, with StopAll as an action callable by name.
 */
#include "sounds/register.h"

#include "scene/registry.h"
#include "sounds/audio_manager.h"

namespace td {

void RegisterSoundComponents() {
    using R = ComponentRegistry;
    R::AddType<AudioManager>("AudioManager", {{"StopAll", [](AudioManager& m) { m.StopAll(); }}});
}

}  // namespace td
