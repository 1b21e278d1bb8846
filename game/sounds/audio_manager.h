#pragma once
// Plays short named sounds from "Sound/<name>". The component lives on the
// main camera's object; game code reaches it through AudioManager::Main().
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scene/object.h"
#include "sounds/sound.h"

namespace td {

class AudioManager : public Component {
public:
    std::string soundPath = "Sound/";
    // The registry: created or playing sounds not yet finished, in the order
    // they were registered (each at most once).
    std::vector<std::shared_ptr<Sound>> sounds;

    // The AudioManager on the main camera's object, looked up on each call;
    // nullptr when there is none.
    static AudioManager* Main();

    // Creates and registers a sound without playing it. A missing clip logs
    // the error and returns nullptr with nothing registered: the caller ends
    // its operation there.
    std::shared_ptr<Sound> NewSound(const std::string& soundName, bool loop = false, bool interrupts = false);
    // NewSound, then playing = true. `callback`, when given, is subscribed to
    // the sound's completion before it plays. nullptr on a missing clip.
    std::shared_ptr<Sound> PlayNewSound(const std::string& soundName, bool loop = false, bool interrupts = false,
                                        std::function<void(Sound&)> callback = {});
    // Adds the sound (once) and gives it a playback source when it has none.
    void RegisterSound(const std::shared_ptr<Sound>& sound);
    // Subscribed to every sound's callback: removes it from the registry.
    void HandleCallback(Sound& sound);
    // Finishes every registered sound (walks a copy).
    void StopAll();
    bool IsRegistered(const Sound* sound) const;

    void Update() override;
    void OnDestroy() override;
    void Serialize(FieldReader& r) override;
};

}  // namespace td
