// Writing into the player's data folder: temporaries made exclusively and
// cleaned after a crash, one process per folder, logs that never follow a
// link, and a failed save reported once, shown, and retried.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "base/log.h"
#include "files/data_dir.h"
#include "files/files.h"
#include "files/settings.h"
#include "sdk/services.h"

namespace td {
namespace {
namespace fs = std::filesystem;

// Folders below one root per process, removed when the tests end.
fs::path FreshDir(const std::string& name) {
    // A function-local static of this type is destroyed at normal process exit, which removes the
    // tree. The error_code form is used because an exception leaving a destructor would end the
    // program.
    struct Root {
        // The process id keeps test processes running side by side out of each other's folders.
        fs::path path = fs::temp_directory_path() / ("td_datadir_" + std::to_string(::getpid()));
        ~Root() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    };
    static Root root;
    // One counter serves all names, so asking for "plant" twice gives two different folders.
    static int n = 0;
    fs::path d = root.path / (name + "_" + std::to_string(++n));
    // A crashed run skips the cleanup, and a later process can get the same id, so leftovers are
    // cleared before the folder is used.
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}
// The temporary stream closes at the end of the statement, so the content is in the file before
// the next line runs. Opening replaces old content and follows links.
void Put(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
// A missing file reads as an empty string, the same as an empty file, so tests on absence use
// fs::exists instead.
std::string Get(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
// Each comparison adds 0 or 1, so a line that holds the needle twice still counts once.
size_t CountMatching(const std::vector<std::string>& lines, const std::string& needle) {
    size_t n = 0;
    for (const auto& l : lines) n += l.find(needle) != std::string::npos;
    return n;
}

// Whatever sits at the old fixed temporary name, a save neither writes
// through it nor creates the file a dangling link points at.
TEST(DataDirFiles, ASaveNeverWritesThroughWhatIsPlantedAtTheTemporaryName) {
    // Each plant puts something at the temporary name that leads outside the folder. outsideExists
    // says whether the target was there beforehand, which decides between checking its content and
    // checking that it was not created.
    struct Case {
        const char* what;
        std::function<void(const fs::path& tmp, const fs::path& outside)> plant;
        bool outsideExists;
    } cases[] = {
        {"a link to a file",
         [](auto& tmp, auto& outside) {
             Put(outside, "precious");
             fs::create_symlink(outside, tmp);
         },
         true},
        {"a link to nowhere", [](auto& tmp, auto& outside) { fs::create_symlink(outside, tmp); }, false},
        {"a hard link",
         [](auto& tmp, auto& outside) {
             // The target has to exist first, since a hard link is a second name for an existing
             // file.
             Put(outside, "precious");
             fs::create_hard_link(outside, tmp);
         },
         true},
    };
    for (const Case& c : cases) {
        const fs::path dir = FreshDir("plant");
        const fs::path outside = FreshDir("outside") / "victim.txt";
        // Planted before the save, right beside the settings.json that is about to be written.
        c.plant(dir / "settings.json.tmp", outside);
        Settings s(dir / "settings.json");
        s.SetInt("stage_key", 4);
        // Refusing to save would not be enough: the planted entry must not stop the player's
        // progress from being written.
        ASSERT_TRUE(s.Save()) << c.what << ": " << s.SaveError();
        // The absence check uses symlink_status, which does not follow links, so even a dangling
        // link left at that path would count as created.
        if (c.outsideExists)
            EXPECT_EQ(Get(outside), "precious") << c.what;
        else
            EXPECT_FALSE(fs::exists(fs::symlink_status(outside))) << c.what << ": created outside the folder";
        // A new Settings object reads the value back from disk, not from the memory of the one
        // that saved.
        EXPECT_EQ(Settings(dir / "settings.json").GetInt("stage_key"), 4) << c.what;
    }
}

TEST(DataDirFiles, TemporariesAreUniqueAndNoneOutlivesItsSave) {
    const fs::path dir = FreshDir("unique");
    std::string error;
    // The same target is written three times with "0", "1" and "2", so replacing an existing file
    // is covered and the last content must win.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(WriteFileAtomic(dir / "a.json", std::to_string(i), &error)) << error;
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // Comparing the full folder listing shows any temporary left behind, whatever its name.
    EXPECT_EQ(names, std::vector<std::string>{"a.json"});
    EXPECT_EQ(Get(dir / "a.json"), "2");
}

TEST(DataDirFiles, StaleTemporariesOfOursAreRemovedAndNothingElse) {
    const fs::path dir = FreshDir("stale");
    const fs::path outside = FreshDir("stale_out") / "kept.txt";
    Put(outside, "kept");
    Put(dir / "settings.json", "{}");
    Put(dir / "settings.json.tmp", "{\"stage_key\": 9");  // an older version's fixed name
    // The second recognised form: ".tmp." followed by twelve lower-case hex digits.
    Put(dir / "settings.json.tmp.5f3a9c01e2b4", "{\"sta");
    Put(dir / "notes.tmpl", "x");
    // The name fits, but the entry is a link, and the folder below is no regular file either, so
    // both must stay.
    fs::create_symlink(outside, dir / "other.json.tmp");
    fs::create_directories(dir / "folder.tmp");
    EXPECT_EQ(RemoveStaleTemporaries(dir), 2);
    EXPECT_FALSE(fs::exists(dir / "settings.json.tmp"));
    EXPECT_FALSE(fs::exists(dir / "settings.json.tmp.5f3a9c01e2b4"));
    // Looks at the entry itself and not through it, so the link is judged by its own presence.
    for (const char* kept : {"settings.json", "notes.tmpl", "other.json.tmp", "folder.tmp"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir / kept))) << kept;
    EXPECT_EQ(Get(outside), "kept");
}

TEST(DataDirFiles, StaleTemporaryNamesMatchExactly) {
    const fs::path dir = FreshDir("stale_names");
    // A name is ours when it has at least one character and then ".tmp" at the end, or ".tmp." and
    // twelve lower-case hex digits at the end. "..tmp" fits because its first dot is that
    // character, and "x.tmp.5f3a9c01e2b4.tmp" fits by its last four characters.
    const std::vector<std::string> ours{
        "a.tmp", "..tmp", "a.tmp.tmp", "a.tmp.0123456789ab", "x.tmp.5f3a9c01e2b4.tmp", "a.tmp.tmp.abcdefabcdef"};
    // Near misses, each off by one detail: nothing before ".tmp", 11 or 13 digits instead of 12,
    // upper case, a space, a dash for the dot, or twelve letters that are not hex. The file system
    // must tell case apart here, since "a.TMP" and "a.tmp" have to be two files.
    const std::vector<std::string> others{".tmp",
                                          "tmp",
                                          "a.tmp.",
                                          "a.TMP",
                                          ".tmp.0123456789ab",
                                          "a.tmp.0123456789a",
                                          "a.tmp.0123456789abc",
                                          "a.tmp.0123456789AB",
                                          "a.tmp.0123456789ag",  // letters past f: not hex, not ours
                                          "notes.tmp.backupcopyzz",
                                          "a.tmp-0123456789ab",
                                          "a.tmp.01234567 9ab",
                                          "a.tmpl",
                                          "a.json"};
    for (const auto& n : ours) Put(dir / n, "x");
    for (const auto& n : others) Put(dir / n, "x");
    // The count and the two loops below together pin the exact set: nothing missed, nothing extra
    // removed.
    EXPECT_EQ(RemoveStaleTemporaries(dir), static_cast<int>(ours.size()));
    for (const auto& n : ours) EXPECT_FALSE(fs::exists(dir / n)) << n;
    for (const auto& n : others) EXPECT_TRUE(fs::exists(dir / n)) << n;
}

TEST(DataDirFiles, OneProcessHoldsAFolderUntilItLetsGo) {
    const fs::path dir = FreshDir("lock");
    // The old text is longer than a process id, so writing the new id without cutting the file
    // short would leave old digits behind, and the exact comparison below would fail.
    Put(dir / DataDirLock::kFileName, "4000000000123\n");  // a longer id left by an earlier holder
    std::string error;
    // Held by pointer so that reset can destroy it in the middle of the test, which is how the
    // folder is let go.
    auto first = std::make_unique<DataDirLock>();
    ASSERT_TRUE(first->Acquire(dir, &error)) << error;
    EXPECT_EQ(Get(dir / DataDirLock::kFileName), std::to_string(::getpid()) + "\n");
    DataDirLock second;
    // Both locks live in one process, yet the second must be refused. POSIX record locks taken
    // with fcntl do not conflict within a process, so that kind alone would not pass here.
    EXPECT_FALSE(second.Acquire(dir, &error));
    EXPECT_NE(error.find(dir.string()), std::string::npos) << error;
    EXPECT_NE(error.find("in use"), std::string::npos) << error;
    EXPECT_NE(error.find(std::to_string(::getpid())), std::string::npos) << "names the holder: " << error;
    first.reset();
    // An object that was refused once can try again after the holder has gone.
    EXPECT_TRUE(second.Acquire(dir, &error)) << error;
    EXPECT_TRUE(second.Held());

    // A link planted as the lock file is neither followed nor trusted.
    const fs::path linked = FreshDir("lock_link");
    const fs::path outside = FreshDir("lock_out") / "victim";
    Put(outside, "precious");
    fs::create_symlink(outside, linked / DataDirLock::kFileName);
    DataDirLock third;
    EXPECT_FALSE(third.Acquire(linked, &error));
    EXPECT_NE(error.find("link"), std::string::npos) << error;
    EXPECT_EQ(Get(outside), "precious");
}

TEST(DataDirFiles, AppendingRefusesLinksAnywhereBelowTheFolderAndOtherKinds) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& dir, const fs::path& outside)> plant;
        // Whether the refusal must be reported as a link. Other kinds of file are refused too, but
        // with this flag left false.
        bool link;
    } cases[] = {
        {"the file is a link",
         [](auto& dir, auto& outside) {
             fs::create_directories(dir / "analytics");
             fs::create_symlink(outside / "victim", dir / "analytics/events.jsonl");
         },
         true},
        {"its folder is a link",
         [](auto& dir, auto& outside) { fs::create_directory_symlink(outside, dir / "analytics"); }, true},
        {"the file is a fifo",
         [](auto& dir, auto&) {
             fs::create_directories(dir / "analytics");
             // Opening a fifo for writing normally waits until a reader appears, so a plain open
             // would hang here instead of failing.
             ASSERT_EQ(::mkfifo((dir / "analytics/events.jsonl").c_str(), 0644), 0);
         },
         false},
    };
    for (const Case& c : cases) {
        const fs::path dir = FreshDir("append");
        const fs::path outside = FreshDir("append_out");
        Put(outside / "victim", "precious");
        c.plant(dir, outside);
        std::string error;
        bool linkRefused = false;
        int fd = OpenBelowForAppend(dir, "analytics/events.jsonl", &error, &linkRefused);
        EXPECT_EQ(fd, -1) << c.what;
        // Reached with an open descriptor when the expectation above has failed, and then keeps it
        // from leaking into the next case.
        if (fd >= 0) ::close(fd);
        EXPECT_EQ(linkRefused, c.link) << c.what;
        EXPECT_NE(error.find("analytics"), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(Get(outside / "victim"), "precious") << c.what;
        // Following the folder link would have created the log in the outside folder, even with
        // the victim file unchanged.
        EXPECT_FALSE(fs::exists(outside / "events.jsonl")) << c.what;
    }
    const fs::path dir = FreshDir("append_ok");
    std::string error;
    // Neither the "social" folder nor the file exists yet, so a successful call must create both.
    // The caller owns the descriptor and closes it, and the last argument may be left out.
    int fd = OpenBelowForAppend(dir, "social/events.jsonl", &error);
    ASSERT_GE(fd, 0) << error;
    ASSERT_EQ(::write(fd, "x\n", 2), 2);
    ::close(fd);
    EXPECT_EQ(Get(dir / "social/events.jsonl"), "x\n");
}

// The data folder is set for the whole process through Services, so TearDown puts it back to
// empty. Otherwise later tests would go on using this test's folder.
class LogFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = FreshDir("logs");
        outside = FreshDir("logs_out");
        Services::SetDataDir(dir);
    }
    void TearDown() override { Services::SetDataDir({}); }
    fs::path dir, outside;
};

