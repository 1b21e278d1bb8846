/*
 * Sends each message either to an installed sink or to stderr, with one mutex guarding both the
 * sink and the minimum level. The level filter applies to stderr alone, so a sink sees debug lines
 * too. LogCapture installs itself as the sink and hands the earlier one back when destroyed, so
 * nested captures must end in reverse order.
 */
#include "engine/log.h"

#include <cstdio>
#include <mutex>

namespace td {
namespace {
std::mutex g_mu;
LogLevel g_min = LogLevel::Info;
Log::Sink g_sink;
const char* Name(LogLevel l) {
    switch (l) {
        case LogLevel::Debug: return "debug";
        case LogLevel::Info: return "info";
        case LogLevel::Warn: return "warn";
        case LogLevel::Error: return "error";
    }
    return "?";
}
}  // namespace

void Log::Write(LogLevel level, std::string_view msg) {
    std::lock_guard lock(g_mu);
    std::string line(msg);
    if (g_sink) {
        // The mutex is still held here, so a sink must not log or call SetSink itself.
        g_sink(level, line);
        return;
    }
    if (level < g_min) return;
    std::fprintf(stderr, "[%s] %s\n", Name(level), line.c_str());
}

Log::Sink Log::SetSink(Sink sink) {
    std::lock_guard lock(g_mu);
    auto prev = std::move(g_sink);
    g_sink = std::move(sink);
    return prev;
}

void Log::SetMinLevel(LogLevel level) {
    std::lock_guard lock(g_mu);
    g_min = level;
}

LogCapture::LogCapture() {
    prev_ = Log::SetSink([this](LogLevel, const std::string& s) { lines_.push_back(s); });
}
LogCapture::~LogCapture() { Log::SetSink(std::move(prev_)); }
bool LogCapture::Contains(std::string_view needle) const {
    for (auto& l : lines_)
        if (l.find(needle) != std::string::npos) return true;
    return false;
}

}  // namespace td
