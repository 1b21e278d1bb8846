/*
 * Keeps batches of events in SQLite, or in ClickHouse by way of a local SQLite spool. Open picks
 * the store by the spec's prefix; Keep writes a batch with its events in one transaction and tells
 * a resend from a clash by the stored digest. With ClickHouse, request threads fill the spool
 * while one worker thread empties it over HTTP, both under the spool's mutex, and the forwarded
 * column marks what has arrived. ReadAll and CountEvents make their own connection and see the
 * final store, not batches still waiting in a spool.
 */
#include "store.h"

#include <httplib.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

namespace td::store {
namespace {

using nlohmann::json;

// ---- Every statement the stores run lives here, for both engines. ----
constexpr const char* kSqliteSchema =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=FULL;"
    "CREATE TABLE IF NOT EXISTS events (batch TEXT NOT NULL, idx INTEGER NOT NULL, installation TEXT NOT NULL,"
    " platform TEXT NOT NULL, app_version TEXT NOT NULL, ts REAL NOT NULL, name TEXT NOT NULL,"
    " property TEXT NOT NULL, value TEXT NOT NULL, params TEXT NOT NULL, received REAL NOT NULL,"
    " PRIMARY KEY (batch, idx));"
    "CREATE TABLE IF NOT EXISTS batches (batch TEXT PRIMARY KEY, installation TEXT NOT NULL, digest TEXT NOT NULL,"
    " events INTEGER NOT NULL, received REAL NOT NULL, forwarded INTEGER NOT NULL);";
// The order is fixed: ReadAll takes SQLite columns by position, 0 to 5, to build a Row. The
// ClickHouse side goes by these names, so a renamed column must change there too.
constexpr const char* kColumns = "installation, ts, name, property, value, params";
// ClickHouse: one node keeps `events` itself; a cluster keeps `events_local`
// on every node and `events` is the Distributed table over them, sharded by
// installation so that a resend lands on the shard that has the first copy.
constexpr const char* kClickHouseTable =
    " (batch String, idx UInt32, installation String, platform String, app_version String, ts Float64,"
    " name String, property String, value String, params String, received Float64)"
    " ENGINE = ReplacingMergeTree() ORDER BY (batch, idx)";

// ReplacingMergeTree drops rows with an equal key at some later merge, so FINAL is needed to
// collapse resent copies while reading. SQLite has no such word and needs none, since its primary
// key keeps copies out. Batch and idx settle the order of events with equal times.
std::string SelectAll(const std::string& table, bool final) {
    return std::string("SELECT ") + kColumns + " FROM " + table + (final ? " FINAL" : "") +
           " ORDER BY installation, ts, batch, idx";
}
std::string CountAll(const std::string& table, bool final) {
    return "SELECT count() FROM " + table + (final ? " FINAL" : "");
}

// Wall clock in seconds since the epoch: stored as the time a batch was received, and the base of
// the worker's stop deadline.
double Now() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

// ---- SQLite ----

class Sqlite {
public:
    // sqlite3_close refuses while a statement is still open, so a Stmt has to be declared after
    // its Sqlite and thus be destroyed first.
    ~Sqlite() {
        if (db_) sqlite3_close(db_);
    }
    // Opening read-only neither creates the file nor runs the schema, so a missing file is an
    // error there. For writing, the schema runs at each open and leaves existing tables alone.
    bool Open(const std::string& path, bool readOnly, std::string& error) {
        const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        // SQLite usually hands back a handle even when opening fails. It holds the error text and
        // still has to be closed, which the destructor does; a null one means there was no memory
        // for it.
        if (sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
            error = "cannot open " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
            return false;
        }
        // Waits up to 5 s for a lock held by another connection before a statement fails as busy.
        sqlite3_busy_timeout(db_, 5000);
        return readOnly || Exec(kSqliteSchema, error);
    }
    bool Exec(const char* sql, std::string& error) {
        char* msg = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) == SQLITE_OK) return true;
        error = msg ? msg : "sqlite error";
        // The message is allocated by SQLite and must go back through its own free, which accepts
        // null.
        sqlite3_free(msg);
        return false;
    }
    sqlite3* db_ = nullptr;
};