TEST_F(LogFiles, ALinkedLogIsRefusedWithOneLineAndTheFileOutsideIsUntouched) {
    Put(outside / "victim", "precious");
    fs::create_directories(dir / "analytics");
    fs::create_symlink(outside / "victim", dir / "analytics/events.jsonl");
    LogCapture cap;
    // The path is relative to the data folder given to Services in SetUp.
    JsonLinesWriter w("analytics/events.jsonl");
    EXPECT_FALSE(w.Append("{\"a\":1}"));
    // The second append is refused like the first but must add no line, or a log written many
    // times in a session would flood the output.
    EXPECT_FALSE(w.Append("{\"a\":2}"));
    EXPECT_EQ(cap.Lines().size(), 1u);
    // Together with the total of one, this shows that the single line is the one about the link.
    EXPECT_EQ(CountMatching(cap.Lines(), "symbolic link"), 1u);
    EXPECT_EQ(Get(outside / "victim"), "precious");
}

// The data folder is replaced by a plain file after the settings were
// read, so no write can go there: it fails the same way for root as for
// anyone.
void Block(const fs::path& data) {
    fs::remove_all(data);
    // With a plain file in the middle of the path, opening anything below it fails with ENOTDIR.
    // Permission bits would not do, since root ignores them.
    Put(data, "not a folder");
}
// The folder comes back empty, so a later save has to write settings.json anew.
void Unblock(const fs::path& data) {
    fs::remove(data);
    fs::create_directories(data);
}

