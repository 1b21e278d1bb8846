// Settings, dispatcher, callback fields, resource paths.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/event.h"
#include "base/log.h"
#include "files/resources.h"
#include "files/settings.h"
#include "scene/dispatcher.h"
#include "temp_files.h"

using namespace td;
namespace fs = std::filesystem;

using td_test::TempDir;
using td_test::WriteFile;

namespace {
// Exercises the settings store, log, dispatcher, events and resource lookup through their public
// calls, on real files in temporary folders. The settings tests put a file in place, load it
// through a Settings object, save, then check the disk or what a second object reads. Where log
// lines are counted, the LogCapture is created before the call that logs them. Resources keeps its
// root in static state, so a test that moves the root sets it back as its last step.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // The empty braces are the end-of-stream iterator. A file that cannot be opened gives an empty
    // string, so callers that must tell missing from empty check existence separately.
    return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

TEST(Settings, SaveAndReloadKeepsTypes) {
    auto dir = TempDir("settings");
    {
        Settings s(dir / "settings.json");
        // Asking for a missing key returns 0 and must not create it, which is why HasKey is
        // checked after the read.
        EXPECT_EQ(s.GetInt("stage_key"), 0);
        EXPECT_FALSE(s.HasKey("stage_key"));
        s.SetInt("stage_key", 7);
        s.SetString("campaign", "spring \"sale\"");
        ASSERT_TRUE(s.Save());
    }
    Settings s(dir / "settings.json");
    EXPECT_EQ(s.GetInt("stage_key"), 7);
    EXPECT_EQ(s.GetString("campaign"), "spring \"sale\"");
    EXPECT_EQ(s.GetString("stage_key", "def"), "def") << "an integer is not a string";
    EXPECT_FALSE(fs::exists(dir / "settings.json.tmp"));
}

// A save of what the file already holds leaves it alone (a short run's exit
// does not wait for the disk); a change, or a file removed or replaced
// behind the store's back, is written.
TEST(Settings, ASaveWritesOnlyWhatTheFileDoesNotHold) {
    auto dir = TempDir("settings_same");
    const fs::path file = dir / "settings.json";
    {
        Settings s(file);
        s.SetInt("stage_key", 3);
        ASSERT_TRUE(s.Save());
    }
    // Inode plus change time catches both ways of writing: a rename over the file changes the
    // inode, a write in place moves the change time. The check inside is an EXPECT because ASSERT
    // cannot be used in a lambda that returns a value.
    auto stamp = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(file.c_str(), &st), 0);
        return std::to_string(st.st_ino) + ":" + std::to_string(st.st_ctim.tv_sec) + "." +
               std::to_string(st.st_ctim.tv_nsec);
    };
    Settings s(file);
    const std::string first = stamp();
    ASSERT_TRUE(s.Save());
    EXPECT_EQ(stamp(), first) << "nothing changed, nothing written";

    s.SetInt("stage_key", 4);
    ASSERT_TRUE(s.Save());
    EXPECT_NE(stamp(), first);
    EXPECT_EQ(Settings(file).GetInt("stage_key"), 4);

    WriteFile(dir / "other.json", "{\"stage_key\": 1}");
    // The path now leads to a file holding 1 while s still holds 4. No setter has been called
    // since the last save, so Save has to look at the file itself to know it must write.
    fs::rename(dir / "other.json", file);  // replaced behind its back
    ASSERT_TRUE(s.Save());
    EXPECT_EQ(Settings(file).GetInt("stage_key"), 4);

    fs::remove(file);
    ASSERT_TRUE(s.Save());
    EXPECT_EQ(Settings(file).GetInt("stage_key"), 4);
}

TEST(Settings, CrashBetweenWriteAndRenameKeepsLastSave) {
    auto dir = TempDir("settings_crash");
    {
        Settings s(dir / "settings.json");
        s.SetInt("stage_key", 3);
        ASSERT_TRUE(s.Save());
    }
    // A half-written temp file left by a crash before the rename.
    WriteFile(dir / "settings.json.tmp", "{\"stage_key\": 9");
    // Reading 9 here would mean the leftover temp file had been picked up. The save below also
    // shows that the leftover does not block later saves.
    Settings s(dir / "settings.json");
    EXPECT_EQ(s.GetInt("stage_key"), 3);
    s.SetInt("stage_key", 4);
    ASSERT_TRUE(s.Save());
    Settings again(dir / "settings.json");
    EXPECT_EQ(again.GetInt("stage_key"), 4);
}

