#pragma once
// A helper program run and waited for (the desktop keeps some libraries out
// of the game this way). Browsers run no other programs: there it fails.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace td {

inline constexpr const char* kHelperStatusFd = "TRACKDRAW_HELPER_STATUS_FD";

struct HelperResult {
    int code = -1;     // the helper's exit code; -1 when it did not run or was stopped
    std::string line;  // the first line it printed (what went wrong)
};

// A helper under way: its process and the end of its standard output.
// Started on one thread and waited for on another; moved, never copied. One
// dropped without a wait is killed and reaped.
class HelperProcess {
public:
    HelperProcess() = default;
    HelperProcess(HelperProcess&& o) noexcept;
    HelperProcess& operator=(HelperProcess&& o) noexcept;
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;
    ~HelperProcess();

    // Waits for it at most `limitMs`, and no longer than `stopNow` stays
    // false (a late helper is killed), and collects its answer; one that did
    // not start answers why.
    HelperResult Wait(long limitMs, const std::function<bool()>& stopNow);

private:
    friend HelperProcess StartHelperProcess(const std::filesystem::path&, const std::vector<std::string>&,
                                            const std::vector<std::string>&);
    void Close();
    pid_t pid_ = -1;
    int out_ = -1, status_ = -1;
    bool answered_ = false;  // its code came through the status pipe; it may still be ending
    std::string error_;
};

// Starts `program` with `args`; `env` adds "NAME=value" entries to the
// environment it inherits. A helper may give its exit code early, as one
// byte on the descriptor named by kHelperStatusFd, and close it: the caller
// then has the answer without waiting for the process to be gone.
HelperProcess StartHelperProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                                 const std::vector<std::string>& env = {});

}  // namespace td
