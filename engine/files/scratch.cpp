/*
 * Deletes scratch files and folders on request, from a signal handler when the program is stopped,
 * and in a sweep for folders whose process is gone. Registered paths sit in a fixed table, with
 * g_used marking the live slots, and the handler walks it after ending the child in g_child.
 * MakeScratchDir puts the process id into each folder name, and the sweep reads it back to tell
 * stale folders from live ones.
 */
#include "files/scratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace td {
namespace fs = std::filesystem;
namespace {

// Fixed slots the handler can read without allocating.
constexpr int kSlots = 32;
constexpr std::size_t kPathMax = 4096;
char g_paths[kSlots][kPathMax];
volatile std::sig_atomic_t g_used[kSlots];
volatile std::sig_atomic_t g_child = 0;
std::mutex g_mu;

// Removes `path` and all below it with plain system calls (no allocation
// beyond what opendir does), so the signal handler can use it.
void RemoveTree(int dirfd, const char* name, int depth) {
    if (depth > 64) return;
    // Without AT_REMOVEDIR this takes files and symbolic links but fails on a folder, so only
    // folders go on to the walk below.
    if (::unlinkat(dirfd, name, 0) == 0 || errno == ENOENT) return;
    const int fd = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    if (DIR* d = ::fdopendir(fd)) {
        while (dirent* e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            RemoveTree(fd, e->d_name, depth + 1);
        }
        ::closedir(d);
    } else {
        ::close(fd);
    }
    ::unlinkat(dirfd, name, AT_REMOVEDIR);
}

extern "C" void OnScratchSignal(int sig) {
    // The child goes first and is waited for, or it could still create files in a folder being
    // emptied.
    if (const pid_t child = static_cast<pid_t>(g_child); child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    for (int i = 0; i < kSlots; ++i)
        if (g_used[i]) RemoveTree(AT_FDCWD, g_paths[i], 0);
    // The signal is blocked while its handler runs, so the raised one takes its default action
    // once this returns, and the parent sees a death by signal.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Signal 0 only probes. EPERM means the process exists but belongs to another user; ids of 0 and
// below are excluded because kill reads them as process groups.
bool PidRunning(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

}  // namespace

void RemoveScratchOnSignals() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_handler = OnScratchSignal;
        sigemptyset(&sa.sa_mask);
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
    });
}

void AddScratch(const fs::path& path) {
    std::error_code ec;
    const std::string p = fs::absolute(path, ec).string();
    // A path too long for a slot, or one that finds all 32 taken, stays unregistered without a
    // message.
    if (p.empty() || p.size() >= kPathMax) return;
    std::lock_guard lock(g_mu);
    for (int i = 0; i < kSlots; ++i)
        if (!g_used[i]) {
            // The flag is set only after the whole path is in place, so a handler that interrupts
            // the copy skips this slot.
            std::memcpy(g_paths[i], p.c_str(), p.size() + 1);
            g_used[i] = 1;
            return;
        }
}

void DropScratch(const fs::path& path) {
    std::error_code ec;
    const std::string p = fs::absolute(path, ec).string();
    std::lock_guard lock(g_mu);
    for (int i = 0; i < kSlots; ++i)
        if (g_used[i] && p == g_paths[i]) {
            g_used[i] = 0;
            return;
        }
}

void SetScratchChild(int pid) { g_child = pid; }

fs::path MakeScratchDir(std::string_view tag) {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern =
        (base / ("trackdraw-" + std::string(tag) + "-" + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) return {};
    AddScratch(pattern);
    return pattern;
}

void RemoveScratchDir(const fs::path& dir) {
    if (dir.empty()) return;
    DropScratch(dir);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

int SweepStaleScratchDirs() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    int removed = 0;
    for (const auto& e : fs::directory_iterator(base, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("trackdraw-", 0) != 0) continue;
        // trackdraw-TAG-PID-XXXXXX
        const size_t last = name.rfind('-');
        // Example: in "trackdraw-map-812-Ab3xYz" (24 characters) last is 17, leaving the 7 of
        // "-Ab3xYz", prev is 13 and the id is "812". A prev below 10 is the prefix's own dash, so
        // the name has no tag and id.
        if (last == std::string::npos || name.size() - last != 7) continue;
        const size_t prev = name.rfind('-', last - 1);
        if (prev == std::string::npos || prev < 10) continue;
        const std::string pidText = name.substr(prev + 1, last - prev - 1);
        if (pidText.empty() || pidText.find_first_not_of("0123456789") != std::string::npos) continue;
        struct stat st {};
        if (::lstat(e.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
        if (PidRunning(std::atol(pidText.c_str()))) continue;
        fs::remove_all(e.path(), ec);
        if (!ec) ++removed;
    }
    return removed;
}

}  // namespace td
