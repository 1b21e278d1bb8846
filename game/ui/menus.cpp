/*
 * Switches between the player's screens, keeps the way back from one to another and fills in their
 * texts, level cells and language rows. Screen changes go through Show, which turns on one child
 * object by name, remembers it in open_ and decides whether the game is held; it reads backTo_ for
 * that, so callers settle backTo_ first. Level cells and language rows find the menus and hand
 * over their own index or code. Laying out, restarting or replaying a level is left to callbacks,
 * run after the screen has closed. Settings are changed through PlayerSettings, and the labels are
 * then written again from it.
 */
#include "ui/menus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/audio.h"
#include "base/log.h"
#include "core/game_state.h"
#include "core/i18n.h"
#include "files/resources.h"
#include "files/settings.h"
#include "level/stage_manager.h"
#include "platform/frontend.h"
#include "scene/app.h"
#include "scene/input.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "ui/level_picture.h"
#include "ui/menu_keys.h"
#include "ui/player_settings.h"
#include "ui/screen_layout.h"

namespace td {

std::string FormatTime(long long ms) {
    if (ms < 0) return "-";
    // Rounded to tenths before it is split, so a carry reaches the seconds and minutes: 59950 ms
    // gives 600 tenths and "1:00.0", not "0:60.0"; 65349 ms gives 653 and "1:05.3".
    long long tenths = (ms + 50) / 100;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%lld:%02lld%s%lld", tenths / 600, (tenths / 10) % 60, i18n::DecimalSeparator(),
                  tenths % 10);
    return buf;
}

// ---- GameMenus ----

GameMenus* GameMenus::Find() {
    // Null when there is no current scene or no menus in it, so callers test the result.
    Scene* s = Scene::Current();
    return s ? s->FindObjectOfType<GameMenus>(true) : nullptr;
}

// The hooks are static and hold one handler each, so a second GameMenus would take them over from
// the first. The stored settings are applied here, which makes them take effect at start without
// the settings screen being opened.
void GameMenus::Awake() {
    WindowHooks::onEscape = WeakCall(this, &GameMenus::Escape);
    WindowHooks::onFocus = WeakCall(this, &GameMenus::FocusChanged);
    WindowHooks::onFullscreenToggled = WeakCall(this, &GameMenus::FullscreenToggled);
    PlayerSettings::Apply();
    // Hidden directly rather than with Show(""): open_ is still empty and nothing is held yet. A
    // new screen's name has to be added both here and in Show.
    for (const char* n : {"Pause", "Settings", "Languages", "LevelSelect", "Ending", "Editor"})
        if (SceneObject* o = Obj().Find(n)) o->SetActive(false);
    languageSub_ = i18n::LanguageChanged().Subscribe(WeakCall(this, &GameMenus::LanguageChanged));
}

void GameMenus::Update() {
    // A window's Escape comes through the window hook, a script's as a key.
    Scene* s = Obj().GetScene();
    if (s && s->input().KeyPressed("Escape")) Escape();
    // Measured in unscaled time, because the level select usually holds the game while the notice
    // is up. -1 means that no notice is waiting to be hidden.
    if (noticeUntil_ >= 0 && s && s->time().unscaledTime >= noticeUntil_) {
        noticeUntil_ = -1;
        if (SceneObject* n = Obj().Find("LevelSelect/Box/Notice")) n->SetActive(false);
    }
}

// Undoes Awake. The game state and the audio system are reached through statics, so a hold left on
// here would keep them paused with no menu to release it; Hold(false) does nothing when none is
// held.
void GameMenus::OnDestroy() {
    WindowHooks::onEscape = nullptr;
    WindowHooks::onFocus = nullptr;
    WindowHooks::onFullscreenToggled = nullptr;
    if (languageSub_ >= 0) i18n::LanguageChanged().Unsubscribe(languageSub_);
    Hold(false);
    LevelPicture::ClearCache();
}

// Acts on a change only, so going from Pause to Settings doesn't pause the sounds a second time.
// The game state keeps this hold apart from the focus one, and releasing one leaves the other in
// place.
void GameMenus::Hold(bool on) {
    if (on == held_) return;
    held_ = on;
    GameState::Instance().SetPaused(GameState::Hold::Menu, on);
    if (AudioSystem* a = AudioSystem::Current()) {
        if (on)
            a->PauseAll();
        else
            a->ResumeAll();
    }
}

