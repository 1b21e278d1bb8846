// trackdraw-collect: takes the game's analytics events over HTTP
// (POST /v1/events), checks every one against the game's event schema and
// keeps them in SQLite or ClickHouse. Answers 202 only once a batch is on
// disk; a resent batch (same id, same events) is taken once.
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "collector/event_schema.h"
#include "store.h"

namespace {

using nlohmann::json;
namespace col = td::collector;

// The defaults quoted here repeat the initial values set in main, and "bursts of 2N" repeats the
// bucket size in RateLimit, so change them together.
const char* kUsage =
    "usage: trackdraw-collect [options]\n"
    "  --listen HOST:PORT     where to listen (default 127.0.0.1:8790)\n"
    "  --store SPEC           sqlite:FILE (default sqlite:events.sqlite3) or\n"
    "                         clickhouse://HOST:PORT/DB[?cluster=NAME&nodes=H:P,H:P]\n"
    "  --spool FILE           the local file a ClickHouse store keeps batches in first\n"
    "                         (default collector-spool.sqlite3)\n"
    "  --app-key-file FILE    the app key clients must send (else $TRACKDRAW_COLLECT_APP_KEY)\n"
    "  --rate N               requests per second per installation (default 10, bursts of 2N)\n"
    "  --allow-origin ORIGIN  answer browsers from this page origin (repeatable)\n"
    "  --threads N            request workers (default 32)\n"
    "Logs are JSON lines on standard error. SIGTERM or SIGINT stops it after the\n"
    "requests in flight, and a ClickHouse store sends what it has spooled.\n";

// Wall clock in seconds since the epoch, for log stamps, rate buckets and the time handed to
// ParseBatch. The request duration in the log uses steady_clock instead, as that one cannot jump.
double Now() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

std::mutex g_logMu;
// Takes the fields by value, so a handler can keep adding to its own object. The three set here
// replace fields of the same name. Dumping without indentation escapes line breaks, which keeps
// one entry on one line, and bytes that are not UTF-8 are replaced instead of throwing.
void Log(const char* level, const std::string& msg, json fields = json::object()) {
    fields["ts"] = Now();
    fields["level"] = level;
    fields["msg"] = msg;
    const std::string line = fields.dump(-1, ' ', false, json::error_handler_t::replace);
    std::lock_guard lock(g_logMu);
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Token buckets per installation: `rate` a second, bursts of 2 * rate.
class RateLimit {
public:
    explicit RateLimit(double rate) : rate_(rate) {}
    // Refills on demand, with no timer. At rate 10 a new installation starts with 20 tokens, so 20
    // requests in the same instant pass and the next gets retryAfter = (1 - 0) / 10 = 0.1 s.
    // retryAfter is written on refusal alone.
    bool Take(const std::string& who, double& retryAfter) {
        std::lock_guard lock(mu_);
        const double now = Now();
        if (buckets_.size() > 100000) buckets_.clear();  // bounded memory; a reset only forgives
        // try_emplace leaves an existing bucket as it is. A new one starts full with its time at
        // now, so the refill below adds nothing to it.
        auto [it, fresh] = buckets_.try_emplace(who, Bucket{2 * rate_, now});
        Bucket& b = it->second;
        // At rate 10, 5 tokens left 0.3 s ago become 8; after 3 s they would be 35 and are capped
        // at 20.
        b.tokens = std::min(2 * rate_, b.tokens + (now - b.at) * rate_);
        // Moved on a refusal too: the refill up to now is already in tokens and would otherwise be
        // added again next time.
        b.at = now;
        if (b.tokens >= 1) {
            b.tokens -= 1;
            return true;
        }
        retryAfter = (1 - b.tokens) / rate_;
        return false;
    }

private:
    struct Bucket {
        double tokens, at;
    };
    double rate_;
    std::mutex mu_;
    std::map<std::string, Bucket> buckets_;
};

bool SameKey(const std::string& a, const std::string& b) {
    // Constant time over the configured key's length.
    unsigned diff = a.size() != b.size();
    // The loop runs over b, so the configured key must be the second argument. Positions past the
    // end of a short a count as a difference, a longer a is caught by the size test above, and
    // differences are gathered instead of ending the loop.
    for (std::size_t i = 0; i < b.size(); ++i) diff |= static_cast<unsigned>(i < a.size() ? a[i] ^ b[i] : 1);
    return diff == 0;
}

std::string Lower(std::string s) {
    // tolower is undefined for negative values, which a plain char can hold for bytes above 127,
    // hence the cast.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Returns the exit status so main can return the call itself: 2 for bad options or app key,
// against 1 when the store or the port cannot be opened.
int Usage(const std::string& why) {
    std::cerr << "trackdraw-collect: " << td::LogSafe(why) << " (see --help)\n";
    return 2;
}

// Digits only, within [lo, hi] (atoi took "12abc" as 12).
std::optional<long> WholeNumber(const std::string& s, long lo, long hi) {
    // Nine digits at most keeps the value below 2^31, so strtol cannot overflow even where long
    // has 32 bits. Signs and spaces are refused along with letters.
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const long n = std::strtol(s.c_str(), nullptr, 10);
    if (n < lo || n > hi) return std::nullopt;
    return n;
}

// A finite number above 0 and at most `hi`, the whole text of it (atof took "nan").
std::optional<double> PositiveNumber(const std::string& s, double hi) {
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // The range test is written as a negation because comparisons with NaN are false, so "nan" is
    // refused here; "inf" fails against hi.
    if (s.empty() || end != s.c_str() + s.size() || !(v > 0 && v <= hi)) return std::nullopt;
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    std::string listen = "127.0.0.1:8790", storeSpec = "sqlite:events.sqlite3", spool = "collector-spool.sqlite3";
    std::string keyFile;
    double rate = 10;
    int threads = 32;
    std::vector<std::string> origins;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument by advancing the loop's own i, so the loop does not read it
        // again as an option. False means the option came last on the line.
        auto value = [&](std::string& to) {
            if (i + 1 >= argc) return false;
            to = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--listen") {
            if (!value(listen)) return Usage("--listen needs HOST:PORT");
        } else if (a == "--store") {
            if (!value(storeSpec)) return Usage("--store needs a store");
        } else if (a == "--spool") {
            if (!value(spool)) return Usage("--spool needs a file");
        } else if (a == "--app-key-file") {
            if (!value(keyFile)) return Usage("--app-key-file needs a file");
        } else if (a == "--rate") {
            const auto r = value(v) ? PositiveNumber(v, 1e9) : std::nullopt;
            if (!r) return Usage("--rate needs a positive number, got \"" + v + "\"");
            rate = *r;
        } else if (a == "--threads") {
            const auto n = value(v) ? WholeNumber(v, 1, 1024) : std::nullopt;
            if (!n) return Usage("--threads needs 1..1024, got \"" + v + "\"");
            threads = static_cast<int>(*n);
        } else if (a == "--allow-origin") {
            if (!value(v)) return Usage("--allow-origin needs an origin");
            origins.push_back(v);
        } else {
            return Usage("unknown option \"" + a + "\"");
        }
    }
    std::string appKey;
    // A key file wins over the environment variable, and its first line is the key. Carriage
    // returns and spaces at the end come off before the length is checked, so they do not count
    // towards the 8 characters.
    if (!keyFile.empty()) {
        std::ifstream in(keyFile);
        if (!in || !std::getline(in, appKey)) return Usage("cannot read the app key from " + keyFile);
    } else if (const char* k = std::getenv("TRACKDRAW_COLLECT_APP_KEY")) {
        appKey = k;
    }
    while (!appKey.empty() && (appKey.back() == '\r' || appKey.back() == ' ')) appKey.pop_back();
    if (appKey.size() < 8) return Usage("an app key of at least 8 characters is needed (--app-key-file)");
    // Splits at the last colon, so a host that has colons itself stays whole: "::1:8790" gives
    // "::1" and 8790.
    const auto colon = listen.rfind(':');
    const auto portNumber = colon == std::string::npos ? std::nullopt : WholeNumber(listen.substr(colon + 1), 1, 65535);
    if (!portNumber) return Usage("--listen needs HOST:PORT, got \"" + listen + "\"");
    const int port = static_cast<int>(*portNumber);
    const std::string host = listen.substr(0, colon);

    // Signals go to one waiting thread, not to whichever thread runs.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Must come before anything starts a thread, including the store's worker: new threads inherit
    // the mask, and one without it could take SIGTERM with its default action and end the process
    // at once. sigwait below also needs the signals blocked.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A client that hangs up in the middle of an answer then causes a failed write, not the end of
    // the process.
    signal(SIGPIPE, SIG_IGN);

    std::string error;
    std::unique_ptr<td::store::Store> store = td::store::Open(storeSpec, spool, error);
    if (!store) {
        Log("error", "cannot open the store", {{"store", storeSpec}, {"error", error}});
        return 1;
    }
    RateLimit limit(rate);
    std::atomic<bool> stopping{false};

    httplib::Server svr;
    // The server takes ownership of the queue returned here.
    svr.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    svr.set_read_timeout(5, 0);
    svr.set_write_timeout(5, 0);
    svr.set_keep_alive_timeout(5);
    svr.set_keep_alive_max_count(1000);
    svr.set_payload_max_length(col::kMaxBodyBytes);

    auto answer = [](httplib::Response& res, int status, json body) {
        res.status = status;
        res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
    };
    // Echoes an origin that matches the list exactly; any other gets no header, so a browser keeps
    // the answer from that page. Vary stops a cache from handing one origin's answer to another.
    // The POST handler calls this first, so listed pages can read refusals too.
    auto cors = [&origins](const httplib::Request& req, httplib::Response& res) {
        const std::string origin = req.get_header_value("Origin");
        for (const auto& o : origins)
            if (o == origin) {
                res.set_header("Access-Control-Allow-Origin", origin);
                res.set_header("Vary", "Origin");
            }
    };

    svr.Get("/healthz", [&](const httplib::Request&, httplib::Response& res) {
        answer(res, stopping ? 503 : 200,
               {{"status", stopping ? "stopping" : "ok"}, {"store", store->Kind()}, {"spooled", store->Spooled()}});
    });
    svr.Get("/v1/events", [&](const httplib::Request&, httplib::Response& res) {
        res.set_header("Allow", "POST, OPTIONS");
        answer(res, 405, {{"error", "use POST"}});
    });
    // The browser's preflight, sent before a cross-origin POST with these headers. It cannot carry
    // the app key, so none is asked for.
    svr.Options("/v1/events", [&](const httplib::Request& req, httplib::Response& res) {
        cors(req, res);
        res.set_header("Access-Control-Allow-Methods", "POST");
        res.set_header("Access-Control-Allow-Headers", "Content-Type, X-App-Key, Content-Encoding");
        res.set_header("Access-Control-Max-Age", "600");
        res.status = 204;
    });
    // With a content reader the handler runs before the body is read, so a bad key, type or
    // declared size is refused without taking the upload. After that come reading, parsing, the
    // rate limit, the store and the answer, in that order.
    svr.Post(
        "/v1/events", [&](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
            const auto started = std::chrono::steady_clock::now();
            cors(req, res);
            // Filled as the request proceeds, so a refusal logs whatever is known by then; batch
            // and installation appear once parsing has succeeded.
            json log = {{"remote", req.remote_addr}};
            auto refuse = [&](int status, const std::string& why, const std::string& field = "") {
                json body = {{"error", why}};
                if (!field.empty()) body["field"] = field;
                answer(res, status, body);
                log["status"] = status;
                log["error"] = why;
                Log("warn", "refused", log);
            };
            if (!req.has_header("X-App-Key")) return refuse(401, "missing X-App-Key");
            if (!SameKey(req.get_header_value("X-App-Key"), appKey)) return refuse(401, "wrong X-App-Key");
            const std::string type = Lower(req.get_header_value("Content-Type"));
            // Accepts parameters after a semicolon, as in "application/json; charset=utf-8", but
            // not a longer type name that merely starts the same.
            if (type != "application/json" && type.rfind("application/json;", 0) != 0)
                return refuse(415, "Content-Type must be application/json");
            const std::string enc = Lower(req.get_header_value("Content-Encoding"));
            if (!enc.empty() && enc != "gzip" && enc != "identity")
                return refuse(415, "Content-Encoding must be gzip or identity");
            // Judges the declared size. A chunked body has no such header and is held by the cap
            // on what the reader hands over.
            if (req.has_header("Content-Length") &&
                std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10) > col::kMaxBodyBytes)
                return refuse(413, "body over " + std::to_string(col::kMaxBodyBytes >> 20) + " MiB");
            if (stopping) {
                res.set_header("Retry-After", "5");
                return refuse(503, "stopping");
            }
            // The library inflates gzip as it reads; the cap applies to what it hands over.
            std::string body;
            bool tooBig = false;
            const bool read = reader([&](const char* data, std::size_t len) {
                // Tested before appending, so body does not grow past the cap. Returning false
                // makes the reader stop and report failure.
                if (body.size() + len > col::kMaxInflatedBytes) {
                    tooBig = true;
                    return false;
                }
                body.append(data, len);
                return true;
            });
            // Must be tested before read, which is false in this case as well and would report an
            // oversized body as a broken one.
            if (tooBig)
                return refuse(413, "body over " + std::to_string(col::kMaxInflatedBytes >> 20) + " MiB inflated");
            if (!read) return refuse(400, "body could not be read (broken gzip or connection)");
            if (enc == "gzip" && body.empty()) return refuse(400, "gzip body does not inflate");
            col::Batch batch;
            col::Refusal why;
            if (!col::ParseBatch(body, Now(), batch, why)) return refuse(why.status, why.error, why.field);
            log["batch"] = batch.id;
            log["installation"] = batch.installation;
            log["events"] = batch.events.size();
            double retry = 0;
            // The bucket is chosen by the installation named inside the batch, so this can't come
            // before parsing. Resent batches use a token too, as Keep runs afterwards.
            if (!limit.Take(batch.installation, retry)) {
                // The header takes whole seconds: 0.1 s is rounded up to 1, where cutting it off
                // would give 0 and invite an instant retry.
                res.set_header("Retry-After", std::to_string(static_cast<int>(std::ceil(retry))));
                return refuse(429, "rate limit for this installation");
            }
            std::string error;
            const td::store::Put put = store->Keep(batch, error);
            if (put == td::store::Put::Failed) {
                res.set_header("Retry-After", "2");
                log["store_error"] = error;
                return refuse(503, "store not writable now");
            }
            if (put == td::store::Put::Conflict)
                return refuse(409, "batch id was used before for other events", "batch");
            const bool duplicate = put == td::store::Put::Duplicate;
            // A duplicate is also answered with 202, so a client that lost the first answer can
            // stop resending.
            answer(res, 202, {{"batch", batch.id}, {"accepted", batch.events.size()}, {"duplicate", duplicate}});
            log["status"] = 202;
            log["duplicate"] = duplicate;
            log["ms"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            Log("info", "stored", log);
        });
    // Whatever the handlers did not answer (unknown path, method, a body
    // over the limit the library refused) still gets a JSON line.
    svr.set_error_handler([&](const httplib::Request& req, httplib::Response& res) {
        // The library calls this for error answers the handlers gave as well. Those already have a
        // JSON body and a log line, which must not be replaced or written twice.
        if (!res.body.empty()) return;
        const char* why = res.status == 404   ? "no such path"
                          : res.status == 405 ? "method not allowed"
                          : res.status == 413 ? "body over 1 MiB"
                          : res.status == 414 ? "address too long"
                                              : "bad request";
        answer(res, res.status, {{"error", why}});
        Log("warn", "refused", {{"status", res.status}, {"error", why}, {"path", req.path.substr(0, 200)}});
    });

    // Done before the stopper thread exists: returning from main with a joinable std::thread would
    // call std::terminate.
    if (!svr.bind_to_port(host.c_str(), port)) {
        Log("error", "cannot listen", {{"listen", listen}});
        return 1;
    }
    // An ordinary thread, not a signal handler, so it may lock, log and stop the server. The flag
    // is set before stop(), so handlers still running see it.
    std::thread stopper([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        stopping = true;
        Log("info", "stopping", {{"signal", sig}});
        svr.stop();
    });
    Log("info", "listening", {{"listen", listen}, {"store", store->Kind()}, {"pid", getpid()}});
    svr.listen_after_bind();
    // The server can also return without a signal. The stopper would then still sit in sigwait and
    // the join would hang, so it is sent the SIGTERM it waits for.
    if (!stopping) {
        pthread_kill(stopper.native_handle(), SIGTERM);
    }
    stopper.join();
    // Called after the server has returned, so no request is still adding batches. What cannot be
    // sent in the time allowed stays in the spool file for the next start.
    store->Stop(10);
    const std::int64_t left = store->Spooled();
    Log("info", "stopped", {{"spooled", left}});
    return 0;
}
