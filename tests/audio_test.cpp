/*
 * Checks the audio layer from the bottom up: decoding WAV bytes into clips, the position
 * arithmetic of silent sources, then the OpenAL back end and its fallbacks. Small helpers build
 * WAV files in memory, so a case can spoil one field and leave the rest valid. The silent tests
 * hand time to Update themselves and can ask for exact sample positions, while the tests on the
 * OpenAL null driver have to wait in real time. Tests that depend on what a process has already
 * loaded run in a child process and report through its exit code.
 */
#include "audio/audio.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"

namespace td {
namespace {

namespace fs = std::filesystem;

// WAV numbers are little-endian, so the low byte goes first: 0x1234 is written as 34 12.
void PutU16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>((v >> 8) & 0xff);
}
// Low half first, which together with PutU16 gives full little-endian order.
void PutU32(std::string& s, unsigned v) {
    PutU16(s, v & 0xffff);
    PutU16(s, v >> 16);
}
// The size field counts the body without its padding, yet chunks start on even offsets. "LIST"
// with "abc" therefore records size 3 but takes 4 + 4 + 3 + 1 = 12 bytes.
std::string Chunk(const std::string& id, const std::string& body) {
    std::string s = id;
    PutU32(s, static_cast<unsigned>(body.size()));
    s += body;
    if (body.size() & 1) s += '\0';
    return s;
}
// The byte rate and frame size are derived from the other fields: stereo 16-bit at 44100 Hz gives
// 176400 bytes a second and 4 bytes a frame. The body is 16 bytes long, or 40 for the extensible
// tag. Nothing is validated, so the rejection tests can ask for impossible formats.
std::string Fmt(unsigned tag, unsigned channels, unsigned rate, unsigned bits) {
    std::string f;
    PutU16(f, tag);
    PutU16(f, channels);
    PutU32(f, rate);
    PutU32(f, rate * channels * bits / 8);
    PutU16(f, channels * bits / 8);
    PutU16(f, bits);
    if (tag == 0xFFFE) {
        PutU16(f, 22);  // extension size
        PutU16(f, bits);
        PutU32(f, channels == 2 ? 3 : 4);  // speaker mask
        PutU16(f, 1);                      // PCM sub-format
        f += std::string(14, '\x01');      // rest of the GUID
    }
    return f;
}
// The RIFF size covers what follows the size field, hence the 4 added for "WAVE".
std::string Riff(const std::string& chunks) {
    std::string s = "RIFF";
    PutU32(s, static_cast<unsigned>(4 + chunks.size()));
    return s + "WAVE" + chunks;
}
std::string Wav(unsigned channels, unsigned rate, unsigned bits, const std::string& data, unsigned tag = 1) {
    return Riff(Chunk("fmt ", Fmt(tag, channels, rate, bits)) + Chunk("data", data));
}
// Takes ints so that values such as 0xff can be listed without a narrowing error where char is
// signed.
std::string Bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s += static_cast<char>(b);
    return s;
}

