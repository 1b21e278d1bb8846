/*
 * Writes an 8-bit RGB PNG row by row, so the caller need not hold the whole picture. WritePngRows
 * checks the size, makes the parent folders and opens the file; Encode then asks the callback for
 * rows 0 to height - 1 in order and feeds them through one zlib stream, whose output leaves as a
 * run of IDAT chunks. When a step fails after the file was opened, the partial file is removed.
 */
#include "engine/png.h"

#include <zlib.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "engine/log.h"

namespace td {
namespace {

void Put32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

bool Chunk(std::FILE* f, const char type[4], const std::uint8_t* data, std::size_t n) {
    std::uint8_t head[8];
    Put32(head, static_cast<std::uint32_t>(n));
    std::copy(type, type + 4, head + 4);
    // The checksum covers the type and the data but not the length, so it starts at head + 4.
    uLong crc = crc32(0, head + 4, 4);
    // An empty chunk such as IEND passes a null pointer, for which crc32 would return its initial
    // value and lose the type's sum.
    if (n) crc = crc32(crc, data, static_cast<uInt>(n));
    std::uint8_t tail[4];
    Put32(tail, static_cast<std::uint32_t>(crc));
    return std::fwrite(head, 1, 8, f) == 8 && (n == 0 || std::fwrite(data, 1, n, f) == n) &&
           std::fwrite(tail, 1, 4, f) == 4;
}

struct Deflater {
    z_stream z{};
    bool ok = deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) == Z_OK;
    ~Deflater() {
        if (ok) deflateEnd(&z);
    }
};

bool Encode(std::FILE* f, int width, int height, const std::function<void(int, std::uint8_t*)>& row) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::uint8_t ihdr[13] = {};
    Put32(ihdr, static_cast<std::uint32_t>(width));
    Put32(ihdr + 4, static_cast<std::uint32_t>(height));
    ihdr[8] = 8;  // bits per channel
    ihdr[9] = 2;  // RGB
    if (std::fwrite(kSignature, 1, 8, f) != 8 || !Chunk(f, "IHDR", ihdr, sizeof ihdr)) return false;
    Deflater d;
    if (!d.ok) return false;
    // Three bytes a pixel plus the filter byte: a width of 100 gives 301.
    const std::size_t stride = static_cast<std::size_t>(width) * 3 + 1;
    std::vector<std::uint8_t> line(stride, 0);  // filter byte 0 ("none") first
    std::vector<std::uint8_t> out(1 << 16);
    auto drain = [&](int flush) {
        // A full output buffer means deflate may hold more, so it runs again until some room is
        // left over.
        do {
            d.z.next_out = out.data();
            d.z.avail_out = static_cast<uInt>(out.size());
            if (deflate(&d.z, flush) == Z_STREAM_ERROR) return false;
            const std::size_t n = out.size() - d.z.avail_out;
            if (n && !Chunk(f, "IDAT", out.data(), n)) return false;
        } while (d.z.avail_out == 0);
        return true;
    };
    for (int y = 0; y < height; ++y) {
        row(y, line.data() + 1);
        d.z.next_in = line.data();
        d.z.avail_in = static_cast<uInt>(stride);
        if (!drain(y + 1 == height ? Z_FINISH : Z_NO_FLUSH)) return false;
    }
    return Chunk(f, "IEND", nullptr, 0);
}

}  // namespace

bool WritePngRows(const std::filesystem::path& file, int width, int height,
                  const std::function<void(int, std::uint8_t*)>& row) {
    if (width <= 0 || height <= 0 || width > (1 << 24) || height > (1 << 24)) {
        Log::Error("png: cannot write " + file.string() + ": no picture to write");
        return false;
    }
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    std::FILE* f = std::fopen(file.c_str(), "wb");
    bool ok = f && Encode(f, width, height, row);
    // Buffered bytes may reach the disk only at fclose, so its failure counts as a failed write.
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) {
        if (f) std::filesystem::remove(file, ec);
        Log::Error("png: cannot write " + file.string());
    }
    return ok;
}

}  // namespace td
