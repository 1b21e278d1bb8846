#pragma once
// Process-wide access point for the outside-service stand-ins. The app shell
// sets the data dir and the launch links; tests swap in their own backends.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace td {

class AnalyticsBackend;
class SocialSdk;
class NetworkService;
class LocaleSource;

class Services {
public:
    // Where the stand-ins write their files. Empty (the default) means
    // "write nothing": a forgotten call must not litter the user's home.
    static void SetDataDir(std::filesystem::path dir);
    static std::filesystem::path DataDir();

    // App links handed over at start (--open-url, --deferred-url).
    static void SetOpenUrl(std::string url);
    static void SetDeferredUrl(std::string url);
    static std::string OpenUrl();
    static std::string DeferredUrl();

    // Real time since start-up in seconds; the engine installs its clock
    // (the virtual one in headless runs). Default: a steady clock.
    static void SetRealtimeClock(std::function<double()> clock);
    static double RealtimeSinceStartup();

    // The stand-ins; a default desktop implementation is created on first use.
    static std::shared_ptr<AnalyticsBackend> Analytics();
    static std::shared_ptr<SocialSdk> Social();
    static std::shared_ptr<NetworkService> Network();
    static std::shared_ptr<LocaleSource> Locale();
    static void SetAnalytics(std::shared_ptr<AnalyticsBackend> b);
    static void SetSocial(std::shared_ptr<SocialSdk> s);
    static void SetNetwork(std::shared_ptr<NetworkService> n);
    static void SetLocale(std::shared_ptr<LocaleSource> l);

    // Background work (worker threads of the stand-ins). The app shell calls
    // WaitIdle at exit, pumping the dispatcher so continuations run, then
    // Shutdown so late workers stop touching the process.
    static void BeginWork();
    static void EndWork();
    static int WorkInFlight();
    // Calls pump() until no work is in flight and pump() reports nothing
    // left, or `limit` of real time has passed. Returns true when idle.
    static bool WaitIdle(std::chrono::milliseconds limit, const std::function<bool()>& pump);
    static void Shutdown();
    static bool ShuttingDown();
};

// Appends one JSON object per line, flushed per line, from any thread.
// A file left with a partial last line (a crash mid-write) gets a newline
// first, so the good lines before and after stay whole. A symbolic link at
// the file or its folder is refused (one line), never followed.
class JsonLinesWriter {
public:
    // `relative` is below the data dir, e.g. "analytics/events.jsonl".
    explicit JsonLinesWriter(std::filesystem::path relative) : relative_(std::move(relative)) {}
    ~JsonLinesWriter();
    JsonLinesWriter(const JsonLinesWriter&) = delete;
    JsonLinesWriter& operator=(const JsonLinesWriter&) = delete;

    // Returns false when the line was not written: no data dir is set (one
    // warning), the file is a link (one line), or the write failed (the
    // data folder's one failure line; tried again with the next line).
    bool Append(const std::string& jsonLine);
    std::filesystem::path CurrentFile() const;

private:
    bool OpenLocked();
    std::filesystem::path relative_;
    mutable std::mutex mu_;
    std::FILE* file_ = nullptr;
    std::filesystem::path openPath_;
    bool warnedNoDir_ = false;
    std::filesystem::path refused_;  // a link found there, reported once
};

// Seconds since 1970 with fractions, for the "ts" of written lines.
double UnixTimeSeconds();

}  // namespace td
