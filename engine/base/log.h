#pragma once
// One line per message, with a level. Tests can capture lines with a sink.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace td {

enum class LogLevel { Debug, Info, Warn, Error };

class Log {
public:
    using Sink = std::function<void(LogLevel, const std::string&)>;
    static void Write(LogLevel level, std::string_view msg);
    static void Debug(std::string_view msg) { Write(LogLevel::Debug, msg); }
    static void Info(std::string_view msg) { Write(LogLevel::Info, msg); }
    static void Warn(std::string_view msg) { Write(LogLevel::Warn, msg); }
    static void Error(std::string_view msg) { Write(LogLevel::Error, msg); }
    // Replaces the sink (stderr by default); returns the previous one.
    static Sink SetSink(Sink sink);
    static void SetMinLevel(LogLevel level);
};

// `s` with control characters shown as '?': names and paths from outside
// keep a log line single and readable.
std::string LogSafe(std::string_view s);

// Captures every log line while alive; used by tests.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    const std::vector<std::string>& Lines() const { return lines_; }
    bool Contains(std::string_view needle) const;
    void Clear() { lines_.clear(); }

private:
    std::vector<std::string> lines_;
    Log::Sink prev_;
};

}  // namespace td
