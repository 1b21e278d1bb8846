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
#include <thread>
#endif

namespace td {

HelperProcess::HelperProcess(HelperProcess&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)),
      out_(std::exchange(o.out_, -1)),
      status_(std::exchange(o.status_, -1)),
      answered_(std::exchange(o.answered_, false)),
      error_(std::move(o.error_)) {}

HelperProcess& HelperProcess::operator=(HelperProcess&& o) noexcept {
    if (this != &o) {
        Close();
        pid_ = std::exchange(o.pid_, -1);
        out_ = std::exchange(o.out_, -1);
        status_ = std::exchange(o.status_, -1);
        answered_ = std::exchange(o.answered_, false);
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
    for (int* fd : {&out_, &status_})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    if (pid_ > 0) {
        if (!answered_) kill(pid_, SIGKILL);
        int status = 0;
        pid_t gone;
        while ((gone = waitpid(pid_, &status, answered_ ? WNOHANG : 0)) < 0 && errno == EINTR) {}
        if (gone == 0) {  // it answered and is still unmapping itself: reaped off this thread
            std::thread([pid = pid_] {
                int s = 0;
                while (waitpid(pid, &s, 0) < 0 && errno == EINTR) {}
            }).detach();
        }
    }
    pid_ = -1;
    answered_ = false;
}

HelperResult HelperProcess::Wait(long limitMs, const std::function<bool()>& stopNow) {
    HelperResult r;
    if (pid_ <= 0) {
        r.line = error_;
        return r;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    std::string text;
    int code = -1;  // as given through the status pipe
    bool stopped = false;
    // Its output to the end, then its status (closed at once after its code,
    // or at its exit by one that gives none).
    for (int fd = out_;;) {
        pollfd p{fd, POLLIN, 0};
        const int n = poll(&p, 1, 50);  // short, to notice the shutdown
        if (n > 0) {
            char buf[512];
            const ssize_t got = read(fd, buf, sizeof buf);
            if (got > 0) {
                if (fd == status_)
                    code = static_cast<unsigned char>(buf[0]);
                else if (text.size() < 4096)
                    text.append(buf, static_cast<std::size_t>(got));
                continue;
            }
            if (got == 0) {
                if (fd == out_ && status_ >= 0) {
                    fd = status_;
                    continue;
                }
                break;  // the helper is done
            }
        }
        const bool exiting = stopNow && stopNow();
        if (exiting || std::chrono::steady_clock::now() >= end) {
            kill(pid_, SIGKILL);
            stopped = true;
            r.line = exiting ? "stopped: the program is exiting" : "stopped: no answer in time";
            break;
        }
    }
    for (int* fd : {&out_, &status_})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    if (!stopped && code >= 0) {
        answered_ = true;  // the process is reaped when this is dropped
        r.code = code;
    } else {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
        pid_ = -1;
        if (stopped) return r;
        if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
    }
    r.line = text.substr(0, text.find('\n'));
    return r;
}

HelperProcess StartHelperProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                                 const std::vector<std::string>& env) {
    HelperProcess h;
    const std::string path = program.string();
    int out[2], status[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        h.error_ = "cannot run " + path + ": no pipe";
        return h;
    }
    if (pipe2(status, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        h.error_ = "cannot run " + path + ": no pipe";
        return h;
    }
    constexpr int kStatusFd = STDERR_FILENO + 1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&fa, status[1], kStatusFd);
    // Nothing else of the game's goes along (its files, locks and sockets).
    posix_spawn_file_actions_addclosefrom_np(&fa, kStatusFd + 1);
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
    close(out[1]);
    close(status[1]);
    if (err != 0) {
        close(out[0]);
        close(status[0]);
        h.error_ = "cannot run " + path + ": " + std::strerror(err);
        return h;
    }
    h.pid_ = pid;
    h.out_ = out[0];
    h.status_ = status[0];
    KeepOffThisProcessor(pid);  // the caller may be the game's main thread
    return h;
}
#endif

}  // namespace td
