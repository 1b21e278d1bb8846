/*
 * Writes a whole file in stages: the bytes go to a sibling temp file, are flushed and closed, and
 * a rename then puts them in place. Each stage that fails before the rename completes builds its
 * message, cleans up and returns false.
 */
#include "engine/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace td {
namespace {
// Reads errno, so call it straight after the failing call, before close or unlink can change it.
std::string ErrnoText(const std::string& what, const std::filesystem::path& p) {
    return what + " " + p.string() + ": " + std::strerror(errno);
}
}  // namespace

bool WriteFileAtomic(const std::filesystem::path& file, std::string_view text, std::string* error) {
    auto fail = [&](const std::string& msg) {
        if (error) *error = msg;
        return false;
    };
    std::error_code ec;
    std::filesystem::path dir = file.parent_path();
    // A bare name such as "save.txt" has no parent, yet the folder is opened below.
    if (dir.empty()) dir = ".";
    std::filesystem::create_directories(dir, ec);
    if (ec) return fail("cannot create " + dir.string() + ": " + ec.message());

    // Same folder, hence normally the same filesystem, which rename needs.
    std::filesystem::path tmp = file;
    tmp += ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail(ErrnoText("cannot create", tmp));
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t w = ::write(fd, p, left);
        if (w < 0) {
            if (errno == EINTR) continue;
            std::string msg = ErrnoText("cannot write", tmp);
            ::close(fd);
            ::unlink(tmp.c_str());
            return fail(msg);
        }
        // A write may take fewer bytes than asked; go on from there.
        p += w;
        left -= static_cast<size_t>(w);
    }
    if (::fsync(fd) != 0) {
        std::string msg = ErrnoText("cannot flush", tmp);
        ::close(fd);
        ::unlink(tmp.c_str());
        return fail(msg);
    }
    if (::close(fd) != 0) {
        std::string msg = ErrnoText("cannot close", tmp);
        ::unlink(tmp.c_str());
        return fail(msg);
    }
    if (::rename(tmp.c_str(), file.c_str()) != 0) {
        std::string msg = ErrnoText("cannot replace", file);
        ::unlink(tmp.c_str());
        return fail(msg);
    }
    // The rename itself must survive a crash too.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: the new contents are already in place.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

}  // namespace td
