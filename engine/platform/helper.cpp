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
HelperResult RunHelperProcess(const std::filesystem::path& program, const std::vector<std::string>& args, long limitMs,
                              const std::function<bool()>& stopNow, const std::vector<std::string>& env) {
    HelperResult r;
    const std::string path = program.string();
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        r.line = "cannot run " + path + ": no pipe";
        return r;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    // Nothing else of the game's goes along (its files, locks and sockets).
    posix_spawn_file_actions_addclosefrom_np(&fa, STDERR_FILENO + 1);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const int err = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    if (err != 0) {
        close(out[0]);
        r.line = "cannot run " + path + ": " + std::strerror(err);
        return r;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    std::string text;
    bool stopped = false;
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        const int n = poll(&p, 1, 50);  // short, to notice the shutdown
        if (n > 0) {
            char buf[512];
            const ssize_t got = read(out[0], buf, sizeof buf);
            if (got > 0) {
                if (text.size() < 4096) text.append(buf, static_cast<std::size_t>(got));
                continue;
            }
            if (got == 0) break;  // the helper is done
        }
        const bool exiting = stopNow && stopNow();
        if (exiting || std::chrono::steady_clock::now() >= end) {
            kill(pid, SIGKILL);
            stopped = true;
            r.line = exiting ? "stopped: the program is exiting" : "stopped: no answer in time";
            break;
        }
    }
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (stopped) return r;
    if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
    r.line = text.substr(0, text.find('\n'));
    return r;
}
#endif

}  // namespace td
