#include "audio/audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "base/log.h"
#include "files/read_file.h"

namespace td {

namespace {

constexpr std::uint32_t kMaxRate = 384000;
AudioSystem* g_current = nullptr;
std::string g_library = "libopenal.so.1";

// The sound library is opened only when a device is wanted: silent runs
// (headless, tests) never pay for loading it and its dependencies.
// clang-format off
#define TD_AL_FUNCTIONS(X)                                                                              \
    X(alcOpenDevice) X(alcCloseDevice) X(alcCreateContext) X(alcDestroyContext) X(alcMakeContextCurrent) \
    X(alcGetCurrentContext) X(alcGetString) X(alGetError) X(alGenSources) X(alDeleteSources)           \
    X(alGenBuffers) X(alDeleteBuffers) X(alBufferData) X(alListenerf) X(alSourcei) X(alSourcef)         \
    X(alGetSourcei) X(alSourcePlay) X(alSourcePause) X(alSourceStop) X(alSourceRewind)
// clang-format on

struct AlLibrary {
#define TD_AL_POINTER(name) decltype(&::name) name = nullptr;
    TD_AL_FUNCTIONS(TD_AL_POINTER)
#undef TD_AL_POINTER
};

// Filled once the library is loaded; every AL call goes through it, and
// only with a device open, so never through an empty table.
AlLibrary g_al;

// Loads the library once per process (it stays loaded: its threads and exit
// handlers outlive any one device). False, with the reason, when it is not there.
bool LoadAl(std::string& why) {
    static bool tried = false;
    static std::string failure;
    if (!tried) {
        tried = true;
#ifdef __EMSCRIPTEN__
        // The browser's OpenAL (over Web Audio) is linked in: nothing to open.
#define TD_AL_BIND(name) g_al.name = &::name;
        TD_AL_FUNCTIONS(TD_AL_BIND)
#undef TD_AL_BIND
#else
        if (void* lib = dlopen(g_library.c_str(), RTLD_LAZY | RTLD_LOCAL)) {
#define TD_AL_RESOLVE(name)                                               \
    g_al.name = reinterpret_cast<decltype(g_al.name)>(dlsym(lib, #name)); \
    if (!g_al.name && failure.empty()) failure = g_library + " has no " #name;
            TD_AL_FUNCTIONS(TD_AL_RESOLVE)
#undef TD_AL_RESOLVE
            if (!failure.empty()) g_al = AlLibrary{};
        } else {
            const char* e = dlerror();
            failure = e ? e : g_library + " cannot be opened";
        }
#endif
    }
    why = failure;
    return failure.empty();
}

// Paths and chunk ids go into log lines; keep those lines single and readable.
std::string Printable(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) c = '?';
    }
    return out;
}

std::uint16_t U16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

std::uint32_t U32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(U16(b, at)) | (static_cast<std::uint32_t>(U16(b, at + 2)) << 16);
}

std::shared_ptr<AudioClip> Fail(const std::string& label, const std::string& reason, std::string* error) {
    std::string msg = "audio: cannot load clip '" + Printable(label) + "': " + reason;
    Log::Error(msg);
    if (error) *error = std::move(msg);
    return nullptr;
}

struct WavFormat {
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
    std::uint16_t blockAlign = 0;
};

// Checks one "fmt " chunk; returns an empty string when it is usable.
std::string CheckFormat(std::string_view chunk, WavFormat& f) {
    if (chunk.size() < 16) return "format chunk is too short";
    std::uint16_t tag = U16(chunk, 0);
    if (tag == 0xFFFE) {  // extensible: the real format code leads the sub-format GUID
        if (chunk.size() < 40) return "extensible format chunk is too short";
        tag = U16(chunk, 24);
    }
    if (tag != 1) return "not PCM (format code " + std::to_string(tag) + ")";
    f.channels = U16(chunk, 2);
    f.rate = U32(chunk, 4);
    f.blockAlign = U16(chunk, 12);
    f.bits = U16(chunk, 14);
    if (f.channels != 1 && f.channels != 2) return "unsupported channel count " + std::to_string(f.channels);
    if (f.bits != 8 && f.bits != 16) return "unsupported sample size " + std::to_string(f.bits) + " bits";
    if (f.rate == 0 || f.rate > kMaxRate) return "unsupported sample rate " + std::to_string(f.rate);
    if (f.blockAlign != f.channels * f.bits / 8) return "inconsistent block size " + std::to_string(f.blockAlign);
    return {};
}

std::string Stem(const std::string& path) { return std::filesystem::path(path).stem().string(); }

}  // namespace