// An empty name matches no screen and so hides them all.
void GameMenus::Show(const std::string& screen) {
    for (const char* n : {"Pause", "Settings", "Languages", "LevelSelect", "Ending", "Editor"})
        if (SceneObject* o = Obj().Find(n)) o->SetActive(screen == n);
    // Tested before open_ is overwritten, as it needs the screen being left. Dropping the notice's
    // time too keeps an old notice from showing when the level select is opened again.
    if (open_ == "LevelSelect" && screen != "LevelSelect") {
        LevelPicture::ClearCache();
        noticeUntil_ = -1;
        if (SceneObject* n = Obj().Find("LevelSelect/Box/Notice")) n->SetActive(false);
    }
    // The hold also looks at backTo_: a level select opened from the closing screen has backTo_
    // "Ending" and leaves the game unheld, while one opened from the pause menu keeps the hold.
    // Setting backTo_ after this call would give the wrong answer.
    open_ = screen;
    // The closing screen is not a pause: the board behind it is finished.
    Hold(!screen.empty() && !(screen == "Ending" || backTo_ == "Ending"));
}

// A missing object or one without a Text is passed over silently, so a mistyped path shows up only
// as a label that never changes.
void GameMenus::SetText(const std::string& path, const std::string& text) {
    if (SceneObject* o = Obj().Find(path))
        if (auto* t = o->GetComponent<Text>()) t->text = text;
}

// Reached from the window hook and from Update. Level select, settings and languages fall through
// to Back; the editor is closed by its own callback, and open_ isn't touched here for it.
void GameMenus::Escape() {
    if (open_.empty()) {
        OpenPause();
    } else if (open_ == "Pause") {
        Resume();
    } else if (open_ == "Ending") {
        // Nothing behind the closing screen to go back to.
    } else if (open_ == "Editor") {
        if (closeEditor) closeEditor();
    } else {
        Back();
    }
}

void GameMenus::OpenPause() {
    backTo_.clear();
    Show("Pause");
}

void GameMenus::Resume() {
    backTo_.clear();
    Show("");
}

// The level is already being played, so this skips PlayLevel's check for locked levels. Without a
// restart callback the current level is laid out anew instead.
void GameMenus::Restart() {
    backTo_.clear();
    Show("");
    if (restartLevel)
        restartLevel();
    else if (playLevel)
        playLevel(StageManager::Instance().CurrentIndex());
}

// The way back is recorded only from the closing screen, the pause menu or the board; from another
// screen the earlier backTo_ stays.
void GameMenus::OpenLevels() {
    if (open_ == "Ending" || open_ == "Pause")
        backTo_ = open_;
    else if (open_.empty())
        backTo_ = "";
    Show("LevelSelect");
    // Opens on the page that holds the current level: with 9 cells a page, index 10 is on page 1,
    // shown as "2".
    int cur = StageManager::Instance().CurrentIndex();
    ShowPage(cur / std::max(1, columns * rows));
}

void GameMenus::OpenSettings() {
    if (open_ == "Pause") backTo_ = "Pause";
    Show("Settings");
    RefreshSettings();
}

void GameMenus::Back() {
    // The picker lies one step deeper than backTo_ can record, so the settings' own way back is
    // restored first. Pause, Settings, Languages and then Back twice ends at Pause.
    if (open_ == "Languages") {
        backTo_ = settingsBack_;
        Show("Settings");
        RefreshSettings();
        return;
    }
    // Copied because backTo_ is cleared before Show reads it. With nothing recorded this is "",
    // which closes the screens and returns to the board.
    std::string to = backTo_;
    backTo_.clear();
    Show(to);
}

void GameMenus::OpenLanguages() {
    settingsBack_ = backTo_;
    Show("Languages");
    FillLanguages();
}

