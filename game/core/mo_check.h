#pragma once
// A compiled gettext catalogue (.mo) checked before gettext reads it:
// gettext trusts every count and offset in the file, so a damaged one
// crashes the program inside the lookup.
#include <string>
#include <string_view>

namespace td {

// "" when `bytes` is a whole catalogue gettext can read safely; else what is
// wrong, for one log line.
std::string CatalogueProblem(std::string_view bytes);

}  // namespace td
