#include "scene/game_events.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "base/log.h"
#include "files/output.h"
#include "scene/context.h"
#include "scene/time.h"

namespace td {
namespace {
std::mutex g_mu;
FILE* g_out = nullptr;  // stdout
OutputFile g_file;
std::string g_error;  // the first write failure, said once
std::vector<nlohmann::json> g_recent;
// A listener of every line, or (typed set) of the events of one type.
struct Listener {
    std::function<void(const nlohmann::json&)> line;
    std::type_index type = typeid(void);
    std::function<void(const void*)> typed;
};
std::vector<Listener> g_listeners;
}  // namespace

bool GameEvents::Open(const std::string& file) {
    Close();
    std::lock_guard lock(g_mu);
    g_error.clear();
    if (file.empty()) return true;
    if (file == "-") {
        g_out = stdout;
        return true;
    }
    // A live log: the new file takes the old one's place at once, so a
    // killed run leaves the events it had.
    OutputOptions opt;
    opt.replaceAtOpen = true;
    opt.what = "events";
    if (!g_file.Open(file, opt)) {
        g_error = g_file.Error();
        Log::Error(g_error);
        return false;
    }
    return true;
}

void GameEvents::Close() {
    std::lock_guard lock(g_mu);
    if (g_file.IsOpen() && !g_file.Commit() && g_error.empty()) {
        g_error = g_file.Error();
        Log::Error(g_error);
    }
    g_out = nullptr;
}

std::string GameEvents::WriteError() {
    std::lock_guard lock(g_mu);
    return g_error;
}

void GameEvents::Emit(const std::string& name, nlohmann::json params) {
    EmitTyped(typeid(void), nullptr, name, std::move(params));
}

void GameEvents::EmitTyped(std::type_index type, const void* value, const std::string& name, nlohmann::json params) {
    // A scene nobody watches (a board pictured off screen) reports nothing.
    if (!Context::Current().emitsEvents) return;
    nlohmann::json line = nlohmann::json::object();
    line["event"] = name;
    if (params.is_object())
        for (auto& [k, v] : params.items()) line[k] = v;
    const Time& t = GameTime();
    line["t"] = std::round(t.realtimeSinceStartup * 1000.0) / 1000.0;
    line["frame"] = t.frameCount;
    std::vector<Listener> listeners;
    {
        std::lock_guard lock(g_mu);
        listeners = g_listeners;
    }
    for (auto& l : listeners) {
        if (l.line)
            l.line(line);
        else if (value && l.type == type)
            l.typed(value);
    }
    std::lock_guard lock(g_mu);
    g_recent.push_back(line);
    // A short history only: long runs (soak) must not grow.
    if (g_recent.size() > 256) g_recent.erase(g_recent.begin(), g_recent.begin() + 128);
    if (!g_error.empty()) return;
    const std::string s = line.dump() + "\n";
    bool ok = true;
    if (g_out)
        ok = std::fwrite(s.data(), 1, s.size(), g_out) == s.size() && std::fflush(g_out) == 0;
    else if (g_file.IsOpen())
        ok = g_file.Write(s);
    if (!ok) {
        g_error = g_file.Failed() ? g_file.Error() : "events: cannot write to standard output";
        Log::Error(g_error);
    }
}

void GameEvents::AddListener(std::function<void(const nlohmann::json&)> fn) {
    std::lock_guard lock(g_mu);
    g_listeners.push_back(Listener{std::move(fn), typeid(void), nullptr});
}
void GameEvents::AddTypedListener(std::type_index type, std::function<void(const void*)> fn) {
    std::lock_guard lock(g_mu);
    g_listeners.push_back(Listener{nullptr, type, std::move(fn)});
}
void GameEvents::ClearListeners() {
    std::lock_guard lock(g_mu);
    g_listeners.clear();
}

const std::vector<nlohmann::json>& GameEvents::Recent() { return g_recent; }
void GameEvents::ClearRecent() {
    std::lock_guard lock(g_mu);
    g_recent.clear();
}

}  // namespace td
