#include "draw/png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "base/log.h"
#include "files/output.h"

namespace td {
namespace {

void Put32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

bool Chunk(OutputFile& f, const char type[4], const std::uint8_t* data, std::size_t n) {
    std::uint8_t head[8];
    Put32(head, static_cast<std::uint32_t>(n));
    std::copy(type, type + 4, head + 4);
    uLong crc = crc32(0, head + 4, 4);
    if (n) crc = crc32(crc, data, static_cast<uInt>(n));
    std::uint8_t tail[4];
    Put32(tail, static_cast<std::uint32_t>(crc));
    return f.Write(head, 8) && (n == 0 || f.Write(data, n)) && f.Write(tail, 4);
}

constexpr std::uint16_t kLenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                        31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                         33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::uint32_t kBackBits = 0b01000;  // distance 3 is code 2, written bit-reversed

constexpr std::uint32_t Reverse(std::uint32_t v, int n) {
    std::uint32_t r = 0;
    for (int i = 0; i < n; ++i, v >>= 1) r = (r << 1) | (v & 1);
    return r;
}
struct Code {
    std::uint32_t bits = 0;
    int count = 0;
};
// The bits of every literal byte, and of every match length with its extra bits.
struct Tables {
    Code literal[256];
    Code length[259];
    constexpr Tables() : literal(), length() {
        for (std::uint32_t b = 0; b < 256; ++b)
            literal[b] = b < 144 ? Code{Reverse(0x30u + b, 8), 8} : Code{Reverse(0x190u + (b - 144u), 9), 9};
        for (std::uint32_t len = 3; len <= 258; ++len) {
            int c = 28;
            while (kLenBase[c] > len) --c;
            const std::uint32_t sym = 257u + static_cast<std::uint32_t>(c);
            Code code = sym < 280 ? Code{Reverse(sym - 256u, 7), 7} : Code{Reverse(0xC0u + (sym - 280u), 8), 8};
            code.bits |= (len - kLenBase[c]) << code.count;
            code.count += kLenExtra[c];
            length[len] = code;
        }
    }
};
constexpr Tables kTables{};

// Deflate (RFC 1951) with the fixed code and two kinds of match only: the
// same bytes one pixel back, or one row up. Game pictures are flat colour,
// so nearly every byte falls in such a run. zlib's fastest level took
// about 5 ms for a 540x960 frame, this pass under 1 ms; files come out
// about a fifth larger (30-70 KB a frame).
class RunDeflater {
public:
    RunDeflater(std::size_t stride, std::vector<std::uint8_t>& out) : stride_(stride), out_(out) {
        // zlib header: deflate, 32 KB window, fastest; then one fixed-code final block.
        out_.push_back(0x78);
        out_.push_back(0x01);
        Put(0b011, 3);
        const std::size_t d = stride_ <= 32768 ? stride_ : 0;
        if (d) {  // the distance code of one row up, and its extra bits
            int c = 0;
            while (c + 1 < 30 && kDistBase[c + 1] <= d) ++c;
            upBits_ = Reverse(static_cast<std::uint32_t>(c), 5) | (static_cast<std::uint32_t>(d - kDistBase[c]) << 5);
            upCount_ = 5 + kDistExtra[c];
        }
    }

    // One row of `stride_` bytes (filter byte first); `prev` is the row above or null.
    void Row(const std::uint8_t* cur, const std::uint8_t* prev) {
        adler_ = adler32(adler_, cur, static_cast<uInt>(stride_));
        if (!upCount_) prev = nullptr;
        std::size_t j = 0;
        while (j < stride_) {
            const std::size_t room = std::min<std::size_t>(258, stride_ - j);
            std::size_t back = j >= 3 ? Same(cur + j, cur + j - 3, room) : 0;
            std::size_t up = back < room && prev ? Same(cur + j, prev + j, room) : 0;
            if (back >= 3 && back >= up) {
                PutLength(back);
                Put(kBackBits, 5);
                j += back;
            } else if (up >= 3) {
                PutLength(up);
                Put(upBits_, upCount_);
                j += up;
            } else {
                PutLiteral(cur[j++]);
            }
        }
    }

