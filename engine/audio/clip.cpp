// Clips: the WAV decoder and the cache of decoded files.
#include "audio/audio.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "base/log.h"
#include "files/read_file.h"

namespace td {

namespace {

// CheckFormat refuses higher rates, which also keeps Parse's cast of the rate to int in range.
constexpr std::uint32_t kMaxRate = 384000;

// Reads two little-endian bytes: 0x34 0x12 gives 0x1234. The unsigned casts stop bytes from 0x80
// up from being sign-extended. The caller must have checked that at + 1 lies inside the view.
std::uint16_t U16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

std::uint32_t U32(std::string_view b, std::size_t at) {
    // The high half is widened before the shift, since a promoted int could overflow. Bytes 44 AC
    // 00 00 give 44100.
    return static_cast<std::uint32_t>(U16(b, at)) | (static_cast<std::uint32_t>(U16(b, at + 2)) << 16);
}

// Always returns null, so a caller can log, fill the error and leave in one return statement.
std::shared_ptr<AudioClip> Fail(const std::string& label, const std::string& reason, std::string* error) {
    std::string msg = "audio: cannot load clip '" + LogSafe(label) + "': " + reason;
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
    // Covers the last field read below, the two bytes at offset 14.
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
    // For 16-bit stereo the size must be 2 * 16 / 8 = 4. Past this check blockAlign is 1, 2 or 4,
    // so Parse can divide by it.
    if (f.blockAlign != f.channels * f.bits / 8) return "inconsistent block size " + std::to_string(f.blockAlign);
    return {};
}

std::string Stem(const std::string& path) { return std::filesystem::path(path).stem().string(); }

}  // namespace

// ---------------------------------------------------------------- AudioClip

namespace {

// Walks the chunks once, remembering the first format and the first data chunk, and decodes only
// after the walk, so the two may come in either order. Other chunks and repeats are skipped. The
// samples are copied, so the clip does not depend on the input bytes.
std::shared_ptr<AudioClip> Parse(std::string_view b, const std::string& label, std::string clipName,
                                 std::string* error) {
    if (b.size() < 12) return Fail(label, "too short for a WAV header", error);
    if (b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") return Fail(label, "not a RIFF/WAVE file", error);

    WavFormat fmt;
    bool haveFmt = false;
    bool haveData = false;
    std::string_view data;
    std::size_t at = 12;
    // Fewer than eight bytes left cannot hold a chunk header and are ignored.
    while (at + 8 <= b.size()) {
        const std::string_view id = b.substr(at, 4);
        const std::size_t size = U32(b, at + 4);
        at += 8;
        // Comparing with what remains avoids a sum that could overflow; the loop condition
        // guarantees that at is not beyond the end.
        if (size > b.size() - at) {
            return Fail(label, "chunk '" + LogSafe(id) + "' runs past the end of the file", error);
        }
        const std::string_view body = b.substr(at, size);
        if (id == "fmt " && !haveFmt) {
            if (std::string why = CheckFormat(body, fmt); !why.empty()) return Fail(label, why, error);
            haveFmt = true;
        } else if (id == "data" && !haveData) {
            data = body;
            haveData = true;
        }
        // A chunk of 5 bytes advances by 6. If the last pad byte is absent, at ends one past the
        // size and the loop stops.
        at += size + (size & 1);  // chunks are padded to even length
    }
    if (!haveFmt) return Fail(label, "no format chunk", error);
    if (!haveData) return Fail(label, "no data chunk", error);

    // With 4-byte frames, 4003 bytes give 1000 frames and 3 bytes are left out.
    const std::size_t frames = data.size() / fmt.blockAlign;  // a trailing partial frame is dropped
    if (frames == 0) return Fail(label, "no samples", error);

    std::vector<std::int16_t> pcm(frames * fmt.channels);
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        if (fmt.bits == 8) {
            // 8-bit WAV samples are unsigned around 128, so 0 becomes -32768, 128 becomes 0 and
            // 255 becomes 32512.
            pcm[i] = static_cast<std::int16_t>((static_cast<int>(static_cast<unsigned char>(data[i])) - 128) * 256);
        } else {
            pcm[i] = static_cast<std::int16_t>(U16(data, i * 2));
        }
    }
    return AudioClip::FromSamples(std::move(clipName), std::move(pcm), fmt.channels, static_cast<int>(fmt.rate));
}

}  // namespace

// Every clip is built here, so these checks hold for all of them: at least one whole frame, a
// frame count that fits an int and a positive rate. Length, Time and the looping remainder divide
// by these values.
std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, std::vector<std::int16_t> interleaved, int channels,
                                                  int frequency) {
    if (channels < 1 || channels > 2 || frequency <= 0 || interleaved.empty() ||
        interleaved.size() % static_cast<std::size_t>(channels) != 0 ||
        interleaved.size() / static_cast<std::size_t>(channels) > static_cast<std::size_t>(INT32_MAX)) {
        return nullptr;
    }
    std::shared_ptr<AudioClip> clip(new AudioClip());
    clip->name_ = std::move(name);
    // Counted before the vector is moved away on the next line.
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

// The map is keyed by the path as given, so two spellings of one file are two entries. It holds
// strong references, so a kept clip lives until a newer version replaces it, and device buffers
// made from it stay as well.
std::shared_ptr<const AudioClip> AudioClip::LoadShared(const std::string& path, std::string* error) {
    struct Kept {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type time;
        std::shared_ptr<const AudioClip> clip;
    };
    // Guards only the map. Decoding runs unlocked, so two threads may decode the same file at
    // once, and the later one's entry stays.
    static std::mutex mu;
    static std::unordered_map<std::string, Kept> kept;
    std::error_code ec;
    // Size and time are taken before the read, so a file rewritten during loading no longer
    // matches its entry and is decoded again next time.
    const auto size = std::filesystem::file_size(path, ec);
    const auto time = ec ? std::filesystem::file_time_type{} : std::filesystem::last_write_time(path, ec);
    // If either query failed the cache is bypassed, and LoadFile reports any problem with the
    // file.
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

}  // namespace td
