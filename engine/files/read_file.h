#pragma once
// The one way a file from outside the program is read: resources, stored
// settings, scripts, configuration, logs. Only regular files (a FIFO or a
// device would block or never end), at most a size per kind, and JSON no
// deeper than kMaxJsonDepth, checked before a tree is built (copying and
// printing a tree recurse).
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace td {

enum class FileKind { Settings, Resource, Sound, Script, Config, Log };

// The size cap of a kind, in bytes.
std::uint64_t MaxFileBytes(FileKind kind);
// "1 MiB", "64 KiB": the cap as the error line says it.
std::string SizeText(std::uint64_t bytes);

struct FileRead {
    enum class Status { Ok, Missing, NotRegular, TooLarge, ReadError };
    Status status = Status::ReadError;
    std::string text;   // the bytes when Ok
    std::string what;   // "not a regular file", "larger than 1 MiB", ... when not Ok
    std::string error;  // "<file>: <what>"
    bool ok() const { return status == Status::Ok; }
};

// Never blocks on a FIFO, never reads past the cap, never follows a read
// error into a partial text.
FileRead ReadFile(const std::filesystem::path& file, FileKind kind);

// ReadFile's opening and checks, for a reader that reads the file itself:
// the descriptor (the caller closes it) and the size fstat gave; on failure
// fd is -1 and `failed` says why, as ReadFile would.
struct OpenedFile {
    int fd = -1;
    std::uint64_t size = 0;
};
OpenedFile OpenChecked(const std::filesystem::path& file, FileKind kind, FileRead& failed);

inline constexpr int kMaxJsonDepth = 128;

// False (and "nested deeper than N at line L, column C") when arrays and
// objects nest deeper than `maxDepth`. Brackets inside strings do not count.
bool CheckJsonDepth(std::string_view text, std::string& error, int maxDepth = kMaxJsonDepth);

// "line 3, column 7" of a byte offset.
std::string TextPosition(std::string_view text, std::size_t byte);

// Parses JSON text after the depth check; false and one line of what and
// where on any failure. Never throws.
template <class Json = nlohmann::json>
bool ParseJson(std::string_view text, Json& out, std::string& error) {
    if (!CheckJsonDepth(text, error)) return false;
    try {
        out = Json::parse(text.begin(), text.end());
        return true;
    } catch (const nlohmann::json::parse_error& e) {
        error = "not valid JSON at " + TextPosition(text, e.byte ? e.byte - 1 : 0);
    } catch (const std::exception&) {
        error = "not valid JSON";
    }
    return false;
}

}  // namespace td