// A newer version may have written fields of other types: they are kept
// and written back; reading a field with the wrong type is one line, once.
TEST(Settings, OtherFieldsAreKeptAndAWrongTypedOneIsIgnoredWithOneLine) {
    auto dir = TempDir("settings_other");
    WriteFile(dir / "settings.json", R"({"stage_key": 1.5, "level": 4, "new_feature": {"on": [true]}})");
    LogCapture cap;
    Settings s(dir / "settings.json");
    EXPECT_FALSE(fs::exists(dir / "settings.json.bad"));
    EXPECT_EQ(s.GetInt("level", 0), 4) << "the rest is read";
    EXPECT_EQ(s.GetInt("stage_key", 0), 0);
    EXPECT_EQ(s.GetInt("stage_key", 0), 0);
    EXPECT_EQ(s.GetString("level", "x"), "x");
    // Three reads had the wrong type, stage_key twice as an integer and level once as a string,
    // but they concern two keys, so two lines.
    EXPECT_EQ(cap.Lines().size(), 2u) << "one line per wrong-typed key, once";
    EXPECT_TRUE(cap.Contains("\"stage_key\" is not an integer"));
    // The change makes Save really write, so the text checked below comes from the store and is
    // not just the untouched input.
    s.SetInt("level", 5);
    ASSERT_TRUE(s.Save());
    const std::string text = ReadFile(dir / "settings.json");
    EXPECT_NE(text.find("\"new_feature\""), std::string::npos) << text;
    EXPECT_NE(text.find("1.5"), std::string::npos) << text;
}

TEST(Settings, CorruptFilesAreSetAside) {
    // The third text is valid JSON but not an object. The last is built with a count because a
    // literal would end at its first zero byte.
    const std::string bad[] = {"garbage{{", "", "[1,2]", std::string(16, '\0')};
    for (const std::string& text : bad) {
        auto dir = TempDir("settings_bad");
        WriteFile(dir / "settings.json", text);
        LogCapture cap;
        Settings s(dir / "settings.json");
        EXPECT_EQ(s.GetInt("stage_key", 0), 0);
        EXPECT_TRUE(fs::exists(dir / "settings.json.bad")) << text;
        EXPECT_TRUE(cap.Contains("settings.json")) << "the warning names the file";
        s.SetInt("stage_key", 1);
        ASSERT_TRUE(s.Save());
        // Compared after the save, so it also shows that writing a new settings.json leaves the
        // set-aside copy alone.
        EXPECT_EQ(ReadFile(dir / "settings.json.bad"), text) << "the bad file is kept as it was";
    }
}

TEST(Settings, ASecondCorruptFileDoesNotReplaceTheFirst) {
    auto dir = TempDir("settings_bad2");
    WriteFile(dir / "settings.json", "first{");
    { Settings s(dir / "settings.json"); }
    WriteFile(dir / "settings.json", "second{");
    { Settings s(dir / "settings.json"); }
    EXPECT_EQ(ReadFile(dir / "settings.json.bad"), "first{");
    // The first load took the name .bad for "first{", so the second load has to move on to .bad.1.
    EXPECT_EQ(ReadFile(dir / "settings.json.bad.1"), "second{");
}