class FailingSaves : public ::testing::Test {
protected:
    void SetUp() override {
        dir = FreshDir("failing");
        fs::create_directories(dir / "data");
        // The order matters: the settings are read while the folder is still there, and the folder
        // is blocked afterwards, so the fault first shows at a write.
        settings.Load(dir / "data" / "settings.json");
        Block(dir / "data");
        Services::SetDataDir(dir / "data");
        // The record of a failed write is shared by the whole process. It is cleared here so that
        // a failure in an earlier test cannot swallow the first line this one expects, and again
        // in TearDown for the tests that follow.
        NoteDataWriteSuccess();
    }
    void TearDown() override {
        Services::SetDataDir({});
        NoteDataWriteSuccess();
    }
    fs::path dir;
    Settings settings;
};

TEST_F(FailingSaves, OneLineForEveryFailedWriteUntilASaveGoesThroughThenAgain) {
    LogCapture cap;
    JsonLinesWriter log("analytics/events.jsonl");
    settings.SetInt("stage_key", 3);
    // Saves and log writes fail in turn, four in all. They share one fault, the unusable folder,
    // so they share one line.
    EXPECT_FALSE(settings.Save());
    EXPECT_FALSE(log.Append("{}"));
    EXPECT_FALSE(settings.Save());
    EXPECT_FALSE(log.Append("{}"));
    ASSERT_EQ(cap.Lines().size(), 1u) << "two saves and two log lines failed";
    EXPECT_NE(cap.Lines()[0].find((dir / "data").string()), std::string::npos) << cap.Lines()[0];
    EXPECT_TRUE(settings.SaveFailed());
    EXPECT_NE(settings.SaveErrno(), 0);
    EXPECT_NE(settings.SaveError().find((dir / "data").string()), std::string::npos) << settings.SaveError();
    EXPECT_TRUE(settings.Dirty()) << "kept for the retry";

    Unblock(dir / "data");
    // Emptied so that the next count covers the recovery line alone.
    cap.Clear();
    // No value is set in between, so this save succeeds with the change kept from the failed one,
    // and 3 must be found on disk.
    EXPECT_TRUE(settings.Save()) << "retried at the next save";
    EXPECT_FALSE(settings.SaveFailed());
    EXPECT_EQ(settings.SaveError(), "");
    EXPECT_EQ(cap.Lines().size(), 1u) << "one line says it is saved again";
    EXPECT_EQ(Settings(dir / "data" / "settings.json").GetInt("stage_key"), 3);

    // Failing again later is a new fault: a new line.
    Block(dir / "data");
    cap.Clear();
    // The last save went through, so a new value gives this one something to write.
    settings.SetInt("stage_key", 4);
    EXPECT_FALSE(settings.Save());
    EXPECT_EQ(cap.Lines().size(), 1u);
}

