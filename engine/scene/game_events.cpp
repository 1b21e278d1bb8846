#include "scene/game_events.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "base/log.h"
#include "scene/time.h"

namespace td {
namespace {
std::mutex g_mu;
FILE* g_out = nullptr;
bool g_ownsFile = false;
std::vector<nlohmann::json> g_recent;
std::vector<std::function<void(const nlohmann::json&)>> g_listeners;
}  // namespace

bool GameEvents::Open(const std::string& file) {
    Close();
    std::lock_guard lock(g_mu);
    if (file.empty()) return true;
    if (file == "-") {
        g_out = stdout;
        return true;
    }
    g_out = std::fopen(file.c_str(), "w");
    if (!g_out) {
        Log::Error("events: cannot write " + file);
        return false;
    }
    g_ownsFile = true;
    return true;
}

void GameEvents::Close() {
    std::lock_guard lock(g_mu);
    if (g_out && g_ownsFile) std::fclose(g_out);
    g_out = nullptr;
    g_ownsFile = false;
}

namespace {
int g_muted = 0;
}  // namespace
GameEvents::Muted::Muted() { ++g_muted; }
GameEvents::Muted::~Muted() { --g_muted; }

void GameEvents::Emit(const std::string& name, nlohmann::json params) {
    if (g_muted > 0) return;
    nlohmann::json line = nlohmann::json::object();
    line["event"] = name;
    if (params.is_object())
        for (auto& [k, v] : params.items()) line[k] = v;
    const Time& t = GameTime();
    line["t"] = std::round(t.realtimeSinceStartup * 1000.0) / 1000.0;
    line["frame"] = t.frameCount;
    std::vector<std::function<void(const nlohmann::json&)>> listeners;
    {
        std::lock_guard lock(g_mu);
        listeners = g_listeners;
    }
    for (auto& f : listeners) f(line);
    std::lock_guard lock(g_mu);
    g_recent.push_back(line);
    // A short history only: long runs (soak) must not grow.
    if (g_recent.size() > 256) g_recent.erase(g_recent.begin(), g_recent.begin() + 128);
    if (g_out) {
        std::string s = line.dump() + "\n";
        std::fwrite(s.data(), 1, s.size(), g_out);
        std::fflush(g_out);
    }
}

void GameEvents::AddListener(std::function<void(const nlohmann::json&)> fn) {
    std::lock_guard lock(g_mu);
    g_listeners.push_back(std::move(fn));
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
