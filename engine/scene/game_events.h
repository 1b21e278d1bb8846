#pragma once
// The machine-readable event stream (--events): one JSON line per game
// event, each stamped with seconds since start ("t") and the frame.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace td {

// The names of the events the program itself listens for, one constant
// each, so that the emitter and the listener cannot spell them apart.
namespace event {
inline constexpr const char* kLevelStart = "level_start";        // {"stage"}
inline constexpr const char* kLevelFinished = "level_finished";  // {"stage"}
inline constexpr const char* kNextLevel = "next_level";          // {"stage"}
}  // namespace event

class GameEvents {
public:
    // "-" writes to stdout; an empty name turns the stream off. A refused
    // or unopenable file (files/output.h) is one log line and false.
    static bool Open(const std::string& file);
    // Puts the file in place; a failure is logged and kept in WriteError.
    static void Close();
    // The first failure to write the stream ("" while none): the run then
    // does not report success. Said once in the log when it happened.
    static std::string WriteError();
    static void Emit(const std::string& name, nlohmann::json params = nlohmann::json::object());
    // The last events emitted (kept for tests and --until checks).
    static const std::vector<nlohmann::json>& Recent();
    static void ClearRecent();
    // Called for every event on the emitting thread (the main thread).
    static void AddListener(std::function<void(const nlohmann::json&)> fn);
    static void ClearListeners();
};

}  // namespace td
