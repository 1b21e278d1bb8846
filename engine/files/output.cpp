/*
 * Writes output in the steps Open, Write, Commit. A regular target is normally built as a
 * temporary beside it and renamed into place by Commit, while a character device or FIFO is
 * written directly. OutputRefusal first judges what stands at the path and, for guarded output,
 * consults program-wide lists of protected files and folders kept under a mutex. The first error
 * sticks and makes the later steps fail, and an OutputFile destroyed or reopened before Commit
 * discards its temporary.
 */
#include "files/output.h"

#include "files/scratch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

namespace td {
namespace fs = std::filesystem;
namespace {

// Device and inode recognise a protected file under another name, such as a hard link. A path that
// did not exist when it was registered has no such numbers and is matched by path alone.
struct Protected {
    fs::path path;  // weakly canonical
    dev_t dev = 0;
    ino_t ino = 0;
    bool known = false;  // dev/ino valid
};

std::mutex g_mu;
std::vector<Protected> g_files, g_folders;

Protected Entry(const fs::path& p) {
    Protected e;
    std::error_code ec;
    // weakly_canonical accepts a path whose end does not exist yet. It is made absolute first
    // because a missing relative name could otherwise stay relative and fail to match an absolute
    // entry.
    e.path = fs::weakly_canonical(fs::absolute(p, ec), ec);
    if (e.path.empty()) e.path = p;
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
        e.dev = st.st_dev;
        e.ino = st.st_ino;
        e.known = true;
    }
    return e;
}

// Compares whole path parts rather than text, so "/data2/x" is not below "/data", but "/data/x"
// is, and so is "/data" itself.
bool Below(const fs::path& p, const fs::path& folder) {
    auto pi = p.begin();
    for (auto fi = folder.begin(); fi != folder.end(); ++fi, ++pi) {
        if (fi->empty()) continue;  // a trailing separator
        if (pi == p.end() || *pi != *fi) return false;
    }
    return true;
}

std::string Prefix(std::string_view what) { return what.empty() ? std::string() : std::string(what) + ": "; }

std::string Sys(const std::string& what, const fs::path& p, int err) {
    return what + " " + p.string() + ": " + std::strerror(err);
}

// What the protection list says about `file` ("" when it may be written).
std::string Guard(const fs::path& file) {
    // Built before the lock is taken, so the mutex is not held during file system calls.
    const Protected t = Entry(file);
    std::lock_guard lock(g_mu);
    for (const Protected& f : g_files)
        if (t.path == f.path || (t.known && f.known && t.dev == f.dev && t.ino == f.ino))
            return file.string() + " is one of the program's own inputs or stored files; not overwritten";
    for (const Protected& d : g_folders)
        if (Below(t.path, d.path)) return file.string() + " is inside " + d.path.string() + ", which is never written";
    return {};
}

}  // namespace

void ProtectOutputFile(const fs::path& file) {
    if (file.empty()) return;
    Protected e = Entry(file);
    std::lock_guard lock(g_mu);
    g_files.push_back(std::move(e));
}

void ProtectOutputFolder(const fs::path& folder) {
    if (folder.empty()) return;
    Protected e = Entry(folder);
    std::lock_guard lock(g_mu);
    g_folders.push_back(std::move(e));
}

void ClearOutputProtection() {
    std::lock_guard lock(g_mu);
    g_files.clear();
    g_folders.clear();
}

