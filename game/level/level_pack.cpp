#include "level/level_pack.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "files/read_file.h"
#include "level/level_content.h"
#include "level/load_level.h"

namespace td {
namespace {

// Enough for the first frame's record and its neighbours, little to hold.
constexpr std::size_t kPiece = 64 * 1024;

bool Space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The bytes inside a record that the scan must look at: in a string, its
// end, an escape or a line break; outside one, a string's start, nesting and
// line breaks. Everything else is passed over in a tight loop.
struct Stops {
    bool inString[256] = {};
    bool outside[256] = {};
    constexpr Stops() {
        for (unsigned char c : {'"', '\\', '\n'}) inString[c] = true;
        for (unsigned char c : {'"', '{', '[', '}', ']', '\n'}) outside[c] = true;
    }
};
constexpr Stops kStops{};

}  // namespace

LevelPack::LevelPack(std::string name, std::uint64_t size) : name_(std::move(name)), size_(size) {}

LevelPack::~LevelPack() {
    if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<LevelPack> LevelPack::FromText(std::string text, std::string name) {
    std::unique_ptr<LevelPack> pack(new LevelPack(std::move(name), text.size()));
    pack->text_ = std::move(text);
    pack->CheckEnd();
    return pack;
}

std::unique_ptr<LevelPack> LevelPack::FromFile(const std::filesystem::path& file, std::string name,
                                               std::string& error) {
    FileRead failed;
    const OpenedFile opened = OpenChecked(file, FileKind::Resource, failed);
    if (opened.fd < 0) {
        error = failed.error;
        return nullptr;
    }
    std::unique_ptr<LevelPack> pack(new LevelPack(std::move(name), opened.size));
    pack->fd_ = opened.fd;
    pack->CheckEnd();
    return pack;
}

void LevelPack::CheckEnd() {
    // A file cut short is the common corruption, and its end says so at once:
    // the list must close there. Then no record of it is trusted.
    std::string tail;
    const std::uint64_t n = std::min<std::uint64_t>(size_, 256);
    if (!Read(size_ - n, static_cast<std::size_t>(n), tail)) return SetFault("cannot be read");
    while (!tail.empty() && Space(tail.back())) tail.pop_back();
    if (tail.empty() || tail.back() != ']') {
        SetFault("the file ends before the level list is closed");
        records_.clear();
    }
}

bool LevelPack::Read(std::uint64_t at, std::size_t n, std::string& out) const {
    if (fd_ < 0) {
        if (at > text_.size()) return false;
        out.assign(text_, static_cast<std::size_t>(at), n);
        return out.size() == n;
    }
    out.resize(n);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd_, out.data() + got, n - got, static_cast<off_t>(at + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

void LevelPack::SetFault(std::string why) {
    if (!fault_.empty()) return;
    state_ = State::Broken;
    // Broken files are rare: the whole-file reader words the fault exactly
    // as it always has (what and where), at the cost of reading it all.
    std::string all;
    if (Read(0, static_cast<std::size_t>(size_), all)) {
        LevelReadResult tree = ReadLevelsTree(all, name_);
        if (!tree.ok()) {
            fault_ = std::move(tree.error);
            return;
        }
    }
    fault_ = name_ + ": byte " + std::to_string(scanned_) + ": " + why;
}

bool LevelPack::ScanMore(std::size_t want) {
    if (state_ == State::Done || state_ == State::Broken) return false;
    if (scanned_ >= size_) {
        SetFault("the file ends inside the level list");
        return false;
    }
    std::string piece;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size_ - scanned_));
    if (!Read(scanned_, n, piece)) {
        SetFault("cannot be read");
        return false;
    }
    Scan(piece.data(), piece.size(), scanned_, want);
    return state_ != State::Broken;
}

// Follows the array's structure byte by byte: where each record starts and
// ends, nothing more (a record's own faults are its reader's to find).
void LevelPack::Scan(const char* p, std::size_t n, std::uint64_t at, std::size_t want) {
    auto close = [&](std::uint64_t end) {
        open_.end = end;
        records_.push_back(open_);
        state_ = State::AfterValue;
    };
    for (std::size_t i = 0; i < n && state_ != State::Broken; ++i) {
        if (records_.size() >= want) return;  // far enough: the rest waits for a question that needs it
        if (state_ == State::InValue && !scalar_ && !escaped_ && depth_ > 0) {
            const bool* stop = inString_ ? kStops.inString : kStops.outside;
            std::size_t j = i;
            while (j < n && !stop[static_cast<unsigned char>(p[j])]) ++j;
            if (j == n) {
                scanned_ = at + n;
                break;
            }
            i = j;
        }
        const char c = p[i];
        scanned_ = at + i + 1;
        const std::uint64_t here = scanned_ - 1;
        if (c == '\n') {
            ++line_;
            lineStart_ = here + 1;
        }
        switch (state_) {
            case State::Start:
                if (Space(c)) break;
                if (c != '[') return SetFault("expected the level list");
                state_ = State::Value;
                break;
            case State::Value:
                if (Space(c)) break;
                if (c == ']' || c == ',') return SetFault(records_.empty() ? "no level" : "a level is missing");
                open_ = {here, here + 1, line_, static_cast<int>(here - lineStart_) + 1};
                depth_ = c == '{' || c == '[' ? 1 : 0;
                inString_ = c == '"';
                scalar_ = depth_ == 0 && !inString_;
                state_ = State::InValue;
                break;
            case State::InValue:
                if (scalar_) {  // a number or a word: its reader says what is wrong with it
                    if (!Space(c) && c != ',' && c != ']') break;
                    close(here);
                    if (c == ',') state_ = State::Value;
                    if (c == ']') state_ = State::Done;
                } else if (inString_) {
                    if (escaped_)
                        escaped_ = false;
                    else if (c == '\\')
                        escaped_ = true;
                    else if (c == '"')
                        inString_ = false;
                    if (!inString_ && depth_ == 0) close(here + 1);
                } else if (c == '"') {
                    inString_ = true;
                } else if (c == '{' || c == '[') {
                    ++depth_;
                } else if ((c == '}' || c == ']') && --depth_ == 0) {
                    close(here + 1);
                }
                break;
            case State::AfterValue:
                if (Space(c)) break;
                if (c == ',')
                    state_ = State::Value;
                else if (c == ']')
                    state_ = State::Done;
                else
                    return SetFault("expected \",\" or \"]\" after level " + std::to_string(records_.size()));
                break;
            case State::Done:
                if (!Space(c)) return SetFault("text after the level list");
                break;
            case State::Broken: return;
        }
    }
    if (scanned_ >= size_ && state_ != State::Done && state_ != State::Broken)
        SetFault("the file ends inside the level list");
}

bool LevelPack::Has(int index) {
    if (index < 0) return false;
    const auto want = static_cast<std::size_t>(index) + 1;
    while (records_.size() < want)
        if (!ScanMore(want)) break;
    return static_cast<std::size_t>(index) < records_.size();
}

int LevelPack::Count() {
    while (ScanMore(SIZE_MAX)) {}
    return static_cast<int>(records_.size());
}

const Level* LevelPack::Get(int index, std::string& error) {
    if (auto it = read_.find(index); it != read_.end()) return &it->second;
    if (!Has(index)) {
        error = !fault_.empty() ? fault_ : name_ + ": no level " + std::to_string(index + 1);
        return nullptr;
    }
    const Span span = records_[static_cast<std::size_t>(index)];
    std::string text;
    if (!Read(span.begin, static_cast<std::size_t>(span.end - span.begin), text)) {
        error = name_ + ": level " + std::to_string(index + 1) + ": cannot be read";
        return nullptr;
    }
    LevelReadResult read = ReadLevelRecord(text, {index, span.begin, span.line, span.column}, name_);
    if (!read.ok()) {
        error = std::move(read.error);
        return nullptr;
    }
    if (!exists_) exists_ = TemplatesUnderResourceRoot();
    std::vector<Level> one{std::move(read.levels.front())};
    // What the level tool's check refuses: no board could be laid out, or
    // one would never finish (a stop off the board, two paths on one station).
    if (auto problems = RefusedLevelProblems(one, exists_); !problems.empty()) {
        error = name_ + ": level " + std::to_string(index + 1) + ": " + problems.front().reason;
        return nullptr;
    }
    return &read_.emplace(index, std::move(one.front())).first->second;
}

}  // namespace td