    void Finish() {
        Put(0, 7);  // end of block: symbol 256 is seven zero bits
        for (; bits_ > 0; bits_ -= 8, acc_ >>= 8) out_.push_back(static_cast<std::uint8_t>(acc_));
        bits_ = 0;
        for (int s = 24; s >= 0; s -= 8) out_.push_back(static_cast<std::uint8_t>(adler_ >> s));
    }

private:
    // How many of the first `n` bytes of a and b agree (they may overlap).
    static std::size_t Same(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t x, y;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y) return i + static_cast<std::size_t>(__builtin_ctzll(x ^ y)) / 8;
        }
        while (i < n && a[i] == b[i]) ++i;
        return i;
    }
    void Put(std::uint32_t v, int n) {  // n <= 32
        acc_ |= static_cast<std::uint64_t>(v) << bits_;
        bits_ += n;
        if (bits_ >= 32) {
            const std::uint8_t four[4] = {static_cast<std::uint8_t>(acc_), static_cast<std::uint8_t>(acc_ >> 8),
                                          static_cast<std::uint8_t>(acc_ >> 16), static_cast<std::uint8_t>(acc_ >> 24)};
            out_.insert(out_.end(), four, four + 4);
            acc_ >>= 32;
            bits_ -= 32;
        }
    }
    void PutLiteral(std::uint8_t b) { Put(kTables.literal[b].bits, kTables.literal[b].count); }
    void PutLength(std::size_t len) { Put(kTables.length[len].bits, kTables.length[len].count); }

    std::size_t stride_;
    std::vector<std::uint8_t>& out_;
    std::uint64_t acc_ = 0;
    int bits_ = 0;
    uLong adler_ = adler32(0, nullptr, 0);
    std::uint32_t upBits_ = 0;
    int upCount_ = 0;  // 0: rows too long to reach the one above
};

bool Encode(OutputFile& f, int width, int height, const std::function<void(int, std::uint8_t*)>& row) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::uint8_t ihdr[13] = {};
    Put32(ihdr, static_cast<std::uint32_t>(width));
    Put32(ihdr + 4, static_cast<std::uint32_t>(height));
    ihdr[8] = 8;  // bits per channel
    ihdr[9] = 2;  // RGB
    if (!f.Write(kSignature, 8) || !Chunk(f, "IHDR", ihdr, sizeof ihdr)) return false;
    const std::size_t stride = static_cast<std::size_t>(width) * 3 + 1;
    std::vector<std::uint8_t> rows[2] = {std::vector<std::uint8_t>(stride, 0), std::vector<std::uint8_t>(stride, 0)};
    constexpr std::size_t kIdat = 1 << 16;
    std::vector<std::uint8_t> out;
    out.reserve(kIdat + stride * 2);
    RunDeflater z(stride, out);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* cur = rows[y & 1].data();
        row(y, cur + 1);  // after the filter byte 0 ("none")
        z.Row(cur, y ? rows[(y + 1) & 1].data() : nullptr);
        if (y + 1 == height) z.Finish();
        if (out.size() >= kIdat || y + 1 == height) {
            if (!Chunk(f, "IDAT", out.data(), out.size())) return false;
            out.clear();
        }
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
    OutputOptions opt;
    opt.makeFolders = true;
    opt.what = "png";
    opt.syncNew = false;  // a picture: only one that replaces a file waits for the disk
    OutputFile f;
    const bool ok = f.Open(file, opt) && Encode(f, width, height, row) && f.Commit();
    if (!ok) Log::Error(f.Error().empty() ? "png: cannot write " + file.string() : f.Error());
    return ok;
}

}  // namespace td
