// trackdraw: what the program is made of, in the order it is put together.
// Nothing else wires the game in: no static initialiser registers or
// installs anything.
#include <cstdlib>
#include <iostream>
#include <memory>

#include "ads/register.h"
#include "analytics/analytics_hooks.h"
#include "analytics/register.h"
#include "audio/audio.h"
#include "base/log.h"
#include "core/i18n.h"
#include "core/register.h"
#include "custom/daily.h"
#include "files/data_dir.h"
#include "files/locations.h"
#include "files/output.h"
#include "files/read_file.h"
#include "files/resources.h"
#include "files/settings.h"
#include "files/stored_keys.h"
#include "goals.h"
#include "level/register.h"
#include "options.h"
#include "paths/register.h"
#include "platform/frontend.h"
#include "play/level_editor.h"
#include "play/register.h"
#include "scene/app.h"
#include "scene/game_events.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "sounds/register.h"
#include "trains/register.h"
#include "ui/register.h"

namespace fs = std::filesystem;
using namespace td;

namespace {

// A window can open: a display to show it on, or a video driver chosen on purpose.
bool HasDisplay() {
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
        if (const char* s = std::getenv(v); s && *s) return true;
    return false;
}

int Bad(const std::string& message) {
    std::cerr << "trackdraw: " << LogSafe(message) << "\n";  // a name with a line break stays one line
    return App::kExitBad;
}

// A window, or none when headless or when no window opens.
std::unique_ptr<Frontend> OpenFrontend(ProgramOptions& opt, Settings& settings) {
    const bool pictures = !opt.screenshot.empty() || !opt.screenshotsAt.empty() || opt.drawEveryFrame;
    if (!opt.headless) {
        auto window = std::make_unique<WindowFrontend>();
        if (window->Open("Trackdraw", opt.width, opt.height, opt.sizeGiven, &settings)) return window;
        std::cerr << "trackdraw: no window could be opened; running headless\n";
        opt.headless = true;
    }
    auto headless = std::make_unique<HeadlessFrontend>();
    headless->Open(opt.width, opt.height, pictures);
    return headless;
}

// The daily boards of `days` dates from `first`, one line each on stdout:
// what the level tool's daily prints, so builds can be compared by text.
int PrintDaily(const std::string& first, int days) {
    const auto date = custom::ParseDate(first);
    if (!date) return Bad("--print-daily: \"" + first + "\" is not a date (YYYY-MM-DD)");
    Scene scene;  // the obstacle templates are read as objects
    custom::BoardRules rules;
    std::string error;
    if (!custom::LoadBoardRules(rules, &error)) return Bad("--print-daily: " + error);
    bool all = true;
    for (int i = 0; i < days; ++i) {
        const custom::Date d = custom::DateOfDay(custom::DayNumber(*date) + i);
        auto board = custom::MakeDaily(d, rules);
        if (!board) {
            std::cerr << "trackdraw: daily " << custom::FormatDate(d) << ": no board\n";
            all = false;
            continue;
        }
        bool solvable = false;
        std::cout << custom::DailySummary(*board, rules, &solvable) << "\n";
        all = all && solvable;
    }
    std::cout.flush();
    return all ? App::kExitOk : App::kExitBad;
}

}  // namespace

