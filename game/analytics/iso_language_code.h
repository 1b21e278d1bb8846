#pragma once
// The device's language and country, from the locale stand-in.
#include <optional>
#include <string>

namespace td {

class ISOLanguageCode {
public:
    // "<language>_<country>" (e.g. "en_US"); nothing without a locale.
    static std::optional<std::string> GetLanguageCode();
    // The country in upper case; empty without a locale.
    static std::string GetCountryCode();
};

}  // namespace td
