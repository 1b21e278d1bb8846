/*
 * Holds the sounds that are created or playing and steps them once per frame. NewSound loads a
 * clip, registers the sound and hooks HandleCallback to its completion, so Sound::Finish removes
 * it from `sounds`. Sounds also call back in: playing(true) registers again, and an interrupting
 * sound walks `sounds` to pause the others.
 */
#include "sounds/audio_manager.h"

#include <algorithm>

#include "audio/audio.h"
#include "base/log.h"
#include "draw/camera.h"
#include "scene/registry.h"

namespace td {

AudioManager* AudioManager::Main() {
    Camera* cam = Camera::Main();
    return cam ? cam->Obj().GetComponent<AudioManager>() : nullptr;
}

std::shared_ptr<Sound> AudioManager::NewSound(const std::string& soundName, bool loop, bool interrupts) {
    auto sound = std::make_shared<Sound>(soundPath + soundName);
    if (!sound->Loaded()) return nullptr;  // error already logged; nothing registered
    RegisterSound(sound);
    sound->interrupts = interrupts;
    sound->loop = loop;
    sound->callback += WeakCall(this, &AudioManager::HandleCallback);
    return sound;
}

std::shared_ptr<Sound> AudioManager::PlayNewSound(const std::string& soundName, bool loop, bool interrupts,
                                                  std::function<void(Sound&)> callback) {
    auto sound = NewSound(soundName, loop, interrupts);
    if (!sound) return nullptr;
    if (callback) sound->callback += std::move(callback);
    sound->playing(true);
    return sound;
}

void AudioManager::RegisterSound(const std::shared_ptr<Sound>& sound) {
    if (!sound) return;
    if (!IsRegistered(sound.get())) sounds.push_back(sound);
    sound->audioManager = Ref<AudioManager>(this);
    // A paused sound keeps its source and so its position; Finish drops the source, so a replay
    // gets a new one below.
    if (sound->source) return;
    AudioSystem* system = AudioSystem::Current();
    if (!system) {
        Log::Warn("AudioManager: no audio system installed; \"" + sound->name + "\" stays silent");
        return;
    }
    sound->source = system->CreateSource();
    sound->source->SetClip(sound->clip);
}

void AudioManager::HandleCallback(Sound& sound) {
    std::erase_if(sounds, [&](const std::shared_ptr<Sound>& s) { return s.get() == &sound; });
}

bool AudioManager::IsRegistered(const Sound* sound) const {
    return std::any_of(sounds.begin(), sounds.end(), [&](const auto& s) { return s.get() == sound; });
}

void AudioManager::StopAll() {
    // Finish erases from `sounds` through HandleCallback, which would invalidate a direct walk.
    auto copy = sounds;
    for (auto& s : copy)
        if (IsRegistered(s.get())) s->Finish();
}

void AudioManager::Update() {
    // A sound that ends here may start another from its callback, as a train's start sound does;
    // the copy leaves that one for the next frame.
    auto copy = sounds;
    for (auto& s : copy)
        if (IsRegistered(s.get())) s->Update();
}

void AudioManager::OnDestroy() {
    // Going away with the scene: release the voices without calling into
    // game code that may already be torn down.
    for (auto& s : sounds) s->source.reset();
    // Handles kept elsewhere now have no source, which Train::OnDestroy checks before it calls
    // Finish.
    sounds.clear();
}

void AudioManager::Serialize(FieldReader& r) { r.Field("soundPath", soundPath); }

}  // namespace td
