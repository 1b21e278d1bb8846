#pragma once
// The machine-readable event stream (--events): one JSON line per game
// event, each stamped with seconds since start ("t") and the frame.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <typeindex>
#include <vector>

namespace td {

// The names of the events the program itself listens for, one constant
// each, so that the emitter and the listener cannot spell them apart.
namespace event {
inline constexpr const char* kLevelStart = "level_start";        // {"stage"}
inline constexpr const char* kLevelFinished = "level_finished";  // {"stage"}
inline constexpr const char* kNextLevel = "next_level";          // {"stage"}

// The same events as types: a listener gets the stage as a number instead
// of reading it back out of the line, and the compiler checks the fields.
struct LevelStart {
    static constexpr const char* kName = kLevelStart;
    int stage = 0;
    nlohmann::json Params() const { return {{"stage", stage}}; }
};
struct LevelFinished {
    static constexpr const char* kName = kLevelFinished;
    int stage = 0;
    nlohmann::json Params() const { return {{"stage", stage}}; }
};
struct NextLevel {
    static constexpr const char* kName = kNextLevel;
    int stage = 0;
    nlohmann::json Params() const { return {{"stage", stage}}; }
};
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
    // A typed event: the same line in the stream (E::kName and E's Params()),
    // and the listeners of E get the value itself.
    template <class E>
    requires requires(const E& e) {
        E::kName;
        e.Params();
    }
    static void Emit(const E& e) { EmitTyped(typeid(E), &e, E::kName, e.Params()); }
    // The last events emitted (kept for tests and --until checks).
    static const std::vector<nlohmann::json>& Recent();
    static void ClearRecent();
    // Called for every event on the emitting thread (the main thread).
    static void AddListener(std::function<void(const nlohmann::json&)> fn);
    // Called with every E emitted as a type, in the order listeners were
    // added (among the line listeners too).
    template <class E>
    static void Listen(std::function<void(const E&)> fn) {
        AddTypedListener(typeid(E), [fn = std::move(fn)](const void* e) { fn(*static_cast<const E*>(e)); });
    }
    static void ClearListeners();

private:
    static void EmitTyped(std::type_index type, const void* value, const std::string& name, nlohmann::json params);
    static void AddTypedListener(std::type_index type, std::function<void(const void*)> fn);
};

}  // namespace td
