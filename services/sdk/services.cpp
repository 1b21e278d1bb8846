/*
 * Holds the process-wide state that the rest of the program reaches through static calls, and
 * appends JSON lines to log files. One mutex guards the shared fields, while two atomics carry the
 * number of workers in flight and the shutdown flag. A worker is counted in by BeginWork before it
 * starts and out by EndWork after it has queued its result; WaitIdle pumps those results until
 * neither workers nor results are left. JsonLinesWriter asks for the data dir at every append, so
 * its file follows a change of folder.
 */
#include "sdk/services.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <unistd.h>

#include "base/log.h"
#include "files/data_dir.h"
#include "sdk/analytics_backend.h"
#include "sdk/locale.h"
#include "sdk/network.h"
#include "sdk/social.h"

namespace td {
namespace {

struct State {
    std::mutex mu;
    std::filesystem::path dataDir;
    std::string openUrl, deferredUrl;
    std::function<double()> clock;
    std::shared_ptr<AnalyticsBackend> analytics;
    std::shared_ptr<SocialSdk> social;
    std::shared_ptr<NetworkService> network;
    std::shared_ptr<LocaleSource> locale;
};

// Leaked on purpose: detached workers may still ask for it during exit.
State& S() {
    static State* s = new State;
    return *s;
}

// Trivially destructible, so workers can read them at any time.
std::atomic<int> g_inFlight{0};
std::atomic<bool> g_shutdown{false};

// Each ended piece of work bumps the count and wakes the exit's wait.
// Leaked on purpose, like the state: late workers may still signal.
struct WorkSignal {
    std::mutex mu;
    std::condition_variable cv;
    // Only grows, so a waiter can compare it with an earlier reading. The in-flight count would
    // not do: one worker ending while another starts leaves it unchanged.
    std::uint64_t ended = 0;
};
WorkSignal& Signal() {
    static WorkSignal* s = new WorkSignal;
    return *s;
}

const auto g_start = std::chrono::steady_clock::now();

}  // namespace

void Services::SetDataDir(std::filesystem::path dir) {
    std::lock_guard lock(S().mu);
    S().dataDir = std::move(dir);
}
std::filesystem::path Services::DataDir() {
    std::lock_guard lock(S().mu);
    return S().dataDir;
}
void Services::SetOpenUrl(std::string url) {
    std::lock_guard lock(S().mu);
    S().openUrl = std::move(url);
}
void Services::SetDeferredUrl(std::string url) {
    std::lock_guard lock(S().mu);
    S().deferredUrl = std::move(url);
}
std::string Services::OpenUrl() {
    std::lock_guard lock(S().mu);
    return S().openUrl;
}
std::string Services::DeferredUrl() {
    std::lock_guard lock(S().mu);
    return S().deferredUrl;
}

void Services::SetRealtimeClock(std::function<double()> clock) {
    std::lock_guard lock(S().mu);
    S().clock = std::move(clock);
}
// The clock is copied under the lock and called outside it, because a clock that itself called a
// locking Services method would deadlock on this non-recursive mutex.
double Services::RealtimeSinceStartup() {
    std::function<double()> c;
    {
        std::lock_guard lock(S().mu);
        c = S().clock;
    }
    if (c) return c();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - g_start).count();
}

// Creation happens under the lock, so two threads that ask first get the same object. The
// constructor therefore must not call a Services method that takes this mutex. Social, Network and
// Locale follow the same pattern.
std::shared_ptr<AnalyticsBackend> Services::Analytics() {
    std::lock_guard lock(S().mu);
    if (!S().analytics) S().analytics = std::make_shared<DesktopAnalyticsBackend>();
    return S().analytics;
}
std::shared_ptr<SocialSdk> Services::Social() {
    std::lock_guard lock(S().mu);
    if (!S().social) S().social = std::make_shared<DesktopSocialSdk>();
    return S().social;
}
std::shared_ptr<NetworkService> Services::Network() {
    std::lock_guard lock(S().mu);
    if (!S().network) S().network = std::make_shared<DesktopNetwork>();
    return S().network;
}
std::shared_ptr<LocaleSource> Services::Locale() {
    std::lock_guard lock(S().mu);
    if (!S().locale) S().locale = std::make_shared<DesktopLocale>();
    return S().locale;
}
// Callers that already hold the old pointer keep it alive. Setting null makes the next getter
// build the desktop default again.
void Services::SetAnalytics(std::shared_ptr<AnalyticsBackend> b) {
    std::lock_guard lock(S().mu);
    S().analytics = std::move(b);
}
void Services::SetSocial(std::shared_ptr<SocialSdk> s) {
    std::lock_guard lock(S().mu);
    S().social = std::move(s);
}
void Services::SetNetwork(std::shared_ptr<NetworkService> n) {
    std::lock_guard lock(S().mu);
    S().network = std::move(n);
}
void Services::SetLocale(std::shared_ptr<LocaleSource> l) {
    std::lock_guard lock(S().mu);
    S().locale = std::move(l);
}

namespace {
// A process that ends without the app's wait (a test, an early exit) still
// lets its workers finish, briefly, before the libraries they use go away.
void WaitForWorkersAtExit() {
    Services::Shutdown();  // transfers in progress give up
    WorkSignal& sig = Signal();
    std::unique_lock lock(sig.mu);
    sig.cv.wait_for(lock, std::chrono::seconds(2), [] { return g_inFlight.load() == 0; });
}
}  // namespace

