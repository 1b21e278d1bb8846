/*
 * Guards the data folder. A flock tied to an open descriptor keeps other instances out, a sweep
 * clears abandoned temporaries, and log files are opened one path part at a time so that links are
 * noticed. Failure reports share a mutex, one flag for progress and a set of log paths, which
 * together keep a repeated failure quiet until the matching success call.
 */
#include "files/data_dir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include "base/log.h"

namespace td {
namespace fs = std::filesystem;

namespace {
std::string Why(int err) { return std::strerror(err); }

// The holder's process id as it wrote it, or "".
std::string HolderOf(int fd) {
    char buf[32] = {};
    // One byte of the zeroed buffer is held back, so at most 31 are read. "4711\n" gives "4711",
    // while text with anything but digits gives "".
    ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0) return "";
    std::string s(buf, static_cast<size_t>(n));
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s.find_first_not_of("0123456789") == std::string::npos ? s : "";
}
}  // namespace

DataDirLock::~DataDirLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

bool DataDirLock::Acquire(const fs::path& dir, std::string* error) {
    auto fail = [&](const std::string& msg) {
        if (error) *error = msg;
        return false;
    };
    const fs::path file = dir / kFileName;
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && (errno == EROFS || errno == EACCES || errno == EPERM)) {
        // A folder we may not write: an existing lock file can still be locked.
        const int createErr = errno;
        fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            // Returns true with fd_ unchanged, so on a fresh object Held() stays false although
            // the call succeeded.
            NoteDataWriteFailure("cannot create " + file.string() + ": " + Why(createErr));
            return true;
        }
    }
    if (fd < 0) {
        if (errno == ELOOP)
            return fail("data directory " + dir.string() + ": " + file.string() + " is a symbolic link; not used");
        return fail("cannot lock data directory " + dir.string() + ": " + file.string() + ": " + Why(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail("data directory " + dir.string() + ": " + file.string() + " is not a regular file");
    }
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting; a signal just
    // leads to another try.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // Saved first, because reading the holder and closing the file can both change errno.
        const int err = errno;
        const std::string holder = HolderOf(fd);
        ::close(fd);
        if (err == EWOULDBLOCK)
            return fail("data directory " + dir.string() + " is in use by another trackdraw" +
                        (holder.empty() ? "" : " (process " + holder + ")"));
        return fail("cannot lock data directory " + dir.string() + ": " + Why(err));
    }
    // An earlier lock is let go only now that the new one is held, so a call that returns false
    // leaves the object as it was.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    // Who holds it, for the message another instance prints; best effort.
    // Written over the old text and cut only when that was longer: emptying
    // the file first costs the file system far more than the write.
    const std::string pid = std::to_string(::getpid()) + "\n";
    // If the file held "123456\n" and the new text is "789\n", the write leaves "789\n56\n" and
    // the cut to 4 bytes removes the rest. st_size still has the length from before the write.
    if (::pwrite(fd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size()) &&
        st.st_size > static_cast<off_t>(pid.size())) {
        [[maybe_unused]] int cut = ::ftruncate(fd, static_cast<off_t>(pid.size()));
    }
    return true;
}

namespace {
// The names WriteFileAtomic gives ("NAME.tmp." and 12 lowercase hex digits)
// and the fixed one of older versions ("NAME.tmp"), NAME not empty. Matched
// by hand: building a regex for this was a tenth of a millisecond at start-up.
bool IsOurTemporary(std::string_view name) {
    constexpr std::string_view kTmp = ".tmp";
    constexpr std::size_t kSuffix = 13;  // '.' and 12 digits
    const auto plain = [&](std::string_view n) { return n.size() > kTmp.size() && n.ends_with(kTmp); };
    // The size test demands a NAME: "save.tmp" matches, a bare ".tmp" does not.
    if (plain(name)) return true;
    if (name.size() <= kSuffix) return false;
    const std::string_view suffix = name.substr(name.size() - kSuffix);
    if (suffix[0] != '.') return false;
    for (char c : suffix.substr(1))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    // For "save.tmp.0123456789ab" the last 13 characters are the suffix, and what is left,
    // "save.tmp", must pass the plain test. ".tmp.0123456789ab" leaves ".tmp" and is refused.
    return plain(name.substr(0, name.size() - kSuffix));
}
}  // namespace

