#include "files/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace td {
namespace {
std::string ErrnoText(const std::string& what, const std::filesystem::path& p) {
    return what + " " + p.string() + ": " + std::strerror(errno);
}
}  // namespace

bool WriteFileAtomic(const std::filesystem::path& file, std::string_view text, std::string* error, int* errnum) {
    auto fail = [&](const std::string& msg, int err) {
        if (error) *error = msg;
        if (errnum) *errnum = err;
        return false;
    };
    std::error_code ec;
    std::filesystem::path dir = file.parent_path();
    if (dir.empty()) dir = ".";
    std::filesystem::create_directories(dir, ec);
    if (ec) return fail("cannot create " + dir.string() + ": " + ec.message(), ec.value());

    // A unique name opened with O_EXCL | O_NOFOLLOW: whatever else sits in
    // the folder (a planted link, a stale temporary) is never written.
    static std::atomic<unsigned> counter{0};
    std::filesystem::path tmp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 64; ++attempt) {
        std::uint64_t bits = (static_cast<std::uint64_t>(std::random_device{}()) << 20) ^
                             (static_cast<std::uint64_t>(::getpid()) << 8) ^ counter.fetch_add(1);
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%012llx", static_cast<unsigned long long>(bits & 0xffffffffffffULL));
        tmp = file;
        tmp += std::string(".tmp.") + suffix;
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        const int err = errno;
        return fail(ErrnoText("cannot create", tmp), err);
    }
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t w = ::write(fd, p, left);
        if (w < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            std::string msg = ErrnoText("cannot write", tmp);
            ::close(fd);
            ::unlink(tmp.c_str());
            return fail(msg, err);
        }
        p += w;
        left -= static_cast<size_t>(w);
    }
    if (::fsync(fd) != 0) {
        const int err = errno;
        std::string msg = ErrnoText("cannot flush", tmp);
        ::close(fd);
        ::unlink(tmp.c_str());
        return fail(msg, err);
    }
    if (::close(fd) != 0) {
        const int err = errno;
        std::string msg = ErrnoText("cannot close", tmp);
        ::unlink(tmp.c_str());
        return fail(msg, err);
    }
    if (::rename(tmp.c_str(), file.c_str()) != 0) {
        const int err = errno;
        std::string msg = ErrnoText("cannot replace", file);
        ::unlink(tmp.c_str());
        return fail(msg, err);
    }
    // The rename itself must survive a crash too.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

}  // namespace td
