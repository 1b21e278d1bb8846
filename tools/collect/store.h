#pragma once
// Where collected events are kept, and where the report reads them back:
// SQLite in one file (the embedded default) or ClickHouse (one node, or a
// Distributed table over shards). Both keep the same columns, and a row is
// keyed on (batch, event index), so a resent batch is stored once.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "collector/event_schema.h"

namespace td::store {

enum class Put { Stored, Duplicate, Conflict, Failed };

class Store {
public:
    virtual ~Store() = default;
    // Returns once the batch is on disk (fsynced), or says why not.
    virtual Put Keep(const collector::Batch& batch, std::string& error) = 0;
    virtual std::string Kind() const = 0;
    // Batches taken but not yet in the final store (ClickHouse's spool).
    virtual std::int64_t Spooled() { return 0; }
    // Finishes what was taken, within `seconds`; what is left stays spooled.
    virtual void Stop(double /*seconds*/) {}
};

// "sqlite:FILE" or "clickhouse://HOST:PORT/DB[?cluster=NAME&nodes=H:P,H:P]";
// a ClickHouse store first keeps every batch in the SQLite file `spool`.
std::unique_ptr<Store> Open(const std::string& spec, const std::string& spool, std::string& error);

// One stored row as the report reads it.
struct Row {
    std::string installation;
    double ts = 0;
    std::string name, property, value, params;
};
// Every stored event, ordered by installation and time; false with `error`.
bool ReadAll(const std::string& spec, const std::function<void(Row&&)>& each, std::string& error);
// How many distinct events the store holds (exactly-once checks).
bool CountEvents(const std::string& spec, std::int64_t& count, std::string& error);

bool IsStoreSpec(const std::string& s);

}  // namespace td::store