// Returns the reason for refusing, or an empty string when the file may be written. It changes
// nothing on disk, and Open relies on it before creating anything.
std::string OutputRefusal(const fs::path& file, const OutputOptions& opt) {
    const std::string pre = Prefix(opt.what);
    if (file.empty()) return pre + "no file name given";
    struct stat st {};
    // lstat sees a link itself; stat would show the file behind it, and the later rename would
    // then replace the link.
    if (::lstat(file.c_str(), &st) != 0) {
        if (errno != ENOENT) return pre + Sys("cannot look at", file, errno);
        const fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
        std::error_code ec;
        if (!opt.makeFolders && !fs::is_directory(dir, ec))
            return pre + "cannot write " + file.string() + ": no folder " + dir.string();
    } else if (S_ISLNK(st.st_mode)) {
        struct stat to {};
        // A dangling link, or one to a regular file or folder, does not count as a stream and is
        // refused whatever the options say.
        const bool streamLink = ::stat(file.c_str(), &to) == 0 && (S_ISCHR(to.st_mode) || S_ISFIFO(to.st_mode));
        if (!streamLink || !opt.streams) return pre + file.string() + " is a link; a link is not replaced";
        return {};  // a stream such as /dev/stdout: written through, not replaced
    } else if (S_ISDIR(st.st_mode)) {
        return pre + file.string() + " is a folder; not replaced";
    } else if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
        if (!opt.streams)
            return pre + file.string() + " is a " + (S_ISFIFO(st.st_mode) ? "FIFO" : "device") +
                   ", not a file; not replaced";
        return {};
    } else if (!S_ISREG(st.st_mode)) {
        return pre + file.string() + " is not a regular file; not replaced";
    }
    // New and regular files get this far; accepted streams returned earlier and are not held
    // against the protection lists.
    if (opt.guarded)
        if (std::string g = Guard(file); !g.empty()) return pre + g;
    return {};
}

OutputFile::~OutputFile() { Abort(); }

bool OutputFile::Fail(const std::string& message, int err) {
    // Later failures are often results of the first, so the first message and number are kept. The
    // constant false lets callers return the call directly.
    if (error_.empty()) {
        error_ = message;
        errno_ = err;
    }
    return false;
}

bool OutputFile::Open(const fs::path& file, const OutputOptions& opt) {
    Abort();
    error_.clear();
    errno_ = 0;
    what_ = Prefix(opt.what);
    target_ = file;
    placed_ = false;
    if (std::string why = OutputRefusal(file, opt); !why.empty()) return Fail(why);

    struct stat st {};
    const bool there = ::stat(file.c_str(), &st) == 0;
    stream_ = there && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode));
    // Replacing a file is flushed regardless of the option, as a crash could otherwise cost the
    // old contents as well as the new. A file that was not there before is flushed only if syncNew
    // asks for it.
    sync_ = opt.syncNew || there;
    if (stream_) {
        // Non-blocking open: a FIFO with no reader fails at once (ENXIO)
        // instead of waiting for ever; writes block as usual afterwards.
        fd_ = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) {
            const int err = errno;
            if (err == ENXIO && S_ISFIFO(st.st_mode))
                return Fail(what_ + "cannot write " + file.string() + ": nothing reads this FIFO", err);
            return Fail(what_ + Sys("cannot write", file, err), err);
        }
        const int flags = ::fcntl(fd_, F_GETFL);
        if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
        // A reader that goes away is a write error to report, not a signal that kills.
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }

    const fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    if (opt.makeFolders) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec)
            return Fail(
                what_ + "cannot write " + file.string() + ": cannot create " + dir.string() + ": " + ec.message(),
                ec.value());
    }
    // A unique name opened with O_EXCL | O_NOFOLLOW: whatever else sits in
    // the folder (a planted link, a stale temporary) is never written. The
    // name's form is what the data folder's sweep removes after a crash.
    static std::atomic<unsigned> counter{0};
    // Only a name already taken earns another try; any other error would hit the next name too.
    for (int attempt = 0; fd_ < 0 && attempt < 64; ++attempt) {
        const std::uint64_t bits = (static_cast<std::uint64_t>(std::random_device{}()) << 20) ^
                                   (static_cast<std::uint64_t>(::getpid()) << 8) ^ counter.fetch_add(1);
        char suffix[16];
        // The mask keeps 48 bits, exactly 12 hex digits: 0x2a becomes "00000000002a".
        std::snprintf(suffix, sizeof suffix, "%012llx", static_cast<unsigned long long>(bits & 0xffffffffffffULL));
        temp_ = file;
        temp_ += std::string(".tmp.") + suffix;
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ >= 0) AddScratch(temp_);
    if (fd_ < 0) {
        const int err = errno;
        const fs::path tried = temp_;
        temp_.clear();
        return Fail(what_ + Sys("cannot create", tried, err), err);
    }
    // Puts the still empty file in place now; later writes reach it through the same descriptor.
    // The old contents are gone from here on, and with temp_ cleared, Abort no longer removes
    // anything. The target is judged again because it may have changed since the first look.
    if (opt.replaceAtOpen) {
        if (std::string why = OutputRefusal(file, opt); !why.empty()) {
            Abort();
            return Fail(why);
        }
        if (::rename(temp_.c_str(), file.c_str()) != 0) {
            const int err = errno;
            Abort();
            return Fail(what_ + Sys("cannot replace", file, err), err);
        }
        placed_ = true;
        DropScratch(temp_);
        temp_.clear();
    }
    return true;
}

