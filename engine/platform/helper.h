#pragma once
// A helper program run and waited for (the desktop keeps some libraries out
// of the game this way). Browsers run no other programs: there it fails.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace td {

// A helper may give its exit code early, as one byte on the descriptor this
// environment variable names, and close it: the caller then has the answer
// without waiting for the process to be gone (it is reaped later).
inline constexpr const char* kHelperStatusFd = "TRACKDRAW_HELPER_STATUS_FD";

struct HelperResult {
    int code = -1;     // the helper's exit code; -1 when it did not run or was stopped
    std::string line;  // the first line it printed (what went wrong)
};

// Runs `program` with `args` and waits for it at most `limitMs`, and no
// longer than `stopNow` stays false (a late helper is killed). `env` adds
// "NAME=value" entries to the environment it inherits.
HelperResult RunHelperProcess(const std::filesystem::path& program, const std::vector<std::string>& args, long limitMs,
                              const std::function<bool()>& stopNow, const std::vector<std::string>& env = {});

}  // namespace td
