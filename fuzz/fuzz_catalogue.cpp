// Arbitrary bytes as a compiled translation catalogue. The check must never
// read outside the bytes; a catalogue it accepts is then really handed to
// gettext and looked up in, which must not crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "base/log.h"
#include "core/i18n.h"
#include "core/mo_check.h"

namespace fs = std::filesystem;

// glibc's parser of a catalogue's "Plural-Forms" header leaks what it built
// when the expression is malformed: its leak, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:__gettextparse\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    td::Log::SetSink([](td::LogLevel, const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!td::CatalogueProblem(bytes).empty()) return 0;
    // gettext keeps every catalogue it opened, by path: a fresh folder each time.
    static unsigned n = 0;
    const fs::path dir = fs::temp_directory_path() / ("td-mo-" + std::to_string(::getpid())) / std::to_string(n++);
    fs::create_directories(dir / "de" / "LC_MESSAGES");
    std::ofstream(dir / "de" / "LC_MESSAGES" / "trackdraw.mo", std::ios::binary) << bytes;
    td::i18n::Init(dir, "de");
    for (const char* id : {"Next", "Level {n}", "", "Settings", "x"}) (void)td::Tr(id);
    td::i18n::Init({}, "en");
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