int main(int argc, char** argv) {
    ProgramOptions opt;
    std::string error;
    if (!ParseArgs(argc, argv, opt, error)) return Bad(error);
    if (opt.help) {
        std::cout << Usage();
        return App::kExitOk;
    }
    if (opt.version) {
        std::cout << "trackdraw " << TD_VERSION << "\n";
        return App::kExitOk;
    }

    // 0. Without a display there is no window to open: the headless run the
    // manual promises, said once; and a headless run needs an end.
    if (!opt.headless && !HasDisplay() && opt.printDaily.empty()) {
        std::cerr << "trackdraw: no display (DISPLAY and WAYLAND_DISPLAY are not set); running headless\n";
        opt.headless = true;
    }
    if (opt.days != 1 && opt.printDaily.empty()) return Bad("--days goes with --print-daily");
    if (opt.headless && opt.until.empty() && opt.maxSeconds <= 0 && opt.soak <= 0 && opt.printDaily.empty())
        return Bad("a headless run needs --until, --max-seconds or --soak: it would never end");

    // 1. The component types templates and scenes may name: what the
    // program is made of, each folder after the folders it builds on.
    RegisterEngineComponents();
    RegisterCoreComponents();
    RegisterLevelComponents();
    RegisterPathComponents();
    RegisterTrainComponents();
    RegisterSoundComponents();
    RegisterUiComponents();
    RegisterPlayComponents();
    RegisterAnalyticsComponents();
    RegisterAdComponents();

    // 2. Folders: content, recorded solutions, player data.
    const fs::path resources = ResourcesDir(opt.resources, argc > 0 ? argv[0] : nullptr);
    if (!opt.printDaily.empty()) {  // no window, no progress: only the content is read
        std::error_code ec;
        if (!fs::is_directory(resources, ec)) return Bad("resources folder not readable: " + resources.string());
        Resources::SetRoot(resources);
        return PrintDaily(opt.printDaily, opt.days);
    }
    const fs::path solutions = SolutionsDir(opt.solutions, resources);
    const fs::path dataDir = DataDir(opt.dataDir);
    if (dataDir.empty())
        return Bad("no place for progress: HOME is not set (give --data-dir DIR or set TRACKDRAW_DATA_DIR)");
    std::error_code ec;
    if (!fs::is_directory(resources, ec)) return Bad("resources folder not readable: " + resources.string());
    if (opt.soak > 0 && !fs::is_directory(solutions, ec))
        return Bad("--soak: the solutions folder " + solutions.string() + " is not a folder" +
                   (fs::exists(solutions, ec) ? "" : " (it does not exist)"));
    fs::create_directories(dataDir, ec);
    if (ec) return Bad("cannot create data dir " + dataDir.string() + ": " + ec.message());
    // One process per data dir (two would overwrite each other's progress);
    // holding it, whatever a killed run left half-written is ours to remove.
    DataDirLock dataLock;
    if (!dataLock.Acquire(dataDir, &error)) return Bad(error);
    RemoveStaleTemporaries(dataDir);
    LevelEditor::DataDir() = dataDir;  // the player's own boards live there
    Resources::SetRoot(resources);
    // No output may be an input, a stored file or the content.
    for (const char* stored :
         {"settings.json", "analytics/events.jsonl", "social/events.jsonl", DataDirLock::kFileName})
        ProtectOutputFile(dataDir / stored);
    ProtectOutputFile(opt.inputFile);
    ProtectOutputFolder(resources);
    ProtectOutputFolder(solutions);
    ProtectOutputFolder(InstalledContentDir(argc > 0 ? argv[0] : nullptr));
    {
        OutputOptions shot;
        shot.makeFolders = true;
        shot.what = "screenshot";
        std::vector<std::string> shots;
        if (!opt.screenshot.empty()) shots.push_back(opt.screenshot);
        for (const auto& at : opt.screenshotsAt) shots.push_back(at.second);
        for (const std::string& f : shots)
            if (std::string why = OutputRefusal(f, shot); !why.empty()) return Bad(why);
    }

    // 3. Stored settings (a designer's --stage first), the event stream, the input script.
    Settings settings(dataDir / "settings.json");
    if (!settings.ReadError().empty()) return App::kExitBad;  // Load said what and where
    Settings::SetCurrent(&settings);
    if (opt.stage) {
        settings.SetInt(keys::kStage, *opt.stage - 1);
        settings.Save();
    }
    StartConnectivityCheck();
    if (!GameEvents::Open(opt.eventsFile)) return App::kExitBad;  // Open said what and where
    if (opt.soak > 0) {
        opt.headless = true;
        opt.until.clear();
    }
    ScriptedInput script;
    if (!opt.inputFile.empty()) {
        FileRead read = ReadFile(opt.inputFile, FileKind::Script);
        if (!read.ok()) return Bad("input script " + read.error);
        if (!script.Load(read.text, error)) return Bad(opt.inputFile + ": " + error);
    }

    // 4. Sound and the frontend.
    if (!opt.headless && !std::getenv("ALSOFT_DRIVERS")) setenv("ALSOFT_DRIVERS", "pulse,alsa,null", 0);
    AudioSystem audio(opt.headless ? AudioBackend::Silent : AudioBackend::OpenAL);
    AudioSystem::SetCurrent(&audio);
    std::unique_ptr<Frontend> frontend = OpenFrontend(opt, settings);
    App::StopOnSignals();  // after the window, whose library sets handlers of its own

    int rc = App::kExitOk;
    {
        Scene scene;
        scene.time().virtualClock = opt.headless;
        if (!opt.inputFile.empty()) scene.input().script = &script;
        // 5. Translations, then analytics, before the scene: its components
        // translate, log and read the clock at creation.
        i18n::Init(LocaleDir(argc > 0 ? argv[0] : nullptr), settings.GetString(i18n::kLanguageKey));
        StartAnalytics(dataDir, opt.openUrl, opt.deferredUrl);
        // 6. The scene, then the goal of this run, then the frames.
        if (!Resources::LoadScene("Scenes/" + opt.scene, scene, &error)) {
            if (!error.empty()) std::cerr << "trackdraw: " << error << "\n";
            App::Fail(error.empty() ? "scene " + opt.scene + " did not load" : error, true);
        }
        RunGoal goal(opt.until, opt.soak, solutions, script);
        if (!App::Failed(false)) goal.Start(scene);
        LoopOptions loop{opt.maxSeconds, opt.screenshot, opt.screenshotsAt, opt.drawEveryFrame};
        rc = App::Main(scene, *frontend, audio, loop, &goal);
        // 7. Background work in flight lands in the one save that follows.
        StopAnalytics();
        // Progress that could not be kept is no success (the reason was
        // logged at the first failure; a player also saw the notice).
        if (!settings.Save() && rc == App::kExitOk) rc = App::kExitBad;
    }
    GameEvents::ClearListeners();
    GameEvents::Close();
    // Events that could not be written are no success either (said once).
    if (!GameEvents::WriteError().empty() && rc == App::kExitOk) rc = App::kExitBad;
    AudioSystem::SetCurrent(nullptr);
    Settings::SetCurrent(nullptr);
    return rc;
}
