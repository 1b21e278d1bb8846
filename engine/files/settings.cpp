/*
 * Holds settings in memory and mirrors them to one JSON file. Loading splits the file into values_
 * (integers and strings) and kept_ (any other JSON, as text); getters read these maps, setters
 * change them and mark the store dirty, and Save merges both back into one text. A read error
 * remembered by Load blocks later saves, while a remembered copy and stamp of the file let Save
 * skip a write that would change nothing. The maps and the save state are guarded by mu_.
 */
#include "files/settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "files/data_dir.h"
#include "files/files.h"
#include "files/persist.h"
#include "files/read_file.h"
#include "scene/context.h"

namespace td {
namespace {

// Which file is at `file` now, and as what: device, inode, size, change time.
std::string StampOf(const std::filesystem::path& file) {
    // An empty stamp means there is no regular file to compare with, and Save then writes.
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
           std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
}

}  // namespace

// Without an installed store this hands out a static one that has no file, so its Save succeeds
// without writing.
Settings& Settings::Current() {
    static Settings fallback;
    Settings* s = Context::Current().settings;
    return s ? *s : fallback;
}
void Settings::SetCurrent(Settings* s) { Context::Process().settings = s; }

bool Settings::ParseText(const std::string& text, std::map<std::string, Value>& out, std::string& error,
                         std::map<std::string, std::string>* kept) {
    nlohmann::json j;
    if (!ParseJson(text, j, error)) return false;
    if (!j.is_object()) {
        error = "top level is not an object";
        return false;
    }
    // Results are gathered in locals and moved out only at the end, so a failed parse leaves the
    // caller's maps untouched. Example: {"sound": 1, "language": "en", "x": [1, 2]} gives two
    // values, and x goes to kept as "[1,2]".
    std::map<std::string, Value> vals;
    std::map<std::string, std::string> other;
    for (auto& [k, v] : j.items()) {
        if (v.is_number_integer()) {
            vals[k] = v.get<std::int64_t>();
        } else if (v.is_string()) {
            vals[k] = v.get<std::string>();
        } else {
            other[k] = v.dump();
        }
    }
    out = std::move(vals);
    if (kept) *kept = std::move(other);
    return true;
}

// Called with mu_ held, which also guards warned_. The insert fails for a key already reported, so
// a getter polled every frame logs one line until the next Load.
void Settings::WrongType(const std::string& key, const char* wanted) const {
    if (!warned_.insert(key).second) return;
    Log::Warn("settings: " + file_.string() + ": \"" + key + "\" is not " + wanted + "; ignored (the rest is kept)");
}

bool Settings::Load(std::filesystem::path file) {
    std::lock_guard lock(mu_);
    file_ = std::move(file);
    values_.clear();
    kept_.clear();
    warned_.clear();
    dirty_ = false;
    saveError_.clear();
    saveErrno_ = 0;
    readError_.clear();
    onDisk_.clear();
    onDiskStamp_.clear();
    FileRead read = ReadFile(file_, FileKind::Settings);
    // The stamp is still empty here, so the first Save creates the file even if no setting was
    // changed.
    if (read.status == FileRead::Status::Missing) return true;
    if (!read.ok()) {
        // Not corruption: the file may hold the player's progress intact.
        readError_ = "settings: " + read.error + "; left as it is";
        Log::Error(readError_);
        return false;
    }
    std::error_code ec;
    std::string error;
    if (!ParseText(read.text, values_, error, &kept_)) {
        values_.clear();
        kept_.clear();
        // Never overwrite an earlier set-aside file: it may be the one that
        // still holds the player's progress.
        auto bad = file_;
        bad += ".bad";
        // Example: if ".bad" and ".bad.1" exist, the loop stops at ".bad.2"; the last name tried
        // is ".bad.999". symlink_status counts a dangling link as taken, where following it would
        // report the name as free.
        for (int i = 1;
             std::filesystem::symlink_status(bad, ec).type() != std::filesystem::file_type::not_found && i < 1000;
             ++i) {
            bad = file_;
            bad += ".bad." + std::to_string(i);
        }
        // The loop also ends when the names run out, so the last one is tested again. Setting
        // readError_ here makes Save refuse to write over the unparsed file.
        if (std::filesystem::symlink_status(bad, ec).type() != std::filesystem::file_type::not_found) {
            readError_ = "settings: " + file_.string() + ": " + error + "; every name to set it aside (" +
                         bad.filename().string() + " and before) is taken, so it is left as it is";
            Log::Error(readError_);
            return false;
        }
        std::filesystem::rename(file_, bad, ec);
        Log::Warn("settings: " + file_.string() + ": " + error + "; moved aside to " + bad.string() +
                  ", starting from defaults");
        // False with readError_ still empty: the store starts from defaults and may be saved,
        // unlike after the failures above.
        return false;
    }
    onDisk_ = std::move(read.text);
    onDiskStamp_ = StampOf(file_);
    return true;
}

// An absent key gives def silently; a value of another type gives def with a warning. A stored
// 3000000000 comes back as 2147483647.
int Settings::GetInt(const std::string& key, int def) const {
    std::lock_guard lock(mu_);
    auto it = values_.find(key);
    if (it == values_.end()) {
        if (kept_.count(key)) WrongType(key, "an integer");
        return def;
    }
    if (auto* i = std::get_if<std::int64_t>(&it->second)) {
        // Out-of-range values saturate instead of wrapping.
        if (*i > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
        if (*i < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
        return static_cast<int>(*i);
    }
    WrongType(key, "an integer");
    return def;
}

std::string Settings::GetString(const std::string& key, const std::string& def) const {
    std::lock_guard lock(mu_);
    auto it = values_.find(key);
    if (it == values_.end()) {
        if (kept_.count(key)) WrongType(key, "a string");
        return def;
    }
    if (auto* s = std::get_if<std::string>(&it->second)) return *s;
    WrongType(key, "a string");
    return def;
}

bool Settings::IsInt(const std::string& key) const {
    std::lock_guard lock(mu_);
    auto it = values_.find(key);
    return it != values_.end() && std::holds_alternative<std::int64_t>(it->second);
}

std::string Settings::Shown(const std::string& key) const {
    std::lock_guard lock(mu_);
    if (auto it = values_.find(key); it != values_.end()) {
        if (auto* i = std::get_if<std::int64_t>(&it->second)) return std::to_string(*i);
        // Dumping through JSON adds quotes and escapes, so the string "5" shows differently from
        // the integer 5.
        return nlohmann::json(std::get<std::string>(it->second)).dump();
    }
    if (auto it = kept_.find(key); it != kept_.end()) return it->second;
    return {};
}

void Settings::SetInt(const std::string& key, int value) {
    std::lock_guard lock(mu_);
    values_[key] = static_cast<std::int64_t>(value);
    // A key lives in one map at a time. Left in kept_, the old value would overwrite the new one
    // in TextLocked, which writes kept_ last.
    kept_.erase(key);
    dirty_ = true;
}
void Settings::SetString(const std::string& key, const std::string& value) {
    std::lock_guard lock(mu_);
    values_[key] = value;
    kept_.erase(key);
    dirty_ = true;
}
bool Settings::HasKey(const std::string& key) const {
    std::lock_guard lock(mu_);
    return values_.count(key) != 0 || kept_.count(key) != 0;
}
void Settings::DeleteKey(const std::string& key) {
    std::lock_guard lock(mu_);
    // Deleting an absent key leaves dirty_ as it was.
    dirty_ |= (values_.erase(key) + kept_.erase(key)) != 0;
}
void Settings::DeleteAll() {
    std::lock_guard lock(mu_);
    values_.clear();
    kept_.clear();
    dirty_ = true;
}
bool Settings::Dirty() const {
    std::lock_guard lock(mu_);
    return dirty_;
}

std::string Settings::ToText() const {
    std::lock_guard lock(mu_);
    return TextLocked();
}

// The caller must hold mu_, which is not recursive. Keys come out sorted, so equal settings give
// equal text, which Save's comparison with onDisk_ needs.
std::string Settings::TextLocked() const {
    nlohmann::json j = nlohmann::json::object();
    for (auto& [k, v] : values_) {
        if (auto* i = std::get_if<std::int64_t>(&v))
            j[k] = *i;
        else
            j[k] = std::get<std::string>(v);
    }
    for (auto& [k, text] : kept_) j[k] = nlohmann::json::parse(text, nullptr, false);
    return j.dump(2) + "\n";
}

bool Settings::Save() {
    std::lock_guard lock(mu_);
    if (file_.empty()) {
        dirty_ = false;
        return true;
    }
    if (!readError_.empty()) return false;  // never write over a file that could not be read
    std::string error;
    int err = 0;
    std::string text = TextLocked();
    // A short run changes nothing: its exit need not wait for the disk.
    const bool same = saveErrno_ == 0 && !onDiskStamp_.empty() && text == onDisk_ && StampOf(file_) == onDiskStamp_;
    if (!same && !WriteFileAtomic(file_, text, &error, &err)) {
        saveError_ = error;
        // SaveFailed tests for a nonzero number, so a failure without one is stored as EIO.
        saveErrno_ = err != 0 ? err : EIO;
        NoteDataWriteFailure(error);
        return false;
    }
    if (!same) {
        onDisk_ = std::move(text);
        onDiskStamp_ = StampOf(file_);
    }
    if (saveErrno_ != 0) Log::Info("settings: progress saved again to " + file_.string());
    saveError_.clear();
    saveErrno_ = 0;
    NoteDataWriteSuccess();
    dirty_ = false;
    // The callback holds the path rather than this store, and looks the current store up when it
    // runs; if another file is in use by then, the report is dropped.
    PersistDataFiles([file = file_](const std::string& why, int errnum) {
        if (Settings::Current().File() == file) Settings::Current().KeepFailed(why, errnum);
    });
    return true;
}

void Settings::KeepFailed(const std::string& error, int errnum) {
    std::lock_guard lock(mu_);
    saveError_ = error + " (" + file_.string() + ")";
    // Save had already cleared these. A nonzero number makes the next Save write again even though
    // the text matches the file.
    saveErrno_ = errnum != 0 ? errnum : EIO;
    dirty_ = true;
    NoteDataWriteFailure(saveError_);
}

std::string Settings::SaveError() const {
    std::lock_guard lock(mu_);
    return saveError_;
}
int Settings::SaveErrno() const {
    std::lock_guard lock(mu_);
    return saveErrno_;
}

}  // namespace td