// Owns one prepared statement for the length of a scope. s stays null when the SQL does not
// compile, for instance because a table is missing. Parameters count from 1, columns from 0. A
// copy would finalize the same statement twice, so pass it by reference.
struct Stmt {
    sqlite3_stmt* s = nullptr;
    Stmt(sqlite3* db, const std::string& sql) { sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr); }
    ~Stmt() { sqlite3_finalize(s); }
    Stmt& Text(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so v need not live until the step.
        sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& Real(int i, double v) {
        sqlite3_bind_double(s, i, v);
        return *this;
    }
    Stmt& Int(int i, std::int64_t v) {
        sqlite3_bind_int64(s, i, v);
        return *this;
    }
    std::string Col(int i) {
        // SQLite's pointer is good until the next step or reset, so the text is copied into the
        // result; NULL becomes an empty string.
        const unsigned char* t = sqlite3_column_text(s, i);
        return t ? reinterpret_cast<const char*>(t) : "";
    }
};

// Serves as the final store or as the spool in front of ClickHouse; the flag changes nothing but
// the forwarded value a batch starts with. db_ and mu_ are open to ClickHouseStore, which runs its
// own statements on the same connection and must hold mu_ for that.
class SqliteStore : public Store {
public:
    explicit SqliteStore(bool spool) : spool_(spool) {}
    bool Open(const std::string& path, std::string& error) { return db_.Open(path, false, error); }

    // The mutex is held throughout because the threads share one connection, and a connection has
    // one transaction at a time. IMMEDIATE takes the write lock up front, so no other process can
    // write between the digest lookup and the inserts.
    Put Keep(const collector::Batch& b, std::string& error) override {
        std::lock_guard lock(mu_);
        if (!db_.Exec("BEGIN IMMEDIATE", error)) return Put::Failed;
        Put put = Write(b, error);
        if (put == Put::Stored) {
            // With synchronous=FULL the commit returns after the data is synced, which is what
            // lets the caller acknowledge a stored batch.
            if (!db_.Exec("COMMIT", error)) put = Put::Failed;
        }
        // Duplicate and Conflict wrote nothing but still have an open transaction, which would
        // make the next BEGIN fail. The rollback's own error goes to a spare string so that the
        // first one survives.
        if (put != Put::Stored) {
            std::string ignored;
            db_.Exec("ROLLBACK", ignored);
        }
        return put;
    }
    std::string Kind() const override { return "sqlite"; }

    Sqlite db_;
    std::mutex mu_;

private:
    Put Write(const collector::Batch& b, std::string& error) {
        {
            Stmt q(db_.db_, "SELECT digest FROM batches WHERE batch = ?");
            q.Text(1, b.id);
            // An id seen before is judged by digest: the same digest is a resend and needs no
            // work, another one means the id was reused for different events.
            if (sqlite3_step(q.s) == SQLITE_ROW) return q.Col(0) == b.digest ? Put::Duplicate : Put::Conflict;
        }
        const double received = Now();
        Stmt ins(db_.db_,
                 "INSERT OR IGNORE INTO events (batch, idx, installation, platform, app_version, ts, name, property,"
                 " value, params, received) VALUES (?,?,?,?,?,?,?,?,?,?,?)");
        for (const auto& e : b.events) {
            // A statement that has been stepped must be reset before new values can be bound; on
            // the first round this does nothing.
            sqlite3_reset(ins.s);
            ins.Text(1, b.id)
                .Int(2, e.idx)
                .Text(3, b.installation)
                .Text(4, b.platform)
                .Text(5, b.appVersion)
                .Real(6, e.ts)
                .Text(7, e.name)
                .Text(8, e.property)
                .Text(9, e.value)
                .Text(10, e.params)
                .Real(11, received);
            if (sqlite3_step(ins.s) != SQLITE_DONE) {
                error = sqlite3_errmsg(db_.db_);
                return Put::Failed;
            }
        }
        Stmt bat(db_.db_,
                 "INSERT INTO batches (batch, installation, digest, events, received, forwarded) VALUES (?,?,?,?,?,?)");
        bat.Text(1, b.id).Text(2, b.installation).Text(3, b.digest).Int(4, static_cast<std::int64_t>(b.events.size()));
        // 0 queues the batch for the worker, 1 says there is nowhere further to send it.
        bat.Real(5, received).Int(6, spool_ ? 0 : 1);
        if (sqlite3_step(bat.s) != SQLITE_DONE) {
            error = sqlite3_errmsg(db_.db_);
            return Put::Failed;
        }
        return Put::Stored;
    }
    bool spool_;
};

