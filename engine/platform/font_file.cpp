/*
 * Serves a font's bytes through a buffer filled 16 KB at a time from a descriptor that stays open
 * for the object's life. Open checks the file and hands the descriptor over; Read walks the blocks
 * a range touches and has Block fetch those not yet in memory; NewReader wraps Read as an SDL
 * stream. Readers share the buffer and keep only their own position, so a block fetched through
 * one is there for the others.
 */
#include "platform/font_file.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/read_file.h"

namespace td {

std::unique_ptr<FontFile> FontFile::Open(const std::filesystem::path& file, std::string& error) {
    FileRead failed;
    const OpenedFile opened = OpenChecked(file, FileKind::Resource, failed);
    if (opened.fd < 0) {
        error = failed.error;
        return nullptr;
    }
    // No FontFile exists yet to own the descriptor, so this path closes it itself.
    if (opened.size == 0) {
        ::close(opened.fd);
        error = file.string() + ": empty";
        return nullptr;
    }
    return std::unique_ptr<FontFile>(new FontFile(opened.fd, static_cast<std::size_t>(opened.size)));
}

// The block count rounds up: 40000 bytes make 3 blocks, the last holding 7232. loaded_ takes its
// length from have_, so have_ must stay declared before it.
FontFile::FontFile(int fd, std::size_t size)
    : fd_(fd),
      size_(size),
      bytes_(new std::uint8_t[size]),
      have_((size + kBlockBytes - 1) / kBlockBytes, 0),
      loaded_(have_.size(), false) {}

FontFile::~FontFile() { ::close(fd_); }

std::size_t FontFile::Block(std::size_t b) {
    if (loaded_[b]) return have_[b];
    const std::size_t start = b * kBlockBytes;
    const std::size_t want = std::min(kBlockBytes, size_ - start);
    std::size_t got = have_[b];
    while (got < want) {
        ssize_t n = ::pread(fd_, bytes_.get() + start + got, want - got, static_cast<off_t>(start + got));
        if (n < 0 && errno == EINTR) continue;
        // The block stays unmarked after an error, so the next call reads it again.
        if (n < 0) return got;  // kept for a later try
        if (n == 0) break;      // cut short since it was opened
        got += static_cast<std::size_t>(n);
    }
    loadedBytes_ += got - have_[b];
    have_[b] = static_cast<std::uint32_t>(got);
    loaded_[b] = true;
    return got;
}

std::size_t FontFile::Read(std::size_t offset, void* out, std::size_t n) {
    // Tested before the subtraction below, which would wrap round for an offset past the end.
    if (offset >= size_) return 0;
    n = std::min(n, size_ - offset);
    std::size_t done = 0;
    while (done < n) {
        const std::size_t at = offset + done;
        // A range may cross blocks: 10 bytes from offset 16380 take 4 from block 0 and 6 from
        // block 1.
        const std::size_t b = at / kBlockBytes, in = at % kBlockBytes;
        const std::size_t have = Block(b);
        if (have <= in) break;
        const std::size_t take = std::min(n - done, have - in);
        std::memcpy(static_cast<std::uint8_t*>(out) + done, bytes_.get() + at, take);
        done += take;
        if (have < std::min(kBlockBytes, size_ - b * kBlockBytes)) break;  // a short block ends the data
    }
    return done;
}

namespace {
FontFile* FileOf(SDL_RWops* rw) { return static_cast<FontFile*>(rw->hidden.unknown.data1); }
// The position is kept in the pointer field itself, so a reader needs no allocation beyond the
// SDL_RWops.
std::size_t PosOf(SDL_RWops* rw) { return reinterpret_cast<std::uintptr_t>(rw->hidden.unknown.data2); }
void SetPos(SDL_RWops* rw, std::size_t pos) { rw->hidden.unknown.data2 = reinterpret_cast<void*>(pos); }
}  // namespace

SDL_RWops* FontFile::NewReader() {
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) return nullptr;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = this;
    SetPos(rw, 0);
    rw->size = [](SDL_RWops* c) -> Sint64 { return static_cast<Sint64>(FileOf(c)->Size()); };
    rw->seek = [](SDL_RWops* c, Sint64 offset, int whence) -> Sint64 {
        Sint64 base = whence == RW_SEEK_SET   ? 0
                      : whence == RW_SEEK_CUR ? static_cast<Sint64>(PosOf(c))
                      : whence == RW_SEEK_END ? static_cast<Sint64>(FileOf(c)->Size())
                                              : -1;
        // An unknown whence arrives here as -1. Seeking past the end is allowed; reads from there
        // return 0.
        if (base < 0 || base + offset < 0) return SDL_SetError("font file: bad seek");
        SetPos(c, static_cast<std::size_t>(base + offset));
        return base + offset;
    };
    rw->read = [](SDL_RWops* c, void* ptr, size_t size, size_t maxnum) -> size_t {
        if (size == 0 || maxnum == 0) return 0;
        // Keeps size * maxnum from overflowing.
        if (maxnum > SIZE_MAX / size) maxnum = SIZE_MAX / size;
        const std::size_t got = FileOf(c)->Read(PosOf(c), ptr, size * maxnum);
        SetPos(c, PosOf(c) + got);
        // Only whole items are counted, though the position moves by bytes: 10 bytes read as items
        // of 4 return 2.
        return got / size;
    };
    rw->write = [](SDL_RWops*, const void*, size_t, size_t) -> size_t {
        SDL_SetError("font file: read only");
        return 0;
    };
    rw->close = [](SDL_RWops* c) -> int {
        SDL_FreeRW(c);
        return 0;
    };
    return rw;
}

}  // namespace td
