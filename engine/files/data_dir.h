#pragma once
// The player's data folder: one process at a time, temporaries a crash left
// behind removed, logs opened without following links, and write failures
// reported as one line rather than one per write.
#include <filesystem>
#include <string>

namespace td {

// An exclusive lock (flock) on "<dir>/.lock", held until destroyed or the
// process ends (a kill releases it as well).
class DataDirLock {
public:
    DataDirLock() = default;
    ~DataDirLock();
    DataDirLock(const DataDirLock&) = delete;
    DataDirLock& operator=(const DataDirLock&) = delete;

    // False, with `error` naming the folder, when another process holds the
    // lock. A folder where the lock file cannot be made (read-only) is
    // taken unlocked, since nothing can be written there anyway: the write
    // failure is reported and true returned.
    bool Acquire(const std::filesystem::path& dir, std::string* error);
    bool Held() const { return fd_ >= 0; }

    static constexpr const char* kFileName = ".lock";

private:
    int fd_ = -1;
};

// Removes what WriteFileAtomic leaves in `dir` when it is killed half-way:
// regular files named "<name>.tmp" or "<name>.tmp.<suffix>" (links and
// other kinds are not ours and stay). Call while holding the folder's lock.
// Returns how many were removed.
int RemoveStaleTemporaries(const std::filesystem::path& dir);

// Opens `dir`/`relative` for reading and appending, creating it and its
// folders. No part of `relative` is followed when it is a symbolic link, and
// only a regular file is opened. Returns the descriptor, or -1 with `error`
// (what and where), `linkRefused` set when a link was in the way and
// `inTheWay` when something else stands where the file or one of its folders
// belongs (a folder, a FIFO, a file for a folder), not a fault of `dir`.
int OpenBelowForAppend(const std::filesystem::path& dir, const std::filesystem::path& relative, std::string* error,
                       bool* linkRefused = nullptr, bool* inTheWay = nullptr);

// The first failure to write progress into the data folder prints one line;
// later ones stay quiet until NoteDataWriteSuccess() (a save went through).
// Returns true when it printed. Thread-safe.
bool NoteDataWriteFailure(const std::string& error);
void NoteDataWriteSuccess();
// The same for one log file of the folder (by its path), which loses only
// its own lines: one line until NoteLogWriteSuccess(file). Quiet while
// progress fails too, whose line already says the folder cannot be written.
bool NoteLogWriteFailure(const std::string& file, const std::string& error);
void NoteLogWriteSuccess(const std::string& file);

}  // namespace td