// ---- ClickHouse over HTTP ----

struct ClickHouseSpec {
    // Without a path in the spec the database stays "default". nodes and cluster are either both
    // set or both empty once ParseClickHouse succeeds.
    std::string host, db = "default", cluster;
    int port = 8123;
    std::vector<std::pair<std::string, int>> nodes;  // cluster members (HTTP)
};

bool ParseHostPort(const std::string& s, std::string& host, int& port) {
    const auto colon = s.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    host = s.substr(0, colon);
    // stoi throws when there are no digits or the number does not fit an int; both count as a bad
    // port.
    try {
        port = std::stoi(s.substr(colon + 1));
    } catch (...) {
        return false;
    }
    return port > 0 && port < 65536;
}

// Cuts from the outside in. After the prefix, "H:8123/stats?cluster=C&nodes=H:8123,K:8123" loses
// its options at the question mark, then its database "stats" at the slash, and leaves H:8123 as
// the address for queries. The two nodes are used for creating tables.
bool ParseClickHouse(const std::string& spec, ClickHouseSpec& out, std::string& error) {
    const std::string prefix = "clickhouse://";
    std::string rest = spec.substr(prefix.size());
    std::string query;
    if (auto q = rest.find('?'); q != std::string::npos) {
        query = rest.substr(q + 1);
        rest = rest.substr(0, q);
    }
    std::string hostPort = rest;
    if (auto slash = rest.find('/'); slash != std::string::npos) {
        hostPort = rest.substr(0, slash);
        out.db = rest.substr(slash + 1);
    }
    if (!ParseHostPort(hostPort, out.host, out.port)) {
        error = "clickhouse store needs HOST:PORT: " + spec;
        return false;
    }
    // The name goes into SQL without quotes, where a hyphen would not parse as part of it, so that
    // is refused on top of ValidId's rule.
    if (out.db.empty() || !collector::ValidId(out.db, 1) || out.db.find('-') != std::string::npos) {
        error = "clickhouse database name must be [A-Za-z0-9_]: " + out.db;
        return false;
    }
    std::stringstream qs(query);
    for (std::string kv; std::getline(qs, kv, '&');) {
        const auto eq = kv.find('=');
        const std::string k = kv.substr(0, eq), v = eq == std::string::npos ? "" : kv.substr(eq + 1);
        if (k == "cluster" && collector::ValidId(v, 1)) {
            out.cluster = v;
        } else if (k == "nodes") {
            std::stringstream ns(v);
            for (std::string n; std::getline(ns, n, ',');) {
                std::string h;
                int p = 0;
                if (!ParseHostPort(n, h, p)) {
                    error = "bad node " + n;
                    return false;
                }
                out.nodes.push_back({h, p});
            }
        } else {
            error = "unknown clickhouse option \"" + kv + "\"";
            return false;
        }
    }
    // True when exactly one of the two is given. The Distributed table needs the cluster's name,
    // and the tables are created by visiting each node.
    if (out.cluster.empty() != out.nodes.empty()) {
        error = "a clickhouse cluster needs both cluster= and nodes=";
        return false;
    }
    return true;
}

// The SQL travels in the address and the body is left for an INSERT's rows. Each call has its own
// client, so calls share nothing. out is set on status 200 alone; any other result fills error.
bool ChQuery(const std::string& host, int port, const std::string& sql, const std::string& body, std::string& out,
             std::string& error, int timeoutSeconds = 30) {
    httplib::Client cli(host, port);
    cli.set_connection_timeout(3, 0);
    cli.set_read_timeout(timeoutSeconds, 0);
    cli.set_write_timeout(timeoutSeconds, 0);
    // insert_distributed_sync makes an insert into the Distributed table wait until the shards
    // have the rows. ForwardOnce deletes the spooled events after a success, so an earlier yes
    // could lose them.
    const std::string path = "/?insert_distributed_sync=1&query=" + httplib::detail::encode_query_param(sql);
    auto res = cli.Post(path.c_str(), body, "text/plain");
    if (!res) {
        error = "clickhouse " + host + ":" + std::to_string(port) + " unreachable (" + httplib::to_string(res.error()) +
                ")";
        return false;
    }
    if (res->status != 200) {
        error = "clickhouse answered " + std::to_string(res->status) + ": " + res->body.substr(0, 200);
        while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
        return false;
    }
    out = std::move(res->body);
    return true;
}

