/*
 * Runs a table of environment values through DesktopLocale, installed as the shared locale in
 * Services, and checks the language code, country code and warning that ISOLanguageCode then
 * yields.
 */
#include <gtest/gtest.h>

#include <map>

#include "analytics/iso_language_code.h"
#include "base/log.h"
#include "sdk/locale.h"
#include "sdk/services.h"

namespace td {
namespace {

TEST(DeviceLocale, EnvironmentTable) {
    struct Row {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        // nullopt means no locale at all, while a bare "en" still gives "en_", so an empty
        // countryCode alone does not tell the two apart.
        std::optional<std::string> languageCode;
        std::string countryCode;
        bool warns = false;
    };
    const Row rows[] = {
        {nullptr, nullptr, "en_US.UTF-8", "en_US", "US"},
        {"de_DE@euro", nullptr, "en_US", "de_DE", "DE"},  // LC_ALL first
        {"", "fr_CA.UTF-8", "en_US", "fr_CA", "CA"},      // empty counts as unset
        {nullptr, nullptr, "pt_br", "pt_br", "BR"},       // country upper-cased
        {nullptr, nullptr, "es_419", "es_419", "419"},
        {nullptr, nullptr, "en", "en_", ""},
        {"C", nullptr, "en_US", std::nullopt, ""},  // "C" decides: no locale
        {nullptr, nullptr, "POSIX", std::nullopt, ""},
        {nullptr, "C.UTF-8", nullptr, std::nullopt, ""},
        {nullptr, nullptr, nullptr, std::nullopt, ""},
        {nullptr, nullptr, "x;rm -rf_/", std::nullopt, "", true},
        {nullptr, nullptr, "en_USAXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", std::nullopt, "", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.lcAll ? r.lcAll : "-") + " / " + (r.lcMessages ? r.lcMessages : "-") + " / " +
                     (r.lang ? r.lang : "-"));
        // Unset variables are stored as null entries, because env.at throws for a key that is
        // missing from the map.
        std::map<std::string, const char*> env{{"LC_ALL", r.lcAll}, {"LC_MESSAGES", r.lcMessages}, {"LANG", r.lang}};
        Services::SetLocale(std::make_shared<DesktopLocale>([env](const char* k) { return env.at(k); }));
        // Made anew for each row and before the getters run, so a warning counts only for the row
        // that caused it.
        LogCapture cap;
        EXPECT_EQ(ISOLanguageCode::GetLanguageCode(), r.languageCode);
        EXPECT_EQ(ISOLanguageCode::GetCountryCode(), r.countryCode);
        EXPECT_EQ(cap.Contains("malformed"), r.warns);
    }
    // The locale is set through a static call and would otherwise outlast this test with the last
    // row's values.
    Services::SetLocale(nullptr);
}

}  // namespace
}  // namespace td