// Also runs from LanguageChanged while the picker is hidden. Rows are added when there are too few
// and never removed; surplus ones are switched off below.
void GameMenus::FillLanguages() {
    SceneObject* list = Obj().Find("Languages/Card/List");
    if (!list) return;
    const std::vector<std::string> codes = i18n::Available();
    auto rows = list->Children();
    for (size_t i = rows.size(); i < codes.size(); ++i) {
        SceneObject* row = Resources::Instantiate(languageTemplate, list);
        // A template that can't be made ends the fill here, before any row is placed or labelled.
        if (!row) return;
        rows.push_back(row);
    }
    auto* listRt = list->GetComponent<RectTransform>();
    const float height = listRt ? listRt->Rect().size.y : 440.f;
    // Rows are 76 apart unless that would overflow the list: at a height of 440, four languages
    // keep 76 and ten get 44. The inner max avoids a division by zero when no language is
    // available.
    const float step = std::min(76.f, height / static_cast<float>(std::max<size_t>(1, codes.size())));
    const std::string now = i18n::Language();
    for (size_t i = 0; i < rows.size(); ++i) {
        SceneObject* row = rows[i];
        row->SetActive(i < codes.size());
        if (i >= codes.size()) continue;
        if (auto* rt = row->GetComponent<RectTransform>()) {
            rt->anchorMin = rt->anchorMax = Vec2(0.5f, 1);
            rt->pivot = Vec2(0.5f, 0.5f);
            // Measured down from the list's top edge to the row's middle, hence the half step:
            // with a step of 44 the rows sit at -22, -66 and so on.
            rt->anchoredPosition = Vec2(0, -step * (static_cast<float>(i) + 0.5f));
            rt->ApplyLayout();
        }
        if (auto* b = row->GetComponent<LanguageButton>()) b->code = codes[i];
        const bool chosen = codes[i] == now;
        if (auto* img = row->GetComponent<Image>())
            img->color = chosen ? Color{0.231f, 0.510f, 0.965f, 1} : Color{0.898f, 0.906f, 0.922f, 1};
        if (SceneObject* l = row->Find("Label"))
            if (auto* t = l->GetComponent<Text>()) {
                // Each language is named in itself, not in the current one, so a player can find
                // theirs whatever is set now.
                t->text = i18n::NativeName(codes[i]);
                t->color = chosen ? Color{1, 1, 1, 1} : Color{0.122f, 0.161f, 0.216f, 1};
            }
    }
}

// Stored and saved before the switch. No text is written again here; that is left to
// LanguageChanged, subscribed in Awake.
void GameMenus::PickLanguage(const std::string& code) {
    Settings& s = Settings::Current();
    // English is stored as such: it overrides a device in another language.
    s.SetString(i18n::kLanguageKey, code);
    s.Save();
    i18n::SetLanguage(code);
}

// The level page is redone only while it is open, since OpenLevels fills it anyway on the next
// opening; doing it here regardless could create cells nobody has asked for yet.
void GameMenus::LanguageChanged() {
    // The texts the code wrote, on whichever screen is shown next.
    RefreshSettings();
    FillLanguages();
    if (open_ == "LevelSelect") ShowPage(page_);
}

void GameMenus::Quit() {
    // The shell saves and exits on a quit request, as for closing the window.
    Frontend::RequestQuit();
}

void GameMenus::ShowEnding() {
    StageManager& sm = StageManager::Instance();
    backTo_.clear();
    // Negative when there is no total to show; the summary then gives the number of levels without
    // a time.
    long long total = sm.TotalBestMs();
    int done = 0, hinted = 0;
    for (int i = 0; i < sm.Count(); ++i) {
        done += sm.StateOf(i) == LevelState::Done ? 1 : 0;
        hinted += sm.FinishedOnlyWithHints(i) ? 1 : 0;
    }
    const std::string n = std::to_string(done);
    std::string text = total >= 0 ? Tr("{n} levels, total time {time}", {{"n", n}, {"time", FormatTime(total)}})
                                  : Tr("{n} levels", {{"n", n}});
    // TRANSLATORS: the closing screen; a medal is a level finished once
    // without asking for a hint.
    text += "\n" +
            Tr("Medals: {n} of {total}", {{"n", std::to_string(done - hinted)}, {"total", std::to_string(sm.Count())}});
    // TRANSLATORS: the closing screen: levels finished only with hints.
    text += "\n" + Tr("Finished with hints: {n}", {{"n", std::to_string(hinted)}});
    SetText("Ending/Card/Summary", text);
    Show("Ending");
}

void GameMenus::PlayAgain() { PlayLevel(0); }

void GameMenus::OpenEditor() {
    if (openEditor) openEditor();
}

void GameMenus::PlayDaily() {
    if (playDaily) playDaily();
}