// A read error is not corruption: the file may hold the player's progress.
TEST(Settings, AFileThatCannotBeReadIsLeftAsItIsAndNeverSavedOver) {
    // Each make builds something unreadable at the given path, and why is text that ReadError must
    // contain. In the "too large" case the padding alone is 1 << 20 = 1048576 bytes, so the JSON
    // around it takes the file past 1 MiB although it is well formed.
    struct Case {
        const char* name;
        void (*make)(const fs::path&);
        const char* why;
    } cases[] = {
        {"fifo", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "not a regular file"},
        {"folder", [](const fs::path& f) { fs::create_directory(f); }, "not a regular file"},
        {"too large",
         [](const fs::path& f) { WriteFile(f, "{\"stage_key\": 5, \"pad\": \"" + std::string(1 << 20, 'x') + "\"}"); },
         "larger than 1 MiB"},
        {"read error", [](const fs::path& f) { fs::create_symlink("/proc/self/mem", f); }, "cannot read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dir = TempDir("settings_unreadable");
        const fs::path file = dir / "settings.json";
        c.make(file);
        // symlink_status does not follow links, so a save that replaced the link with a regular
        // file would show as a changed type.
        const auto before = fs::symlink_status(file).type();
        // Only regular files are read here: opening the fifo would block until a writer came.
        const std::string bytes = fs::is_regular_file(fs::symlink_status(file)) ? ReadFile(file) : "";
        LogCapture cap;
        Settings s;
        EXPECT_FALSE(s.Load(file));
        EXPECT_NE(s.ReadError().find(file.string()), std::string::npos) << s.ReadError();
        EXPECT_NE(s.ReadError().find(c.why), std::string::npos) << s.ReadError();
        EXPECT_EQ(cap.Lines().size(), 1u);
        s.SetInt("stage_key", 1);
        EXPECT_FALSE(s.Save());
        EXPECT_EQ(fs::symlink_status(file).type(), before);
        if (!bytes.empty()) {
            EXPECT_EQ(ReadFile(file), bytes);
        }
        // The one entry is the original, so neither a .bad nor a .tmp file was left beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "nothing set aside";
    }
}

TEST(Log, EveryMessageStaysOneLine) {
    LogCapture cap;
    Log::Error("type \"a\nb\x1b[2J\" unknown");
    ASSERT_EQ(cap.Lines().size(), 1u);
    const std::string& line = cap.Lines()[0];
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << "no terminal control bytes";
    EXPECT_NE(line.find("unknown"), std::string::npos);
}

TEST(Dispatcher, ManyThreadsEachInOrder) {
    Dispatcher d;
    constexpr int kThreads = 6, kEach = 2000;
    // Sized before the threads start, so no element moves. The pushes need no lock because the
    // actions run in this thread's Drain calls, not in the producers.
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> ts;
    for (int t = 0; t < kThreads; ++t)
        ts.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) d.Enqueue([&seen, t, i] { seen[t].push_back(i); });
        });
    int drained = 0;
    while (drained < kThreads * kEach) drained += d.Drain(0);
    for (auto& t : ts) t.join();
    // Once the producers are joined, one more drain counts any surplus, so the total must be
    // exactly 6 * 2000 = 12000.
    drained += d.Drain(0);
    EXPECT_EQ(drained, kThreads * kEach);
    for (auto& s : seen) {
        ASSERT_EQ(s.size(), static_cast<size_t>(kEach));
        // Order is promised per producer only; how the threads interleave is not checked.
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(s[i], i);
    }
}

TEST(Dispatcher, DelayedActionsWaitForTheirTime) {
    Dispatcher d;
    std::vector<int> order;
    // Sets the dispatcher's time to 10.0, so the 0.5 delay below falls due at 10.5: not run at
    // 10.2, run at exactly 10.5.
    d.Drain(10.0);
    d.EnqueueDelayed([&] { order.push_back(2); }, 0.5);
    d.Enqueue([&] { order.push_back(1); });
    d.Drain(10.2);
    EXPECT_EQ(order, (std::vector<int>{1}));
    d.Drain(10.5);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // Enqueued while draining: runs next drain.
    d.Enqueue([&] {
        d.Enqueue([&] { order.push_back(4); });
        order.push_back(3);
    });
    d.Drain(11);
    EXPECT_EQ(order.back(), 3);
    // The time is still 11, so it is the new call to Drain, not passing time, that releases the
    // nested action.
    d.Drain(11);
    EXPECT_EQ(order.back(), 4);
}

TEST(Event, RaiseWithNoSubscriberAndUnsubscribeWhileRaising) {
    Event<int> e;
    e.Invoke(1);
    int sum = 0;
    // Declared before Subscribe because the handler captures it by reference; it is filled in by
    // the time the event is first raised.
    Event<int>::Id id = 0;
    id = e.Subscribe([&](int v) {
        sum += v;
        e.Unsubscribe(id);
    });
    e += [&](int v) { sum += 10 * v; };
    e(2);
    e(3);
    // The first raise gives 2 + 20, so a handler removing itself does not make the next one be
    // skipped. The second raise reaches only the other handler and adds 30.
    EXPECT_EQ(sum, 2 + 20 + 30);
}