// The same name serves both layouts: the table itself on a single node, the Distributed one on a
// cluster.
std::string Table(const ClickHouseSpec& c) { return c.db + ".events"; }

// Safe to repeat at each start, as the statements skip what exists. On a cluster every listed node
// must answer, since one failure makes opening the store fail.
bool CreateClickHouse(const ClickHouseSpec& c, std::string& error) {
    std::string out;
    auto nodes = c.nodes;
    if (nodes.empty()) nodes.push_back({c.host, c.port});
    for (const auto& [h, p] : nodes) {
        if (!ChQuery(h, p, "CREATE DATABASE IF NOT EXISTS " + c.db, "", out, error)) return false;
        if (c.cluster.empty()) {
            if (!ChQuery(h, p, "CREATE TABLE IF NOT EXISTS " + Table(c) + kClickHouseTable, "", out, error))
                return false;
            continue;
        }
        // The local table has to come first, because the Distributed one copies its columns with
        // AS.
        if (!ChQuery(h, p, "CREATE TABLE IF NOT EXISTS " + c.db + ".events_local" + kClickHouseTable, "", out, error) ||
            !ChQuery(h, p,
                     "CREATE TABLE IF NOT EXISTS " + Table(c) + " AS " + c.db + ".events_local ENGINE = Distributed(" +
                         c.cluster + ", " + c.db + ", events_local, cityHash64(installation))",
                     "", out, error))
            return false;
    }
    return true;
}

// Answers 202 once a batch is in the local spool; a worker moves spooled
// batches to ClickHouse in large inserts (every insert is a part there) and
// keeps them until ClickHouse has said yes. A crash between the insert and
// the spool's note resends rows that the (batch, idx) key collapses.
class ClickHouseStore : public Store {
public:
    ClickHouseStore(ClickHouseSpec spec) : c_(std::move(spec)), spool_(true) {}
    // Destroying a joinable thread would end the process, so this joins the worker if Stop has not
    // been called. With 0 seconds it leaves after the attempt in hand.
    ~ClickHouseStore() override { Stop(0); }