// Rounds up: 20 levels at 9 a page give (20 + 8) / 9 = 3 pages. Never below 1, so the clamp in
// ShowPage has a valid range even with no levels.
int GameMenus::Pages() const {
    int per = std::max(1, columns * rows);
    int n = StageManager::Instance().Count();
    return std::max(1, (n + per - 1) / per);
}

void GameMenus::ShowPage(int page) {
    SceneObject* grid = Obj().Find("LevelSelect/Box/Grid");
    if (!grid) return;
    // The clamp lets PagePrev and PageNext pass page_ - 1 or page_ + 1 unchecked; past either end
    // the same page is filled again.
    page_ = std::clamp(page, 0, Pages() - 1);
    const int per = std::max(1, columns * rows);
    // Cells are made once per slot and reused for every page.
    auto cells = grid->Children();
    for (int i = static_cast<int>(cells.size()); i < per; ++i) {
        SceneObject* c = Resources::Instantiate(cellTemplate, grid);
        if (!c) return;
        cells.push_back(c);
    }
    auto* gridRt = grid->GetComponent<RectTransform>();
    Vec2 size = gridRt ? gridRt->Rect().size : Vec2(500, 700);
    // Divides by columns and rows separately, which relies on Serialize refusing values below 1.
    Vec2 step(size.x / static_cast<float>(columns), size.y / static_cast<float>(rows));
    const int count = StageManager::Instance().Count();
    for (int slot = 0; slot < per; ++slot) {
        SceneObject* c = cells[static_cast<size_t>(slot)];
        int index = page_ * per + slot;
        // The last page may be partly empty: with 20 levels, page 2 shows slots 0 and 1 (indices
        // 18 and 19) and hides the others.
        c->SetActive(index < count);
        if (index >= count) continue;
        int col = slot % columns, row = slot / columns;
        if (auto* rt = c->GetComponent<RectTransform>()) {
            rt->anchorMin = rt->anchorMax = Vec2(0, 1);
            rt->pivot = Vec2(0.5f, 0.5f);
            // Cell centres, from the grid's top left corner with y going down. For 3 by 3 cells in
            // 500 by 700, slot 5 is column 2, row 1, and lands at about (417, -350).
            rt->anchoredPosition = Vec2(step.x * (col + 0.5f), -step.y * (row + 0.5f));
            rt->ApplyLayout();
        }
        if (auto* cell = c->GetComponent<LevelCell>()) cell->Set(index);
    }
    SetText("LevelSelect/Box/Pager/Page", std::to_string(page_ + 1) + " / " + std::to_string(Pages()));
    for (auto [name, on] : {std::pair{"LevelSelect/Box/Pager/Prev", page_ > 0},
                            std::pair{"LevelSelect/Box/Pager/Next", page_ + 1 < Pages()}})
        if (SceneObject* b = Obj().Find(name)) b->SetActive(on);
}

// Tapping again while the notice is up rewrites it and starts its 2.5 seconds over; Update hides
// it, or Show when the level select is left. With levels 0 to 3 done and index 7 tapped, it names
// level 5 as the one to finish for level 8.
void GameMenus::ShowLocked(int index) {
    SceneObject* n = Obj().Find("LevelSelect/Box/Notice");
    Scene* s = Obj().GetScene();
    if (!n || !s) return;
    StageManager& sm = StageManager::Instance();
    // Levels open one at a time: the one to play next opens the rest.
    int next = 0;
    while (next < sm.Count() && sm.StateOf(next) == LevelState::Done) ++next;
    // TRANSLATORS: on the level select when a locked level is tapped; {n}
    // is the number of the level to play next, {level} the tapped one's.
    SetText("LevelSelect/Box/Notice/Label",
            Tr("Finish level {n} to open level {level}",
               {{"n", std::to_string(next + 1)}, {"level", std::to_string(index + 1)}}));
    n->SetActive(true);
    noticeUntil_ = s->time().unscaledTime + 2.5;
}

void GameMenus::PlayLevel(int index) {
    // Checked before the screen closes, so a locked tap stays on the level select, where the
    // notice is.
    if (StageManager::Instance().StateOf(index) == LevelState::Locked) {
        ShowLocked(index);
        return;
    }
    backTo_.clear();
    // Closing first releases the hold, so the callback starts with the menu's pause gone.
    Show("");
    if (playLevel) playLevel(index);
}

