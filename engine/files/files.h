#pragma once
// Crash-safe whole-file writes (reads: engine/read_file.h).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace td {

// Replaces `file` with `text` so that a crash at any moment leaves either the
// old or the new contents: a temporary "<file>.tmp.<12 hex digits>" made
// exclusively (never a file or link already there), fsync, rename, fsync of
// the folder. Creates the folder when needed. On failure the temporary is
// removed, the old file is untouched, `error` says what and where and
// `errnum` holds the system's error number. Only a regular file is ever
// replaced (files/output.h, of which this is the stored-file case).
bool WriteFileAtomic(const std::filesystem::path& file, std::string_view text, std::string* error = nullptr,
                     int* errnum = nullptr);

}  // namespace td
