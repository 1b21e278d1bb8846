#include "files/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace td {

std::uint64_t MaxFileBytes(FileKind kind) {
    constexpr std::uint64_t KiB = 1024, MiB = 1024 * KiB;
    switch (kind) {
        case FileKind::Settings: return 1 * MiB;
        case FileKind::Resource: return 16 * MiB;
        case FileKind::Sound: return 64 * MiB;
        case FileKind::Script: return 4 * MiB;
        case FileKind::Config: return 64 * KiB;
        case FileKind::Log: return 512 * MiB;
    }
    return 0;
}

std::string SizeText(std::uint64_t bytes) {
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + " bytes";
}

namespace {
FileRead& Fail(FileRead& r, const std::filesystem::path& file, FileRead::Status s, const std::string& what) {
    r.status = s;
    r.text.clear();
    r.what = what;
    r.error = file.string() + ": " + what;
    return r;
}
}  // namespace

OpenedFile OpenChecked(const std::filesystem::path& file, FileKind kind, FileRead& failed) {
    const std::uint64_t cap = MaxFileBytes(kind);
    // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int e = errno;
        if (e == ENOENT)
            Fail(failed, file, FileRead::Status::Missing, "no such file");
        else
            Fail(failed, file, FileRead::Status::ReadError, std::string("cannot open: ") + std::strerror(e));
        return {};
    }
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    if (!statted)
        Fail(failed, file, FileRead::Status::ReadError, std::string("cannot stat: ") + std::strerror(errno));
    else if (!S_ISREG(st.st_mode))
        Fail(failed, file, FileRead::Status::NotRegular, "not a regular file");
    else if (static_cast<std::uint64_t>(st.st_size) > cap)
        Fail(failed, file, FileRead::Status::TooLarge, "larger than " + SizeText(cap));
    else
        return {fd, static_cast<std::uint64_t>(st.st_size)};
    ::close(fd);
    return {};
}

FileRead ReadFile(const std::filesystem::path& file, FileKind kind) {
    FileRead r;
    const OpenedFile opened = OpenChecked(file, kind, r);
    if (opened.fd < 0) return r;
    auto fail = [&](FileRead::Status s, const std::string& what) { return Fail(r, file, s, what); };
    const std::uint64_t cap = MaxFileBytes(kind);
    const int fd = opened.fd;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const std::string larger = "larger than " + SizeText(cap);
    r.text.resize(static_cast<std::size_t>(opened.size));
    std::size_t got = 0;
    for (;;) {
        if (got == r.text.size()) {
            // The end, or a file that grew while read: asked on the stack,
            // since growing the string would copy all that was read.
            if (got > cap) return fail(FileRead::Status::TooLarge, larger);
            char more[4096];
            ssize_t n = ::read(fd, more, sizeof more);
            if (n < 0) {
                if (errno == EINTR) continue;
                return fail(FileRead::Status::ReadError, std::string("cannot read: ") + std::strerror(errno));
            }
            if (n == 0) break;
            r.text.append(more, static_cast<std::size_t>(n));
            got += static_cast<std::size_t>(n);
            continue;
        }
        ssize_t n = ::read(fd, r.text.data() + got, r.text.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(FileRead::Status::ReadError, std::string("cannot read: ") + std::strerror(errno));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > cap) return fail(FileRead::Status::TooLarge, larger);
    r.text.resize(got);
    r.status = FileRead::Status::Ok;
    return r;
}

bool CheckJsonDepth(std::string_view text, std::string& error, int maxDepth) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) {
                error = "nested deeper than " + std::to_string(maxDepth) + " at " + TextPosition(text, i);
                return false;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

std::string TextPosition(std::string_view text, std::size_t byte) {
    std::size_t line = 1, col = 1;
    for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

}  // namespace td
