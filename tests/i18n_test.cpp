// Translation: language choice and fallback, placeholders, texts following
// a language change, and every player screen fitting its boxes in every
// shipped language.
#include <gtest/gtest.h>

#include "scene_fixtures.h"
#include "temp_files.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/log.h"
#include "core/i18n.h"
#include "custom/my_levels.h"
#include "draw/canvas.h"
#include "level/stage_manager.h"
#include "platform/gfx.h"
#include "play/level_editor.h"
#include "play/level_entity.h"
#include "ui/finish_panel.h"
#include "ui/menus.h"
#include "ui/save_notice.h"

namespace td {
namespace {
namespace fs = std::filesystem;

const fs::path kLocaleDir = fs::path(TD_BIN_DIR) / "locale";

class I18nTest : public ::testing::Test {
protected:
    void TearDown() override { i18n::Init({}, "en"); }
};

TEST_F(I18nTest, LanguageIsChosenFromTheSettingWithFallbacksToItsBaseAndToEnglish) {
    struct Case {
        const char* asked;
        const char* used;
        const char* next;  // Tr("Next")
    };
    const Case cases[] = {
        {"de", "de", "Weiter"},
        {"de_AT", "de", "Weiter"},
        {"pt_BR", "pt_BR", "Próxima"},
        {"pt-BR.UTF-8", "pt_BR", "Próxima"},
        {"fr_FR.UTF-8@euro", "fr", "Suivant"},
        {"es", "es", "Siguiente"},
        {"pt_PT", "pt_BR", "Próxima"},  // no Portuguese of Portugal: Brazil's, not English
        {"fr_CA", "fr", "Suivant"},
        {"xx", "en", "Next"},
        {"en_GB", "en", "Next"},
    };
    for (const Case& c : cases) {
        i18n::Init(kLocaleDir, c.asked);
        EXPECT_EQ(i18n::Language(), c.used) << c.asked;
        EXPECT_STREQ(Tr("Next"), c.next) << c.asked;
    }
    EXPECT_EQ(i18n::Available(), (std::vector<std::string>{"de", "en", "es", "fr", "pt_BR"}));
}

// With no setting the environment decides as gettext does: the LANGUAGE
// list in order (first with a catalogue wins), then the messages locale;
// LANGUAGE is ignored under the C locale.
TEST_F(I18nTest, TheEnvironmentChoosesTheLanguageAsGettextDoes) {
    const struct {
        const char *language, *lang, *used;
    } cases[] = {
        {"", "de_DE.UTF-8", "de"},
        {"fr", "de_DE.UTF-8", "fr"},
        {"xx:pt_PT:de", "de_DE.UTF-8", "pt_BR"},  // unknown, then a variant of another
        {"xx:yy", "es_ES.UTF-8", "es"},           // none of the list: the locale
        {"en:fr", "de_DE.UTF-8", "en"},           // English first is English
        {"fr", "C", "en"},                        // the C locale: LANGUAGE ignored
        {"fr", "", "en"},
    };
    const char* keep[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::optional<std::string>> saved;
    for (const char* k : keep)
        saved.push_back(std::getenv(k) ? std::optional<std::string>(std::getenv(k)) : std::nullopt);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " / " + c.lang);
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", c.lang, 1);
        setenv("LANGUAGE", c.language, 1);
        i18n::ResetEnvironmentForTests();
        i18n::Init(kLocaleDir, "");
        EXPECT_EQ(i18n::Language(), c.used);
    }
    for (size_t i = 0; i < saved.size(); ++i) {
        if (saved[i])
            setenv(keep[i], saved[i]->c_str(), 1);
        else
            unsetenv(keep[i]);
    }
    i18n::ResetEnvironmentForTests();
}

// Times and the volume are written as each language writes numbers; the
// system's error texts (in log lines) come in UTF-8, accents intact.
TEST_F(I18nTest, NumbersFollowTheLanguageAndSystemErrorTextsAreUtf8) {
    const struct {
        const char *lang, *time, *percent;
    } cases[] = {{"en", "1:05.3", "50%"},
                 {"de", "1:05,3", "50\u00a0%"},
                 {"fr", "1:05,3", "50\u00a0%"},
                 {"es", "1:05,3", "50\u00a0%"},
                 {"pt_BR", "1:05,3", "50%"}};
    for (const auto& c : cases) {
        i18n::Init(kLocaleDir, c.lang);
        EXPECT_EQ(FormatTime(65300), c.time) << c.lang;
        EXPECT_EQ(Tr("{n}%", {{"n", "50"}}), c.percent) << c.lang;
        const std::string text = std::strerror(ENOSPC);
        EXPECT_EQ(text.find('?'), std::string::npos) << c.lang << ": " << text;
        // Valid UTF-8: every lead byte has its continuation bytes.
        for (size_t i = 0; i < text.size();) {
            const unsigned char b = static_cast<unsigned char>(text[i]);
            const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
            ASSERT_GT(n, 0u) << c.lang << ": " << text;
            for (size_t k = 1; k < n; ++k)
                ASSERT_EQ(static_cast<unsigned char>(text[i + k]) >> 6, 2u) << c.lang << ": " << text;
            i += n;
        }
    }
    // Where the system has its German texts, they are the German ones.
    if (fs::exists("/usr/share/locale/de/LC_MESSAGES/libc.mo")) {
        i18n::Init(kLocaleDir, "de");
        EXPECT_EQ(std::string(std::strerror(ENOSPC)), "Auf dem Gerät ist kein Speicherplatz mehr verfügbar");
    }
}

TEST_F(I18nTest, WithoutACatalogueTheMsgidItselfComesBack) {
    i18n::Init(kLocaleDir / "missing", "de");
    EXPECT_EQ(i18n::Language(), "en");
    const char* id = "Next";
    EXPECT_EQ(Tr(id), id);  // the same pointer: no lookup at all
    EXPECT_EQ(Tr("not in any catalogue"), std::string("not in any catalogue"));
}

// A damaged catalogue is refused before gettext reads it (gettext trusts
// every offset in the file): one line, English, no crash.
TEST_F(I18nTest, ADamagedCatalogueIsRefusedWithOneLineAndEnglishIsShown) {
    std::ifstream in(kLocaleDir / "de" / "LC_MESSAGES" / "trackdraw.mo", std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(good.size(), 28u);
    auto put32 = [](std::string s, size_t at, std::uint32_t v) {
        std::memcpy(&s[at], &v, 4);
        return s;
    };
    std::uint32_t origTable = 0, hashSize = 0, hashTable = 0;
    std::memcpy(&origTable, &good[12], 4);
    std::memcpy(&hashSize, &good[20], 4);
    std::memcpy(&hashTable, &good[24], 4);
    ASSERT_GE(hashSize, 5u) << "the shipped catalogue has a hash table";
    // Every slot taken: gettext's probe for a text the catalogue lacks
    // would go round the table for ever.
    std::string full = good;
    for (std::uint32_t i = 0; i < hashSize; ++i) full = put32(full, hashTable + i * 4, 1);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"short", good.substr(0, 10)},
        {"bad_magic", put32(good, 0, 0x12345678)},
        {"table_past_end", put32(good, 12, 0x7ffffff0)},
        {"count_past_end", put32(good, 8, 0x40000000)},
        {"string_past_end", put32(good, origTable + 8 + 4, 0x7fffff00)},
        {"string_length_past_end", put32(good, origTable + 8, 0x7fffff00)},
        {"hash_past_end", put32(good, 24, 0x7ffffff0)},
        {"hash_full", full},
        {"hash_size_not_prime", put32(good, 20, 4)},  // probes could skip every empty slot
    };
    for (const auto& c : cases) {
        const fs::path dir = fs::temp_directory_path() / ("td_mo_" + std::string(c.name) + std::to_string(::getpid()));
        fs::create_directories(dir / "de" / "LC_MESSAGES");
        std::ofstream(dir / "de" / "LC_MESSAGES" / "trackdraw.mo", std::ios::binary) << c.bytes;
        LogCapture log;
        i18n::Init(dir, "de");
        EXPECT_EQ(i18n::Language(), "en") << c.name;
        EXPECT_STREQ(Tr("Next"), "Next") << c.name;
        const auto named = std::count_if(log.Lines().begin(), log.Lines().end(),
                                         [](const std::string& l) { return l.find("trackdraw.mo") != l.npos; });
        EXPECT_EQ(named, 1) << c.name;
        fs::remove_all(dir);
    }
}

