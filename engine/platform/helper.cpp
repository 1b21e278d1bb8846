#include "platform/helper.h"

#include "platform/processor.h"

#include <utility>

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

HelperProcess::HelperProcess(HelperProcess&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)), out_(std::exchange(o.out_, -1)), error_(std::move(o.error_)) {}

HelperProcess& HelperProcess::operator=(HelperProcess&& o) noexcept {
    if (this != &o) {
        Close();
        pid_ = std::exchange(o.pid_, -1);
        out_ = std::exchange(o.out_, -1);
        error_ = std::move(o.error_);
    }
    return *this;
}

HelperProcess::~HelperProcess() { Close(); }

#ifdef __EMSCRIPTEN__
void HelperProcess::Close() {}

HelperResult HelperProcess::Wait(long, const std::function<bool()>&) {
    HelperResult r;
    r.line = error_;
    return r;
}

HelperProcess StartHelperProcess(const std::filesystem::path& program, const std::vector<std::string>&,
                                 const std::vector<std::string>&) {
    HelperProcess h;
    h.error_ = "cannot run " + program.string() + ": a page runs no other programs";
    return h;
}
#else
void HelperProcess::Close() {
    if (out_ >= 0) close(out_);
    out_ = -1;
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    }
    pid_ = -1;
}

HelperResult HelperProcess::Wait(long limitMs, const std::function<bool()>& stopNow) {
    HelperResult r;
    if (pid_ <= 0) {
        r.line = error_;
        return r;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    std::string text;
    bool stopped = false;
    for (;;) {
        pollfd p{out_, POLLIN, 0};
        const int n = poll(&p, 1, 50);  // short, to notice the shutdown
        if (n > 0) {
            char buf[512];
            const ssize_t got = read(out_, buf, sizeof buf);
            if (got > 0) {
                if (text.size() < 4096) text.append(buf, static_cast<std::size_t>(got));
                continue;
            }
            if (got == 0) break;  // the helper is done
        }
        const bool exiting = stopNow && stopNow();
        if (exiting || std::chrono::steady_clock::now() >= end) {
            kill(pid_, SIGKILL);
            stopped = true;
            r.line = exiting ? "stopped: the program is exiting" : "stopped: no answer in time";
            break;
        }
    }
    close(out_);
    out_ = -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    pid_ = -1;
    if (stopped) return r;
    if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
    r.line = text.substr(0, text.find('\n'));
    return r;
}

HelperProcess StartHelperProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                                 const std::vector<std::string>& env) {
    HelperProcess h;
    const std::string path = program.string();
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        h.error_ = "cannot run " + path + ": no pipe";
        return h;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    // Nothing else of the game's goes along (its files, locks and sockets).
    posix_spawn_file_actions_addclosefrom_np(&fa, STDERR_FILENO + 1);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int err = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    if (err != 0) {
        close(out[0]);
        h.error_ = "cannot run " + path + ": " + std::strerror(err);
        return h;
    }
    h.pid_ = pid;
    h.out_ = out[0];
    KeepOffThisProcessor(pid);  // the caller may be the game's main thread
    return h;
}
#endif

}  // namespace td