void GameMenus::WatchLevel(int index) {
    StageManager& sm = StageManager::Instance();
    // The same test that shows the cell's Watch button, repeated because this can be called
    // without the button. It returns without a notice.
    if (sm.StateOf(index) != LevelState::Done || sm.BestRun(index).empty()) return;
    backTo_.clear();
    Show("");
    if (watchLevel) watchLevel(index);
}

namespace {
// One change on the settings screen: stored and applied at once.
template <class F>
void ChangeSettings(GameMenus& m, F&& change) {
    // Current() returns a reference to the values in force, so the change is made on a copy and
    // takes effect through Change, which also stores and applies it.
    PlayerSettings p = PlayerSettings::Current();
    change(p);
    PlayerSettings::Change(p);
    m.RefreshSettings();
}
}  // namespace

void GameMenus::ToggleSound() {
    ChangeSettings(*this, [](PlayerSettings& p) { p.sound = !p.sound; });
}
void GameMenus::VolumeDown() {
    // Goes to the next lower multiple of ten, so an odd stored value falls into line: 75 becomes
    // 70, 70 becomes 60, 5 becomes 0. At 0 the sum gives -10 and max holds it at 0.
    ChangeSettings(*this, [](PlayerSettings& p) { p.volume = std::max(0, (p.volume + 9) / 10 * 10 - 10); });
}
void GameMenus::VolumeUp() {
    // The mirror of VolumeDown: 75 becomes 80, 95 becomes 100, and 100 would be 110 but for the
    // min.
    ChangeSettings(*this, [](PlayerSettings& p) { p.volume = std::min(100, p.volume / 10 * 10 + 10); });
}
void GameMenus::ToggleFullscreen() {
    ChangeSettings(*this, [](PlayerSettings& p) { p.fullscreen = !p.fullscreen; });
}
void GameMenus::ToggleSpeed() {
    ChangeSettings(*this, [](PlayerSettings& p) { p.trainSpeed = p.trainSpeed == 1 ? 2 : 1; });
}
void GameMenus::ToggleMotion() {
    ChangeSettings(*this, [](PlayerSettings& p) { p.reducedMotion = !p.reducedMotion; });
}
void GameMenus::ToggleGlyphs() {
    ChangeSettings(*this, [](PlayerSettings& p) { p.pathGlyphs = !p.pathGlyphs; });
}

// Reads the values in force rather than the stored ones, and may run while the settings screen is
// hidden, as from LanguageChanged or FullscreenToggled.
void GameMenus::RefreshSettings() {
    const PlayerSettings& p = PlayerSettings::Current();
    auto onOff = [](bool b) { return std::string(b ? Tr("On") : Tr("Off")); };
    SetText("Settings/Card/Sound/Value/Label", onOff(p.sound));
    // TRANSLATORS: the volume on the settings screen, {n} from 0 to 100;
    // write it as numbers are written in the language ("50 %").
    SetText("Settings/Card/Volume/Amount", Tr("{n}%", {{"n", std::to_string(p.volume)}}));
    SetText("Settings/Card/Fullscreen/Value/Label", onOff(p.fullscreen));
    SetText("Settings/Card/Speed/Value/Label", p.trainSpeed == 2 ? "2×" : "1×");
    SetText("Settings/Card/Motion/Value/Label", onOff(p.reducedMotion));
    SetText("Settings/Card/Glyphs/Value/Label", onOff(p.pathGlyphs));
    SetText("Settings/Card/Language/Value/Label", i18n::NativeName(i18n::Language()));
}

// The window has already switched; without this the stored value would stay at the old mode and
// the next Apply would switch the window back.
void GameMenus::FullscreenToggled(bool on) {
    PlayerSettings p = PlayerSettings::Current();
    p.fullscreen = on;
    PlayerSettings::Change(p);
    RefreshSettings();
}

// Getting the focus back releases only the focus hold. The pause menu opened on losing it keeps
// its own hold, so play goes on when the player resumes and not at the first click into the
// window. If a screen was already open, it stays as it is.
void GameMenus::FocusChanged(bool focused) {
    GameState::Instance().SetPaused(GameState::Hold::Focus, !focused);
    if (!focused && open_.empty()) OpenPause();
}

void GameMenus::Serialize(FieldReader& r) {
    r.Field("cellTemplate", cellTemplate);
    r.Field("languageTemplate", languageTemplate);
    r.Field("columns", columns);
    r.Field("rows", rows);
    if (columns < 1 || rows < 1) r.Fail("columns", "the level grid needs at least one column and one row");
}