TEST(Event, AtomicSubscriptionsFromManyThreadsAreNotLost) {
    AtomicEvent<> e;
    std::atomic<int> calls{0};
    std::vector<std::thread> ts;
    for (int t = 0; t < 8; ++t)
        ts.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                auto id = e.Subscribe([&] { calls++; });
                // Odd rounds take their handler out again, leaving 100 of 200 per thread and 800
                // over the 8 threads.
                if (i % 2) e.Unsubscribe(id);
            }
        });
    for (auto& t : ts) t.join();
    EXPECT_EQ(e.Count(), 8u * 100u);
    e();
    EXPECT_EQ(calls.load(), 800);
}

TEST(Resources, PathsAreConfinedToTheRoot) {
    auto dir = TempDir("res");
    fs::create_directories(dir / "root" / "Json");
    WriteFile(dir / "root" / "Json" / "a.json", "{}");
    // Lies just outside the root and really exists, so the escaping paths below are refused for
    // where they lead, not because nothing is there.
    WriteFile(dir / "secret.json", "{\"secret\":1}");
    fs::create_symlink(dir / "secret.json", dir / "root" / "Json" / "link.json");
    Resources::SetRoot(dir / "root");
    EXPECT_TRUE(Resources::LoadText("Json/a"));
    struct Case {
        const char* path;
        const char* why;
    } cases[] = {
        {"../secret", "not allowed"},
        {"Json/../../secret", "not allowed"},
        {"/etc/passwd", "not allowed"},
        {"Json\\a", "not allowed"},
        {"", "not allowed"},
        {"Json/link", "outside"},
        {"Json/missing", "not found"},
        {"Json//a", "not allowed"},
    };
    for (auto& c : cases) {
        std::string err;
        EXPECT_FALSE(Resources::LoadText(c.path, &err)) << c.path;
        EXPECT_NE(err.find(c.why), std::string::npos) << c.path << ": " << err;
        // An empty path is found in every string, so the check would prove nothing for it.
        if (*c.path) {
            EXPECT_NE(err.find(c.path), std::string::npos) << "the error names the path";
        }
    }
    // The checks above are EXPECTs, so a failed one still reaches this reset.
    Resources::SetRoot(TD_SOURCE_RESOURCES);
}

// Links anywhere on the way are followed: into the root is fine, out of it is
// refused, and a root that is itself a link (a build tree's resources) works.
TEST(Resources, LinkedFoldersAreCheckedWhereverTheLinkIs) {
    auto dir = TempDir("res-links");
    fs::create_directories(dir / "real" / "Prefab" / "Inner");
    fs::create_directories(dir / "elsewhere");
    WriteFile(dir / "real" / "Prefab" / "Inner" / "a.json", "{}");
    WriteFile(dir / "elsewhere" / "b.json", "{}");
    // Files found through this link really lie under "real", so containment has to be judged
    // against the resolved root.
    fs::create_directory_symlink(dir / "real", dir / "root");
    fs::create_directory_symlink(dir / "real" / "Prefab" / "Inner", dir / "real" / "Prefab" / "Linked");
    fs::create_directory_symlink(dir / "elsewhere", dir / "real" / "Prefab" / "Out");
    Resources::SetRoot(dir / "root");
    std::string err;
    EXPECT_TRUE(Resources::Resolve("Prefab/Inner/a", {".json"}, &err)) << err;
    EXPECT_TRUE(Resources::Resolve("Prefab/Linked/a", {".json"}, &err)) << err;
    EXPECT_FALSE(Resources::Resolve("Prefab/Out/b", {".json"}, &err));
    EXPECT_NE(err.find("outside"), std::string::npos) << err;
    // Moved to another root, the same path is looked up afresh.
    Resources::SetRoot(dir / "elsewhere");
    // The file refused through Prefab/Out is accepted now that its own folder is the root.
    EXPECT_TRUE(Resources::Resolve("b", {".json"}, &err)) << err;
    Resources::SetRoot(TD_SOURCE_RESOURCES);
}