TEST(AudioClip, DecodesPcmLayouts) {
    // Here samples counts frames, one value per channel, while head lists the interleaved values.
    // Two stereo frames therefore have samples 2 and a head of 4.
    struct Case {
        const char* what;
        std::string bytes;
        int channels, frequency, samples;
        std::vector<std::int16_t> head;
    };
    // The 8-bit values map as (v - 128) * 256, so 0x00 becomes -32768 and 0xff becomes 32512. In
    // the partial case a stereo 16-bit frame needs 4 bytes, so 5 bytes make one frame and the
    // fifth is dropped.
    const Case cases[] = {
        {"8-bit mono is centred on 128", Wav(1, 8000, 8, Bytes({0x00, 0x80, 0xff})), 1, 8000, 3, {-32768, 0, 32512}},
        {"16-bit stereo interleaved",
         Wav(2, 44100, 16, Bytes({0x01, 0x00, 0xff, 0xff, 0x00, 0x80, 0xff, 0x7f})),
         2,
         44100,
         2,
         {1, -1, -32768, 32767}},
        {"extensible PCM", Wav(1, 22050, 16, Bytes({0x34, 0x12}), 0xFFFE), 1, 22050, 1, {0x1234}},
        {"partial last frame dropped", Wav(2, 11025, 16, Bytes({1, 0, 2, 0, 3})), 2, 11025, 1, {1, 2}},
        {"odd chunk before fmt is skipped with its pad byte",
         Riff(Chunk("LIST", "abc") + Chunk("fmt ", Fmt(1, 1, 16000, 16)) + Chunk("data", Bytes({5, 0}))),
         1,
         16000,
         1,
         {5}},
        {"data before fmt",
         Riff(Chunk("data", Bytes({7, 0, 8, 0})) + Chunk("fmt ", Fmt(1, 1, 48000, 16))),
         1,
         48000,
         2,
         {7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto clip = AudioClip::LoadMemory(c.bytes, "mem", &error);
        ASSERT_NE(clip, nullptr) << error;
        EXPECT_EQ(clip->Channels(), c.channels);
        EXPECT_EQ(clip->Frequency(), c.frequency);
        EXPECT_EQ(clip->Samples(), c.samples);
        EXPECT_FLOAT_EQ(clip->Length(), static_cast<float>(c.samples) / c.frequency);
        // Has to be fatal, because the next line reads head.size() values from the start of the
        // data.
        ASSERT_GE(clip->Data().size(), c.head.size());
        EXPECT_EQ(std::vector<std::int16_t>(clip->Data().begin(), clip->Data().begin() + c.head.size()), c.head);
    }
}

TEST(AudioClip, RejectsCorruptBytesWithOneLine) {
    const std::string good = Wav(1, 22050, 16, Bytes({1, 0, 2, 0}));
    std::string lyingData = good;
    // The file ends with the data chunk's four size bytes and four sample bytes, so size() - 8 is
    // the low byte of that size.
    lyingData[good.size() - 8] = '\x40';  // data chunk claims 64 bytes, has 4
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    // Each reason is a fragment of the message, which ties a case to the check meant to reject it;
    // a file refused for another cause fails the test.
    const Case cases[] = {
        {"empty", "", "too short"},
        {"header only", good.substr(0, 11), "too short"},
        {"not RIFF", "RIFX" + good.substr(4), "not a RIFF/WAVE"},
        {"no fmt", Riff(Chunk("data", Bytes({1, 0}))), "no format chunk"},
        {"no data", Riff(Chunk("fmt ", Fmt(1, 1, 22050, 16))), "no data chunk"},
        {"data runs past the end", lyingData, "runs past the end"},
        {"compressed", Wav(1, 22050, 16, Bytes({1, 0}), 2), "not PCM"},
        {"24-bit", Wav(1, 22050, 24, Bytes({1, 0, 0})), "sample size 24"},
        {"no channels", Wav(0, 22050, 16, Bytes({1, 0})), "channel count 0"},
        {"six channels", Wav(6, 22050, 16, std::string(12, '\0')), "channel count 6"},
        {"zero rate", Wav(1, 0, 16, Bytes({1, 0})), "sample rate 0"},
        {"absurd rate", Wav(1, 4000000, 16, Bytes({1, 0})), "sample rate"},
        {"short fmt", Riff(Chunk("fmt ", Fmt(1, 1, 22050, 16).substr(0, 10)) + Chunk("data", Bytes({1, 0}))),
         "format chunk is too short"},
        {"no samples", Wav(1, 22050, 16, ""), "no samples"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        std::string error;
        EXPECT_EQ(AudioClip::LoadMemory(c.bytes, "Sound/broken", &error), nullptr);
        EXPECT_NE(error.find("Sound/broken"), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // The log must hold exactly the text handed back through error, once, so a caller need not
        // log it again.
        EXPECT_EQ(log.Lines(), std::vector<std::string>{error});
    }
}

TEST(AudioClip, LoadFileNamesThePathOnFailure) {
    const fs::path dir = fs::path(TD_BIN_DIR) / "audio_test_files";
    fs::create_directories(dir);
    const fs::path corrupt = dir / "corrupt.wav";
    std::ofstream(corrupt, std::ios::binary) << "RIFF\x10\0\0\0WAVEfmt \xff\xff\xff\xff";
    const fs::path missing = dir / "missing.wav";
    // Clears a leftover from an earlier run; removing a file that is not there is no error.
    fs::remove(missing);

    // The directory itself serves as a third kind of bad path: it exists but cannot be read as a
    // file.
    for (const fs::path& p : {corrupt, missing, dir}) {
        SCOPED_TRACE(p.string());
        LogCapture log;
        std::string error;
        EXPECT_EQ(AudioClip::LoadFile(p.string(), &error), nullptr);
        EXPECT_NE(error.find(p.string()), std::string::npos) << error;
        EXPECT_EQ(log.Lines().size(), 1u);
    }
}

TEST(AudioClip, SharedLoadsDecodeEachFileOnceUntilItChanges) {
    const fs::path dir = fs::path(TD_BIN_DIR) / "audio_test_files";
    fs::create_directories(dir);
    const fs::path file = dir / "shared.wav";
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // load below.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << Wav(1, 22050, 16, Bytes({1, 0, 2, 0}));
    auto first = AudioClip::LoadShared(file.string());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(AudioClip::LoadShared(file.string()), first);
    // One more sample makes the file differ in length as well as content, 6 data bytes instead of
    // 4.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << Wav(1, 22050, 16, Bytes({1, 0, 2, 0, 3, 0}));
    auto changed = AudioClip::LoadShared(file.string());
    ASSERT_NE(changed, nullptr);
    // The test still holds first, so a new clip cannot reuse its address, and different pointers
    // do mean a different clip.
    EXPECT_NE(changed, first);
    EXPECT_EQ(changed->Samples(), 3);
    fs::remove(file);
    LogCapture log;
    EXPECT_EQ(AudioClip::LoadShared(file.string()), nullptr);  // gone: not served from memory
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST(AudioClip, ShippedSoundsAreCleanMono22k) {
    struct Case {
        const char* name;
        float minLength, maxLength;
        bool seamless;  // a loop must join its end to its start
    };
    const Case cases[] = {
        {"start", 0.5f, 1.2f, false},        {"loop", 0.8f, 3.0f, true},    {"PathSelected", 0.05f, 0.4f, false},
        {"PlaceChecked", 0.2f, 1.0f, false}, {"finish", 1.0f, 2.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // Reads the wave files from the source tree's resources, so a replaced sound is held to
        // these limits as well.
        auto clip = AudioClip::LoadFile(std::string(TD_SOURCE_RESOURCES) + "/Sound/" + c.name + ".wav", &error);
        ASSERT_NE(clip, nullptr) << error;
        EXPECT_EQ(clip->Name(), c.name);
        EXPECT_EQ(clip->Frequency(), 22050);
        EXPECT_EQ(clip->Channels(), 1);
        EXPECT_GE(clip->Length(), c.minLength);
        EXPECT_LE(clip->Length(), c.maxLength);
        const auto& d = clip->Data();
        int peak = 0;
        // Widened to int because the magnitude of -32768 does not fit in 16 bits.
        for (std::int16_t v : d) peak = std::max(peak, std::abs(static_cast<int>(v)));
        EXPECT_GT(peak, 8000) << "inaudibly quiet";
        EXPECT_LT(peak, 26000) << "too close to clipping";
        // A loop may begin away from zero as long as its last sample runs on into its first, so
        // the difference is limited. A sound played once starts from and ends in silence, so both
        // of its ends must lie near zero.
        if (c.seamless) {
            EXPECT_LT(std::abs(d.front() - d.back()), 1600) << "clicks at the wrap";
        } else {
            EXPECT_LT(std::abs(static_cast<int>(d.front())), 200) << "clicks at the start";
            EXPECT_LT(std::abs(static_cast<int>(d.back())), 200) << "clicks at the end";
        }
    }
}

// A mono sine with a peak near 8000 that lasts samples / frequency seconds; Tone(2205, 22050) is
// 0.1 s long.
std::shared_ptr<AudioClip> Tone(int samples, int frequency) {
    std::vector<std::int16_t> pcm(samples);
    for (int i = 0; i < samples; ++i) pcm[i] = static_cast<std::int16_t>(8000 * std::sin(i * 0.05));
    return AudioClip::FromSamples("tone", std::move(pcm), 1, frequency);
}

class SilentAudio : public ::testing::Test {
protected:
    // Hands back a stopped source with its clip set. The test owns it and drops it before the
    // fixture's audio system goes.
    std::unique_ptr<AudioSource> Source(int samples, int frequency) {
        auto s = audio.CreateSource();
        s->SetClip(Tone(samples, frequency));
        return s;
    }
    AudioSystem audio{AudioBackend::Silent};
};

TEST_F(SilentAudio, NonLoopingPlayEndsAtFullLength) {
    struct Case {
        int frequency, samples;
        double dt;
        int frames;  // Update calls until it stops
    };
    // The frame counts are the clip length divided by the step, rounded up. At 22050 Hz a 1/60 s
    // step is 367.5 samples and 10000 / 367.5 = 27.2, so 28 updates. At 8000 Hz a step of 0.25 s
    // covers 2000 of 2001 samples, so the last one costs a second update.
    const Case cases[] = {
        {22050, 10000, 1.0 / 60, 28},  // 367.5 frames a step
        {44100, 1000, 1.0 / 60, 2},
        {8000, 2001, 0.25, 2},
        {22050, 500, 10.0, 1},  // one huge step must not overshoot the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frequency << " Hz, " << c.samples << " samples, dt " << c.dt);
        auto src = Source(c.samples, c.frequency);
        ASSERT_TRUE(src->Clip());
        src->Play();
        int frames = 0;
        int last = 0;
        // The limit turns a source that never stops into a failed count instead of a hanging test.
        while (src->IsPlaying() && frames < 10000) {
            EXPECT_LT(src->TimeSamples(), c.samples);
            audio.Update(c.dt);
            ++frames;
            EXPECT_GE(src->TimeSamples(), last);
            last = src->TimeSamples();
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(src->TimeSamples(), c.samples);
        // Progress computed as position over length must come out as exactly full, which needs the
        // position to stop on the sample count and not before it.
        EXPECT_FLOAT_EQ(static_cast<float>(src->TimeSamples()) / src->Clip()->Samples(), 1.0f);

        audio.Update(1.0);  // an ended source stays at its end
        EXPECT_FALSE(src->IsPlaying());
        EXPECT_EQ(src->TimeSamples(), c.samples);

        src->Play();  // playing again starts over
        EXPECT_TRUE(src->IsPlaying());
        EXPECT_EQ(src->TimeSamples(), 0);
    }
}

TEST_F(SilentAudio, PauseFreezesAndBothResumesContinue) {
    auto src = Source(22050, 22050);
    src->Play();
    audio.Update(0.1);
    const int at = src->TimeSamples();
    // 0.1 s at 22050 Hz is 2205 samples. The later checks expect whole multiples of this, so time
    // lost or gained around a pause would show.
    EXPECT_EQ(at, 2205);

    src->Pause();
    EXPECT_FALSE(src->IsPlaying());
    EXPECT_TRUE(src->IsPaused());
    audio.Update(5.0);
    EXPECT_EQ(src->TimeSamples(), at);

    src->Play();  // Play on a paused source resumes rather than restarts
    EXPECT_TRUE(src->IsPlaying());
    audio.Update(0.1);
    EXPECT_EQ(src->TimeSamples(), 2 * at);

    src->Pause();
    src->UnPause();
    audio.Update(0.1);
    EXPECT_EQ(src->TimeSamples(), 3 * at);

    // Stop differs from Pause in rewinding to 0 and leaving nothing to resume, so the two calls
    // after it must have no effect.
    src->Stop();
    EXPECT_EQ(src->TimeSamples(), 0);
    src->UnPause();  // only a paused source resumes
    src->Pause();    // only a playing source pauses
    EXPECT_FALSE(src->IsPlaying());
    EXPECT_FALSE(src->IsPaused());
}

TEST_F(SilentAudio, LoopingWrapsAndEndsOnceLoopIsCleared) {
    auto src = Source(1000, 1000);
    src->SetLoop(true);
    src->Play();
    for (int i = 0; i < 15; ++i) audio.Update(0.1);  // 1.5 clip lengths
    EXPECT_TRUE(src->IsPlaying());
    // 1500 samples into a clip of 1000 wrap round to 500. The tolerance of one sample allows for
    // rounding over fifteen steps of 0.1.
    EXPECT_NEAR(src->TimeSamples(), 500, 1);

    // Clearing the flag in mid-play lets the current pass run out: from about 500, 0.4 s leads to
    // 900, still playing, and 0.2 s more would reach 1100, so the source stops at 1000.
    src->SetLoop(false);
    audio.Update(0.4);
    EXPECT_TRUE(src->IsPlaying());
    audio.Update(0.2);
    EXPECT_FALSE(src->IsPlaying());
    EXPECT_EQ(src->TimeSamples(), 1000);
}

TEST_F(SilentAudio, SeekAndVolumeStayInRange) {
    auto src = Source(1000, 1000);
    src->SetTimeSamples(600);  // a stopped source starts where it was set
    src->Play();
    EXPECT_EQ(src->TimeSamples(), 600);
    src->SetTimeSamples(5000);
    // A seek is held to the last sample, 999, and not to 1000, which is the position that marks an
    // ended source.
    EXPECT_EQ(src->TimeSamples(), 999);
    src->SetTimeSamples(-3);
    EXPECT_EQ(src->TimeSamples(), 0);

    // NaN needs its own case: comparisons with it are false, so a plain clamp would let it
    // through, and here it must become 0.
    for (auto [in, out] : {std::pair{0.5f, 0.5f}, {2.0f, 1.0f}, {-1.0f, 0.0f}, {NAN, 0.0f}}) {
        src->SetVolume(in);
        EXPECT_EQ(src->Volume(), out) << in;
    }
}

TEST_F(SilentAudio, SourcesAndSystemMayEndInEitherOrder) {
    // The temporary source dies at the end of the statement, so the count below shows that a
    // dropped source leaves the system's list.
    EXPECT_FALSE(Source(10, 10)->IsPlaying());  // created and dropped at once
    EXPECT_EQ(audio.SourceCount(), 0u);

    auto clipless = audio.CreateSource();
    clipless->Play();
    EXPECT_FALSE(clipless->IsPlaying());
    EXPECT_EQ(clipless->TimeSamples(), 0);

    // Declared outside the block so that it outlives the system that made it.
    std::unique_ptr<AudioSource> orphan;
    {
        AudioSystem other{AudioBackend::Silent};
        AudioSystem::SetCurrent(&other);
        orphan = other.CreateSource();
        orphan->SetClip(Tone(100, 100));
        orphan->Play();
        EXPECT_EQ(other.SourceCount(), 1u);
    }
    // The system was the current one when it was destroyed, and its end must leave null rather
    // than a dangling pointer.
    EXPECT_EQ(AudioSystem::Current(), nullptr);
    orphan->Pause();  // inert, but still safe to use
    orphan->Play();
    EXPECT_GE(orphan->TimeSamples(), 0);
}

// The real back end on the null driver: playback runs in real time, so poll
// with a generous limit. This checks behaviour, not speed.
bool WaitFor(AudioSystem& audio, const std::function<bool()>& done) {
    // A steady clock keeps a change of the system time from stretching or cutting the limit. The
    // condition is tested before the clock, so one that already holds succeeds at once, and a
    // timeout gives false for the caller to assert on.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        audio.Update(0.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(OpenALAudio, NullDevicePlaysToTheEndAndReportsFullLength) {
    // Must be set before the system below opens its device, because OpenAL Soft takes its driver
    // list from the environment when it starts.
    setenv("ALSOFT_DRIVERS", "null", 1);
    AudioSystem audio{AudioBackend::OpenAL};
    ASSERT_EQ(audio.Backend(), AudioBackend::OpenAL);

    auto src = audio.CreateSource();
    src->SetClip(Tone(44100, 22050));  // 2 s
    // A source on the silent fallback is not voiced, so this confirms that the device is doing the
    // playing.
    ASSERT_TRUE(src->Voiced());
    src->Play();
    ASSERT_TRUE(WaitFor(audio, [&] { return src->TimeSamples() > 0; }));
    src->Pause();
    const int frozen = src->TimeSamples();
    // Without the pause, 80 ms would move the position by about 1764 samples.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(src->TimeSamples(), frozen);
    EXPECT_FALSE(src->IsPlaying());

    src->UnPause();
    EXPECT_TRUE(src->IsPlaying());
    // Leaves 3000 samples, about 0.14 s of the 2 s clip.
    src->SetTimeSamples(44100 - 3000);  // skip ahead to keep the test short
    int last = 0;
    bool monotonic = true;
    ASSERT_TRUE(WaitFor(audio, [&] {
        const int now = src->TimeSamples();
        // Collects the result in a flag, so that one step backwards gives one failure at the end
        // and not a message on each poll.
        monotonic = monotonic && now >= last;
        last = now;
        return !src->IsPlaying();
    }));
    EXPECT_TRUE(monotonic);
    // The device rewinds a finished source to 0; the wrapper reports the end.
    EXPECT_EQ(src->TimeSamples(), 44100);

    src->SetClip(Tone(2205, 22050));  // 0.1 s, looping: must keep going
    src->SetLoop(true);
    src->Play();
    // 350 ms is three and a half passes of the 0.1 s clip, so the source must have wrapped several
    // times to be still playing.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(350);
    ASSERT_TRUE(WaitFor(audio, [&] { return std::chrono::steady_clock::now() > until; }));
    EXPECT_TRUE(src->IsPlaying());
    EXPECT_LT(src->TimeSamples(), 2205);
    src->Stop();
    EXPECT_EQ(src->TimeSamples(), 0);
}

TEST(OpenALAudio, EachClipGoesToTheDeviceOnceWhateverTheNumberOfPlays) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    AudioSystem audio{AudioBackend::OpenAL};
    ASSERT_EQ(audio.Backend(), AudioBackend::OpenAL);
    // The test holds both clips itself, so their buffers have an owner until the resets at the
    // end.
    std::shared_ptr<const AudioClip> chime = Tone(22050, 22050), click = Tone(200, 22050);

    auto a = audio.CreateSource(), b = audio.CreateSource();
    a->SetClip(chime);
    b->SetClip(chime);
    ASSERT_TRUE(a->Voiced() && b->Voiced());
    // Two sources share the clip, but the samples are uploaded once.
    EXPECT_EQ(audio.BufferCount(), 1u);
    a->Play();
    b->Play();
    EXPECT_TRUE(a->IsPlaying() && b->IsPlaying()) << "two voices play the one buffer at once";

    // A sound made per play, as the game does, takes no new buffer.
    for (int i = 0; i < 40; ++i) {
        // The source is dropped at the end of each round while it may still be playing. That must
        // neither leak a buffer nor free one that the clip still needs.
        auto once = audio.CreateSource();
        once->SetClip(i % 2 ? chime : click);
        once->Play();
    }
    // One buffer for chime and one for click, after more than forty plays.
    EXPECT_EQ(audio.BufferCount(), 2u);

    // Switching a playing source to another clip leaves the other voice going.
    b->SetClip(click);
    b->Play();
    EXPECT_TRUE(a->IsPlaying());
    EXPECT_EQ(audio.BufferCount(), 2u);

    // A clip nobody holds any more gives its buffer back.
    a.reset();
    chime.reset();
    audio.Update(0.0);
    EXPECT_EQ(audio.BufferCount(), 1u);
    b.reset();
    click.reset();
    audio.Update(0.0);
    EXPECT_EQ(audio.BufferCount(), 0u);
}

TEST(OpenALAudio, MissingDeviceFallsBackToSilentWithOneLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // fresh process: the driver list is read once
    // Failed expectations inside the child process would not reach the parent, so the checks are
    // folded into one bool that becomes the exit code.
    const auto fallsBack = [] {
        setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
        LogCapture log;
        AudioSystem audio{AudioBackend::OpenAL};
        auto src = audio.CreateSource();
        src->SetClip(Tone(100, 1000));
        src->Play();
        // One second is ten times the clip's 0.1 s, so a source that really plays on the fallback
        // ends at sample 100.
        audio.Update(1.0);
        return audio.Backend() == AudioBackend::Silent && log.Lines().size() == 1 && log.Contains("no output device") &&
               src->TimeSamples() == 100;
    };
    EXPECT_EXIT(std::exit(fallsBack() ? 0 : 1), testing::ExitedWithCode(0), "");
}

// The sound library is opened with the first device, never by silent play:
// checked in a fresh process, since a process keeps it once opened.
TEST(OpenALAudio, LibraryLoadsOnlyWhenADeviceIsWanted) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // RTLD_NOLOAD gives a handle only when the library is already in the process, so asking does
    // not load it and spoil the answer.
    const auto loaded = [] { return dlopen("libopenal.so.1", RTLD_LAZY | RTLD_NOLOAD) != nullptr; };
    const auto lazily = [&] {
        setenv("ALSOFT_DRIVERS", "null", 1);
        bool ok = !loaded();
        {
            AudioSystem silent{AudioBackend::Silent};
            auto src = silent.CreateSource();
            src->SetClip(Tone(100, 1000));
            src->Play();
            silent.Update(0.05);
            // 0.05 s at 1000 Hz is 50 samples, which proves that silent playback did run without
            // the library.
            ok = ok && !loaded() && src->TimeSamples() == 50;
        }
        // The positive half of the check: if the library name in loaded() did not match the one in
        // use, this would fail instead of the test passing for nothing.
        AudioSystem audio{AudioBackend::OpenAL};
        return ok && loaded() && audio.Backend() == AudioBackend::OpenAL;
    };
    EXPECT_EXIT(std::exit(lazily() ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(OpenALAudio, MissingLibraryFallsBackToSilentWithOneLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto fallsBack = [] {
        // Comes before the first OpenAL system, while the process has not yet tried to open any
        // library.
        AudioSystem::SetLibrary("libtrackdraw-test-no-such-openal.so.1");
        LogCapture log;
        bool ok = true;
        for (int i = 0; i < 2; ++i) {  // asked again, the failure is remembered, and said again
            AudioSystem audio{AudioBackend::OpenAL};
            auto src = audio.CreateSource();
            src->SetClip(Tone(100, 1000));
            src->Play();
            audio.Update(1.0);
            ok = ok && audio.Backend() == AudioBackend::Silent && !src->Voiced() && src->TimeSamples() == 100;
        }
        // Two rounds must give two lines, one for each system that asked.
        return ok && log.Lines().size() == 2 && log.Contains("libtrackdraw-test-no-such-openal.so.1") &&
               log.Contains("sound is silent");
    };
    EXPECT_EXIT(std::exit(fallsBack() ? 0 : 1), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace td
