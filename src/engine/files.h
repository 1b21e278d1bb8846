#pragma once
// Crash-safe whole-file writes (reads: engine/read_file.h).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace td {

// Replaces `file` with `text` so that a crash at any moment leaves either the
// old or the new contents: "<file>.tmp", fsync, rename, fsync of the folder.
// Creates the folder when needed. On failure the temp file is removed, the
// old file is untouched and `error` says what and where.
bool WriteFileAtomic(const std::filesystem::path& file, std::string_view text, std::string* error = nullptr);

}  // namespace td
