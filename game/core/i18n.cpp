#include "core/i18n.h"

#include <libintl.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "core/mo_check.h"
#include "draw/canvas.h"
#include "files/read_file.h"
#include "sdk/locale.h"

// glibc's catalogue generation: bumping it drops gettext's cached lookups.
// Weak: other C libraries (the browser build's) have no such counter.
extern "C" int _nl_msg_cat_cntr __attribute__((weak));

namespace td {
namespace fs = std::filesystem;

namespace {
constexpr const char* kDomain = "trackdraw";

struct State {
    fs::path dir;
    std::string language = "en";
    std::atomic<bool> active{false};  // a catalogue is bound for the language
};
State& S() {
    static State s;
    return s;
}

fs::path CatalogueFile(const fs::path& dir, const std::string& lang) {
    return dir / lang / "LC_MESSAGES" / (std::string(kDomain) + ".mo");
}

bool HasCatalogue(const fs::path& dir, const std::string& lang) {
    std::error_code ec;
    return !dir.empty() && fs::is_regular_file(CatalogueFile(dir, lang), ec);
}

// gettext also reads the base language's catalogue for a variant ("pt" for
// "pt_BR"), so every one it may open is checked; one line for the first bad one.
bool CataloguesSound(const fs::path& dir, const std::string& lang) {
    std::vector<std::string> names{lang};
    if (const size_t cut = lang.find('_'); cut != std::string::npos) names.push_back(lang.substr(0, cut));
    for (const std::string& name : names) {
        if (!HasCatalogue(dir, name)) continue;
        const fs::path file = CatalogueFile(dir, name);
        FileRead read = ReadFile(file, FileKind::Resource);
        std::string problem = read.ok() ? CatalogueProblem(read.text) : read.error;
        if (!problem.empty()) {
            Log::Warn("language \"" + lang + "\": catalogue " + file.string() + " refused (" + problem +
                      "); showing English");
            return false;
        }
    }
    return true;
}

// LANGUAGE as the player's environment set it: the game sets its own to
// switch catalogues, so it is read once, before the first switch.
struct UserEnvironment {
    bool read = false;
    std::string languageList;
};
UserEnvironment& U() {
    static UserEnvironment u;
    return u;
}
const std::string& UserLanguageList() {
    UserEnvironment& u = U();
    if (!u.read) {
        const char* v = std::getenv("LANGUAGE");
        u.languageList = v ? v : "";
        u.read = true;
    }
    return u.languageList;
}

// The catalogue for one asked name: "pt_BR" itself, else its base "pt",
// else another variant of the same language ("pt_PT" gets "pt_BR");
// "en" for English, nothing when the language has no catalogue.
std::optional<std::string> Match(const fs::path& dir, std::string want) {
    want = want.substr(0, want.find_first_of(".@"));
    std::replace(want.begin(), want.end(), '-', '_');
    const std::string base = want.substr(0, want.find('_'));
    if (base.empty()) return std::nullopt;
    if (base == "en") return "en";
    if (HasCatalogue(dir, want)) return want;
    if (HasCatalogue(dir, base)) return base;
    std::error_code ec;
    std::vector<std::string> variants;
    if (!dir.empty() && fs::is_directory(dir, ec))
        for (const auto& e : fs::directory_iterator(dir, ec)) {
            const std::string name = e.path().filename().string();
            if (name.rfind(base + "_", 0) == 0 && HasCatalogue(dir, name)) variants.push_back(name);
        }
    if (variants.empty()) return std::nullopt;
    std::sort(variants.begin(), variants.end());
    return variants.front();
}

// The setting when given; else, as gettext does, the LANGUAGE list in its
// order and then the messages locale, with LANGUAGE ignored when that
// locale is C (or unset). The first with a catalogue wins; else English.
std::string Resolve(const fs::path& dir, const std::string& setting) {
    std::vector<std::string> asked;
    if (!setting.empty()) {
        asked.push_back(setting);
    } else {
        auto dev = DesktopLocale().DefaultLocale();
        if (!dev) return "en";
        const std::string& list = UserLanguageList();
        for (size_t at = 0; at <= list.size();) {
            const size_t colon = std::min(list.find(':', at), list.size());
            if (colon > at) asked.push_back(list.substr(at, colon - at));
            at = colon + 1;
        }
        asked.push_back(dev->country.empty() ? dev->language : dev->language + "_" + dev->country);
    }
    for (const std::string& a : asked)
        if (auto got = Match(dir, a)) return *got;
    return "en";
}

const char* TrHook(const char* msgid) { return Tr(msgid); }

void Apply(const std::string& lang) {
    State& s = S();
    s.language = lang;
    const bool active = lang != "en";
    if (active) {
        // gettext follows LANGUAGE only when the messages locale is not plain C;
        // C.UTF-8 is always there and changes nothing else.
        if (!std::setlocale(LC_MESSAGES, "C.UTF-8")) std::setlocale(LC_MESSAGES, "");
        setenv("LANGUAGE", lang.c_str(), 1);
        if (&_nl_msg_cat_cntr) ++_nl_msg_cat_cntr;
    }
    s.active.store(active, std::memory_order_release);
    SetTextTranslation(active ? &TrHook : nullptr);
}
}  // namespace

const char* Tr(const char* msgid) {
    if (!msgid || !*msgid || !S().active.load(std::memory_order_acquire)) return msgid;
    return dgettext(kDomain, msgid);
}

std::string Tr(const char* msgid, std::initializer_list<std::pair<const char*, std::string>> args) {
    const std::string_view in = Tr(msgid);
    std::string out;
    out.reserve(in.size() + 16);
    for (size_t i = 0; i < in.size();) {
        const size_t open = in.find('{', i), close = open == in.npos ? in.npos : in.find('}', open);
        if (close == in.npos) {
            out.append(in.substr(i));
            break;
        }
        out.append(in.substr(i, open - i));
        const std::string_view name = in.substr(open + 1, close - open - 1);
        const auto* hit = std::find_if(args.begin(), args.end(), [&](const auto& a) { return name == a.first; });
        if (hit != args.end())
            out.append(hit->second);
        else
            out.append(in.substr(open, close - open + 1));
        i = close + 1;
    }
    return out;
}

namespace i18n {

void Init(const fs::path& localeDir, const std::string& language) {
    State& s = S();
    s.dir = localeDir;
    UserLanguageList();  // before Apply sets LANGUAGE
    bindtextdomain(kDomain, localeDir.c_str());
    bind_textdomain_codeset(kDomain, "UTF-8");
    // The system's error texts go into log lines: UTF-8 as well, not the
    // plain C character set (which turns every accented letter into "?").
    bind_textdomain_codeset("libc", "UTF-8");
    std::string lang = Resolve(localeDir, language);
    if (!language.empty() && lang == "en" && language.rfind("en", 0) != 0)
        Log::Warn("language \"" + language + "\" has no translation; showing English");
    if (lang != "en" && !CataloguesSound(localeDir, lang)) lang = "en";
    Apply(lang);
}

void SetLanguage(const std::string& language) {
    std::string lang = Resolve(S().dir, language);
    if (lang != "en" && !CataloguesSound(S().dir, lang)) lang = "en";
    Apply(lang);
    LanguageChanged().Invoke();
}

Event<>& LanguageChanged() {
    static Event<> e;
    return e;
}

std::string NativeName(const std::string& code) {
    static const std::pair<const char*, const char*> kNames[] = {
        {"en", "English"},
        {"de", "Deutsch"},
        {"es", "Español"},
        {"fr", "Français"},
        {"pt_BR", "Português (Brasil)"},
        {"pt", "Português"},
        {"it", "Italiano"},
        {"nl", "Nederlands"},
        {"pl", "Polski"},
    };
    for (const auto& [c, name] : kNames)
        if (code == c) return name;
    return code;
}

std::string Language() { return S().language; }

void ResetEnvironmentForTests() { U().read = false; }

const char* DecimalSeparator() {
    const std::string& lang = S().language;
    const std::string base = lang.substr(0, lang.find('_'));
    for (const char* comma : {"de", "fr", "es", "pt", "it", "nl", "pl"})
        if (base == comma) return ",";
    return ".";
}

std::vector<std::string> Available() {
    std::vector<std::string> out{"en"};
    std::error_code ec;
    const fs::path& dir = S().dir;
    if (!dir.empty() && fs::is_directory(dir, ec)) {
        for (const auto& e : fs::directory_iterator(dir, ec)) {
            const std::string name = e.path().filename().string();
            if (name != "en" && HasCatalogue(dir, name)) out.push_back(name);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace i18n
}  // namespace td