// ---- LevelCell ----

void LevelCell::Set(int levelIndex) {
    // Cells are reused from page to page, so each part is set in both directions, on as well as
    // off; a part set only one way would keep the look of the level shown before.
    index = levelIndex;
    StageManager& sm = StageManager::Instance();
    LevelState st = sm.StateOf(index);
    auto text = [&](const char* path, const std::string& s, Color c) {
        if (SceneObject* o = Obj().Find(path))
            if (auto* t = o->GetComponent<Text>()) {
                t->text = s;
                t->color = c;
            }
    };
    const Color ink{0.122f, 0.161f, 0.216f, 1}, muted{0.42f, 0.45f, 0.50f, 1}, blue{0.231f, 0.510f, 0.965f, 1},
        amber{0.706f, 0.325f, 0.035f, 1};
    text("Name", Tr("Level {n}", {{"n", std::to_string(index + 1)}}), st == LevelState::Locked ? muted : ink);
    std::string state = st == LevelState::Done   ? FormatTime(sm.BestTimeMs(index))
                        : st == LevelState::Next ? Tr("Play next")
                                                 : Tr("Locked");
    // A done level may have no time, and FormatTime would give a bare "-"; it says "Done" instead.
    // This comes before the hint wording, which wraps whatever state stands here.
    if (st == LevelState::Done && sm.BestTimeMs(index) < 0) state = Tr("Done");
    // Finished only with hints: said on the state line and shown as the hint
    // button's "?" on the cell, until a finish without hints.
    const bool hinted = sm.FinishedOnlyWithHints(index);
    // TRANSLATORS: a level select cell's state of a level finished with hints;
    // {state} is its best time ("0:12.3") or "Done". Keep it short.
    if (hinted) state = Tr("{state} (hint)", {{"state", state}});
    text("State", state, st == LevelState::Next ? blue : hinted ? amber : muted);
    if (SceneObject* mark = Obj().Find("HintMark")) mark->SetActive(hinted);
    // A kept best run can be watched from the cell.
    if (SceneObject* w = Obj().Find("Watch")) w->SetActive(st == LevelState::Done && !sm.BestRun(index).empty());
    if (auto* img = GetComponent<Image>())
        img->color = st == LevelState::Next   ? Color{0.859f, 0.918f, 0.996f, 1}
                     : st == LevelState::Done ? Color{1, 1, 1, 1}
                                              : Color{0.898f, 0.906f, 0.922f, 1};
    // A locked cell still answers a tap: it says what opens it.
    if (auto* b = GetComponent<Button>()) b->interactable = true;
    if (SceneObject* p = Obj().Find("Picture"))
        if (auto* pic = p->GetComponent<LevelPicture>()) {
            // The picture gets just the level's index and whether to dim it; drawing is up to
            // LevelPicture.
            pic->index = index;
            pic->dimmed = st == LevelState::Locked;
        }
}

void LevelCell::Play() {
    // Passed on for locked levels too; PlayLevel decides between starting the level and showing
    // the notice.
    if (GameMenus* m = GameMenus::Find()) m->PlayLevel(index);
}

void LevelCell::Watch() {
    if (GameMenus* m = GameMenus::Find()) m->WatchLevel(index);
}

void LevelCell::Serialize(FieldReader& r) { r.Field("index", index); }

// ---- LanguageButton ----

void LanguageButton::Pick() {
    // The code is the one FillLanguages last wrote into this row, not one fixed by the row's
    // place.
    if (GameMenus* m = GameMenus::Find()) m->PickLanguage(code);
}

void LanguageButton::Serialize(FieldReader& r) { r.Field("code", code); }

// ---- StarShape ----

