// The shared output writer: what each kind of target becomes, and that a
// failure leaves the target as it was.
#include "files/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "files/files.h"
#include "temp_files.h"

namespace fs = std::filesystem;
using namespace td;

namespace {

// Follows links, and gives an empty string for a file that cannot be opened.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Uses lstat so that a link reports itself and not what it points to. A failed lstat counts as
// "none", and a type not tested for falls through to "file".
std::string Kind(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return "none";
    if (S_ISLNK(st.st_mode)) return "link";
    if (S_ISDIR(st.st_mode)) return "folder";
    if (S_ISFIFO(st.st_mode)) return "fifo";
    if (S_ISCHR(st.st_mode)) return "device";
    return "file";
}

// Counts direct entries only, hidden ones included, so a leftover temporary next to the target
// shows up as one too many.
size_t Entries(const fs::path& dir) {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

struct TargetCase {
    const char* name;
    const char* kind;    // what the target is before and must be after
    bool written;        // the bytes arrive (a file replaced, or a stream)
    const char* reason;  // part of the refusal line, "" when written
};

// The case name also picks the folder and, for "stored" and "content", the protection, so renaming
// a case can change what it tests.
class OutputTargets : public ::testing::TestWithParam<TargetCase> {};

TEST_P(OutputTargets, EachKindOfTargetIsWrittenOrRefusedAndNeverReplaced) {
    const TargetCase c = GetParam();
    // Protection is kept for the whole process, so it is cleared before and after to keep cases
    // independent.
    ClearOutputProtection();
    const fs::path dir = td_test::TempDir(std::string("output_") + c.name);
    const fs::path target = dir / "target";
    const std::string kind = c.kind;
    if (kind == "file") td_test::WriteFile(target, "old contents");
    if (kind == "folder") fs::create_directories(target / "inside");
    if (kind == "link") {
        td_test::WriteFile(dir / "elsewhere", "old contents");
        fs::create_symlink(dir / "elsewhere", target);
    }
    if (kind == "fifo") {
        ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
    }
    // On disk these two look like the "regular" case; only the registered protection makes the
    // write fail.
    if (std::string(c.name) == "stored") ProtectOutputFile(target);
    if (std::string(c.name) == "content") ProtectOutputFolder(dir);

    std::string error;
    const bool ok = WriteOutput(target, "new", &error);
    EXPECT_EQ(ok, c.written) << error;
    // A missing target becomes a regular file; an existing one must keep its kind, so a link or
    // FIFO may not be swapped for a file.
    EXPECT_EQ(Kind(target), kind == "none" ? "file" : kind);
    if (c.written) {
        EXPECT_EQ(ReadAll(target), "new");
    } else {
        EXPECT_NE(error.find(target.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // For the link this reads through to "elsewhere", proving the file behind it is untouched
        // too. The FIFO is left out because opening it here would block with no writer.
        if (kind == "file" || kind == "link") {
            EXPECT_EQ(ReadAll(target), "old contents");
        }
    }
    // The link case holds the link and the file it points to, hence 2. A missing target that was
    // refused would leave 0, and the other cases hold just the target.
    const size_t expected = kind == "link" ? 2 : (kind == "none" && !c.written ? 0 : 1);
    EXPECT_EQ(Entries(dir), expected) << "a temporary was left behind";
    ClearOutputProtection();
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OutputTargets,
                         ::testing::Values(TargetCase{"missing", "none", true, ""},
                                           TargetCase{"regular", "file", true, ""},
                                           TargetCase{"folder", "folder", false, "is a folder"},
                                           TargetCase{"link", "link", false, "is a link"},
                                           TargetCase{"fifo_no_reader", "fifo", false, "nothing reads this FIFO"},
                                           TargetCase{"stored", "file", false, "own inputs or stored files"},
                                           TargetCase{"content", "file", false, "never written"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Output, ADeviceIsAStreamAndItsFailureIsReported) {
    std::string error;
    EXPECT_TRUE(WriteOutput("/dev/null", "anything", &error)) << error;
    EXPECT_EQ(Kind("/dev/null"), "device");
    // On Linux, writes to /dev/full fail with "no space left", which gives a real write error on
    // demand. The check skips this part where the device is absent.
    if (::access("/dev/full", W_OK) == 0) {
        EXPECT_FALSE(WriteOutput("/dev/full", "anything", &error));
        EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
        EXPECT_EQ(Kind("/dev/full"), "device");
    }
    // With streams off, a device that was accepted above is refused.
    OutputOptions fileOnly;
    fileOnly.streams = false;
    EXPECT_FALSE(WriteOutput("/dev/null", "anything", &error, fileOnly));
    EXPECT_NE(error.find("is a device"), std::string::npos) << error;
}

TEST(Output, AFifoWithAReaderIsWrittenAsAStream) {
    const fs::path dir = td_test::TempDir("output_fifo_reader");
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opened non-blocking, since a plain read-only open would wait for a writer that only appears
    // later on this same thread. Keeping it open also holds the bytes in the pipe after the writer
    // closes.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string error;
    EXPECT_TRUE(WriteOutput(fifo, "through", &error)) << error;
    // Zeroed, so the 7 bytes read are followed by a terminator for the string comparison.
    char buf[16] = {};
    EXPECT_EQ(::read(reader, buf, sizeof buf), 7);
    EXPECT_STREQ(buf, "through");
    ::close(reader);
    EXPECT_EQ(Kind(fifo), "fifo");
    fs::remove_all(dir);
}

// Neither another path to the file nor a second hard link gets around the protection, so comparing
// path text would not be enough.
TEST(Output, ProtectionFollowsTheFileNotTheSpelling) {
    ClearOutputProtection();
    const fs::path dir = td_test::TempDir("output_spelling");
    td_test::WriteFile(dir / "settings.json", "{}");
    fs::create_hard_link(dir / "settings.json", dir / "alias.json");
    ProtectOutputFile(dir / "settings.json");
    std::string error;
    // The folder "sub" does not exist beforehand, so the path has to be resolved to its real
    // target even when folders may be created.
    EXPECT_FALSE(WriteOutput(dir / "sub" / ".." / "settings.json", "x", &error, {.makeFolders = true}));
    EXPECT_FALSE(WriteOutput(dir / "alias.json", "x", &error));
    EXPECT_EQ(ReadAll(dir / "settings.json"), "{}");
    // The program's own save is not an output: it writes its stored file.
    EXPECT_TRUE(WriteFileAtomic(dir / "settings.json", "{\"a\":1}", &error)) << error;
    ClearOutputProtection();
    fs::remove_all(dir);
}

TEST(Output, AnUncommittedOutputLeavesTheTargetAsItWas) {
    const fs::path dir = td_test::TempDir("output_abort");
    td_test::WriteFile(dir / "page.html", "whole old page");
    {
        // The inner scope ends the OutputFile's life before the checks; its destructor must
        // discard the partial text and leave no temporary.
        OutputFile out;
        ASSERT_TRUE(out.Open(dir / "page.html"));
        ASSERT_TRUE(out.Write("half a new"));
    }  // dropped without Commit, as a failed run would
    EXPECT_EQ(ReadAll(dir / "page.html"), "whole old page");
    EXPECT_EQ(Entries(dir), 1u);
    fs::remove_all(dir);
}

// With replaceAtOpen the old contents are gone as soon as Open returns, and each write is visible
// in the target before Commit.
TEST(Output, ALiveLogTakesTheTargetsPlaceAtOnce) {
    const fs::path dir = td_test::TempDir("output_live");
    td_test::WriteFile(dir / "events.jsonl", "last run\n");
    OutputFile out;
    ASSERT_TRUE(out.Open(dir / "events.jsonl", {.replaceAtOpen = true}));
    EXPECT_EQ(ReadAll(dir / "events.jsonl"), "");
    ASSERT_TRUE(out.Write("line\n"));
    EXPECT_EQ(ReadAll(dir / "events.jsonl"), "line\n");  // a killed run keeps what it wrote
    EXPECT_TRUE(out.Commit());
    EXPECT_EQ(Entries(dir), 1u);
    fs::remove_all(dir);
}

// An atomic save that renamed a new file into place would replace the device node itself, so the
// kind is checked as well as the refusal.
TEST(Output, AStoredFileIsNeverWrittenOverADevice) {
    std::string error;
    EXPECT_FALSE(WriteFileAtomic("/dev/null", "x", &error));
    EXPECT_EQ(Kind("/dev/null"), "device");
}

}  // namespace
