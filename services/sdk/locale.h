#pragma once
// The device's default locale, and its desktop stand-in that reads the
// process locale environment.
#include <functional>
#include <optional>
#include <string>

namespace td {

struct LocaleInfo {
    std::string language;  // as reported, e.g. "en"
    std::string country;   // as reported, e.g. "US" (may be empty)
    bool operator==(const LocaleInfo&) const = default;
};

class LocaleSource {
public:
    virtual ~LocaleSource() = default;
    // Nothing when the device has no locale.
    virtual std::optional<LocaleInfo> DefaultLocale() = 0;
};

// LC_ALL, then LC_MESSAGES, then LANG: the first one set and non-empty
// decides. "C", "POSIX" (with or without a codeset) or nothing set means
// no locale.
class DesktopLocale : public LocaleSource {
public:
    using Getenv = std::function<const char*(const char*)>;
    DesktopLocale();  // the real environment
    explicit DesktopLocale(Getenv env) : env_(std::move(env)) {}
    std::optional<LocaleInfo> DefaultLocale() override;

    // "ll[_CC][.codeset][@modifier]"; a malformed name gives nothing and
    // one warning line.
    static std::optional<LocaleInfo> Parse(const std::string& name);

private:
    Getenv env_;
};

}  // namespace td