// ---------------------------------------------------------------- AudioClip

namespace {

std::shared_ptr<AudioClip> Parse(std::string_view b, const std::string& label, std::string clipName,
                                 std::string* error) {
    if (b.size() < 12) return Fail(label, "too short for a WAV header", error);
    if (b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") return Fail(label, "not a RIFF/WAVE file", error);

    WavFormat fmt;
    bool haveFmt = false;
    bool haveData = false;
    std::string_view data;
    std::size_t at = 12;
    while (at + 8 <= b.size()) {
        const std::string_view id = b.substr(at, 4);
        const std::size_t size = U32(b, at + 4);
        at += 8;
        if (size > b.size() - at) {
            return Fail(label, "chunk '" + Printable(id) + "' runs past the end of the file", error);
        }
        const std::string_view body = b.substr(at, size);
        if (id == "fmt " && !haveFmt) {
            if (std::string why = CheckFormat(body, fmt); !why.empty()) return Fail(label, why, error);
            haveFmt = true;
        } else if (id == "data" && !haveData) {
            data = body;
            haveData = true;
        }
        at += size + (size & 1);  // chunks are padded to even length
    }
    if (!haveFmt) return Fail(label, "no format chunk", error);
    if (!haveData) return Fail(label, "no data chunk", error);

    const std::size_t frames = data.size() / fmt.blockAlign;  // a trailing partial frame is dropped
    if (frames == 0) return Fail(label, "no samples", error);

    std::vector<std::int16_t> pcm(frames * fmt.channels);
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        if (fmt.bits == 8) {
            pcm[i] = static_cast<std::int16_t>((static_cast<int>(static_cast<unsigned char>(data[i])) - 128) * 256);
        } else {
            pcm[i] = static_cast<std::int16_t>(U16(data, i * 2));
        }
    }
    return AudioClip::FromSamples(std::move(clipName), std::move(pcm), fmt.channels, static_cast<int>(fmt.rate));
}

}  // namespace

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, std::vector<std::int16_t> interleaved, int channels,
                                                  int frequency) {
    if (channels < 1 || channels > 2 || frequency <= 0 || interleaved.empty() ||
        interleaved.size() % static_cast<std::size_t>(channels) != 0 ||
        interleaved.size() / static_cast<std::size_t>(channels) > static_cast<std::size_t>(INT32_MAX)) {
        return nullptr;
    }
    std::shared_ptr<AudioClip> clip(new AudioClip());
    clip->name_ = std::move(name);
    clip->samples_ = static_cast<int>(interleaved.size() / static_cast<std::size_t>(channels));
    clip->data_ = std::move(interleaved);
    clip->channels_ = channels;
    clip->frequency_ = frequency;
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::LoadMemory(std::string_view bytes, const std::string& name, std::string* error) {
    return Parse(bytes, name, name, error);
}

std::shared_ptr<AudioClip> AudioClip::LoadFile(const std::string& path, std::string* error) {
    FileRead read = ReadFile(path, FileKind::Sound);
    if (!read.ok()) return Fail(path, read.what, error);
    return Parse(read.text, path, Stem(path), error);
}

std::shared_ptr<const AudioClip> AudioClip::LoadShared(const std::string& path, std::string* error) {
    struct Kept {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type time;
        std::shared_ptr<const AudioClip> clip;
    };
    static std::mutex mu;
    static std::unordered_map<std::string, Kept> kept;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    const auto time = ec ? std::filesystem::file_time_type{} : std::filesystem::last_write_time(path, ec);
    if (!ec) {
        std::lock_guard lock(mu);
        if (auto it = kept.find(path); it != kept.end() && it->second.size == size && it->second.time == time)
            return it->second.clip;
    }
    std::shared_ptr<const AudioClip> clip = LoadFile(path, error);
    if (clip && !ec) {
        std::lock_guard lock(mu);
        kept[path] = Kept{size, time, clip};
    }
    return clip;
}

// ---------------------------------------------------------------- AudioSystem

struct AudioSystem::Device {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
};

AudioSystem::AudioSystem(AudioBackend requested) {
    if (requested != AudioBackend::OpenAL) return;
    std::string why;
    if (!LoadAl(why)) {
        Log::Warn("audio: the sound library could not be loaded (" + Printable(why) + "); sound is silent");
        return;
    }
    // Without a sound server the default driver order finds no device; let
    // the null driver catch it unless the user chose drivers themselves.
    setenv("ALSOFT_DRIVERS", "pulse,alsa,null", 0);
    ALCdevice* dev = g_al.alcOpenDevice(nullptr);
    if (!dev) {
        const char* drivers = std::getenv("ALSOFT_DRIVERS");
        Log::Warn(std::string("audio: no output device could be opened (ALSOFT_DRIVERS=") +
                  Printable(drivers ? drivers : "") + "); sound is silent");
        return;
    }
    ALCcontext* ctx = g_al.alcCreateContext(dev, nullptr);
    if (!ctx || !g_al.alcMakeContextCurrent(ctx)) {
        if (ctx) g_al.alcDestroyContext(ctx);
        g_al.alcCloseDevice(dev);
        Log::Warn("audio: the output device gave no usable context; sound is silent");
        return;
    }
    device_ = std::make_unique<Device>();
    device_->device = dev;
    device_->context = ctx;
    backend_ = AudioBackend::OpenAL;
    const ALCchar* name = g_al.alcGetString(dev, ALC_DEVICE_SPECIFIER);
    deviceName_ = name ? name : "";
    Log::Info("audio: OpenAL device '" + Printable(deviceName_) + "'");
}

AudioSystem::~AudioSystem() {
    // Sources may outlive us: free their device voices now and leave them inert.
    for (AudioSource* s : sources_) {
        s->ReleaseVoice();
        s->system_ = nullptr;
    }
    sources_.clear();
    if (device_) {
        if (MakeCurrent())
            for (const Buffer& b : buffers_) g_al.alDeleteBuffers(1, &b.id);
        buffers_.clear();
        if (g_al.alcGetCurrentContext() == device_->context) g_al.alcMakeContextCurrent(nullptr);
        g_al.alcDestroyContext(device_->context);
        g_al.alcCloseDevice(device_->device);
    }
    if (g_current == this) g_current = nullptr;
}

AudioSystem* AudioSystem::Current() { return g_current; }
void AudioSystem::SetLibrary(std::string file) { g_library = std::move(file); }
void AudioSystem::SetCurrent(AudioSystem* system) { g_current = system; }

bool AudioSystem::MakeCurrent() const {
    if (!device_) return false;
    if (g_al.alcGetCurrentContext() != device_->context)
        return g_al.alcMakeContextCurrent(device_->context) == ALC_TRUE;
    return true;
}

std::unique_ptr<AudioSource> AudioSystem::CreateSource() {
    std::unique_ptr<AudioSource> s(new AudioSource(this));
    if (MakeCurrent()) {
        g_al.alGetError();
        ALuint id = 0;
        g_al.alGenSources(1, &id);
        if (g_al.alGetError() == AL_NO_ERROR && id != 0) {
            s->alSource_ = id;
        } else {
            Log::Warn("audio: out of device voices; this source plays silently");
        }
    }
    sources_.push_back(s.get());
    return s;
}

unsigned AudioSystem::AcquireBuffer(const std::shared_ptr<const AudioClip>& clip) {
    if (!clip || !MakeCurrent()) return 0;
    DropUnusedBuffers();
    for (Buffer& b : buffers_)
        if (b.clip.lock() == clip) {
            ++b.users;
            return b.id;
        }
    g_al.alGetError();
    ALuint id = 0;
    g_al.alGenBuffers(1, &id);
    if (g_al.alGetError() != AL_NO_ERROR || id == 0) return 0;
    const ALenum format = clip->Channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    const auto bytes = static_cast<ALsizei>(clip->Data().size() * sizeof(std::int16_t));
    g_al.alBufferData(id, format, clip->Data().data(), bytes, clip->Frequency());
    if (g_al.alGetError() != AL_NO_ERROR) {
        g_al.alDeleteBuffers(1, &id);
        return 0;
    }
    buffers_.push_back(Buffer{clip, id, 1});
    return id;
}

void AudioSystem::ReleaseBuffer(unsigned id) {
    for (Buffer& b : buffers_)
        if (b.id == id && b.users > 0) --b.users;
    DropUnusedBuffers();
}

void AudioSystem::DropUnusedBuffers() {
    if (!MakeCurrent()) return;
    std::erase_if(buffers_, [](const Buffer& b) {
        if (b.users > 0 || !b.clip.expired()) return false;
        g_al.alDeleteBuffers(1, &b.id);
        return true;
    });
}

void AudioSystem::Detach(AudioSource* source) {
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
    pausedByAll_.erase(std::remove(pausedByAll_.begin(), pausedByAll_.end(), source), pausedByAll_.end());
}

void AudioSystem::SetMasterGain(float gain) {
    masterGain_ = std::clamp(gain, 0.f, 1.f);
    if (MakeCurrent()) g_al.alListenerf(AL_GAIN, masterGain_);
}

void AudioSystem::PauseAll() {
    for (AudioSource* s : sources_)
        if (s->IsPlaying() && std::find(pausedByAll_.begin(), pausedByAll_.end(), s) == pausedByAll_.end()) {
            s->Pause();
            pausedByAll_.push_back(s);
        }
}

void AudioSystem::ResumeAll() {
    auto list = std::move(pausedByAll_);
    pausedByAll_.clear();
    for (AudioSource* s : list)
        if (s->IsPaused()) s->UnPause();
}

void AudioSystem::Update(double dt) {
    DropUnusedBuffers();
    for (AudioSource* s : sources_) {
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

void AudioSource::ReleaseVoice() {
    if (alSource_ == 0 && alBuffer_ == 0) return;
    if (system_ && system_->MakeCurrent()) {
        if (alSource_) {
            g_al.alSourceStop(alSource_);
            g_al.alSourcei(alSource_, AL_BUFFER, 0);
            g_al.alDeleteSources(1, &alSource_);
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
        g_al.alGetError();
        g_al.alSourcei(alSource_, AL_BUFFER, static_cast<ALint>(buf));
        if (g_al.alGetError() == AL_NO_ERROR) {
            alBuffer_ = buf;
            g_al.alSourcei(alSource_, AL_LOOPING, loop_ ? AL_TRUE : AL_FALSE);
            g_al.alSourcef(alSource_, AL_GAIN, volume_);
            return;
        }
        system_->ReleaseBuffer(buf);
    }
    // The device refused the clip: this source carries on driven by the clock.
    Log::Warn("audio: device rejected clip '" + Printable(clip_->Name()) + "'; it plays silently");
    ReleaseVoice();
}

void AudioSource::SetClip(std::shared_ptr<const AudioClip> clip) {
    Stop();
    if (alSource_ && system_ && system_->MakeCurrent()) {
        g_al.alSourcei(alSource_, AL_BUFFER, 0);
        if (alBuffer_) system_->ReleaseBuffer(alBuffer_);
        alBuffer_ = 0;
    }
    clip_ = std::move(clip);
    UploadClip();
}

void AudioSource::Sync() const {
    if (state_ != State::Playing || !alSource_ || !system_ || !system_->MakeCurrent()) return;
    ALint st = AL_PLAYING;
    g_al.alGetSourcei(alSource_, AL_SOURCE_STATE, &st);
    // The device rewinds a finished source to offset 0; we report the end instead.
    if (st != AL_PLAYING && st != AL_PAUSED) state_ = State::Ended;
}

void AudioSource::Advance(double seconds) {
    if (state_ != State::Playing || !clip_ || !(seconds > 0.0)) return;
    const double samples = clip_->Samples();
    position_ += seconds * clip_->Frequency();
    if (position_ < samples) return;
    if (loop_) {
        position_ = std::fmod(position_, samples);
    } else {
        state_ = State::Ended;
        position_ = 0.0;
    }
}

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
        g_al.alSourceRewind(alSource_);
        g_al.alSourcePlay(alSource_);
        if (start > 0.0) g_al.alSourcei(alSource_, AL_SAMPLE_OFFSET, static_cast<ALint>(start));
    }
}

void AudioSource::Pause() {
    Sync();
    if (state_ != State::Playing) return;
    state_ = State::Paused;
    if (alSource_ && system_ && system_->MakeCurrent()) {
        g_al.alSourcePause(alSource_);
        // It may have ended just before the pause took hold; a later
        // UnPause must not restart it from the top.
        ALint st = AL_PAUSED;
        g_al.alGetSourcei(alSource_, AL_SOURCE_STATE, &st);
        if (st != AL_PAUSED) state_ = State::Ended;
    }
}

void AudioSource::UnPause() {
    if (state_ != State::Paused) return;
    state_ = State::Playing;
    if (alSource_ && system_ && system_->MakeCurrent()) g_al.alSourcePlay(alSource_);
}

void AudioSource::Stop() {
    if (alSource_ && system_ && system_->MakeCurrent()) g_al.alSourceRewind(alSource_);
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
        g_al.alSourcei(alSource_, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

int AudioSource::TimeSamples() const {
    if (!clip_) return 0;
    const int samples = clip_->Samples();
    if (state_ == State::Ended) return samples;
    if ((state_ == State::Playing || state_ == State::Paused) && alSource_ && system_ && system_->MakeCurrent()) {
        ALint offset = 0;
        g_al.alGetSourcei(alSource_, AL_SAMPLE_OFFSET, &offset);
        // Read the offset before the state, so an end in between reads as the end.
        Sync();
        if (state_ == State::Ended) return samples;
        return std::clamp(static_cast<int>(offset), 0, samples);
    }
    return std::clamp(static_cast<int>(position_), 0, samples);
}

void AudioSource::SetTimeSamples(int position) {
    if (!clip_) return;
    Sync();
    const int clamped = std::clamp(position, 0, clip_->Samples() - 1);
    if (state_ == State::Ended) state_ = State::Stopped;
    position_ = clamped;
    if (state_ != State::Stopped && alSource_ && system_ && system_->MakeCurrent()) {
        g_al.alSourcei(alSource_, AL_SAMPLE_OFFSET, clamped);
    }
}

float AudioSource::Time() const {
    if (!clip_) return 0.0f;
    return static_cast<float>(TimeSamples()) / static_cast<float>(clip_->Frequency());
}

void AudioSource::SetVolume(float volume) {
    if (std::isnan(volume)) return;
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    if (alSource_ && system_ && system_->MakeCurrent()) g_al.alSourcef(alSource_, AL_GAIN, volume_);
}

}  // namespace td
