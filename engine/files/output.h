#pragma once
// The one way every program writes a file it is told to write (a picture,
// an events log, a report page, a level file): nothing that is not a plain
// file is ever replaced, and a failure is never quiet.
//   - a regular file or nothing: written to a temporary beside the target,
//     flushed, then renamed over it (a crash leaves old or new, never half);
//   - a character device or FIFO (also through a link, as /dev/stdout is):
//     written to as a stream, never replaced; a FIFO nobody reads is refused
//     instead of blocking;
//   - a folder, a link to anything else, a socket, an empty name, one of the
//     program's own inputs or stored files, anything inside the installed
//     content: refused.
// WriteFileAtomic (files/files.h) is the same routine for the program's own
// stored files, where only a regular file will do.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace td {

struct OutputOptions {
    bool streams = true;         // a device or FIFO target is written as a stream
    bool guarded = true;         // refuse the protected inputs, stored files and folders
    bool makeFolders = false;    // create the target's folder when missing
    bool replaceAtOpen = false;  // a live log: the new file takes the target's place at once
    // Flushed to the disk before it takes its place even when it replaces
    // nothing. Progress must survive a crash; a new picture need not (one
    // that replaces a file is flushed all the same: that file is never lost).
    bool syncNew = true;
    std::string_view what = "";  // "screenshot", "events", ...: starts every message
};

// Files and folders no output may be: inputs and stored files by name (also
// when reached another way, as a hard link or another spelling), folders
// with everything below them. Process-wide; programs add theirs at start.
void ProtectOutputFile(const std::filesystem::path& file);
void ProtectOutputFolder(const std::filesystem::path& folder);
void ClearOutputProtection();  // tests

// Why `file` cannot be an output, or "" when it can.
std::string OutputRefusal(const std::filesystem::path& file, const OutputOptions& opt = {});

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // an uncommitted temporary is removed

    // False with Error() set when the target is refused or cannot be opened.
    bool Open(const std::filesystem::path& file, const OutputOptions& opt = {});
    // Writes all of it; after the first failure every call is false and
    // Error() keeps the first reason.
    bool Write(const void* data, std::size_t n);
    bool Write(std::string_view text) { return Write(text.data(), text.size()); }
    // Flushes and puts the file in place; false with Error() when any write,
    // the flush or the rename failed (the target is then left as it was).
    bool Commit();
    // Drops what was written (the target stays as it was).
    void Abort();

    bool IsOpen() const { return fd_ >= 0; }
    bool IsStream() const { return stream_; }
    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }
    int ErrorNumber() const { return errno_; }  // the system's, 0 for a refusal
    const std::filesystem::path& Target() const { return target_; }

private:
    bool Fail(const std::string& message, int err = 0);
    int fd_ = -1;
    bool stream_ = false;
    bool placed_ = false;  // replaceAtOpen: already renamed into place
    bool sync_ = true;     // flush before the rename, and the folder after it
    std::filesystem::path target_, temp_;
    std::string what_, error_;
    int errno_ = 0;
};

// Open, Write, Commit in one: false with `error` (one line, what and where).
bool WriteOutput(const std::filesystem::path& file, std::string_view bytes, std::string* error,
                 const OutputOptions& opt = {});

}  // namespace td
