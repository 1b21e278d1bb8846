#pragma once
// Opaque 8-bit RGB PNG files, written a row at a time (no copy of the
// whole picture), no row filter, compressed by a run coder made for
// flat-coloured game pictures.
#include <cstdint>
#include <filesystem>
#include <functional>

namespace td {

// `row(y, rgb)` fills the width * 3 bytes of row y. Creates the parent
// folder; written as files/output.h writes every output. One log line and
// false on failure (the target is left as it was).
bool WritePngRows(const std::filesystem::path& file, int width, int height,
                  const std::function<void(int y, std::uint8_t* rgb)>& row);

}  // namespace td