// Needs the folder's lock because a temporary that another instance is still writing looks the
// same as an abandoned one. A folder that cannot be read ends the loop, and the count so far is
// returned.
int RemoveStaleTemporaries(const fs::path& dir) {
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!IsOurTemporary(name)) continue;
        // is_regular_file follows links, so a link to a regular file needs the second test. An
        // error left in ec here does not end the loop, as increment sets ec anew before the
        // condition reads it.
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        if (::unlink(it->path().c_str()) == 0) ++removed;
    }
    return removed;
}

// Walks `relative` with `at` holding the folder reached so far; each step opens the next part
// relative to it and then closes it. For "logs/a.txt" that means making and opening "logs", then
// opening "a.txt" inside it. The caller owns the descriptor returned.
int OpenBelowForAppend(const fs::path& dir, const fs::path& relative, std::string* error, bool* linkRefused,
                       bool* inTheWay) {
    if (linkRefused) *linkRefused = false;
    if (inTheWay) *inTheWay = false;
    auto fail = [&](const std::string& msg, bool other = false) {
        if (error) *error = msg;
        if (inTheWay) *inTheWay = other;
        return -1;
    };
    // Links in `dir` itself are followed; the no-link rule is for the parts of `relative`.
    int at = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at < 0 && errno == ENOENT) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        at = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (at < 0) {
        const int err = errno;
        return fail("cannot open " + dir.string() + ": " + Why(err));
    }
    fs::path walked = dir;
    std::vector<fs::path> parts(relative.begin(), relative.end());
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string part = parts[i].string();
        walked /= part;
        const bool last = i + 1 == parts.size();
        // A trailing separator appears as an empty last part, so "logs/" is refused like "..".
        if (part.empty() || part == "." || part == "..") {
            ::close(at);
            return fail("not a path below the data directory: " + relative.string());
        }
        int next;
        if (last) {
            next = ::openat(at, part.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        } else {
            // EEXIST says only that the name is taken; the openat below finds out whether it is a
            // folder.
            if (::mkdirat(at, part.c_str(), 0755) != 0 && errno != EEXIST) {
                const int err = errno;
                ::close(at);
                return fail("cannot create " + walked.string() + ": " + Why(err));
            }
            next = ::openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        // Kept before close can overwrite it; it has meaning only when next is negative.
        const int err = errno;
        ::close(at);
        if (next < 0) {
            // O_NOFOLLOW on a link gives ELOOP; on a folder link O_DIRECTORY may say ENOTDIR.
            struct stat st {};
            if (err == ELOOP || (err == ENOTDIR && ::lstat(walked.c_str(), &st) == 0 && S_ISLNK(st.st_mode))) {
                if (linkRefused) *linkRefused = true;
                return fail(walked.string() + " is a symbolic link; not written");
            }
            return fail("cannot open " + walked.string() + ": " + Why(err), err == EISDIR || err == ENOTDIR);
        }
        at = next;
    }
    struct stat st {};
    // Catches a FIFO, which O_RDWR with O_NONBLOCK opens without complaint. An empty `relative`
    // also ends here, since the loop never ran and `at` is still the folder.
    if (::fstat(at, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(at);
        return fail(walked.string() + " is not a regular file; not written", true);
    }
    // Writes block as usual; the flag only kept a fifo from stalling the open.
    ::fcntl(at, F_SETFL, O_APPEND);
    return at;
}

namespace {
std::mutex g_troubleMu;
bool g_troubleReported = false;
std::set<std::string> g_logsReported;
}  // namespace

bool NoteDataWriteFailure(const std::string& error) {
    std::lock_guard lock(g_troubleMu);
    if (g_troubleReported) return false;
    g_troubleReported = true;
    Log::Error("cannot write into the data directory: " + error +
               "; progress is not kept until it can be written (tried again at the next save)");
    return true;
}

void NoteDataWriteSuccess() {
    std::lock_guard lock(g_troubleMu);
    g_troubleReported = false;
}

bool NoteLogWriteFailure(const std::string& file, const std::string& error) {
    std::lock_guard lock(g_troubleMu);
    // The order of the two tests matters: while progress is failing the file is not inserted, so
    // its own line can still be printed once progress can be saved again.
    if (g_troubleReported || !g_logsReported.insert(file).second) return false;
    Log::Error("cannot write into the data directory: " + error + "; its events are not kept until it can be written" +
               " (progress is saved apart from it)");
    return true;
}

void NoteLogWriteSuccess(const std::string& file) {
    std::lock_guard lock(g_troubleMu);
    g_logsReported.erase(file);
}

}  // namespace td
