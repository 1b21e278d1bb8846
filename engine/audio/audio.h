#pragma once
// Audio: clips decoded from WAV, playback sources, and the system that owns
// the output device. Two back ends: OpenAL Soft, and a silent one whose
// sources advance with the clock passed to AudioSystem::Update (headless
// runs, tests, machines without a device). All calls on the main thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace td {

class AudioClip {
public:
    // Reads a PCM WAV file (8 or 16 bit, mono or stereo, any rate). On failure
    // logs one error line naming the path, fills `error` and returns null.
    static std::shared_ptr<AudioClip> LoadFile(const std::string& path, std::string* error = nullptr);
    // LoadFile once per file: later calls share the decoded clip while the
    // file keeps its size and time (failures are not kept).
    static std::shared_ptr<const AudioClip> LoadShared(const std::string& path, std::string* error = nullptr);
    // Same, from bytes in memory; `name` is used in messages and as the clip name.
    static std::shared_ptr<AudioClip> LoadMemory(std::string_view bytes, const std::string& name,
                                                 std::string* error = nullptr);
    // A clip from interleaved 16-bit samples (generated sounds, tests).
    // Returns null when the shape is invalid (no frames, bad channels/rate).
    static std::shared_ptr<AudioClip> FromSamples(std::string name, std::vector<std::int16_t> interleaved, int channels,
                                                  int frequency);

    const std::string& Name() const { return name_; }
    int Samples() const { return samples_; }      // frames per channel
    int Frequency() const { return frequency_; }  // frames per second
    int Channels() const { return channels_; }
    float Length() const { return static_cast<float>(samples_) / static_cast<float>(frequency_); }
    const std::vector<std::int16_t>& Data() const { return data_; }  // interleaved

private:
    AudioClip() = default;
    std::string name_;
    std::vector<std::int16_t> data_;
    int samples_ = 0;
    int frequency_ = 0;
    int channels_ = 0;
};

class AudioSystem;

// One playback voice. Play from the start (or resume when paused), Pause,
// UnPause, Stop; a non-looping play that ran to its end is no longer playing
// and reports the clip's sample count as its position.
class AudioSource {
public:
    ~AudioSource();
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    // Assigning a clip stops the source and rewinds it.
    void SetClip(std::shared_ptr<const AudioClip> clip);
    const std::shared_ptr<const AudioClip>& Clip() const { return clip_; }

    void Play();     // paused: resume; otherwise start from the start position
    void Pause();    // only a playing source pauses
    void UnPause();  // only a paused source resumes
    void Stop();     // rewinds to 0

    bool IsPlaying() const;
    bool IsPaused() const;

    void SetLoop(bool loop);
    bool Loop() const { return loop_; }

    // Position in frames, 0..Samples(); equals Samples() after a natural end.
    int TimeSamples() const;
    // Seeks a playing/paused source; on a stopped one sets where Play starts.
    void SetTimeSamples(int position);
    float Time() const;  // seconds

    void SetVolume(float volume);  // clamped to 0..1
    float Volume() const { return volume_; }

    // True when an output device voice backs this source (else clock driven).
    bool Voiced() const { return alSource_ != 0; }

private:
    friend class AudioSystem;
    enum class State { Stopped, Playing, Paused, Ended };
    explicit AudioSource(AudioSystem* system);

    void Sync() const;             // picks up a natural end on the device
    void Advance(double seconds);  // clock-driven sources only
    void ReleaseVoice();           // frees the device source, lets go of the buffer
    void UploadClip();

    AudioSystem* system_;
    std::shared_ptr<const AudioClip> clip_;
    mutable State state_ = State::Stopped;
    double position_ = 0.0;  // frames, for clock-driven play and start position
    bool loop_ = false;
    float volume_ = 1.0f;
    unsigned alSource_ = 0;
    unsigned alBuffer_ = 0;
};

enum class AudioBackend { Silent, OpenAL };

class AudioSystem {
public:
    // Opens the requested back end. OpenAL loads the sound library (only
    // then) and sets ALSOFT_DRIVERS to "pulse,alsa,null" when the user has
    // not set it; a library or device that fails gives one log line and the
    // silent back end.
    explicit AudioSystem(AudioBackend requested = AudioBackend::Silent);
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    AudioBackend Backend() const { return backend_; }  // the one in use
    const std::string& DeviceName() const { return deviceName_; }

    // The caller owns the source; it may outlive the system (then it is inert).
    std::unique_ptr<AudioSource> CreateSource();
    std::size_t SourceCount() const { return sources_.size(); }
    // Device buffers held: one per clip in use or still alive, whatever
    // the number of sources and plays.
    std::size_t BufferCount() const { return buffers_.size(); }

    // Once per frame: clock-driven sources advance by `dt` seconds, device
    // sources pick up natural ends.
    void Update(double dt);

    // Overall loudness, 0..1 (the listener gain on the device).
    void SetMasterGain(float gain);
    float MasterGain() const { return masterGain_; }
    // Pauses every playing source and later resumes exactly those (a pause
    // menu); sources made or stopped in between are left alone.
    void PauseAll();
    void ResumeAll();

    // The sound library's file, opened by the first OpenAL system (tests
    // name a missing one); later calls have no effect once it was tried.
    static void SetLibrary(std::string file);

    // The system the engine installed (null when none).
    static AudioSystem* Current();
    static void SetCurrent(AudioSystem* system);

private:
    friend class AudioSource;
    struct Device;
    bool MakeCurrent() const;  // binds our context; false without a device
    void Detach(AudioSource* source);
    // The device buffer holding a clip's samples, made on its first use
    // (0 when the device refuses it); each Acquire is paired with a Release.
    unsigned AcquireBuffer(const std::shared_ptr<const AudioClip>& clip);
    void ReleaseBuffer(unsigned id);
    void DropUnusedBuffers();  // those no source uses whose clip is gone

    struct Buffer {
        std::weak_ptr<const AudioClip> clip;
        unsigned id = 0;
        int users = 0;
    };

    AudioBackend backend_ = AudioBackend::Silent;
    std::string deviceName_;
    std::unique_ptr<Device> device_;
    std::vector<AudioSource*> sources_;
    std::vector<AudioSource*> pausedByAll_;
    std::vector<Buffer> buffers_;
    float masterGain_ = 1.0f;
};

}  // namespace td
