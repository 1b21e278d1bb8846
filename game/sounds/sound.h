#pragma once
// A named sound: a clip, its own playback source while it lives, and the
// interruption bookkeeping. Owned through shared_ptr: by the manager's
// registry while registered, and by whoever keeps the handle (a train keeps
// its running sound).
#include <memory>
#include <string>
#include <vector>

#include "base/event.h"
#include "scene/object.h"

namespace td {

class AudioClip;
class AudioSource;
class AudioManager;

class Sound : public std::enable_shared_from_this<Sound> {
public:
    // `newName` is the full resource path ("Sound/start"). A missing or
    // unreadable clip logs one line naming the path; `clip` stays empty and
    // the manager refuses to register such a sound.
    explicit Sound(std::string newName);
    ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    Ref<AudioManager> audioManager;
    std::string name;
    std::shared_ptr<const AudioClip> clip;
    std::unique_ptr<AudioSource> source;  // empty after Finish
    Event<Sound&> callback;               // raised by Finish
    bool loop = false;
    bool interrupts = false;
    // The sounds this one paused when it last started (weak: a sound never
    // keeps another alive).
    std::vector<std::weak_ptr<Sound>> interruptedSounds;

    bool Loaded() const { return clip != nullptr; }

    // Sample position / clip length; 0 without a source or clip.
    float progress() const;
    bool finished() const { return !loop && progress() >= 1.f; }
    bool playing() const;
    // true: registers again (fresh source when finished) and plays;
    // false: pauses (resuming what this sound interrupted when it interrupts).
    void playing(bool value);

    // Per-frame step, called by the manager.
    void Update();
    void PlayOrPause(bool play, bool pauseOthers);
    void Finish();
};

}  // namespace td
