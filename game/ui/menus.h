#pragma once
// The player's screens around the board: the pause menu, settings, the
// level select and the closing screen. One `GameMenus` on the menus canvas
// owns them; while any is open game time stops and sounds pause.
#include <functional>
#include <string>

#include "draw/canvas.h"

namespace td {

class GameMenus : public Component {
public:
    // Lays out a done or next level (the scene controller installs it).
    std::function<void(int index)> playLevel;
    // The level editor's (set by it): open it, close it, play today's daily board.
    std::function<void()> openEditor, closeEditor, playDaily;
    // Restarts the board on the screen (installed likewise).
    std::function<void()> restartLevel;
    // Plays back a done level's best run (installed likewise).
    std::function<void(int index)> watchLevel;
    std::string cellTemplate = "Prefab/LevelCell";
    std::string languageTemplate = "Prefab/LanguageButton";
    int columns = 3, rows = 3;  // level cells per page

    // The one open screen ("" when the board is in front).
    const std::string& Open() const { return open_; }
    bool AnyOpen() const { return !open_.empty(); }
    int Page() const { return page_; }
    int Pages() const;

    // Esc: opens the pause menu, or goes back one screen, or resumes.
    void Escape();
    // Shows one screen ("" for none) with nothing to go back to.
    void ShowScreen(const std::string& screen) {
        backTo_.clear();
        Show(screen);
    }
    void OpenEditor();
    void PlayDaily();
    void OpenPause();
    void Resume();
    void Restart();
    void OpenLevels();
    void OpenSettings();
    // The language picker, from the settings screen: every shipped
    // language in its own name; a pick applies at once and is stored.
    void OpenLanguages();
    void PickLanguage(const std::string& code);
    void Back();
    void Quit();
    // Closing screen, after the last level of the pack.
    void ShowEnding();
    void PlayAgain();

    void PagePrev() { ShowPage(page_ - 1); }
    void PageNext() { ShowPage(page_ + 1); }
    void ShowPage(int page);
    void PlayLevel(int index);
    // A done level's kept best run, played back on its board.
    void WatchLevel(int index);
    // A locked level's cell: says which level opens it.
    void ShowLocked(int index);

    // Settings rows.
    void ToggleSound();
    void VolumeDown();
    void VolumeUp();
    void ToggleFullscreen();
    void ToggleSpeed();
    void ToggleMotion();
    void ToggleGlyphs();
    // Writes the current settings into the rows' labels.
    void RefreshSettings();

    // The window lost (false) or got (true) the focus: losing it pauses.
    void FocusChanged(bool focused);
    // The window switched full screen itself (F11, Alt+Enter): stored and shown.
    void FullscreenToggled(bool on);

    void Awake() override;
    void Update() override;  // Escape from a script's key steps
    void OnDestroy() override;
    void Serialize(FieldReader& r) override;

    static GameMenus* Find();

private:
    void Show(const std::string& screen);
    void SetText(const std::string& path, const std::string& text);
    void Hold(bool on);
    void FillLanguages();
    void LanguageChanged();
    int languageSub_ = -1;
    std::string open_;
    std::string backTo_;        // where Back leads from levels or settings
    std::string settingsBack_;  // the settings' way back, kept while the picker is open
    double noticeUntil_ = -1;   // the level select's notice shows until then (real time)
    int page_ = 0;
    bool held_ = false;
};

// One cell of the level select: its level's picture, number and state.
class LevelCell : public Component {
public:
    int index = -1;
    void Set(int levelIndex);
    void Play();
    void Watch();
    void Serialize(FieldReader& r) override;
};

// One entry of the language picker.
class LanguageButton : public Component {
public:
    std::string code;
    void Pick();
    void Serialize(FieldReader& r) override;
};

// A filled five-pointed star in its rect (medals on the finish panel and
// the closing screen).
class StarShape : public Graphic {
public:
    StarShape() { raycastTarget = false; }
    float innerRatio = 0.45f;
    void DrawUi(Gfx& gfx) override;
    void HashOwn(DrawHash& h) override { h.Add(innerRatio); }
    void Serialize(FieldReader& r) override;
};

// Registers the menu screens' component types.
void RegisterMenuComponents();

// "1:05.3" from milliseconds ("-" when negative), with the language's
// decimal separator ("1:05,3" in German).
std::string FormatTime(long long ms);

}  // namespace td