// Call this before the worker starts; otherwise WaitIdle could see zero in flight and return
// early. The exit handler is registered with the first piece of work, so a process that starts
// none does not wait.
void Services::BeginWork() {
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(&WaitForWorkersAtExit); });
    g_inFlight.fetch_add(1);
}
void Services::EndWork() {
    WorkSignal& sig = Signal();
    {
        // Both counts change under the mutex that waiters hold while testing them, so no wake-up
        // can fall between a waiter's test and its sleep.
        std::lock_guard lock(sig.mu);
        ++sig.ended;
        g_inFlight.fetch_sub(1);
    }
    sig.cv.notify_all();
}
int Services::WorkInFlight() { return g_inFlight.load(); }

bool Services::WaitIdle(std::chrono::milliseconds limit, const std::function<bool()>& pump) {
    const auto end = std::chrono::steady_clock::now() + limit;
    WorkSignal& sig = Signal();
    for (;;) {
        // Read before the in-flight count and the pump: a worker that ends after this point makes
        // the number differ, so the wait below returns at once instead of sleeping on a queued
        // result.
        std::uint64_t ended;
        {
            std::lock_guard lock(sig.mu);
            ended = sig.ended;
        }
        // Workers enqueue their continuation before they end, so once none
        // is in flight one pump that runs nothing means all is done.
        const bool workersDone = WorkInFlight() == 0;
        const bool ran = pump ? pump() : false;
        if (workersDone && !ran) return true;
        // The limit is looked at only after a pump, so even a zero limit pumps once, and a slow
        // pump can run past it.
        if (std::chrono::steady_clock::now() >= end) return false;
        if (!ran) {  // sleep until a worker ends (its continuation is then queued)
            std::unique_lock lock(sig.mu);
            sig.cv.wait_until(lock, end, [&] { return sig.ended != ended; });
        }
    }
}

void Services::Shutdown() { g_shutdown.store(true); }
bool Services::ShuttingDown() { return g_shutdown.load(); }

double UnixTimeSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

JsonLinesWriter::~JsonLinesWriter() {
    if (file_) std::fclose(file_);
}

std::filesystem::path JsonLinesWriter::CurrentFile() const {
    auto dir = Services::DataDir();
    return dir.empty() ? std::filesystem::path() : dir / relative_;
}

// The caller holds mu_. True means file_ is open on the current path; false means file_ is null
// and openPath_ is empty.
bool JsonLinesWriter::OpenLocked() {
    auto path = CurrentFile();
    if (path.empty()) {
        if (file_) {
            std::fclose(file_);
            file_ = nullptr;
            openPath_.clear();
        }
        if (!warnedNoDir_) {
            warnedNoDir_ = true;
            Log::Warn("no data dir set: " + relative_.string() + " is not written");
        }
        return false;
    }
    if (file_ && path == openPath_) return true;
    if (file_) std::fclose(file_);
    file_ = nullptr;
    openPath_.clear();
    // A refused link is not tried again while the path stays the same, so it costs one error
    // rather than one per line. Pointing the data dir elsewhere tries anew.
    if (path == refused_) return false;
    std::string error;
    bool link = false;
    bool inTheWay = false;
    int fd = OpenBelowForAppend(Services::DataDir(), relative_, &error, &link, &inTheWay);
    if (fd < 0) {
        if (link) {
            refused_ = path;
            Log::Error(error);
        } else if (inTheWay) {
            // Something else in this log's place: only its lines are lost.
            NoteLogWriteFailure(path.string(), error);
        } else {
            NoteDataWriteFailure(error);  // the folder itself (read-only, full, ...)
        }
        return false;
    }
    std::FILE* f = ::fdopen(fd, "a+b");
    if (!f) {
        ::close(fd);
        NoteLogWriteFailure(path.string(), "cannot open " + path.string() + ": " + std::strerror(errno));
        return false;
    }
    NoteLogWriteSuccess(path.string());
    // Close off a partial last line left by an earlier crash.
    if (std::fseek(f, 0, SEEK_END) == 0 && std::ftell(f) > 0 && std::fseek(f, -1, SEEK_END) == 0) {
        int last = std::fgetc(f);
        // C requires a reposition between reading and writing on one stream. A tail such as {"a":1
        // ends in 1, so a newline is added; a file that already ends in one is left alone.
        std::fseek(f, 0, SEEK_END);
        if (last != '\n') std::fputc('\n', f);
    }
    file_ = f;
    openPath_ = path;
    warnedNoDir_ = false;
    return true;
}

bool JsonLinesWriter::Append(const std::string& jsonLine) {
    std::lock_guard lock(mu_);
    if (!OpenLocked()) return false;
    std::string line = jsonLine;
    line.push_back('\n');
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) {
        // The message is taken first because fclose may change errno. Dropping the stream makes
        // the next Append reopen the file, where the last-byte check closes off a half-written
        // line.
        std::string why = std::strerror(errno);
        std::fclose(file_);
        file_ = nullptr;
        openPath_.clear();
        NoteDataWriteFailure("cannot write " + CurrentFile().string() + ": " + why);
        return false;
    }
    return true;
}

}  // namespace td
