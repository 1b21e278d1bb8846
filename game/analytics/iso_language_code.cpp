/*
 * Reads the default locale afresh on each call and gives its language and country as text, logging
 * a debug line when there is none.
 */
#include "analytics/iso_language_code.h"

#include <algorithm>
#include <cctype>

#include "base/log.h"
#include "sdk/locale.h"
#include "sdk/services.h"

namespace td {

std::optional<std::string> ISOLanguageCode::GetLanguageCode() {
    auto locale = Services::Locale()->DefaultLocale();
    if (!locale) {
        Log::Debug("AdSample-locale null");
        return std::nullopt;
    }
    return locale->language + "_" + locale->country;
}

std::string ISOLanguageCode::GetCountryCode() {
    std::string country;
    auto locale = Services::Locale()->DefaultLocale();
    if (!locale) {
        Log::Debug("AdSample-locale null");
        return country;
    }
    country = locale->country;
    // The lambda takes unsigned char because std::toupper is undefined for negative char values.
    std::transform(country.begin(), country.end(), country.begin(), [](unsigned char c) { return std::toupper(c); });
    return country;
}

}  // namespace td
