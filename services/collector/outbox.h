#pragma once
// The game's outbox for a collector: every event the local log gets is also
// appended to <data>/analytics/outbox/queue.jsonl; the queue is sealed into
// a batch file whose name is the batch id (made once, at sealing), and the
// batches are sent oldest first through the network helper (a page: its own
// request, on timers instead of a thread), each resent
// with the same id and events until the collector has taken it. A kill at
// any point leaves either the queue or a batch file, never both for one
// event, so nothing is lost and a resend is recognised.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

namespace td::collector {

struct OutboxConfig {
    std::string url, appKey;
    std::filesystem::path dir;  // the outbox folder
    std::string installation, appVersion = "1.0", platform = "desktop";
    std::size_t batchEvents = 100;  // a batch is sealed at this many events
    double batchSeconds = 10;       // or when its first event is this old
    std::size_t maxEvents = 20000;  // beyond this the oldest batches are dropped
    long timeoutMs = 10000;         // one send
    double backoffSeconds = 1, backoffMaxSeconds = 300;
};

struct OutboxCounts {
    std::int64_t sent = 0, dropped = 0, rejected = 0, refused = 0;  // refused: not in the schema, never queued
};

class Outbox {
public:
    explicit Outbox(OutboxConfig cfg);
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    // One line as the local log has it; any thread.
    void Add(const std::string& line);
    // Seals what is queued and stops sending (a send in flight is stopped;
    // its batch is sent again next time).
    void Stop();
    OutboxCounts Counts();

    // The installation's id in `analyticsDir`, made once.
    static std::string InstallationId(const std::filesystem::path& analyticsDir);

private:
    void Run();
    void SealLocked();
    void Bound();
    bool SendOldest(bool& sentAny);
    bool OldestBody(std::filesystem::path& file, std::string& id, std::string& body);
    bool Settle(const std::filesystem::path& file, const std::string& id, int status, const std::string& why,
                bool& sentAny);
    void Tick(std::shared_ptr<bool> alive);
    void SaveCounts();

    OutboxConfig cfg_;
    std::mutex mu_;
    std::condition_variable wake_;
    int queueFd_ = -1;
    std::size_t queued_ = 0;
    double firstQueuedAt_ = 0;
    OutboxCounts counts_;
    std::atomic<bool> stop_{false};
    std::thread worker_;
    // Where there are no threads the sends are timer steps (Tick).
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int failures_ = 0;
    std::mt19937 rng_{std::random_device{}()};
};

}  // namespace td::collector
