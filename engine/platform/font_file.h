#pragma once
// A font file read in blocks when FreeType first asks for them. A frame
// draws a few dozen glyphs of a face of several hundred KB, so most of
// the file is never read and its memory never touched. Reads are pread
// calls, not a mapping: a file cut short while the game runs gives
// FreeType a short read (a glyph goes missing), never a SIGBUS.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct SDL_RWops;

namespace td {

class FontFile {
public:
    static constexpr std::size_t kBlockBytes = 16 * 1024;

    // Null and `error` ("<file>: <what>") when the file is missing, not a
    // regular file, empty, or larger than a resource may be.
    static std::unique_ptr<FontFile> Open(const std::filesystem::path& file, std::string& error);
    ~FontFile();
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;

    // The size the file had when opened.
    std::size_t Size() const { return size_; }
    // Copies bytes [offset, offset + n) clipped to Size(); returns how many,
    // fewer than asked when the file has since been cut short or a read failed.
    std::size_t Read(std::size_t offset, void* out, std::size_t n);
    // A reader with a position of its own (one per opened font size),
    // freed by SDL_RWclose. The FontFile must outlive it.
    SDL_RWops* NewReader();
    // Bytes read from the file so far.
    std::size_t BytesLoaded() const { return loadedBytes_; }

private:
    FontFile(int fd, std::size_t size);
    // The bytes of block `b` that are in memory (loading them first).
    std::size_t Block(std::size_t b);

    int fd_;
    std::size_t size_;
    std::unique_ptr<std::uint8_t[]> bytes_;  // left uninitialised: untouched pages cost nothing
    std::vector<std::uint32_t> have_;        // per block: bytes in memory
    std::vector<bool> loaded_;               // per block: read once (a short read is final)
    std::size_t loadedBytes_ = 0;
};

}  // namespace td
