// Reading outside files: only regular files, a cap per kind, JSON nesting
// bounded before a tree is built.
#include "files/read_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "temp_files.h"

using namespace td;
namespace fs = std::filesystem;

using td_test::TempDir;
using td_test::WriteFile;

namespace {

// Feeds ReadFile, CheckJsonDepth and ParseJson with input on both sides of their limits, and
// checks the error text as well as the outcome. The file test builds its cases in a temporary
// directory that it removes at the end, while the JSON tests work on strings alone. Nested
// supplies their depth: Nested(2, "1") gives [[1]].
std::string Nested(int depth, const std::string& inner = "") {
    return std::string(static_cast<size_t>(depth), '[') + inner + std::string(static_cast<size_t>(depth), ']');
}

}  // namespace

TEST(ReadFile, OnlyRegularFilesWithinTheirKindsCap) {
    const fs::path dir = TempDir("read_file");
    const std::uint64_t cap = MaxFileBytes(FileKind::Config);
    WriteFile(dir / "small.json", "{\"a\": 1}");
    // The cap is inclusive: 65536 bytes pass as Config, and one byte more is refused.
    WriteFile(dir / "at_cap", std::string(cap, 'x'));
    WriteFile(dir / "over_cap", std::string(cap + 1, 'x'));
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    // A regular file whose read fails: reading this process's memory at 0.
    fs::create_symlink("/proc/self/mem", dir / "read_fails");
    using S = FileRead::Status;
    struct Case {
        fs::path file;
        S status;
        const char* what;
    } cases[] = {
        {dir / "small.json", S::Ok, ""},
        {dir / "at_cap", S::Ok, ""},
        {dir / "over_cap", S::TooLarge, "larger than 64 KiB"},
        {dir / "missing", S::Missing, "no such file"},
        {dir / "fifo", S::NotRegular, "not a regular file"},  // would block for ever
        {dir / "folder", S::NotRegular, "not a regular file"},
        {"/dev/zero", S::NotRegular, "not a regular file"},  // would never end
        {dir / "read_fails", S::ReadError, "cannot read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        FileRead r = ReadFile(c.file, FileKind::Config);
        EXPECT_EQ(r.status, c.status) << r.error;
        if (c.status == S::Ok) {
            EXPECT_EQ(r.text.size(), fs::file_size(c.file));
        } else {
            EXPECT_TRUE(r.text.empty()) << "no partial text";
            EXPECT_NE(r.what.find(c.what), std::string::npos) << r.what;
            // The what field holds the reason alone, and error puts the path in front of it, so a
            // caller can log error as it is.
            EXPECT_EQ(r.error, c.file.string() + ": " + r.what) << "the line names the file";
        }
    }
    EXPECT_EQ(ReadFile(dir / "small.json", FileKind::Config).text, "{\"a\": 1}");
    // The same 65537 bytes that Config refuses fit well within the 1 MiB allowed for Settings.
    EXPECT_TRUE(ReadFile(dir / "over_cap", FileKind::Settings).ok()) << "the cap is the kind's";
    fs::remove_all(dir);
}

TEST(ReadFile, ReadsPastTheSizeTheFileSystemGives) {
    // /proc says 0 bytes for every file; what lies past that is read to the end.
    std::ifstream in("/proc/cpuinfo", std::ios::binary);
    const std::string expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(expected.size(), 4096u) << "more than one step past the stated size";
    FileRead r = ReadFile("/proc/cpuinfo", FileKind::Resource);
    ASSERT_TRUE(r.ok()) << r.error;
    // A reader that trusted the stated size of 0 would return empty text here and still report
    // success.
    EXPECT_EQ(r.text, expected);
}

TEST(ReadFile, CapsPerKind) {
    // Sizes are printed in binary units, so 1 MiB stands for 1048576 bytes.
    EXPECT_EQ(SizeText(MaxFileBytes(FileKind::Settings)), "1 MiB");
    EXPECT_EQ(SizeText(MaxFileBytes(FileKind::Resource)), "16 MiB");
    EXPECT_EQ(SizeText(MaxFileBytes(FileKind::Sound)), "64 MiB");
    EXPECT_EQ(SizeText(MaxFileBytes(FileKind::Script)), "4 MiB");
    EXPECT_EQ(SizeText(MaxFileBytes(FileKind::Config)), "64 KiB");
    EXPECT_EQ(SizeText(MaxFileBytes(FileKind::Log)), "512 MiB");
}

TEST(JsonDepth, NestingIsBoundedAndStringsDoNotCount) {
    // Objects count towards the depth like arrays: an object around 127 arrays is 128 deep and
    // passes, while one around 128 arrays is 129 deep and fails. With the 500 stray closers, a
    // counter allowed to go negative would reach only -371 after 129 openers and miss the excess.
    struct Case {
        std::string text;
        bool ok;
    } cases[] = {
        {Nested(kMaxJsonDepth), true},
        {Nested(kMaxJsonDepth + 1), false},
        {"{\"a\": " + Nested(kMaxJsonDepth - 1) + "}", true},
        {"{\"a\": " + Nested(kMaxJsonDepth) + "}", false},
        {"[\"" + std::string(1000, '[') + "\"]", true},
        {"[\"\\\"" + std::string(1000, '{') + "\"]", true},          // an escaped quote does not end the string
        {"[\"\\\\\", " + Nested(kMaxJsonDepth) + "]", false},        // an escaped backslash does
        {std::string(500, ']') + Nested(kMaxJsonDepth + 1), false},  // stray closers do not buy depth
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(CheckJsonDepth(c.text, error), c.ok) << c.text.substr(0, 60);
        if (!c.ok) {
            EXPECT_NE(error.find("nested deeper than 128"), std::string::npos) << error;
        }
    }
}

TEST(JsonDepth, ParseRefusesDeepTextAndSaysWhere) {
    nlohmann::json j;
    std::string error;
    // 150,000 deep: the tree's recursive copy would overflow the stack.
    EXPECT_FALSE(ParseJson("{\"size\":\n " + Nested(150000) + "}", j, error));
    EXPECT_EQ(error, "nested deeper than 128 at line 2, column 129");
    EXPECT_FALSE(ParseJson("{\"a\": 1,\n \"b\": }", j, error));
    EXPECT_EQ(error, "not valid JSON at line 2, column 7");
    // Empty text is an error and does not count as a null document.
    EXPECT_FALSE(ParseJson("", j, error));
    EXPECT_NE(error.find("not valid JSON"), std::string::npos);
    // One object and 127 arrays reach exactly 128 levels; the number inside adds none.
    ASSERT_TRUE(ParseJson("{\"a\": " + Nested(kMaxJsonDepth - 1, "1") + "}", j, error)) << error;
    EXPECT_TRUE(j["a"].is_array());
}
