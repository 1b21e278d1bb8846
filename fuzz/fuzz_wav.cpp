// WAV decoding from arbitrary bytes: either a clip whose shape is consistent,
// or null with a reason, and never a read outside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "audio/audio.h"
#include "base/log.h"

namespace {
void Sink(td::LogLevel, const std::string& line) {
    if (line.find_first_of("\r\n") != std::string::npos) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (td::Log::SetSink(Sink), true);
    (void)quiet;
    std::string error;
    const auto clip =
        td::AudioClip::LoadMemory(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.wav", &error);
    if (!clip) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (clip->Channels() < 1 || clip->Channels() > 2) std::abort();
    if (clip->Frequency() <= 0 || clip->Samples() <= 0) std::abort();
    if (clip->Data().size() != static_cast<std::size_t>(clip->Samples()) * static_cast<std::size_t>(clip->Channels()))
        std::abort();
    // 8- or 16-bit PCM never decodes to more frames than the input holds bytes.
    if (static_cast<std::size_t>(clip->Samples()) > size) std::abort();
    return 0;
}