// A log that cannot be written while progress saves: one line naming the
// log, however often the two alternate, and it does not say progress is
// lost. Once the log is written again, a later failure is a new line.
TEST(DataWriteTrouble, ALogThatCannotBeWrittenIsOneLineWhileProgressSaves) {
    // Each block puts something at the log's path that cannot be appended to, while the folder
    // around it stays writable. That is what lets settings save and the log fail at the same time.
    struct Case {
        const char* what;
        void (*block)(const fs::path& log);
    } cases[] = {
        {"folder", [](const fs::path& log) { fs::create_directories(log); }},
        {"fifo", [](const fs::path& log) { ASSERT_EQ(::mkfifo(log.c_str(), 0644), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NoteDataWriteSuccess();
        const fs::path data = FreshDir(std::string("log_") + c.what);
        const fs::path logFile = data / "analytics" / "events.jsonl";
        // The parent folder comes first because mkfifo does not create missing folders.
        fs::create_directories(logFile.parent_path());
        c.block(logFile);
        Services::SetDataDir(data);
        Settings settings;
        settings.Load(data / "settings.json");
        LogCapture cap;
        {
            JsonLinesWriter log("analytics/events.jsonl");
            // Each round has a failed log line and then a successful save. If the save cleared the
            // log's fault, three rounds would give three lines instead of one.
            for (int i = 1; i <= 3; ++i) {
                EXPECT_FALSE(log.Append("{}"));
                settings.SetInt("stage_key", i);
                EXPECT_TRUE(settings.Save());
            }
        }
        ASSERT_EQ(cap.Lines().size(), 1u) << (cap.Lines().empty() ? "" : cap.Lines()[1 % cap.Lines().size()]);
        EXPECT_NE(cap.Lines()[0].find(logFile.string()), std::string::npos) << cap.Lines()[0];
        EXPECT_EQ(cap.Lines()[0].find("progress is not kept"), std::string::npos) << cap.Lines()[0];
        EXPECT_EQ(Settings(data / "settings.json").GetInt("stage_key"), 3);

        fs::remove_all(logFile);
        // Each call uses a new writer, so the state of the fault must be kept outside the writer
        // object.
        EXPECT_TRUE(JsonLinesWriter("analytics/events.jsonl").Append("{}"));
        fs::remove_all(logFile);
        // The same obstacle returns after one good write, so the next failure has to be announced
        // again.
        c.block(logFile);
        cap.Clear();
        EXPECT_FALSE(JsonLinesWriter("analytics/events.jsonl").Append("{}"));
        EXPECT_EQ(cap.Lines().size(), 1u) << "failing again after a write is a new fault";
        Services::SetDataDir({});
        fs::remove_all(logFile);
    }
    // Leaves no recorded failure for the tests that run after this one.
    NoteDataWriteSuccess();
}

}  // namespace
}  // namespace td

#include "core/i18n.h"
#include "draw/canvas.h"
#include "scene_fixtures.h"
#include "ui/save_notice.h"

namespace td {
namespace {

// The language and the write failure are both shared by the process. TearDown returns them to
// English and to no failure, because other tests compare English text.
class SaveNoticeTest : public GameSceneTest {
protected:
    void TearDown() override {
        i18n::Init({}, "en");
        GameSceneTest::TearDown();
        NoteDataWriteSuccess();
    }
    SceneObject* Box() { return scene.Find("Menus/SaveNotice/Box"); }
    // Gives an empty string when the label is not found, so a missing notice fails as a text
    // comparison instead of a null access.
    std::string Shown() {
        SceneObject* l = scene.Find("Menus/SaveNotice/Box/Label");
        return l ? l->GetComponent<Text>()->Shown() : "";
    }
};

TEST_F(SaveNoticeTest, AFailedSaveIsShownInTheGameUntilASaveGoesThrough) {
    scene.RunFrames(2);
    ASSERT_NE(Box(), nullptr);
    // The box exists from the start and is merely inactive, so the notice is shown by switching it
    // on.
    EXPECT_FALSE(Box()->ActiveSelf());
    const fs::path dir = FreshDir("notice");
    fs::create_directories(dir / "data");
    // Loaded before the folder is blocked, so it is the save that fails and not the load.
    settings.Load(dir / "data" / "settings.json");
    Block(dir / "data");

    settings.SetInt("stage_key", 1);
    EXPECT_FALSE(settings.Save());
    // The scene has to run before the box is checked, since the notice changes during frames.
    scene.RunFrames(2);
    EXPECT_TRUE(Box()->ActiveInHierarchy());
    // The blocked folder gives ENOTDIR, which has no wording of its own and gets the general
    // reason.
    EXPECT_EQ(Shown(), "Progress can't be saved:\nthe data folder can't be written");

    // The language changes while the notice is up and no new save is made, so the text must be
    // built again from the stored error number.
    i18n::Init(fs::path(TD_BIN_DIR) / "locale", "de");
    scene.RunFrames(1);
    EXPECT_EQ(Shown(), SaveNotice::TextFor(settings.SaveErrno())) << "follows the language";
    // The comparison above would also hold if both sides had stayed English. This line shows that
    // the text was really translated.
    EXPECT_EQ(Shown().find("Progress"), std::string::npos) << Shown();

    Unblock(dir / "data");
    EXPECT_TRUE(settings.Save());
    scene.RunFrames(2);
    EXPECT_FALSE(Box()->ActiveSelf());
}

// Two codes share "read-only" and two share "disk is full", while EIO and ENOTDIR get the general
// reason. The expected words are English, so this relies on the language being reset by the
// fixture above.
TEST(SaveNoticeText, EachKindOfFailureHasItsReason) {
    struct Case {
        int err;
        const char* reason;
    } cases[] = {{EROFS, "read-only"},     {EACCES, "read-only"},     {ENOSPC, "disk is full"},
                 {EDQUOT, "disk is full"}, {EIO, "can't be written"}, {ENOTDIR, "can't be written"}};
    for (const Case& c : cases) {
        const std::string text = SaveNotice::TextFor(c.err);
        // The fixed opening must stand at the very start, and the reason may follow anywhere after
        // it.
        EXPECT_EQ(text.rfind("Progress can't be saved:", 0), 0u) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << c.err << ": " << text;
    }
}

}  // namespace
}  // namespace td
