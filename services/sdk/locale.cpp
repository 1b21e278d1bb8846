/*
 * Takes the first locale variable that has a value and splits it into language and country,
 * refusing a malformed name as a whole rather than keeping half of it.
 */
#include "sdk/locale.h"

#include <cstdlib>

#include "base/log.h"

namespace td {
namespace {
// Plain ASCII ranges keep the answer independent of the C locale. Empty text passes, so Parse
// checks lengths itself.
bool AllAlpha(const std::string& s) {
    for (unsigned char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}
bool AllAlnum(const std::string& s) {
    for (unsigned char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}
}  // namespace

DesktopLocale::DesktopLocale() : env_([](const char* k) -> const char* { return std::getenv(k); }) {}

std::optional<LocaleInfo> DesktopLocale::Parse(const std::string& name) {
    // "en_US.UTF-8" becomes "en_US" and "C.UTF-8" becomes "C"; without a separator the whole name
    // is kept.
    std::string base = name.substr(0, name.find_first_of(".@"));
    if (base.empty() || base == "C" || base == "POSIX") return std::nullopt;
    const auto us = base.find('_');
    LocaleInfo info;
    info.language = base.substr(0, us);
    if (us != std::string::npos) info.country = base.substr(us + 1);
    // Languages are 2-8 letters, regions 2 letters or 3 digits.
    const bool ok =
        info.language.size() >= 2 && info.language.size() <= 8 && AllAlpha(info.language) &&
        (us == std::string::npos || (info.country.size() >= 2 && info.country.size() <= 3 && AllAlnum(info.country)));
    if (!ok) {
        // Cut to 64 characters to keep the log line short.
        std::string shown = name.size() > 64 ? name.substr(0, 64) + "..." : name;
        Log::Warn("locale: ignoring malformed locale name '" + shown + "'");
        return std::nullopt;
    }
    return info;
}

std::optional<LocaleInfo> DesktopLocale::DefaultLocale() {
    for (const char* key : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = env_ ? env_(key) : nullptr;
        // Returns even when Parse gives nothing, so LC_ALL=C hides a usable LANG.
        if (v && *v) return Parse(v);
    }
    return std::nullopt;
}

}  // namespace td
