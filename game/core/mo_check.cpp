#include "core/mo_check.h"

#include <cstdint>
#include <cstring>

namespace td {
namespace {

struct Reader {
    std::string_view b;
    bool swap = false;
    std::uint32_t At(std::uint64_t off) const {
        std::uint32_t v = 0;
        std::memcpy(&v, b.data() + off, 4);
        return swap ? __builtin_bswap32(v) : v;
    }
};

// A table of `n` (length, offset) pairs at `table`: each string inside the
// file and followed by its terminating zero, which gettext relies on.
std::string CheckStrings(const Reader& r, std::uint32_t n, std::uint32_t table, const char* which) {
    const std::uint64_t size = r.b.size();
    if (table % 4 != 0 || table + std::uint64_t{n} * 8 > size)
        return std::string("the ") + which + " table lies outside the file";
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint64_t len = r.At(table + std::uint64_t{i} * 8);
        const std::uint64_t off = r.At(table + std::uint64_t{i} * 8 + 4);
        if (off + len + 1 > size) return std::string(which) + " string " + std::to_string(i) + " lies outside the file";
        if (r.b[off + len] != '\0') return std::string(which) + " string " + std::to_string(i) + " is not terminated";
    }
    return {};
}

bool IsPrime(std::uint32_t v) {
    if (v < 3) return false;  // gettext uses no table below 3
    if (v % 2 == 0) return false;
    for (std::uint64_t d = 3; d * d <= v; d += 2)
        if (v % d == 0) return false;
    return true;
}

}  // namespace

std::string CatalogueProblem(std::string_view bytes) {
    constexpr std::uint32_t kMagic = 0x950412de;
    if (bytes.size() < 28) return "too short for a catalogue (" + std::to_string(bytes.size()) + " bytes)";
    Reader r{bytes};
    if (r.At(0) != kMagic) {
        r.swap = true;
        if (r.At(0) != kMagic) return "not a catalogue (wrong magic number)";
    }
    // Revision 0.0 only: any other minor or major revision makes gettext
    // read tables of system-dependent strings this check does not read.
    if (const std::uint32_t rev = r.At(4); rev != 0)
        return "catalogue revision " + std::to_string(rev >> 16) + "." + std::to_string(rev & 0xffff) +
               " is not supported";
    const std::uint32_t n = r.At(8), orig = r.At(12), trans = r.At(16), hashSize = r.At(20), hash = r.At(24);
    if (std::string p = CheckStrings(r, n, orig, "original"); !p.empty()) return p;
    if (std::string p = CheckStrings(r, n, trans, "translated"); !p.empty()) return p;
    if (hashSize > 0) {
        if (hash % 4 != 0 || hash + std::uint64_t{hashSize} * 4 > bytes.size())
            return "the hash table lies outside the file";
        // An entry names string index + 1 (0: empty).
        bool empty = false;
        for (std::uint32_t i = 0; i < hashSize; ++i) {
            const std::uint32_t e = r.At(hash + std::uint64_t{i} * 4);
            if (e > n) return "hash entry " + std::to_string(i) + " names no string";
            empty = empty || e == 0;
        }
        // gettext probes the table in steps below its size until it meets an
        // empty slot: only a prime size with an empty slot ends every probe.
        if (!IsPrime(hashSize)) return "the hash table's size " + std::to_string(hashSize) + " is not prime";
        if (!empty) return "the hash table has no empty slot";
    }
    return {};
}

}  // namespace td