void StarShape::DrawUi(Gfx& gfx) {
    auto* rt = GetComponent<RectTransform>();
    if (!rt || color.a <= 0) return;
    auto corners = rt->ScreenCorners();
    Vec2 c = rt->ScreenCenter();
    // Half the shorter side, measured on the screen, so the star fits a rect that isn't square and
    // follows its scale. Returning below 1 also keeps normalize from getting a zero vector.
    float r = std::min(glm::length(corners[1] - corners[0]), glm::length(corners[3] - corners[0])) * 0.5f;
    if (r < 1) return;
    // Upright on the screen, turning with the element.
    Vec2 up = glm::normalize(corners[3] - corners[0]);
    // Screen y grows downward while the angle is counted upward, hence the minus here and on the
    // sine below. For an upright rect, up is (0, -1), the angle is a quarter turn and point 0 is
    // the top tip.
    float base = std::atan2(-up.y, up.x);
    Vec2 pts[10];
    for (int i = 0; i < 10; ++i) {
        float a = base + 3.14159265f * static_cast<float>(i) / 5.f;
        // Ten points 36 degrees apart, tips on even indices and notches on odd ones. With r = 100
        // and a ratio of 0.45 the notches lie 45 from the centre.
        float rr = i % 2 == 0 ? r : r * innerRatio;
        pts[i] = c + Vec2(std::cos(a), -std::sin(a)) * rr;
    }
    // A star isn't convex, so it is drawn as the pentagon of its notches plus five triangles. They
    // meet at edges without overlapping, so a translucent colour isn't laid down twice.
    Vec2 inner[5];
    for (int i = 0; i < 5; ++i) inner[i] = pts[2 * i + 1];
    gfx.ConvexPolygon(inner, color);
    for (int i = 0; i < 5; ++i) {
        // Each tip with the notches on either side; (2 * i + 9) % 10 is the point before it and
        // wraps for the first tip: 9, 0, 1, then 1, 2, 3.
        Vec2 tip[3] = {pts[(2 * i + 9) % 10], pts[2 * i], pts[2 * i + 1]};
        gfx.ConvexPolygon(tip, color);
    }
}

void StarShape::Serialize(FieldReader& r) {
    r.Field("color", color);
    r.Field("innerRatio", innerRatio);
}

// Ties type and action names to code; a renamed string no longer matches data that uses the old
// one. The actions take no arguments, so methods that need an index or a code are reached through
// LevelCell and LanguageButton, which carry it.
void RegisterMenuComponents() {
    using R = ComponentRegistry;
    R::AddType<GameMenus>("GameMenus", {{"OpenPause", [](GameMenus& m) { m.OpenPause(); }},
                                        {"Resume", [](GameMenus& m) { m.Resume(); }},
                                        {"Restart", [](GameMenus& m) { m.Restart(); }},
                                        {"OpenLevels", [](GameMenus& m) { m.OpenLevels(); }},
                                        {"OpenSettings", [](GameMenus& m) { m.OpenSettings(); }},
                                        {"OpenLanguages", [](GameMenus& m) { m.OpenLanguages(); }},
                                        {"Back", [](GameMenus& m) { m.Back(); }},
                                        {"Quit", [](GameMenus& m) { m.Quit(); }},
                                        {"PlayAgain", [](GameMenus& m) { m.PlayAgain(); }},
                                        {"OpenEditor", [](GameMenus& m) { m.OpenEditor(); }},
                                        {"PlayDaily", [](GameMenus& m) { m.PlayDaily(); }},
                                        {"PagePrev", [](GameMenus& m) { m.PagePrev(); }},
                                        {"PageNext", [](GameMenus& m) { m.PageNext(); }},
                                        {"ToggleSound", [](GameMenus& m) { m.ToggleSound(); }},
                                        {"VolumeDown", [](GameMenus& m) { m.VolumeDown(); }},
                                        {"VolumeUp", [](GameMenus& m) { m.VolumeUp(); }},
                                        {"ToggleFullscreen", [](GameMenus& m) { m.ToggleFullscreen(); }},
                                        {"ToggleSpeed", [](GameMenus& m) { m.ToggleSpeed(); }},
                                        {"ToggleMotion", [](GameMenus& m) { m.ToggleMotion(); }},
                                        {"ToggleGlyphs", [](GameMenus& m) { m.ToggleGlyphs(); }}});
    R::AddType<LevelCell>("LevelCell",
                          {{"Play", [](LevelCell& c) { c.Play(); }}, {"Watch", [](LevelCell& c) { c.Watch(); }}});
    R::AddType<LanguageButton>("LanguageButton", {{"Pick", [](LanguageButton& b) { b.Pick(); }}});
    R::AddType<MenuKeys>("MenuKeys");
    R::AddType<StarShape>("StarShape");
    R::AddType<LevelPicture>("LevelPicture");
    R::AddType<ScreenLayout>("ScreenLayout");
}

}  // namespace td
