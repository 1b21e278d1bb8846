#pragma once
// Stored settings: integers and strings in one JSON file in the data dir,
// saved atomically. A corrupt file is set aside, never overwritten.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <variant>

namespace td {

class Settings {
public:
    Settings() = default;  // in memory only until Load()
    explicit Settings(std::filesystem::path file) { Load(std::move(file)); }

    // Reads `file`. A missing file means defaults; unparsable text is
    // renamed to "<file>.bad" with a warning. A file that cannot be read (no
    // permission, not a regular file, too large) is left as it is, with an
    // error in ReadError(), and is never saved over. Returns false on both.
    bool Load(std::filesystem::path file);
    // "settings: <file>: <what>; left as it is" after such a read; else empty.
    const std::string& ReadError() const { return readError_; }

    int GetInt(const std::string& key, int def = 0) const;
    std::string GetString(const std::string& key, const std::string& def = "") const;
    // Without a line of their own, for callers that say themselves what is
    // wrong with a value: whether `key` holds an integer, and the stored
    // value as JSON text ("" when absent).
    bool IsInt(const std::string& key) const;
    std::string Shown(const std::string& key) const;
    void SetInt(const std::string& key, int value);
    void SetString(const std::string& key, const std::string& value);
    bool HasKey(const std::string& key) const;
    void DeleteKey(const std::string& key);
    void DeleteAll();

    // Temp file, fsync, rename, fsync dir. Returns false on failure: the
    // first failing write into the data folder logs one line, and the
    // values stay dirty for the next Save() to try again. Text the file
    // already holds, as this store read or wrote it, is not written again.
    bool Save();
    bool Dirty() const;
    // Why the last Save() failed ("" after a success or before any), and
    // the system's error number then (0 otherwise).
    std::string SaveError() const;
    bool SaveFailed() const { return SaveErrno() != 0; }
    int SaveErrno() const;
    const std::filesystem::path& File() const { return file_; }
    // A save that was written but then could not be kept (the browser's
    // storage refused it): reported like a failed write, retried next Save().
    void KeepFailed(const std::string& error, int errnum);

    // The process-wide store the game reads (the engine installs it).
    static Settings& Current();
    static void SetCurrent(Settings* s);

    // Serialise / parse the file text (exposed for tests and fuzzing).
    // Values that are neither integers nor strings (a newer version may have
    // written them) are no error: they go to `kept` as JSON text, when given,
    // and are written back untouched.
    std::string ToText() const;
    static bool ParseText(const std::string& text, std::map<std::string, std::variant<std::int64_t, std::string>>& out,
                          std::string& error, std::map<std::string, std::string>* kept = nullptr);

private:
    std::string TextLocked() const;
    using Value = std::variant<std::int64_t, std::string>;
    mutable std::mutex mu_;
    std::map<std::string, Value> values_;
    std::map<std::string, std::string> kept_;  // other JSON values, as text
    mutable std::set<std::string> warned_;     // keys read with the wrong type, said once
    void WrongType(const std::string& key, const char* wanted) const;
    std::filesystem::path file_;
    std::string readError_;
    bool dirty_ = false;
    // What the file held when this store last read or wrote it, and which
    // file that was (replaced or edited since: written again).
    std::string onDisk_;
    std::string onDiskStamp_;
    std::string saveError_;
    int saveErrno_ = 0;
};

}  // namespace td
