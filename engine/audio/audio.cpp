// The sound system and its sources, on an OpenAL device when there is one.
#include "audio/audio.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/log.h"
#include "platform/openal.h"
#include "scene/context.h"

namespace td {

// ---------------------------------------------------------------- AudioSystem

struct AudioSystem::Device {
    // Both stay null only until the constructor fills them, because a Device is made after the
    // context has been bound. A non-null device_ therefore stands for an open device with a
    // context.
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
};

// Every early return leaves backend_ at Silent and device_ null, so the object stays usable:
// MakeCurrent then answers false, CreateSource gives sources without a voice, and Update moves
// them by the clock.
AudioSystem::AudioSystem(AudioBackend requested) {
    if (requested != AudioBackend::OpenAL) return;
    std::string why;
    if (!LoadAl(why)) {
        Log::Warn("audio: the sound library could not be loaded (" + LogSafe(why) + "); sound is silent");
        return;
    }
    // Without a sound server the default driver order finds no device; let
    // the null driver catch it unless the user chose drivers themselves.
    setenv("ALSOFT_DRIVERS", "pulse,alsa,null", 0);
    ALCdevice* dev = Al().alcOpenDevice(nullptr);
    if (!dev) {
        const char* drivers = std::getenv("ALSOFT_DRIVERS");
        Log::Warn(std::string("audio: no output device could be opened (ALSOFT_DRIVERS=") +
                  LogSafe(drivers ? drivers : "") + "); sound is silent");
        return;
    }
    ALCcontext* ctx = Al().alcCreateContext(dev, nullptr);
    // The context goes before the device, since OpenAL refuses to close a device that still has
    // contexts.
    if (!ctx || !Al().alcMakeContextCurrent(ctx)) {
        if (ctx) Al().alcDestroyContext(ctx);
        Al().alcCloseDevice(dev);
        Log::Warn("audio: the output device gave no usable context; sound is silent");
        return;
    }
    // Members are filled only once nothing more can fail, so there is no half-open state for the
    // destructor to sort out.
    device_ = std::make_unique<Device>();
    device_->device = dev;
    device_->context = ctx;
    backend_ = AudioBackend::OpenAL;
    const ALCchar* name = Al().alcGetString(dev, ALC_DEVICE_SPECIFIER);
    // The query may return null, which a std::string must not be built from.
    deviceName_ = name ? name : "";
    Log::Info("audio: OpenAL device '" + LogSafe(deviceName_) + "'");
}

// The order matters: voices first, because a buffer still attached to a source cannot be deleted,
// then the buffers, then the context, then the device. ReleaseVoice needs system_ and a bindable
// context, so it runs before either is gone.
AudioSystem::~AudioSystem() {
    // Sources may outlive us: free their device voices now and leave them inert.
    for (AudioSource* s : sources_) {
        s->ReleaseVoice();
        // With system_ null, a source destroyed later skips Detach and never reaches into this
        // dead object.
        s->system_ = nullptr;
    }
    sources_.clear();
    if (device_) {
        if (MakeCurrent())
            for (const Buffer& b : buffers_) Al().alDeleteBuffers(1, &b.id);
        buffers_.clear();
        // Unbinds the context only if it is ours, so another system's current context stays bound.
        if (Al().alcGetCurrentContext() == device_->context) Al().alcMakeContextCurrent(nullptr);
        Al().alcDestroyContext(device_->context);
        Al().alcCloseDevice(device_->device);
    }
    // The installed pointer is cleared only when it names this system; a different one installed
    // since then is kept.
    if (Context::Process().audio == this) Context::Process().audio = nullptr;
}

AudioSystem* AudioSystem::Current() { return Context::Current().audio; }
void AudioSystem::SetLibrary(std::string file) { SetAlLibrary(std::move(file)); }
void AudioSystem::SetCurrent(AudioSystem* system) { Context::Process().audio = system; }

// OpenAL calls act on whichever context is current, so each method that touches sources or buffers
// asks here first and skips its device work on false. The switch is made only when another context
// is bound.
bool AudioSystem::MakeCurrent() const {
    if (!device_) return false;
    if (Al().alcGetCurrentContext() != device_->context)
        return Al().alcMakeContextCurrent(device_->context) == ALC_TRUE;
    return true;
}

// The list keeps a raw pointer while the caller owns the source; ~AudioSource takes it out again
// through Detach. When no voice can be made, alSource_ stays 0 and the source is clock driven.
std::unique_ptr<AudioSource> AudioSystem::CreateSource() {
    std::unique_ptr<AudioSource> s(new AudioSource(this));
    if (MakeCurrent()) {
        // Clears any earlier error, so the check below speaks only for alGenSources.
        Al().alGetError();
        ALuint id = 0;
        Al().alGenSources(1, &id);
        if (Al().alGetError() == AL_NO_ERROR && id != 0) {
            s->alSource_ = id;
        } else {
            Log::Warn("audio: out of device voices; this source plays silently");
        }
    }
    sources_.push_back(s.get());
    return s;
}

// Finds the clip's buffer by object identity, not by name or content, and counts one more user;
// otherwise it uploads the samples. Two sources on one clip share one buffer with users at 2. A
// result of 0 means nothing was acquired, so there is nothing to release.
unsigned AudioSystem::AcquireBuffer(const std::shared_ptr<const AudioClip>& clip) {
    if (!clip || !MakeCurrent()) return 0;
    DropUnusedBuffers();
    for (Buffer& b : buffers_)
        if (b.clip.lock() == clip) {
            ++b.users;
            return b.id;
        }
    Al().alGetError();
    ALuint id = 0;
    Al().alGenBuffers(1, &id);
    if (Al().alGetError() != AL_NO_ERROR || id == 0) return 0;
    const ALenum format = clip->Channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    // The size is in bytes over all channels: 1000 stereo frames are 2000 samples, hence 4000
    // bytes.
    const auto bytes = static_cast<ALsizei>(clip->Data().size() * sizeof(std::int16_t));
    Al().alBufferData(id, format, clip->Data().data(), bytes, clip->Frequency());
    if (Al().alGetError() != AL_NO_ERROR) {
        Al().alDeleteBuffers(1, &id);
        return 0;
    }
    buffers_.push_back(Buffer{clip, id, 1});
    return id;
}

// Reaching zero users does not by itself delete the buffer. It stays while the clip is alive, so
// assigning that clip again needs no new upload.
void AudioSystem::ReleaseBuffer(unsigned id) {
    for (Buffer& b : buffers_)
        if (b.id == id && b.users > 0) --b.users;
    DropUnusedBuffers();
}

// Deletes a buffer only when no source uses it and its clip has expired. Callers must detach the
// buffer from their device source before releasing it, or the deletion here would fail.
void AudioSystem::DropUnusedBuffers() {
    if (!MakeCurrent()) return;
    std::erase_if(buffers_, [](const Buffer& b) {
        if (b.users > 0 || !b.clip.expired()) return false;
        Al().alDeleteBuffers(1, &b.id);
        return true;
    });
}

// Both lists hold raw pointers, so the source must leave both; otherwise Update or ResumeAll would
// call into a destroyed object.
void AudioSystem::Detach(AudioSource* source) {
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
    pausedByAll_.erase(std::remove(pausedByAll_.begin(), pausedByAll_.end(), source), pausedByAll_.end());
}

void AudioSystem::SetMasterGain(float gain) {
    masterGain_ = std::clamp(gain, 0.f, 1.f);
    if (MakeCurrent()) Al().alListenerf(AL_GAIN, masterGain_);
}

void AudioSystem::PauseAll() {
    // IsPlaying syncs with the device first, so a source that has just ended is not listed. The
    // search keeps entries unique when PauseAll is called again before ResumeAll.
    for (AudioSource* s : sources_)
        if (s->IsPlaying() && std::find(pausedByAll_.begin(), pausedByAll_.end(), s) == pausedByAll_.end()) {
            s->Pause();
            pausedByAll_.push_back(s);
        }
}

void AudioSystem::ResumeAll() {
    // Taking the list out empties it for the next PauseAll. Sources that were stopped or resumed
    // by hand meanwhile are no longer paused and are passed over.
    auto list = std::move(pausedByAll_);
    pausedByAll_.clear();
    for (AudioSource* s : list)
        if (s->IsPaused()) s->UnPause();
}

void AudioSystem::Update(double dt) {
    DropUnusedBuffers();
    for (AudioSource* s : sources_) {
        // A voiced source is timed by the device and only needs its end noticed; adding dt as well
        // would count time twice.
        if (s->Voiced()) {
            s->Sync();
        } else {
            s->Advance(dt);
        }
    }
}

// ---------------------------------------------------------------- AudioSource

AudioSource::AudioSource(AudioSystem* system) : system_(system) {}

AudioSource::~AudioSource() {
    if (system_) {
        ReleaseVoice();
        system_->Detach(this);
    }
}

// Afterwards Voiced() is false and the source runs on the clock. The device source is stopped,
// detached and deleted before its buffer is released, because a buffer in use cannot be deleted.
// The ids are zeroed even if the context could not be bound.
void AudioSource::ReleaseVoice() {
    if (alSource_ == 0 && alBuffer_ == 0) return;
    if (system_ && system_->MakeCurrent()) {
        if (alSource_) {
            Al().alSourceStop(alSource_);
            Al().alSourcei(alSource_, AL_BUFFER, 0);
            Al().alDeleteSources(1, &alSource_);
        }
        if (alBuffer_) system_->ReleaseBuffer(alBuffer_);
    }
    alSource_ = 0;
    alBuffer_ = 0;
}

void AudioSource::UploadClip() {
    if (!alSource_ || !clip_ || !system_ || !system_->MakeCurrent()) return;
    // The samples go to the device once per clip; sources share the buffer.
    if (const ALuint buf = system_->AcquireBuffer(clip_)) {
        Al().alGetError();
        Al().alSourcei(alSource_, AL_BUFFER, static_cast<ALint>(buf));
        if (Al().alGetError() == AL_NO_ERROR) {
            alBuffer_ = buf;
            Al().alSourcei(alSource_, AL_LOOPING, loop_ ? AL_TRUE : AL_FALSE);
            Al().alSourcef(alSource_, AL_GAIN, volume_);
            return;
        }
        // Balances the acquire above; alBuffer_ was never set, so ReleaseVoice would not do it.
        system_->ReleaseBuffer(buf);
    }
    // The device refused the clip: this source carries on driven by the clock.
    Log::Warn("audio: device rejected clip '" + LogSafe(clip_->Name()) + "'; it plays silently");
    // Only CreateSource makes voices, so clips assigned later play by the clock too.
    ReleaseVoice();
}

// Stop comes first because OpenAL rejects a buffer change on a playing or paused source. The old
// buffer is released while clip_ still holds the old clip, so setting the same clip again finds
// its buffer still there.
void AudioSource::SetClip(std::shared_ptr<const AudioClip> clip) {
    Stop();
    if (alSource_ && system_ && system_->MakeCurrent()) {
        Al().alSourcei(alSource_, AL_BUFFER, 0);
        if (alBuffer_) system_->ReleaseBuffer(alBuffer_);
        alBuffer_ = 0;
    }
    clip_ = std::move(clip);
    UploadClip();
}

void AudioSource::Sync() const {
    if (state_ != State::Playing || !alSource_ || !system_ || !system_->MakeCurrent()) return;
    // Starting from AL_PLAYING means a failed query does not read as an end.
    ALint st = AL_PLAYING;
    Al().alGetSourcei(alSource_, AL_SOURCE_STATE, &st);
    // The device rewinds a finished source to offset 0; we report the end instead.
    if (st != AL_PLAYING && st != AL_PAUSED) state_ = State::Ended;
}

void AudioSource::Advance(double seconds) {
    // Written as a negated comparison so that NaN is refused along with zero and negative steps.
    if (state_ != State::Playing || !clip_ || !(seconds > 0.0)) return;
    const double samples = clip_->Samples();
    position_ += seconds * clip_->Frequency();
    if (position_ < samples) return;
    if (loop_) {
        // The remainder keeps the overshoot, even across several rounds: in a clip of 44100
        // samples at 44100 Hz, position 44000 plus 0.01 s gives 44441, which wraps to 341.
        position_ = std::fmod(position_, samples);
    } else {
        state_ = State::Ended;
        position_ = 0.0;
    }
}

// Syncing first turns a finished play into Ended. Only a stopped source honours a position set by
// SetTimeSamples; one that is playing or has ended starts again from 0.
void AudioSource::Play() {
    if (!clip_) return;
    Sync();
    if (state_ == State::Paused) {
        UnPause();
        return;
    }
    const double start = state_ == State::Stopped ? position_ : 0.0;
    position_ = start;
    state_ = State::Playing;
    if (alSource_ && system_ && system_->MakeCurrent()) {
        // Rewinding puts the device offset at 0, so only a non-zero start needs a seek.
        Al().alSourceRewind(alSource_);
        Al().alSourcePlay(alSource_);
        if (start > 0.0) Al().alSourcei(alSource_, AL_SAMPLE_OFFSET, static_cast<ALint>(start));
    }
}

void AudioSource::Pause() {
    Sync();
    if (state_ != State::Playing) return;
    state_ = State::Paused;
    if (alSource_ && system_ && system_->MakeCurrent()) {
        Al().alSourcePause(alSource_);
        // It may have ended just before the pause took hold; a later
        // UnPause must not restart it from the top.
        ALint st = AL_PAUSED;
        Al().alGetSourcei(alSource_, AL_SOURCE_STATE, &st);
        if (st != AL_PAUSED) state_ = State::Ended;
    }
}

void AudioSource::UnPause() {
    if (state_ != State::Paused) return;
    state_ = State::Playing;
    // On a paused device source alSourcePlay continues from where it was held.
    if (alSource_ && system_ && system_->MakeCurrent()) Al().alSourcePlay(alSource_);
}

void AudioSource::Stop() {
    if (alSource_ && system_ && system_->MakeCurrent()) Al().alSourceRewind(alSource_);
    position_ = 0.0;
    state_ = State::Stopped;
}

bool AudioSource::IsPlaying() const {
    Sync();
    return state_ == State::Playing;
}

bool AudioSource::IsPaused() const { return state_ == State::Paused; }

void AudioSource::SetLoop(bool loop) {
    loop_ = loop;
    if (alSource_ && system_ && system_->MakeCurrent())
        Al().alSourcei(alSource_, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

int AudioSource::TimeSamples() const {
    if (!clip_) return 0;
    const int samples = clip_->Samples();
    if (state_ == State::Ended) return samples;
    if ((state_ == State::Playing || state_ == State::Paused) && alSource_ && system_ && system_->MakeCurrent()) {
        ALint offset = 0;
        Al().alGetSourcei(alSource_, AL_SAMPLE_OFFSET, &offset);
        // Read the offset before the state, so an end in between reads as the end.
        Sync();
        if (state_ == State::Ended) return samples;
        return std::clamp(static_cast<int>(offset), 0, samples);
    }
    return std::clamp(static_cast<int>(position_), 0, samples);
}

// The limit is the last frame, so a seek never lands on the end: with 1000 samples, 5000 becomes
// 999.
void AudioSource::SetTimeSamples(int position) {
    if (!clip_) return;
    Sync();
    const int clamped = std::clamp(position, 0, clip_->Samples() - 1);
    // Play starts an ended source from 0, so the state becomes Stopped to make the new position
    // count.
    if (state_ == State::Ended) state_ = State::Stopped;
    position_ = clamped;
    if (state_ != State::Stopped && alSource_ && system_ && system_->MakeCurrent()) {
        Al().alSourcei(alSource_, AL_SAMPLE_OFFSET, clamped);
    }
}

float AudioSource::Time() const {
    if (!clip_) return 0.0f;
    return static_cast<float>(TimeSamples()) / static_cast<float>(clip_->Frequency());
}

void AudioSource::SetVolume(float volume) {
    // std::clamp lets NaN through, so it is turned away here and the old volume stays.
    if (std::isnan(volume)) return;
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    if (alSource_ && system_ && system_->MakeCurrent()) Al().alSourcef(alSource_, AL_GAIN, volume_);
}

}  // namespace td