bool OutputFile::Write(const void* data, std::size_t n) {
    if (!error_.empty()) return false;
    if (fd_ < 0) return Fail(what_ + "cannot write " + target_.string() + ": not open");
    const char* p = static_cast<const char*>(data);
    // write may take only part: if 4 of 10 bytes go out, p moves on by 4 and the remaining 6 are
    // tried next.
    while (n > 0) {
        const ssize_t w = ::write(fd_, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return Fail(what_ + Sys("cannot write", target_, errno), errno);
        }
        // Treated as an error, since trying again could loop for ever.
        if (w == 0) return Fail(what_ + "cannot write " + target_.string() + ": nothing was written", EIO);
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool OutputFile::Commit() {
    // A second Commit after a successful one ends here too, because fd_ is already -1.
    if (fd_ < 0) return error_.empty() ? Fail(what_ + "cannot write " + target_.string() + ": not open") : false;
    if (!error_.empty()) {
        Abort();
        return false;
    }
    // Flushed before the rename, so that after a crash the target's name does not lead to data
    // that never reached the disk.
    if (!stream_ && sync_ && ::fsync(fd_) != 0) {
        const int err = errno;
        Abort();
        return Fail(what_ + Sys("cannot flush", target_, err), err);
    }
    const int fd = fd_;
    // Cleared before close, so that Abort cannot close the same number again if close reports an
    // error.
    fd_ = -1;
    if (::close(fd) != 0) {
        const int err = errno;
        Abort();
        return Fail(what_ + Sys("cannot write", target_, err), err);
    }
    if (stream_ || placed_) return true;
    // The target may have changed kind since it was opened: still never
    // rename over anything but a regular file.
    struct stat st {};
    if (::lstat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        Abort();
        return Fail(what_ + target_.string() + " is no longer a regular file; not replaced");
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int err = errno;
        Abort();
        return Fail(what_ + Sys("cannot replace", target_, err), err);
    }
    DropScratch(temp_);
    // Without this the destructor's Abort would still try to unlink the old temporary name.
    temp_.clear();
    if (!sync_) return true;
    // The rename itself must survive a crash too.
    const fs::path dir = target_.parent_path().empty() ? fs::path(".") : target_.parent_path();
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failing to open or flush the folder does not fail the Commit, as the new file is already in
    // place.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

// Works in any state and does nothing the second time, since fd_ and temp_ are reset. error_ is
// left alone so the caller can still read it.
void OutputFile::Abort() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        DropScratch(temp_);
    }
    temp_.clear();
}

bool WriteOutput(const fs::path& file, std::string_view bytes, std::string* error, const OutputOptions& opt) {
    OutputFile out;
    // When a step fails, the destructor of `out` removes the temporary on return.
    if (out.Open(file, opt) && out.Write(bytes) && out.Commit()) return true;
    if (error) *error = out.Error();
    return false;
}

}  // namespace td
