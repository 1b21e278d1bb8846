/*
 * Sends each message to one replaceable sink, or to stderr while none is set. The sink, the
 * minimum level and the printing share one mutex, so lines from different threads come out whole
 * and one after another.
 */
#include "base/log.h"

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
// One message is one line: control bytes from file contents or names are
// written as \xNN so they can neither split nor rewrite a line.
std::string OneLine(std::string_view msg) {
    std::string out;
    out.reserve(msg.size());
    for (char c : msg) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7f) {
            static const char* kHex = "0123456789abcdef";
            out += "\\x";
            // Byte 0x1b comes out as \x1b: the high half gives 1, the low half b.
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}
}  // namespace

void Log::Write(LogLevel level, std::string_view msg) {
    std::lock_guard lock(g_mu);
    std::string line = OneLine(msg);
    // A sink gets the line before the level test, so it sees levels below the minimum too. It runs
    // with g_mu held and must not log or change the sink itself, or it would lock the mutex again.
    if (g_sink) {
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
    // The sink holds this, so nested captures must end in reverse order for each to restore a live
    // one.
    prev_ = Log::SetSink([this](LogLevel, const std::string& s) { lines_.push_back(s); });
}
LogCapture::~LogCapture() { Log::SetSink(std::move(prev_)); }
bool LogCapture::Contains(std::string_view needle) const {
    for (auto& l : lines_)
        if (l.find(needle) != std::string::npos) return true;
    return false;
}

std::string LogSafe(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) c = '?';
    }
    return out;
}

}  // namespace td