    bool Open(const std::string& spoolPath, std::string& error) {
        if (!spool_.Open(spoolPath, error)) return false;
        if (!CreateClickHouse(c_, error)) return false;
        // Started last, when the spool and the tables exist; a failure above leaves no thread
        // behind.
        worker_ = std::thread([this] { Run(); });
        return true;
    }
    // Returns once the spool has the batch, so a slow or absent ClickHouse does not hold up a
    // request.
    Put Keep(const collector::Batch& b, std::string& error) override {
        Put p = spool_.Keep(b, error);
        if (p == Put::Stored) wake_.notify_one();
        return p;
    }
    std::string Kind() const override { return "clickhouse"; }
    // Counts batches, not events, and gives 0 if the query fails.
    std::int64_t Spooled() override {
        std::lock_guard lock(spool_.mu_);
        Stmt q(spool_.db_.db_, "SELECT count(*) FROM batches WHERE forwarded = 0");
        return sqlite3_step(q.s) == SQLITE_ROW ? sqlite3_column_int64(q.s, 0) : 0;
    }
    void Stop(double seconds) override {
        if (!worker_.joinable()) return;
        // Set before stopping_: Run looks at the deadline as soon as it sees the flag, and would
        // find the initial 0 and quit at once if the order were swapped.
        deadline_ = Now() + seconds;
        stopping_ = true;
        wake_.notify_one();
        worker_.join();
    }

private:
    // Up to ~20,000 rows per insert, oldest batches first.
    bool ForwardOnce(bool& any, std::string& error) {
        // Returning true with any still false means the spool was empty; any turns true after a
        // batch has been sent and noted.
        any = false;
        std::vector<std::string> ids;
        std::string rows;
        {
            // Held just while the rows are copied into memory, so Keep can go on during the
            // network call. The ids stay valid meanwhile, as this worker is the one that marks and
            // empties batches.
            std::lock_guard lock(spool_.mu_);
            Stmt q(spool_.db_.db_, "SELECT batch FROM batches WHERE forwarded = 0 ORDER BY received LIMIT 200");
            while (sqlite3_step(q.s) == SQLITE_ROW) ids.push_back(q.Col(0));
            if (ids.empty()) return true;
            Stmt ev(
                spool_.db_.db_,
                "SELECT batch, idx, installation, platform, app_version, ts, name, property, value, params, received"
                " FROM events WHERE batch = ?");
            for (const auto& id : ids) {
                sqlite3_reset(ev.s);
                ev.Text(1, id);
                while (sqlite3_step(ev.s) == SQLITE_ROW) {
                    json j = {{"batch", ev.Col(0)},
                              {"idx", sqlite3_column_int64(ev.s, 1)},
                              {"installation", ev.Col(2)},
                              {"platform", ev.Col(3)},
                              {"app_version", ev.Col(4)},
                              {"ts", sqlite3_column_double(ev.s, 5)},
                              {"name", ev.Col(6)},
                              {"property", ev.Col(7)},
                              {"value", ev.Col(8)},
                              {"params", ev.Col(9)},
                              {"received", sqlite3_column_double(ev.s, 10)}};
                    rows += j.dump(-1, ' ', false, json::error_handler_t::replace);
                    rows += '\n';
                }
            }
        }
        std::string out;
        // On failure the spool is unchanged, so the next attempt picks up the same batches again.
        if (!ChQuery(c_.host, c_.port, "INSERT INTO " + Table(c_) + " FORMAT JSONEachRow", rows, out, error))
            return false;
        std::lock_guard lock(spool_.mu_);
        std::string e;
        spool_.db_.Exec("BEGIN IMMEDIATE", e);
        Stmt done(spool_.db_.db_, "UPDATE batches SET forwarded = 1 WHERE batch = ?");
        // The events go, to keep the spool small, but the row in batches stays with its digest, so
        // that a client's late resend is still recognised as a duplicate.
        Stmt drop(spool_.db_.db_, "DELETE FROM events WHERE batch = ?");
        for (const auto& id : ids) {
            sqlite3_reset(done.s);
            done.Text(1, id);
            sqlite3_step(done.s);
            sqlite3_reset(drop.s);
            drop.Text(1, id);
            sqlite3_step(drop.s);
        }
        spool_.db_.Exec("COMMIT", e);
        any = true;
        return true;
    }

    void Run() {
        double backoff = 0.2;
        for (;;) {
            bool any = false;
            std::string error;
            const bool ok = ForwardOnce(any, error);
            if (!ok) {
                std::fprintf(stderr,
                             "{\"level\":\"warn\",\"msg\":\"clickhouse insert failed, kept in spool\",\"error\":%s}\n",
                             json(error).dump().c_str());
                // Doubled before it is used, so repeated failures wait 0.4, 0.8, 1.6, 3.2 and then
                // 5 s each. A new batch or Stop can end a wait early.
                backoff = std::min(backoff * 2, 5.0);
            } else {
                backoff = 0.2;
            }
            // When stopping, leaves once the spool is empty or the deadline has passed. The test
            // follows an attempt, so with Stop(10) and a server that is down it keeps retrying for
            // about 10 s, plus whatever the last attempt takes.
            if (stopping_ && (Now() >= deadline_ || (ok && !any))) return;
            // One pass takes 200 batches at most, so more may be waiting and the next pass starts
            // without a pause.
            if (ok && any) continue;
            std::unique_lock lock(wakeMu_);
            // The time limit also covers a notify sent while the worker was busy and not waiting:
            // such a batch is found within 0.25 s.
            wake_.wait_for(lock, std::chrono::duration<double>(ok ? 0.25 : backoff));
        }
    }

