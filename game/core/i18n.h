#pragma once
// Translation of player-facing text through gettext (domain "trackdraw").
// Wrap every string a player reads in Tr(); analytics names and values,
// log lines and debug screens stay as they are.
//
// The language is the "language" setting when set (e.g. "de", "pt_BR"),
// else the device locale; with English or no catalogue for it, Tr() hands
// the msgid back without calling into gettext.
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "base/event.h"

namespace td {

// The translation of `msgid`, or `msgid` itself.
const char* Tr(const char* msgid);

// Tr() with named placeholders filled in afterwards, so translators can
// move them: Tr("Level {n}", {{"n", "3"}}).
std::string Tr(const char* msgid, std::initializer_list<std::pair<const char*, std::string>> args);

namespace i18n {

// The settings key that overrides the device language ("" or unset: follow it).
inline constexpr const char* kLanguageKey = "language";

// Binds the catalogues in `localeDir` (<dir>/<lang>/LC_MESSAGES/trackdraw.mo)
// and picks the language: `language` when not empty, else the device's.
// Call before any thread starts (it sets LANGUAGE for gettext).
void Init(const std::filesystem::path& localeDir, const std::string& language);

// Switches the language at run time ("" = the device's); texts on screen
// follow on their next draw. Main thread only.
void SetLanguage(const std::string& language);

// The language in use ("en" when nothing is translated).
std::string Language();

// Raised after SetLanguage(): texts the code composed (a level title, a
// time) are set again by whoever shows them; authored texts follow anyway.
Event<>& LanguageChanged();

// A language's own name for a picker: "Deutsch", "Português (Brasil)";
// the code itself for one it does not know.
std::string NativeName(const std::string& code);

// Reads LANGUAGE again at the next Init (tests that change it).
void ResetEnvironmentForTests();

// The language's decimal separator: "," in de, fr, es, pt_BR, "." in English.
const char* DecimalSeparator();

// "en" and every language with a catalogue in the bound folder, sorted.
std::vector<std::string> Available();

}  // namespace i18n
}  // namespace td