TEST_F(I18nTest, PlaceholdersAreFilledAfterTranslationWhereverTheTranslatorPutThem) {
    i18n::Init(kLocaleDir, "es");
    EXPECT_EQ(Tr("Level {n} Completed!", {{"n", "12"}}), "¡Nivel 12 superado!");
    // An empty text stays empty: gettext would answer it with the catalogue's header.
    EXPECT_STREQ(Tr(""), "");
    EXPECT_EQ(Tr("", {{"n", "12"}}), "");
    i18n::Init(kLocaleDir, "en");
    EXPECT_EQ(Tr("Level {n}", {{"n", "7"}}), "Level 7");
    // A name with no value is left for the reader to see, not dropped.
    EXPECT_EQ(Tr("Level {n} of {total}", {{"n", "7"}}), "Level 7 of {total}");
    EXPECT_EQ(Tr("{a}{b}{a}", {{"a", "{b}"}, {"b", "x"}}), "{b}x{b}");  // values are not re-expanded
}

TEST_F(I18nTest, TextsShowTheCurrentLanguageAndFollowAChange) {
    Scene scene;
    SceneObject* o = scene.CreateObject("Label");
    Text* t = o->AddComponent<Text>();
    t->text = "Next";
    i18n::Init(kLocaleDir, "de");
    EXPECT_EQ(t->Shown(), "Weiter");
    int changes = 0;
    auto sub = i18n::LanguageChanged().Subscribe([&] { ++changes; });
    i18n::SetLanguage("fr");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(t->Shown(), "Suivant");
    t->text = "Tap to start";
    EXPECT_EQ(t->Shown(), "Touchez ici");
    t->translate = false;
    EXPECT_EQ(t->Shown(), "Tap to start");
    i18n::SetLanguage("en");
    t->translate = true;
    EXPECT_EQ(t->Shown(), "Tap to start");
    i18n::LanguageChanged().Unsubscribe(sub);
    EXPECT_EQ(i18n::NativeName("pt_BR"), "Português (Brasil)");
}

