/*
 * Runs another program and waits for its outcome: a code and the first line of its output, or a
 * line saying why there is none. The helper writes to two pipes, one as its standard output and
 * one on a descriptor named in its environment, where it can send its code as a byte before it has
 * exited. The caller's thread reads the first to its end and then the second, giving up on a time
 * limit or a stop request. Under Emscripten it only reports that nothing can be run.
 */
#include "platform/helper.h"

#ifndef __EMSCRIPTEN__
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/processor.h"
#endif

namespace td {

#ifdef __EMSCRIPTEN__
HelperResult RunHelperProcess(const std::filesystem::path& program, const std::vector<std::string>&, long,
                              const std::function<bool()>&, const std::vector<std::string>&) {
    HelperResult r;
    r.line = "cannot run " + program.string() + ": a page runs no other programs";
    return r;
}
#else
namespace {

// Blocks until the child has ended; a signal that interrupts the wait only restarts it.
int Reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return status;
}

}  // namespace

HelperResult RunHelperProcess(const std::filesystem::path& program, const std::vector<std::string>& args, long limitMs,
                              const std::function<bool()>& stopNow, const std::vector<std::string>& env) {
    HelperResult r;
    const std::string path = program.string();
    int out[2], status[2];
    // Close-on-exec keeps these descriptors out of other programs started meanwhile; the copies
    // made by dup2 below do not carry the flag.
    if (pipe2(out, O_CLOEXEC) != 0) {
        r.line = "cannot run " + path + ": no pipe";
        return r;
    }
    if (pipe2(status, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        r.line = "cannot run " + path + ": no pipe";
        return r;
    }
    constexpr int kStatusFd = STDERR_FILENO + 1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Output is copied first: should out[1] itself be descriptor 3, the status copy would
    // otherwise replace it.
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&fa, status[1], kStatusFd);
    // Nothing else of the game's goes along (its files, locks and sockets).
    posix_spawn_file_actions_addclosefrom_np(&fa, kStatusFd + 1);
    // argv and envp only point into strings owned elsewhere, which must stay alive and unchanged
    // until posix_spawn returns.
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    std::string statusFd = std::string(kHelperStatusFd) + "=" + std::to_string(kStatusFd);
    envp.push_back(statusFd.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int err = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // While the parent held these write ends, its reads would never see the end of either pipe.
    close(out[1]);
    close(status[1]);
    if (err != 0) {
        close(out[0]);
        close(status[0]);
        r.line = "cannot run " + path + ": " + std::strerror(err);
        return r;
    }
    KeepOffThisProcessor(pid);  // the caller may be the game's main thread

    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    std::string text;
    int code = -1;  // as given through the status pipe
    bool stopped = false;
    // Its output to the end, then its status (closed at once after its code,
    // or at its exit by one that gives none).
    for (int fd = out[0];;) {
        pollfd p{fd, POLLIN, 0};
        const int n = poll(&p, 1, 50);  // short, to notice the shutdown
        if (n > 0) {
            char buf[512];
            const ssize_t got = read(fd, buf, sizeof buf);
            if (got > 0) {
                // The cast keeps a byte of 255 from becoming -1, which means that no code was
                // given. Output past the cap is still read, so the helper cannot block on a full
                // pipe.
                if (fd == status[0])
                    code = static_cast<unsigned char>(buf[0]);
                else if (text.size() < 4096)
                    text.append(buf, static_cast<std::size_t>(got));
                continue;
            }
            if (got == 0) {
                if (fd == out[0]) {
                    fd = status[0];
                    continue;
                }
                break;  // the helper is done
            }
        }
        const bool exiting = stopNow && stopNow();
        if (exiting || std::chrono::steady_clock::now() >= end) {
            // SIGKILL cannot be caught, so the blocking Reap below is not left waiting on a helper
            // that ignores it.
            kill(pid, SIGKILL);
            stopped = true;
            r.line = exiting ? "stopped: the program is exiting" : "stopped: no answer in time";
            break;
        }
    }
    close(out[0]);
    close(status[0]);
    if (!stopped && code >= 0) {
        // It answered and may still be unmapping itself: reaped off this thread.
        int ended = 0;
        // Zero means that the child is still running; otherwise this call has already reaped it.
        if (waitpid(pid, &ended, WNOHANG) == 0) std::thread([pid] { Reap(pid); }).detach();
        r.code = code;
    } else {
        const int ended = Reap(pid);
        if (stopped) return r;
        // A helper ended by a signal has no exit status, so r.code keeps its initial value.
        if (WIFEXITED(ended)) r.code = WEXITSTATUS(ended);
    }
    // Without a newline, find gives npos and the whole text is taken.
    r.line = text.substr(0, text.find('\n'));
    return r;
}
#endif

}  // namespace td
