// Feeds arbitrary bytes to the level-file reader; whatever it accepts must
// survive a write and read back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "level/level.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    td::LevelReadResult r = td::ReadLevels(text, "fuzz.json");
    if (r.ok() == r.levels.empty()) std::abort();
    if (!r.ok()) return 0;
    td::LevelReadResult back = td::ReadLevels(td::WriteLevels(r.levels), "fuzz.json");
    if (!back.ok() || !(back.levels == r.levels)) std::abort();
    return 0;
}