// Every text of the game scene (hidden panels included) and of every
// template, with the widest level number a player meets, drawn and measured
// against its box in every language, in each state that changes what a
// text says.
class ScreensFitTest : public GameSceneTest {
protected:
    void SetUp() override {
        settings.SetInt("stage_key", 887);  // "Level 888": the widest digits
        GameSceneTest::SetUp();
        if (HasFatalFailure()) return;
        scene.Step();
        ASSERT_TRUE(gfx.OpenHeadless(540, 960));
        ASSERT_TRUE(gfx.FontAvailable());
        SceneObject* canvas = scene.Find("Canvas");
        ASSERT_NE(canvas, nullptr);
        for (const auto& e : fs::recursive_directory_iterator(fs::path(TD_SOURCE_RESOURCES) / "Prefab")) {
            if (e.path().extension() != ".json") continue;
            std::string path = fs::relative(e.path(), TD_SOURCE_RESOURCES).replace_extension().string();
            if (Resources::LoadText(path)->find("\"Text\"") == std::string::npos) continue;
            SceneObject* copy = Resources::Instantiate(path, canvas);
            ASSERT_NE(copy, nullptr) << path;
            copy->SetActive(false);  // measured, not laid over the board
        }
        for (FinishPanel* p : scene.FindObjectsOfType<FinishPanel>(true)) p->SetLevel(888);
        scene.Step();
    }
    void TearDown() override {
        i18n::Init({}, "en");
        GameSceneTest::TearDown();
    }
    Gfx gfx;
};

