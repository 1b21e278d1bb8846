#pragma once
// The level file read a record at a time. A launch needs only the level on
// the board, so start-up neither reads nor keeps the whole pack: the array's
// structure (strings and nesting, nothing parsed) is followed only as far as
// a question needs, and a record is read when asked for. Checking every
// level is the level tool's and the tests' work, not each launch's.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "level/level.h"
#include "level/level_content.h"

namespace td {

class LevelPack {
public:
    // `name` labels every error ("Json/level/level").
    static std::unique_ptr<LevelPack> FromText(std::string text, std::string name);
    // Opened as a resource is (a regular file within the size cap); nullptr
    // and `error` when it cannot be.
    static std::unique_ptr<LevelPack> FromFile(const std::filesystem::path& file, std::string name, std::string& error);
    ~LevelPack();

    // Whether record `index` (0-based) exists: follows the file up to it.
    bool Has(int index);
    // Follows the file to its end: the records found before any fault.
    int Count();
    // Record `index` read and checked as the game refuses a level at load:
    // null and one line (file, level, field) in `error` when it cannot be
    // played or the file breaks off before it.
    const Level* Get(int index, std::string& error);
    // The first fault in the file's structure found so far ("" while none).
    const std::string& Fault() const { return fault_; }

private:
    LevelPack(std::string name, std::uint64_t size);
    void CheckEnd();
    // Follows the next piece of the file until `want` records are found;
    // false at its end or a fault.
    bool ScanMore(std::size_t want);
    void Scan(const char* p, std::size_t n, std::uint64_t at, std::size_t want);
    bool Read(std::uint64_t at, std::size_t n, std::string& out) const;
    void SetFault(std::string why);

    struct Span {
        std::uint64_t begin = 0, end = 0;
        int line = 1, column = 1;  // of `begin`, for the record's errors
    };
    enum class State { Start, Value, InValue, AfterValue, Done, Broken };

    std::string name_;
    std::string text_;  // FromText's bytes; the file's stay on disk
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::uint64_t scanned_ = 0;  // bytes followed so far
    State state_ = State::Start;
    int depth_ = 0;
    bool inString_ = false, escaped_ = false, scalar_ = false;
    Span open_;  // the record being followed
    std::uint64_t lineStart_ = 0;
    int line_ = 1;
    std::vector<Span> records_;
    std::map<int, Level> read_;
    TemplateExists exists_;
    std::string fault_;
};

}  // namespace td
