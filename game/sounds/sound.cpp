#include "sounds/sound.h"

#include <algorithm>

#include "audio/audio.h"
#include "base/log.h"
#include "files/resources.h"
#include "sounds/audio_manager.h"

namespace td {

Sound::Sound(std::string newName) : name(std::move(newName)) {
    auto file = Resources::Resolve(name, {".wav"});
    if (!file) {
        Log::Error("Sound: no audio clip at resource path \"" + name + "\"; is the file in the resources folder?");
        return;
    }
    clip = AudioClip::LoadShared(file->string());  // logs its own line on a bad file
}

Sound::~Sound() = default;

float Sound::progress() const {
    if (!source || !clip || clip->Samples() <= 0) return 0.f;
    return static_cast<float>(source->TimeSamples()) / static_cast<float>(clip->Samples());
}

bool Sound::playing() const { return source && source->IsPlaying(); }

void Sound::playing(bool value) {
    if (value) {
        auto self = weak_from_this().lock();
        if (auto* m = audioManager.get(); m && self) m->RegisterSound(self);
    }
    PlayOrPause(value, interrupts);
}

void Sound::PlayOrPause(bool play, bool pauseOthers) {
    if (pauseOthers) {
        if (play && playing()) {
            // Already playing: the sounds it paused stay remembered.
        } else if (play) {
            interruptedSounds.clear();
            if (auto* m = audioManager.get()) {
                for (auto& other : m->sounds)
                    if (other.get() != this && other->playing()) interruptedSounds.push_back(other);
            }
            for (auto& w : interruptedSounds)
                if (auto s = w.lock()) s->PlayOrPause(false, false);
        } else {
            // The set is kept: a later pause resumes the same sounds again.
            auto resume = interruptedSounds;
            for (auto& w : resume)
                if (auto s = w.lock()) s->PlayOrPause(true, false);
        }
    }
    if (!source) return;
    if (!play) {
        source->Pause();
    } else if (!source->IsPlaying()) {
        source->SetLoop(loop);
        source->Play();
    }  // asked to play while playing: keep playing
}

void Sound::Update() {
    if (source) source->SetLoop(loop);
    if (!loop && progress() >= 1.f) Finish();
}

void Sound::Finish() {
    // The registry may hold the last reference; stay alive until done.
    auto self = weak_from_this().lock();
    if (source && source->IsPlaying()) source->Pause();
    source.reset();
    callback(*this);
    PlayOrPause(false, true);
}

}  // namespace td