TEST_F(ScreensFitTest, NoTextOverflowsItsBoxInAnyLanguage) {
    auto refuse = [this](NotReady why) {
        return [this, why] {
            for (LevelEntity* e : scene.FindObjectsOfType<LevelEntity>()) e->OnRefused.Invoke(why);
            scene.Step();
        };
    };
    GameMenus* menus = GameMenus::Find();
    ASSERT_NE(menus, nullptr);
    // The widest state line of the level select: a long best time, finished
    // with hints.
    settings.SetInt("best_time_1", 3599900);
    settings.SetInt("hint_finish_1", 1);
    std::vector<std::pair<const char*, std::function<void()>>> states = {
        {"as laid out", [menus] { menus->Resume(); }},
        {"refused: stops", refuse(NotReady::StopsUncovered)},
        {"refused: crossing", refuse(NotReady::RoadsCross)},
        {"refused: obstacle", refuse(NotReady::RoadBlocked)},
        {"level select",
         [menus] {
             menus->OpenLevels();
             menus->ShowPage(0);
         }},
        {"level select: a locked level tapped",
         [menus] {
             menus->OpenLevels();
             menus->ShowPage(1);
             menus->PlayLevel(17);
         }},
        {"settings", [menus] { menus->OpenSettings(); }},
        {"language picker", [menus] { menus->OpenLanguages(); }},
        {"ending", [menus] { menus->ShowEnding(); }},
    };
    // The save notice with each of its reasons (shown by hand: a failing
    // folder of each kind cannot be made here).
    auto notice = [this](int err) {
        return [this, err] {
            SaveNotice* n = scene.FindObjectOfType<SaveNotice>();
            ASSERT_NE(n, nullptr);
            n->Show(err);
            scene.Step();
        };
    };
    states.push_back({"save failed: read-only", notice(EROFS)});
    states.push_back({"save failed: disk full", notice(ENOSPC)});
    states.push_back({"save failed: other", notice(EIO)});
    states.push_back({"save notice gone", notice(0)});
    // The level editor's toolbar with each obstacle kind on its add button
    // (one kind further each time round), the grid off and on, My levels.
    LevelEditor::DataDir() = td_test::TempDir("fit_editor");
    {
        // My levels' longest state line: an imported board of three pairs, not finished yet.
        custom::MyLevels stored(LevelEditor::DataDir());
        const auto& pack = StageManager::Instance().Levels();
        const auto three =
            std::find_if(pack.begin(), pack.end(), [](const Level& l) { return l.stations.size() == 3; });
        ASSERT_NE(three, pack.end());
        std::string error;
        ASSERT_TRUE(stored.Add(*three, custom::Origin::Imported, &error)) << error;
    }
    auto editor = [](std::function<void(LevelEditor&)> f) {
        return [f] {
            LevelEditor* e = LevelEditor::Find();
            ASSERT_NE(e, nullptr);
            e->Open();
            f(*e);
        };
    };
    for (int i = 0; i < 4; ++i)
        states.push_back({"editor: the next obstacle kind", editor([](LevelEditor& e) { e.CycleType(); })});
    states.push_back({"editor: grid off", editor([](LevelEditor& e) { e.ToggleSnap(); })});
    states.push_back({"editor: grid on, checked", editor([](LevelEditor& e) {
                          e.ToggleSnap();
                          e.Check();
                      })});
    states.push_back({"my levels", editor([](LevelEditor& e) { e.OpenMine(); })});
    states.push_back({"editor closed", editor([](LevelEditor& e) { e.Close(); })});
    i18n::Init(kLocaleDir, "en");
    const auto languages = i18n::Available();
    ASSERT_GE(languages.size(), 5u);
    for (const std::string& lang : languages) {
        i18n::SetLanguage(lang);
        ASSERT_EQ(i18n::Language(), lang);
        for (const auto& [state, enter] : states) {
            enter();
            DrawUi(scene, gfx);
            int checked = 0;
            for (Text* t : scene.FindObjectsOfType<Text>(true)) {
                auto* rt = t->GetComponent<RectTransform>();
                if (!rt || t->Shown().empty()) continue;
                ++checked;
                const Vec2 box = rt->Rect().size;
                const Vec2 need = gfx.MeasureText(t->Shown(), t->fontSize, t->bold);
                EXPECT_TRUE(need.x <= box.x && need.y <= box.y)
                    << lang << ", " << state << ": \"" << t->Shown() << "\" in " << t->Obj().name << " needs " << need.x
                    << "x" << need.y << ", has " << box.x << "x" << box.y;
            }
            EXPECT_GE(checked, 6) << lang;
            scene.RunFrames(180);  // a notice goes, the banner is itself again
        }
    }
    std::filesystem::remove_all(LevelEditor::DataDir());
    LevelEditor::DataDir().clear();
}

}  // namespace
}  // namespace td
