#pragma once
// The events a collector takes: the request body of POST /v1/events,
// checked field by field against the game's own event names and
// parameters. Shared by the collector (to refuse) and the game's outbox (to
// build the same body it will be judged by).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace td::collector {

inline constexpr std::size_t kMaxBodyBytes = 1 << 20;      // as sent
inline constexpr std::size_t kMaxInflatedBytes = 4 << 20;  // after gzip
inline constexpr std::size_t kMaxEvents = 500;
inline constexpr std::size_t kMaxParams = 32;
inline constexpr std::size_t kMaxString = 256;
inline constexpr int kMaxDepth = 8;

// One event or user property as stored; `params` is compact JSON.
struct StoredEvent {
    std::int64_t idx = 0;
    double ts = 0;
    std::string name, property, value, params = "{}";
};

struct Batch {
    std::string id, installation, platform, appVersion;
    std::vector<StoredEvent> events;
    std::string digest;  // of the events as taken: a resend must match it
};

struct Refusal {
    int status = 400;
    std::string error;  // one line
    std::string field;  // the field to blame, when there is one
};

// Parses and checks a whole body; `now` (unix seconds) bounds the time
// stamps. On false, `why` says what and where and nothing is to be stored.
bool ParseBatch(std::string_view body, double now, Batch& out, Refusal& why);

// The names the game sends; anything else is refused.
bool KnownEvent(std::string_view name);
bool KnownProperty(std::string_view name);

// A batch or installation id: 16-64 (ids) or 8-64 (installations) of [A-Za-z0-9_-].
bool ValidId(std::string_view s, std::size_t min);

}  // namespace td::collector
