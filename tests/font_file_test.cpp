/*
 * Writes files of known bytes to a temporary directory, opens them through FontFile::Open and
 * compares what comes back with what was written. Reads go straight through Read at an offset or
 * through SDL_RWops readers made from the same open file. BytesLoaded shows how much was fetched
 * from disk, which tells a block kept in memory from one read again. The other cases cut a file
 * short after opening, or offer paths that Open must refuse with a message.
 */
#include "platform/font_file.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "temp_files.h"

using td::FontFile;

namespace {

std::string Noise(std::size_t n) {
    // A fixed seed gives the same bytes on each run; the cast keeps the low eight bits of each
    // number.
    std::mt19937 rng(7);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

class FontFileTest : public ::testing::Test {
protected:
    std::filesystem::path dir = td_test::TempDir("font_file");
    void TearDown() override { std::filesystem::remove_all(dir); }
};

constexpr std::size_t kB = FontFile::kBlockBytes;

}  // namespace

TEST_F(FontFileTest, ReadsTheFileBytesAnywhere) {
    const std::string bytes = Noise(3 * kB + 123);  // last block short
    td_test::WriteFile(dir / "f.ttf", bytes);
    std::string error;
    auto f = FontFile::Open(dir / "f.ttf", error);
    ASSERT_TRUE(f) << error;
    EXPECT_EQ(f->Size(), bytes.size());
    struct Case {
        std::size_t offset, n, expect;
    };
    // With a size of 3 * kB + 123, a read of 50 from 3 * kB + 100 has 23 bytes left before the
    // end, so it returns 23. A start at or past the end gives 0.
    const Case cases[] = {
        {0, 10, 10},                           // start
        {kB - 5, 10, 10},                      // across one boundary
        {kB / 2, 2 * kB, 2 * kB},              // across two
        {3 * kB + 100, 50, 23},                // clipped at the end
        {bytes.size(), 10, 0},                 // at the end
        {bytes.size() + kB, 10, 0},            // past it
        {0, bytes.size() + 99, bytes.size()},  // the whole file
    };
    for (const Case& c : cases) {
        std::string out(c.n, '\0');
        ASSERT_EQ(f->Read(c.offset, out.data(), c.n), c.expect) << c.offset << "+" << c.n;
        // substr throws when its start is beyond the string, so the offset is clamped for the case
        // that starts kB past the end; both sides are then empty.
        EXPECT_EQ(out.substr(0, c.expect), bytes.substr(std::min(c.offset, bytes.size()), c.expect))
            << c.offset << "+" << c.n;
    }
    EXPECT_EQ(f->BytesLoaded(), bytes.size());  // each block read from the file once
}

TEST_F(FontFileTest, ReadsOnlyTheBlocksAskedFor) {
    td_test::WriteFile(dir / "f.ttf", Noise(10 * kB));
    std::string error;
    auto f = FontFile::Open(dir / "f.ttf", error);
    ASSERT_TRUE(f) << error;
    char c[2];
    // The first two reads fall in block 4; the third takes the last byte of block 0 and the first
    // of block 1. That makes three distinct blocks, so the second read must add nothing to the
    // count.
    f->Read(4 * kB + 7, c, 1);
    f->Read(4 * kB + 9, c, 1);
    f->Read(kB - 1, c, 2);
    EXPECT_EQ(f->BytesLoaded(), 3 * kB);
}

TEST_F(FontFileTest, ReadersKeepTheirOwnPosition) {
    const std::string bytes = Noise(2 * kB + 50);
    td_test::WriteFile(dir / "f.ttf", bytes);
    std::string error;
    auto f = FontFile::Open(dir / "f.ttf", error);
    ASSERT_TRUE(f) << error;
    SDL_RWops* a = f->NewReader();
    SDL_RWops* b = f->NewReader();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(SDL_RWsize(a), static_cast<Sint64>(bytes.size()));
    char buf[8];
    EXPECT_EQ(SDL_RWseek(a, kB - 4, RW_SEEK_SET), static_cast<Sint64>(kB - 4));
    EXPECT_EQ(SDL_RWread(a, buf, 1, 8), 8u);
    EXPECT_EQ(std::string(buf, 8), bytes.substr(kB - 4, 8));
    // Reader a has moved on to kB + 4 by now, yet b still stands at 0.
    EXPECT_EQ(SDL_RWtell(b), 0);
    EXPECT_EQ(SDL_RWread(b, buf, 4, 2), 2u);  // objects, not bytes
    EXPECT_EQ(std::string(buf, 8), bytes.substr(0, 8));
    EXPECT_EQ(SDL_RWseek(a, -10, RW_SEEK_END), static_cast<Sint64>(bytes.size() - 10));
    EXPECT_EQ(SDL_RWread(a, buf, 4, 2), 2u);
    EXPECT_EQ(SDL_RWread(a, buf, 4, 2), 0u);  // two bytes left: no whole object
    EXPECT_LT(SDL_RWseek(a, -1, RW_SEEK_SET), 0);
    EXPECT_EQ(SDL_RWwrite(a, buf, 1, 1), 0u);
    EXPECT_EQ(SDL_RWclose(a), 0);
    EXPECT_EQ(SDL_RWclose(b), 0);
}

// A file cut short after it was opened gives short reads where it ended,
// and the bytes still there where it did not.
TEST_F(FontFileTest, FileCutShortGivesShortReads) {
    const std::string bytes = Noise(4 * kB);
    td_test::WriteFile(dir / "f.ttf", bytes);
    std::string error;
    auto f = FontFile::Open(dir / "f.ttf", error);
    ASSERT_TRUE(f) << error;
    char c;
    ASSERT_EQ(f->Read(0, &c, 1), 1u);  // block 0 in memory before the cut
    // Block 0 stays whole and block 1 keeps 100 bytes, so a read of four blocks stops at kB + 100,
    // and one that starts in block 3 finds nothing.
    ASSERT_EQ(::truncate((dir / "f.ttf").c_str(), static_cast<off_t>(kB + 100)), 0);
    std::string out(4 * kB, '\0');
    EXPECT_EQ(f->Read(0, out.data(), out.size()), kB + 100);
    EXPECT_EQ(out.substr(0, kB + 100), bytes.substr(0, kB + 100));
    EXPECT_EQ(f->Read(3 * kB, out.data(), 10), 0u);
}

TEST_F(FontFileTest, RefusesWhatIsNoFontFile) {
    td_test::WriteFile(dir / "empty.ttf", "");
    // Opening a FIFO to read normally blocks until a writer appears, so a plain open would hang
    // the test instead of failing it.
    ASSERT_EQ(::mkfifo((dir / "fifo.ttf").c_str(), 0600), 0);
    td_test::WriteFile(dir / "huge.ttf", "");
    std::filesystem::resize_file(dir / "huge.ttf", 16 * 1024 * 1024 + 1);  // sparse
    const std::pair<const char*, const char*> cases[] = {
        {"missing.ttf", "no such file"},    {"empty.ttf", "empty"},
        {"fifo.ttf", "not a regular file"},                              // and does not wait for a writer
        {"huge.ttf", "larger than 16 MiB"}, {"", "not a regular file"},  // the folder itself
    };
    for (auto [name, what] : cases) {
        std::string error;
        EXPECT_FALSE(FontFile::Open(dir / name, error)) << name;
        EXPECT_EQ(error, (dir / name).string() + ": " + what);
    }
}
