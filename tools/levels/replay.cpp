#include "replay.h"

namespace td::levels {

ReplayOutcome ReplaySolutions(const std::vector<Level>& /*levels*/, const std::filesystem::path& /*resources*/,
                              const std::filesystem::path& /*solutions*/) {
    // Not built yet: report "not available" rather than a pass.
    return {};
}

}  // namespace td::levels
