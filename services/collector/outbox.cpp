/*
 * Keeps analytics events on disk until the collector has answered for them, so unsent ones outlive
 * the process. Add appends a line to queue.jsonl, SealLocked renames a full or old queue to a
 * batch file, and the sender trims the stored batches, posts the oldest and lets Settle remove it,
 * set it aside or leave it for another try. The sender is the Run thread, or a chain of Tick
 * timers where there are no threads. `mu_` covers the queue's descriptor and count and the
 * counters; batch files are handled by the sender outside it.
 */
#include "collector/outbox.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <vector>

#include "base/log.h"
#include "collector/event_schema.h"
#include "platform/request.h"
#include "platform/worker.h"
#include "scene/dispatcher.h"
#include "sdk/network.h"
#include "sdk/services.h"

namespace td::collector {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

double Now() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

// 32 hex digits: within ValidId's 16 to 64 characters and free of '-', which OldestBody counts on
// when it cuts the id out of a file name.
std::string RandomId() {
    std::random_device rd;
    std::mt19937_64 g((static_cast<std::uint64_t>(rd()) << 32) ^ rd() ^
                      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    char b[33];
    std::snprintf(b, sizeof b, "%016llx%016llx", static_cast<unsigned long long>(g()),
                  static_cast<unsigned long long>(g()));
    return b;
}

// Batch files sort by sealing time: the name starts with it.
std::vector<fs::path> Batches(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    // With the error code passed, a folder that can't be opened yields no entries instead of a
    // throw.
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string n = e.path().filename().string();
        // Leaves out queue.jsonl, the rejected-* files and .tmp leftovers, so none of them is sent
        // or counted.
        if (n.rfind("batch-", 0) == 0 && e.path().extension() == ".jsonl") out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> Lines(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<std::string> lines;
    // Blank lines are skipped, but a last line without its newline is still returned.
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) lines.push_back(l);
    return lines;
}

// Syncing the folder makes a rename in it last through a power cut. It is best effort: a failure
// is not reported.
void SyncDir(const fs::path& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Writes beside the target and renames over it, so a reader finds the old text or the new, not a
// mix. The fsync comes before the rename so that the name does not reach disk ahead of the
// content. On failure the target keeps its old text.
bool WriteAtomically(const fs::path& p, const std::string& text) {
    const fs::path tmp = p.string() + ".tmp";
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
    close(fd);
    std::error_code ec;
    if (ok) fs::rename(tmp, p, ec);
    return ok && !ec;
}

}  // namespace

std::string Outbox::InstallationId(const fs::path& analyticsDir) {
    const fs::path p = analyticsDir / "installation_id";
    std::ifstream in(p);
    std::string id;
    // A missing, empty or malformed file falls through and gets a new id.
    if (in && std::getline(in, id) && ValidId(id, 8)) return id;
    id = RandomId();
    std::error_code ec;
    fs::create_directories(analyticsDir, ec);
    // The new id is returned even when it can't be stored; the next call then makes a different
    // one.
    if (!WriteAtomically(p, id + "\n")) Log::Warn("outbox: cannot write " + p.string());
    return id;
}

Outbox::Outbox(OutboxConfig cfg) : cfg_(std::move(cfg)) {
    // ParseBatch refuses more than kMaxEvents, and a refused batch is set aside whole: a setting
    // of 2000 becomes 500, and 0 becomes 1.
    cfg_.batchEvents = std::clamp<std::size_t>(cfg_.batchEvents, 1, kMaxEvents);
    std::error_code ec;
    fs::create_directories(cfg_.dir, ec);
    {
        std::ifstream in(cfg_.dir / "counts.json");
        // A missing or damaged file parses to a discarded value, and the counts keep their
        // starting values.
        json j = json::parse(in, nullptr, false);
        if (j.is_object()) {
            counts_.dropped = j.value("dropped", 0);
            counts_.rejected = j.value("rejected", 0);
        }
    }
    const fs::path queue = cfg_.dir / "queue.jsonl";
    queueFd_ = open(queue.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (queueFd_ < 0) Log::Warn("outbox: cannot open " + queue.string() + "; events go to the local log only");
    // A line cut by a kill stays on its own line, not glued to the next.
    const auto lines = Lines(queue);
    queued_ = lines.size();
    if (fs::file_size(queue, ec) > 0) {
        std::ifstream in(queue, std::ios::binary);
        in.seekg(-1, std::ios::end);
        if (in.get() != '\n' && queueFd_ >= 0 && write(queueFd_, "\n", 1) != 1) {}
    }
    if (queued_ > 0) firstQueuedAt_ = 1;  // left from a previous run: seal at once
    // Comes last, because Run and Tick use the queue state set up above.
    if (Worker::Threaded())
        worker_ = std::thread([this] { Run(); });
    else
        Tick(alive_);
}

Outbox::~Outbox() { Stop(); }

// Takes one event as a single line of JSON; a newline inside it would split it in the queue. The
// line is wrapped in a one-event body and put through ParseBatch, the same check the collector
// uses.
void Outbox::Add(const std::string& line) {
    // Only what the collector will take is queued: one event it refuses
    // must not hold back the batch around it.
    Batch probe;
    Refusal why;
    const std::string body =
        "{\"batch\":\"0000000000000000\",\"installation\":\"00000000\",\"platform\":\"desktop\","
        "\"app_version\":\"0\",\"events\":[" +
        line + "]}";
    std::lock_guard lock(mu_);
    if (!ParseBatch(body, Now(), probe, why)) {
        // Each refused event is counted, but only the first in a run is logged.
        if (counts_.refused++ == 0) Log::Warn("outbox: not sent to the collector: " + why.error);
        return;
    }
    if (queueFd_ < 0 || stop_) return;
    const std::string l = line + "\n";
    if (write(queueFd_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) {
        Log::Warn("outbox: cannot append to the queue");
        return;
    }
    // Only the first event in an empty queue starts the clock. With batchSeconds 30 and events at
    // 100 and 110, the queue is due from 130.
    if (queued_++ == 0) firstQueuedAt_ = Now();
    if (queued_ >= cfg_.batchEvents) SealLocked();
    wake_.notify_one();
}

// The queue becomes a batch by a rename: its id is fixed from here on.
void Outbox::SealLocked() {
    // The caller holds `mu_`. An empty queue makes no batch.
    if (queued_ == 0 || queueFd_ < 0) return;
    fsync(queueFd_);
    // An open descriptor follows the file through a rename, so keeping it would let later events
    // land in the sealed batch.
    close(queueFd_);
    const fs::path queue = cfg_.dir / "queue.jsonl";
    char stamp[32];
    // Zero-padded to 17 characters, as in 1700000000.500000, so that sorting by name is sorting by
    // time.
    std::snprintf(stamp, sizeof stamp, "%017.6f", Now());
    const fs::path batch = cfg_.dir / ("batch-" + std::string(stamp) + "-" + RandomId() + ".jsonl");
    std::error_code ec;
    fs::rename(queue, batch, ec);
    if (ec) Log::Warn("outbox: cannot seal a batch: " + ec.message());
    SyncDir(cfg_.dir);
    queueFd_ = open(queue.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    queued_ = 0;
    firstQueuedAt_ = 0;
}

// Oldest batches go first when the outbox is over its bound.
void Outbox::Bound() {
    // Counts sealed batches only, not the open queue, and drops whole files: with maxEvents 1000
    // and batches of 500, 400 and 300, the first goes and 700 events remain. File work runs
    // without `mu_`, so Add does not wait for it.
    auto batches = Batches(cfg_.dir);
    std::vector<std::size_t> sizes;
    std::size_t total = 0;
    for (const auto& b : batches) {
        sizes.push_back(Lines(b).size());
        total += sizes.back();
    }
    std::int64_t dropped = 0;
    for (std::size_t i = 0; i < batches.size() && total > cfg_.maxEvents; ++i) {
        std::error_code ec;
        fs::remove(batches[i], ec);
        total -= sizes[i];
        dropped += static_cast<std::int64_t>(sizes[i]);
    }
    if (dropped > 0) {
        std::lock_guard lock(mu_);
        counts_.dropped += dropped;
        Log::Warn("outbox: full; dropped the oldest " + std::to_string(dropped) + " event(s), " +
                  std::to_string(counts_.dropped) + " in all");
        SaveCounts();
    }
}

// The caller holds `mu_`. Only these two counts carry over to the next run; the others start
// afresh.
void Outbox::SaveCounts() {
    WriteAtomically(cfg_.dir / "counts.json",
                    json{{"dropped", counts_.dropped}, {"rejected", counts_.rejected}}.dump() + "\n");
}

// The oldest batch as the request body; false when there is none. The id is
// the random part of the file's name: the same file always makes the same body.
bool Outbox::OldestBody(fs::path& file, std::string& id, std::string& body) {
    for (;;) {
        const auto batches = Batches(cfg_.dir);
        if (batches.empty()) return false;
        file = batches.front();
        const std::string name = file.stem().string();
        json events = json::array();
        for (const auto& l : Lines(file)) {
            json j = json::parse(l, nullptr, false);
            if (j.is_object()) events.push_back(std::move(j));  // a line cut by a kill is no event
        }
        std::error_code ec;
        // A batch without a single readable event would be refused for its empty list, so it is
        // deleted and the next one tried.
        if (events.empty()) {
            fs::remove(file, ec);
            continue;
        }
        // From batch-1700000000.500000-ab12 this takes ab12.
        id = name.substr(name.rfind('-') + 1);
        // By default dump throws on invalid UTF-8; the replace handler writes U+FFFD in its place.
        body = json{{"batch", id},
                    {"installation", cfg_.installation},
                    {"platform", cfg_.platform},
                    {"app_version", cfg_.appVersion},
                    {"events", std::move(events)}}
                   .dump(-1, ' ', false, json::error_handler_t::replace);
        return true;
    }
}

// What the collector's answer means for the batch; false: send it again later.
bool Outbox::Settle(const fs::path& file, const std::string& id, int status, const std::string& why, bool& sentAny) {
    std::error_code ec;
    if (status == 202) {
        // Removed only after the answer: if the program dies in between, the batch goes out again
        // under the same id.
        fs::remove(file, ec);
        std::lock_guard lock(mu_);
        ++counts_.sent;
        sentAny = true;
        return true;
    }
    // 408 (timeout) and 429 (too many requests) pass with time, so they are retried, as are 5xx
    // answers and status 0, which stands for no answer.
    if (status >= 400 && status < 500 && status != 408 && status != 429) {
        // Never to be taken: set aside once, not resent in a loop.
        fs::rename(file, cfg_.dir / ("rejected-" + id + ".jsonl"), ec);
        std::lock_guard lock(mu_);
        ++counts_.rejected;
        SaveCounts();
        Log::Warn("outbox: the collector refused batch " + id + " (" + std::to_string(status) + "); set aside");
        return true;
    }
    if (!stop_) Log::Info("outbox: send failed (" + (status ? std::to_string(status) : why) + "); will retry");
    return false;
}

bool Outbox::SendOldest(bool& sentAny) {
    sentAny = false;
    fs::path file;
    std::string id, body;
    // Nothing to send counts as success with `sentAny` false, so Run idles briefly instead of
    // backing off.
    if (!OldestBody(file, id, body)) return true;
    const fs::path sending = cfg_.dir / "sending.json";
    if (!WriteAtomically(sending, body)) return false;
    const HelperResult r = RunNetHelper({"--post", cfg_.url, sending.string(), std::to_string(cfg_.timeoutMs)},
                                        cfg_.timeoutMs + 2000, {"TRACKDRAW_COLLECTOR_KEY=" + cfg_.appKey});
    // A helper that failed, or a line that does not begin with a number, gives 0, which Settle
    // treats as a retry.
    const int status = r.code == 0 ? std::atoi(r.line.c_str()) : 0;
    return Settle(file, id, status, r.line, sentAny);
}

// Without threads (a page): the same steps as Run, one per timer, with the
// request made by the page and answered later.
void Outbox::Tick(std::shared_ptr<bool> alive) {
    // `alive` is shared with the pending callbacks and can outlive the Outbox. It is tested before
    // any member is touched, since `this` may be gone by then. Each Tick leaves one timer or one
    // request behind, so two sends do not overlap.
    if (!*alive || stop_) return;
    {
        std::lock_guard lock(mu_);
        if (queued_ > 0 && Now() - firstQueuedAt_ >= cfg_.batchSeconds) SealLocked();
    }
    Bound();
    fs::path file;
    std::string id, body;
    if (!OldestBody(file, id, body)) {
        Dispatcher::Main().EnqueueDelayed([this, alive] { Tick(alive); }, 1.0);
        return;
    }
    PostJson(cfg_.url, {{"X-App-Key", cfg_.appKey}}, body, cfg_.timeoutMs, [this, alive, file, id](int status) {
        if (!*alive) return;
        bool sent = false;
        double wait = 0;
        if (!Settle(file, id, status, "no answer", sent)) {
            // With backoffSeconds 2 and backoffMaxSeconds 60, the third failure in a row gives a
            // cap of 8 and a wait of 4 to 8 seconds.
            const double cap = std::min(cfg_.backoffMaxSeconds, cfg_.backoffSeconds * std::pow(2.0, failures_++));
            wait = std::uniform_real_distribution<double>(cap / 2, cap)(rng_);
        } else {
            failures_ = 0;
            // After a batch is sent the wait stays 0, so a backlog drains without pauses.
            if (!sent) wait = 0.5;
        }
        Dispatcher::Main().EnqueueDelayed([this, alive] { Tick(alive); }, wait);
    });
}

void Outbox::Run() {
    std::mt19937 rng(std::random_device{}());
    int failures = 0;
    while (!stop_) {
        {
            std::lock_guard lock(mu_);
            if (queued_ > 0 && Now() - firstQueuedAt_ >= cfg_.batchSeconds) SealLocked();
        }
        Bound();
        bool sent = false;
        // A send in flight is work the program's exit waits for (briefly).
        Services::BeginWork();
        const bool ok = SendOldest(sent);
        Services::EndWork();
        if (stop_ || Services::ShuttingDown()) break;
        if (ok && sent) {
            failures = 0;
            continue;
        }
        double wait = 0.5;
        if (!ok) {
            // Exponential back-off with full jitter over the upper half.
            const double cap = std::min(cfg_.backoffMaxSeconds, cfg_.backoffSeconds * std::pow(2.0, failures++));
            wait = std::uniform_real_distribution<double>(cap / 2, cap)(rng);
        }
        std::unique_lock lock(mu_);
        // The condition tests `stop_` alone, so new events do not cut a back-off short, while Stop
        // ends it at once.
        wake_.wait_for(lock, std::chrono::duration<double>(wait), [&] { return stop_.load(); });
    }
}

// Can be called again, as the destructor does. `stop_` is set and the queue sealed under one lock,
// so an Add gets in before the seal or finds the outbox stopped. The join comes after the lock is
// released, because Run needs `mu_` to finish, and it may wait for a send in flight.
void Outbox::Stop() {
    *alive_ = false;
    {
        std::lock_guard lock(mu_);
        if (stop_) return;
        stop_ = true;
        SealLocked();
        // SealLocked opens a new queue after its rename, so the descriptor is closed here, after
        // it.
        if (queueFd_ >= 0) close(queueFd_);
        queueFd_ = -1;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

OutboxCounts Outbox::Counts() {
    std::lock_guard lock(mu_);
    return counts_;
}

}  // namespace td::collector