    ClickHouseSpec c_;
    SqliteStore spool_;
    std::thread worker_;
    // Exists for the condition variable's sake and guards no data; the spool has its own mutex,
    // and the flag and deadline are atomic.
    std::mutex wakeMu_;
    std::condition_variable wake_;
    std::atomic<bool> stopping_{false};
    std::atomic<double> deadline_{0};
};

}  // namespace

// Looks at the prefix alone; errors in the rest of a spec come out in Open.
bool IsStoreSpec(const std::string& s) { return s.rfind("sqlite:", 0) == 0 || s.rfind("clickhouse://", 0) == 0; }

// Gives null with error filled when the spec is unknown or the store cannot be opened. The spool
// path matters for ClickHouse alone.
std::unique_ptr<Store> Open(const std::string& spec, const std::string& spool, std::string& error) {
    if (spec.rfind("sqlite:", 0) == 0) {
        auto s = std::make_unique<SqliteStore>(false);
        if (!s->Open(spec.substr(7), error)) return nullptr;
        return s;
    }
    if (spec.rfind("clickhouse://", 0) == 0) {
        ClickHouseSpec c;
        if (!ParseClickHouse(spec, c, error)) return nullptr;
        auto s = std::make_unique<ClickHouseStore>(std::move(c));
        if (!s->Open(spool, error)) return nullptr;
        return s;
    }
    error = "unknown store \"" + spec + "\" (sqlite:FILE or clickhouse://HOST:PORT/DB)";
    return nullptr;
}

// Calls each on the caller's thread, in SelectAll's order. SQLite rows are passed on as they are
// stepped, while a ClickHouse answer is first held in memory whole.
bool ReadAll(const std::string& spec, const std::function<void(Row&&)>& each, std::string& error) {
    if (spec.rfind("sqlite:", 0) == 0) {
        Sqlite db;
        if (!db.Open(spec.substr(7), true, error)) return false;
        Stmt q(db.db_, SelectAll("events", false));
        // The file may open and still have no events table, since a read-only open does not create
        // one; the statement then fails to compile.
        if (!q.s) {
            error = "cannot read " + spec.substr(7) + ": " + sqlite3_errmsg(db.db_);
            return false;
        }
        while (sqlite3_step(q.s) == SQLITE_ROW)
            each(Row{q.Col(0), sqlite3_column_double(q.s, 1), q.Col(2), q.Col(3), q.Col(4), q.Col(5)});
        return true;
    }
    ClickHouseSpec c;
    if (spec.rfind("clickhouse://", 0) != 0) {
        error = "unknown store \"" + spec + "\"";
        return false;
    }
    if (!ParseClickHouse(spec, c, error)) return false;
    std::string out;
    // Allows 300 s instead of the usual 30, because the server must collapse and sort the whole
    // table before it is done.
    if (!ChQuery(c.host, c.port, SelectAll(Table(c), true) + " FORMAT JSONEachRow", "", out, error, 300)) return false;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // Parsing without exceptions yields a discarded value for a broken line. That is not an
        // object, so the line is passed over; fields absent from a good line take the defaults
        // given below.
        json j = json::parse(line, nullptr, false);
        if (!j.is_object()) continue;
        each(Row{j.value("installation", ""), j.value("ts", 0.0), j.value("name", ""), j.value("property", ""),
                 j.value("value", ""), j.value("params", "{}")});
    }
    return true;
}

bool CountEvents(const std::string& spec, std::int64_t& count, std::string& error) {
    if (spec.rfind("sqlite:", 0) == 0) {
        Sqlite db;
        if (!db.Open(spec.substr(7), true, error)) return false;
        Stmt q(db.db_, CountAll("events", false));
        // A statement that did not compile is caught before the step.
        if (!q.s || sqlite3_step(q.s) != SQLITE_ROW) {
            error = sqlite3_errmsg(db.db_);
            return false;
        }
        count = sqlite3_column_int64(q.s, 0);
        return true;
    }
    ClickHouseSpec c;
    if (!ParseClickHouse(spec, c, error)) return false;
    std::string out;
    if (!ChQuery(c.host, c.port, CountAll(Table(c), true), "", out, error)) return false;
    // The answer is the number as text with a line break after it, where atoll stops.
    count = std::atoll(out.c_str());
    return true;
}

}  // namespace td::store
