// Stored settings from arbitrary bytes: the parser and the file loader agree,
// whatever loads survives a save and a reload unchanged, and a rejected file
// is set aside byte for byte, never lost or rewritten.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <variant>

#include "base/log.h"
#include "files/settings.h"

namespace fs = std::filesystem;

namespace {

using Values = std::map<std::string, std::variant<std::int64_t, std::string>>;

// Each log message must stay on one line.
void Sink(td::LogLevel, const std::string& line) {
    if (line.find_first_of("\r\n") != std::string::npos) std::abort();
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& p, const std::string& s) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << s;
}

// A scratch folder of this process, removed at exit.
struct ScratchDir {
    fs::path path;
    ScratchDir() : path(fs::temp_directory_path() / ("td_fuzz_settings_" + std::to_string(::getpid()))) {
        fs::create_directories(path);
        td::Log::SetSink(Sink);
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const fs::path& Dir() {
    static const ScratchDir dir;
    return dir.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Values parsed;
    std::string error;
    const bool ok = td::Settings::ParseText(text, parsed, error);
    if (!ok && error.empty()) std::abort();

    const fs::path file = Dir() / "settings.json";
    fs::path bad = file;
    bad += ".bad";
    std::error_code ec;
    fs::remove(bad, ec);
    WriteAll(file, text);

    td::Settings s;
    if (s.Load(file) != ok) std::abort();
    if (!ok) {
        // Set aside unchanged; the store starts empty.
        if (fs::exists(file) || ReadAll(bad) != text) std::abort();
        if (s.ToText() != td::Settings().ToText()) std::abort();
        return 0;
    }
    for (const auto& [key, value] : parsed) {
        if (!s.HasKey(key)) std::abort();
        if (const auto* str = std::get_if<std::string>(&value)) {
            if (s.GetString(key, "\x01") != *str) std::abort();
        } else if (s.GetString(key, "\x01") != "\x01") {
            std::abort();  // an integer never reads as a string
        }
    }
    // What is written parses back to the same values.
    Values again;
    if (!td::Settings::ParseText(s.ToText(), again, error) || again != parsed) std::abort();
    s.SetString("fuzz_marker", "x");
    if (!s.Save()) std::abort();
    td::Settings reread;
    Values expected = parsed;
    expected["fuzz_marker"] = std::string("x");
    if (!reread.Load(file) || !td::Settings::ParseText(reread.ToText(), again, error) || again != expected)
        std::abort();
    return 0;
}
