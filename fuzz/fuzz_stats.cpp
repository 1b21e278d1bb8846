// Arbitrary bytes as one player's analytics log for trackdraw-stats: the
// reader counts every line it cannot use, and both reports are written
// from whatever it read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    stats::Report r;
    stats::ReadPlayerLog(text, r);
    if (r.players != 1) std::abort();
    const auto lines = static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (r.skipped < 0 || r.skipped > lines) std::abort();
    for (const auto& [level, row] : r.levels)
        if (row.starts < 0 || row.finishes < 0) std::abort();
    std::ostringstream out;
    stats::WriteText(r, out);
    stats::WriteHtml(r, out);
    if (out.str().empty()) std::abort();
    return 0;
}
