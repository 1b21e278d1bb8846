// The one-pass level-file reader: records built straight from the text, no
// tree. It only takes text it can read exactly as the tree reader does and
// declines everything else (any error, escapes, non-ASCII strings, keys
// spelt other than the writer spells them, duplicate keys, numbers near a
// range edge), so the tree reader then gives that file's result or error.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "files/read_file.h"
#include "level/level.h"

namespace td {
namespace {

// std::from_chars for float where the standard library has it; otherwise
// strtof, which rounds the same (correctly) on the validated token.
std::from_chars_result FloatFromChars(const char* begin, const char* end, float& out) {
#if defined(__cpp_lib_to_chars)
    return std::from_chars(begin, end, out);
#else
    std::string copy(begin, end);
    char* stop = nullptr;
    errno = 0;
    const float f = std::strtof(copy.c_str(), &stop);
    std::from_chars_result r{begin + (stop - copy.c_str()), std::errc()};
    if (stop == copy.c_str())
        r.ec = std::errc::invalid_argument;
    else if (errno == ERANGE)
        r.ec = std::errc::result_out_of_range;
    else
        out = f;
    return r;
#endif
}

class Scanner {
public:
    explicit Scanner(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    bool File(std::vector<Level>& levels) {
        SkipSpace();
        if (!Take('[')) return false;
        depth_ = 1;
        SkipSpace();
        if (At(']')) return false;  // no level: the tree reader's error
        for (;;) {
            Level& level = levels.emplace_back();
            if (!LevelRec(level)) return false;
            if (!Next(']')) break;
        }
        if (!ok_) return false;
        SkipSpace();
        return p_ == end_;
    }

private:
    // A well-formed number token, split where the conversions need it.
    struct Number {
        const char* begin;
        const char* end;
        const char* mantissaEnd;  // before any exponent
        bool integer;             // no fraction, no exponent
        bool negative;
        int intDigits;
    };

    bool At(char c) const { return p_ < end_ && *p_ == c; }
    bool Take(char c) {
        if (!At(c)) return false;
        ++p_;
        return true;
    }
    void SkipSpace() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    // After a member or element: true at ',' (another follows), false at
    // `close` (consumed) or on anything else (ok_ cleared).
    bool Next(char close) {
        SkipSpace();
        if (Take(',')) {
            SkipSpace();
            return true;
        }
        if (!Take(close)) ok_ = false;
        return false;
    }

    // Plain strings only: a quote, an escape, a control or non-ASCII byte
    // ends the scan.
    bool String(std::string_view& out) {
        if (!Take('"')) return false;
        const char* s = p_;
        while (p_ < end_) {
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                out = std::string_view(s, static_cast<size_t>(p_ - s));
                ++p_;
                return true;
            }
            if (c < 0x20 || c >= 0x7f || c == '\\') return false;
            ++p_;
        }
        return false;
    }

    // `"key"` and its colon, then the space before the value.
    bool Key(std::string_view& key) {
        if (!String(key)) return false;
        SkipSpace();
        if (!Take(':')) return false;
        SkipSpace();
        return true;
    }

    // Opens an object or array; false at the depth bound. `empty` when it
    // closes at once.
    bool Open(char open, char close, bool& empty) {
        if (!Take(open)) return false;
        if (++depth_ > kMaxDepth) return false;
        SkipSpace();
        empty = Take(close);
        if (empty) --depth_;
        return true;
    }

    // Runs `member(key)` for each member of an object; each key at most once
    // (`seen` bits come from `bit(key)`, 0 declines).
    template <typename Bit, typename Member>
    bool Members(Bit&& bit, Member&& member) {
        bool empty = false;
        if (!Open('{', '}', empty)) return false;
        if (empty) return true;
        unsigned seen = 0;
        do {
            std::string_view key;
            if (!Key(key)) return false;
            const unsigned b = bit(key);
            if (b == 0 || (seen & b)) return false;
            seen |= b;
            if (!member(b)) return false;
        } while (Next('}'));
        --depth_;
        return ok_;
    }

    template <typename T, typename One>
    bool List(std::vector<T>& out, One&& one) {
        bool empty = false;
        if (!Open('[', ']', empty)) return false;
        if (empty) return true;
        do {
            if (!one(out.emplace_back())) return false;
        } while (Next(']'));
        --depth_;
        return ok_;
    }

    static bool Digit(char c) { return c >= '0' && c <= '9'; }

    bool NumberToken(Number& n) {
        n.begin = p_;
        n.negative = Take('-');
        const char* digits = p_;
        if (Take('0')) {
        } else if (p_ < end_ && *p_ >= '1' && *p_ <= '9') {
            while (p_ < end_ && Digit(*p_)) ++p_;
        } else {
            return false;
        }
        n.intDigits = static_cast<int>(p_ - digits);
        n.integer = true;
        if (Take('.')) {
            n.integer = false;
            if (!(p_ < end_ && Digit(*p_))) return false;
            while (p_ < end_ && Digit(*p_)) ++p_;
        }
        n.mantissaEnd = p_;
        if (At('e') || At('E')) {
            n.integer = false;
            ++p_;
            if (At('+') || At('-')) ++p_;
            if (!(p_ < end_ && Digit(*p_))) return false;
            while (p_ < end_ && Digit(*p_)) ++p_;
        }
        n.end = p_;
        return true;
    }

    // 18 digits fit both 64-bit integer types the tree reader uses; longer
    // integers it reads as floats.
    static constexpr int kIntegerDigits = 18;

    // As the tree gives it: integers converted from their 64-bit value,
    // others parsed straight to float, correctly rounded. Declines out of
    // range, underflow to zero and subnormals.
    bool Coordinate(float& out) {
        Number n;
        if (!NumberToken(n)) return false;
        if (n.integer) {
            if (n.intDigits > kIntegerDigits) return false;
            std::int64_t v = 0;
            auto r = std::from_chars(n.begin, n.end, v);
            if (r.ec != std::errc() || r.ptr != n.end) return false;
            out = static_cast<float>(v);
            return true;
        }
        float f = 0.0f;
        auto r = FloatFromChars(n.begin, n.end, f);
        if (r.ec != std::errc() || r.ptr != n.end || !std::isfinite(f)) return false;
        if (f == 0.0f) {
            for (const char* c = n.begin; c < n.mantissaEnd; ++c)
                if (*c >= '1' && *c <= '9') return false;
        } else if (std::fabs(f) < std::numeric_limits<float>::min()) {
            return false;
        }
        out = f;
        return true;
    }

    // A path number: an integer within int.
    bool PathNumber(int& out) {
        Number n;
        if (!NumberToken(n) || !n.integer || n.intDigits > kIntegerDigits) return false;
        std::int64_t v = 0;
        auto r = std::from_chars(n.begin, n.end, v);
        if (r.ec != std::errc() || r.ptr != n.end) return false;
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
        out = static_cast<int>(v);
        return true;
    }

    // A number nobody reads must still be one the tree reader takes: not
    // beyond float range. Up to 38 integer digits without exponent cannot be.
    bool SkipNumber() {
        Number n;
        if (!NumberToken(n)) return false;
        if (n.integer) return n.intDigits <= kIntegerDigits;
        if (n.mantissaEnd == n.end && n.intDigits <= 38) return true;
        float f = 0.0f;
        auto r = FloatFromChars(n.begin, n.end, f);
        return r.ec == std::errc() && r.ptr == n.end && std::isfinite(f);
    }

    bool Literal(std::string_view word) {
        if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
        p_ += word.size();
        return true;
    }

    // Any value, checked and dropped.
    bool Skip() {
        if (p_ == end_) return false;
        switch (*p_) {
            case '{': {
                // Nobody reads these members: any keys, repeated or not.
                bool empty = false;
                if (!Open('{', '}', empty)) return false;
                if (empty) return true;
                do {
                    std::string_view key;
                    if (!Key(key) || !Skip()) return false;
                } while (Next('}'));
                --depth_;
                return ok_;
            }
            case '[': {
                bool empty = false;
                if (!Open('[', ']', empty)) return false;
                if (empty) return true;
                do {
                    if (!Skip()) return false;
                } while (Next(']'));
                --depth_;
                return ok_;
            }
            case '"': {
                std::string_view s;
                return String(s);
            }
            case 't': return Literal("true");
            case 'f': return Literal("false");
            case 'n': return Literal("null");
            default: return SkipNumber();
        }
    }

    // A vector object: x, y, z read; the writer's derived fields skipped.
    bool Vector(Vec3& v) {
        return Members(
            [](std::string_view k) -> unsigned {
                if (k == "x") return 1;
                if (k == "y") return 2;
                if (k == "z") return 4;
                if (k == "normalized") return 8;
                if (k == "magnitude") return 16;
                if (k == "sqrMagnitude") return 32;
                return 0;
            },
            [&](unsigned b) {
                if (b == 1) return Coordinate(v.x);
                if (b == 2) return Coordinate(v.y);
                if (b == 4) return Coordinate(v.z);
                return Skip();
            });
    }

    bool StationRec(Station& s) {
        return Members(
            [](std::string_view k) -> unsigned {
                if (k == "type") return 1;
                if (k == "start") return 2;
                if (k == "end") return 4;
                return 0;
            },
            [&](unsigned b) {
                if (b == 1) return PathNumber(s.type);
                return Vector(b == 2 ? s.start : s.end);
            });
    }

    bool ObstacleRec(Obstacle& o) {
        return Members(
            [](std::string_view k) -> unsigned {
                if (k == "type") return 1;
                if (k == "position") return 2;
                return 0;
            },
            [&](unsigned b) {
                if (b == 2) return Vector(o.position);
                std::string_view type;
                if (!String(type) || !IsSafeObstacleType(type)) return false;
                o.type.assign(type);
                return true;
            });
    }

    bool LevelRec(Level& level) {
        return Members(
            [](std::string_view k) -> unsigned {
                if (k == "stations") return 1;
                if (k == "obstacles") return 2;
                if (k == "betweenStations") return 4;
                return 0;
            },
            [&](unsigned b) {
                if (b == 1) return List(level.stations, [this](Station& s) { return StationRec(s); });
                if (b == 2) return List(level.obstacles, [this](Obstacle& o) { return ObstacleRec(o); });
                return List(level.betweenStations, [this](Vec3& v) { return Vector(v); });
            });
    }

    // Well inside the depth check's bound, so nothing taken here fails it.
    static constexpr int kMaxDepth = kMaxJsonDepth / 2;

    const char* p_;
    const char* end_;
    int depth_ = 0;
    bool ok_ = true;
};

}  // namespace

std::optional<std::vector<Level>> ScanLevels(std::string_view text) {
    std::vector<Level> levels;
    Scanner scanner(text);
    if (!scanner.File(levels)) return std::nullopt;
    return levels;
}

}  // namespace td
