/*
 * Lets the player lay out a board, check that it can be solved, save it, and play, import or
 * export saved ones. A finished edit to board_ goes through Edited, which cancels a running check,
 * forgets verdict_ and lays the board out again, so a verdict does not outlive the board it was
 * for. Check starts job_, Update collects the result, and Save asks for both a good verdict and an
 * unchanged board. Build makes the widgets once, Relabel fills in their words and widths, and
 * Arrange places them on each open frame. Playing a board sets open_ to false, and Back follows
 * returnTo_ to where play was started.
 */
#include "play/level_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <thread>

#include "base/log.h"
#include "core/i18n.h"
#include "draw/camera.h"
#include "draw/canvas.h"
#include "files/resources.h"
#include "files/settings.h"
#include "play/level_entity.h"
#include "play/level_manager.h"
#include "scene/game_events.h"
#include "scene/input.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "ui/finish_panel.h"
#include "ui/level_picture.h"
#include "ui/menus.h"
#include "ui/screen_layout.h"

namespace td {

namespace fs = std::filesystem;
using custom::Piece;
using custom::PieceKind;

namespace {

// Build makes this many cells and RefreshMine pages by it; the card's height and the cells'
// spacing are laid out for three.
constexpr int kMinePerPage = 3;
// The number of lines made. The layout over the board shows three of them, the one beside it all
// four.
constexpr int kStatusLines = 4;
const Vec2 kButton(80, 34);  // a toolbar button at its narrowest; rows 38 apart
const Color kInk{0.122f, 0.161f, 0.216f, 1}, kMuted{0.42f, 0.45f, 0.50f, 1}, kBlue{0.231f, 0.510f, 0.965f, 1},
    kLight{0.898f, 0.906f, 0.922f, 1}, kWhite{1, 1, 1, 1};

// Both anchors are one point, so sizeDelta is the object's real size. Callers that want it
// stretched, as Build does for the bar, move anchorMax afterwards.
RectTransform* Place(SceneObject* o, Vec2 anchor, Vec2 at, Vec2 size) {
    auto* rt = o->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = anchor;
    rt->anchoredPosition = at;
    rt->sizeDelta = size;
    return rt;
}

Text* Label(SceneObject* parent, const std::string& name, const std::string& text, float size, Color c, Vec2 anchor,
            Vec2 at, Vec2 box, HAlign align = HAlign::Center) {
    SceneObject* o = Scene::Get().CreateObject(name, parent);
    Place(o, anchor, at, box);
    auto* t = o->AddComponent<Text>();
    t->text = text;
    t->translate = false;  // set in the language (Relabel follows a change)
    t->fontSize = size;
    t->color = c;
    t->align = align;
    return t;
}

// A rounded button with a label, raising `click`.
SceneObject* MakeButton(SceneObject* parent, const std::string& name, const std::string& text, Vec2 anchor, Vec2 at,
                        Vec2 size, bool primary, std::function<void()> click) {
    SceneObject* o = Scene::Get().CreateObject(name, parent);
    Place(o, anchor, at, size);
    auto* img = o->AddComponent<Image>();
    img->shape = ImageShape::Rounded;
    // Half the height makes the ends full half circles.
    img->cornerRadius = size.y / 2;
    img->color = primary ? kBlue : kLight;
    auto* b = o->AddComponent<Button>();
    b->onClick += std::move(click);
    SceneObject* l = Scene::Get().CreateObject("Label", o);
    auto* rt = l->AddComponent<RectTransform>();
    // Stretched over the whole button, so the label follows when SetLabel widens it.
    rt->anchorMin = Vec2(0, 0);
    rt->anchorMax = Vec2(1, 1);
    rt->sizeDelta = Vec2(0, 0);
    auto* t = l->AddComponent<Text>();
    t->text = text;
    t->translate = false;
    t->fontSize = 20;
    t->bold = true;
    t->color = primary ? kWhite : kInk;
    return o;
}

// A button's label, the button as wide as the label needs (at least
// `minWidth`): about 0.66 em a character in the bold face, and some room.
void SetLabel(SceneObject* button, const std::string& text, float minWidth = 0) {
    if (!button) return;
    SceneObject* l = button->Find("Label");
    auto* t = l ? l->GetComponent<Text>() : nullptr;
    if (!t) return;
    t->text = text;
    auto* rt = button->GetComponent<RectTransform>();
    // Without a minimum width only the words change.
    if (!rt || minWidth <= 0) return;
    size_t chars = 0;
    // Counts characters, not bytes: in UTF-8 the bytes after a character's first have the form
    // 10xxxxxx and are skipped, so an accented letter of two bytes counts once.
    for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
    // At size 18, ten characters need 0.66 * 18 * 10 + 18 = 136.8, so 137 units; four need 66 and
    // get the minimum of 80 on the toolbar.
    rt->sizeDelta.x = std::max(minWidth, std::ceil(0.66f * t->fontSize * static_cast<float>(chars) + 18));
}

void SetText(SceneObject* o, const std::string& text) {
    if (auto* t = o ? o->GetComponent<Text>() : nullptr) t->text = text;
}

// Set the font before SetLabel, which works out the button's width from it.
void SetFont(SceneObject* button, float size) {
    if (SceneObject* l = button ? button->Find("Label") : nullptr)
        if (auto* t = l->GetComponent<Text>()) t->fontSize = size;
}

// Buttons side by side, centred on `y` of their parent (mid-anchored) from
// `left` to `right`.
void Row(SceneObject* parent, const std::vector<const char*>& names, float left, float right, float y) {
    constexpr float gap = 10;
    // Starts one gap short, because n buttons have n - 1 gaps. Two of 140 between -240 and 240
    // make 290 in all, so the row starts at -145 and the centres are at -75 and 75.
    float total = -gap;
    for (const char* n : names)
        if (SceneObject* b = parent->Find(n)) total += gap + b->GetComponent<RectTransform>()->sizeDelta.x;
    float x = (left + right - total) / 2;
    for (const char* n : names)
        if (SceneObject* b = parent->Find(n)) {
            auto* rt = b->GetComponent<RectTransform>();
            rt->anchoredPosition = Vec2(x + rt->sizeDelta.x / 2, y);
            x += rt->sizeDelta.x + gap;
        }
}

std::string Fixed1(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

// An obstacle template's name as the player reads it (a template the game
// does not know by name keeps its own).
std::string ObstacleName(const std::string& type) {
    // TRANSLATORS: obstacle kinds in the level editor ("+ Rock" adds one).
    if (type == "House") return Tr("House");
    if (type == "Pond") return Tr("Pond");
    if (type == "Rock") return Tr("Rock");
    if (type == "Tree") return Tr("Tree");
    return type;
}

std::string AddObstacleLabel(const std::string& type) {
    // TRANSLATORS: the level editor's button that adds an obstacle of {kind}.
    return Tr("+ {kind}", {{"kind", ObstacleName(type)}});
}

// The file's field names as a player reads them: "betweenStations[0]" is
// stop 1, "stations[1].start" the start station of pair 2.
std::string PlayerWords(std::string s) {
    // Static, so the patterns are compiled once and not for each message.
    static const std::regex stop(R"(betweenStations\[(\d+)\])"), station(R"(stations\[(\d+)\]\.(start|end))"),
        obstacle(R"(obstacles\[(\d+)\])");
    // Copies the text and rewrites each match, raising its number by one because the file counts
    // from 0 and the player from 1.
    auto numbered = [](const std::string& text, const std::regex& re, const std::string& before,
                       const std::string& after) {
        std::string out;
        auto it = std::sregex_iterator(text.begin(), text.end(), re);
        size_t at = 0;
        for (; it != std::sregex_iterator(); ++it) {
            out += text.substr(at, static_cast<size_t>(it->position()) - at);
            const std::string n = std::to_string(std::stoi((*it)[1]) + 1);
            // Only the station pattern has a second group, so more than two entries in the match
            // means a station: "stations[1].start" becomes "the start station of pair 2". The
            // others use `before` and `after`: "obstacles[0]" becomes "obstacle 1".
            out += it->size() > 2 ? "the " + (*it)[2].str() + " station of pair " + n : before + n + after;
            at = static_cast<size_t>(it->position() + it->length());
        }
        // What follows the last match is kept; text without a match comes back unchanged.
        return out + text.substr(at);
    };
    s = numbered(s, station, "", "");
    s = numbered(s, stop, "stop ", "");
    return numbered(s, obstacle, "obstacle ", "");
}

// Looked up at each use and may be null, so callers test it.
LevelManager* Manager() { return Scene::Get().FindObjectOfType<LevelManager>(); }
LevelEntity* Entity() { return Scene::Get().FindObjectOfType<LevelEntity>(); }

// The game's own play controls (pointer and keys on roads) rest while the
// editor has the board, and what belongs to play goes from the screen: its
// buttons, the menu button (Back and Esc lead out), the tutorial's tips and
// the instruction banner, which showed faintly behind the editor's cards.
void PlayControls(bool on) {
    // An object the scene does not have is passed over.
    for (const char* path :
         {"EditControls", "Canvas/EditBar", "Canvas/Tutorial", "Canvas/BannerSlot", "Canvas/SafeArea/MenuButton"})
        if (SceneObject* o = Scene::Get().Find(path)) o->SetActive(on);
}

// A fixed day for tests and pictures: TRACKDRAW_TODAY=YYYY-MM-DD.
custom::Date Today() {
    // A value that does not parse is ignored, and the current UTC day is used.
    if (const char* t = std::getenv("TRACKDRAW_TODAY"))
        if (auto d = custom::ParseDate(t)) return *d;
    return custom::TodayUtc();
}

}  // namespace

// Returned by reference so that it can be set from outside. It has to be set before the first
// Open, which hands it to MyLevels once; export and import read it again each time.
fs::path& LevelEditor::DataDir() {
    static fs::path dir;
    return dir;
}

LevelEditor* LevelEditor::Find() {
    Scene* s = Scene::Current();
    return s ? s->FindObjectOfType<LevelEditor>(true) : nullptr;
}

void LevelEditor::Awake() {}

void LevelEditor::OnDestroy() {
    // A check may still be running when the editor goes, so it is cancelled first.
    job_.Cancel();
    // The subscription is made in Build, so an editor that was never opened may have none to drop.
    if (languageSub_ >= 0) i18n::LanguageChanged().Unsubscribe(languageSub_);
}

// Loaded once and then kept. After a failure rules_ stays empty, so the next call tries again, and
// callers give up when it returns false.
bool LevelEditor::LoadRules() {
    if (rules_) return true;
    custom::BoardRules r;
    std::string error;
    if (!custom::LoadBoardRules(r, &error)) {
        Log::Error("editor: " + error);
        SetStatus(error);
        return false;
    }
    // The names are copied out before r is moved into rules_ below.
    types_.clear();
    for (const auto& [name, outline] : r.shapes) types_.push_back(name);
    // The kind to add next has to be one the rules know; otherwise the first in the list takes its
    // place.
    if (std::find(types_.begin(), types_.end(), nextType_) == types_.end()) nextType_ = types_.front();
    rules_ = std::move(r);
    return true;
}

// Runs its body once, with root_ as the mark that it is done. Widgets are made with empty words
// and rough places: Relabel at the end gives words and widths, and Arrange the places.
void LevelEditor::Build() {
    if (root_) return;
    Scene& scene = Scene::Get();
    SceneObject& me = Obj();
    // The whole screen takes presses: the board below is the editor's.
    auto* rt = me.GetComponent<RectTransform>();
    if (!rt) rt = me.AddComponent<RectTransform>();
    rt->anchorMin = Vec2(0, 0);
    rt->anchorMax = Vec2(1, 1);
    rt->sizeDelta = Vec2(0, 0);
    // Invisible, but it gives the editor's own object something to hit: Pointer takes a press that
    // lands on this object as one on the board.
    if (!me.GetComponent<Image>()) me.AddComponent<Image>()->color = Color{0, 0, 0, 0};

    // The tools in one card, the file buttons in another and the status
    // line in a third: over the board's top and foot in a portrait window,
    // in the columns beside it in a landscape one (Arrange places them).
    SceneObject* bar = scene.CreateObject("Bar", &me);
    Place(bar, Vec2(0, 0), Vec2(0, 0), Vec2(0, 0));
    // Stretched over the whole editor, so children anchored to its top-left corner are placed from
    // the screen's corner.
    bar->GetComponent<RectTransform>()->anchorMax = Vec2(1, 1);
    auto card = [&](SceneObject* parent, const char* name) {
        SceneObject* c = scene.CreateObject(name, parent);
        // Anchor and pivot are both the top-left corner, as PutAt expects when it places the
        // cards.
        Place(c, Vec2(0, 1), Vec2(0, 0), Vec2(520, 100))->pivot = Vec2(0, 1);
        auto* img = c->AddComponent<Image>();
        img->color = Color{1, 1, 1, 0.96f};
        img->shape = ImageShape::Rounded;
        img->cornerRadius = 18;
        return c;
    };
    card(bar, "Tools");
    card(bar, "Files");
    const Vec2 corner(0, 1), small(kButton.x, kButton.y);
    auto tool = [&](const char* name, const std::string& text, bool primary, std::function<void()> click, Vec2 size) {
        MakeButton(bar, name, text, corner, Vec2(0, 0), size, primary, std::move(click));
    };
    // Labels and widths come from Relabel.
    tool(
        "Pair", "", false, [this] { AddPair(); }, small);
    tool(
        "Stop", "", false, [this] { AddStop(); }, small);
    tool(
        "Obstacle", "", false, [this] { AddObstacle(); }, small);
    tool(
        "Type", "", false, [this] { CycleType(); }, small);
    tool(
        "Delete", "", false, [this] { DeleteSelected(); }, small);
    tool(
        "Snap", "", false, [this] { ToggleSnap(); }, small);
    tool(
        "Undo", "", false, [this] { Undo(); }, small);
    tool(
        "Redo", "", false, [this] { Redo(); }, small);
    tool(
        "Test", "", true, [this] { Test(); }, small);
    tool(
        "Check", "", true, [this] { Check(); }, small);
    tool(
        "Save", "", true, [this] { Save(); }, small);
    tool(
        "New", "", false, [this] { New(); }, small);
    tool(
        "Mine", "", false, [this] { OpenMine(); }, small);
    tool(
        "Back", "", false, [this] { Close(); }, small);
    // Done before Relabel, since the widths come from the font size. The two cards are children
    // too, but have no label and are passed over.
    for (SceneObject* b : bar->Children()) SetFont(b, 18);

    SceneObject* foot = card(&me, "Status");
    for (int i = 0; i < kStatusLines; ++i) {
        Text* t = Label(foot, "Line" + std::to_string(i + 1), "", 17, kInk, Vec2(0.5f, 1),
                        Vec2(0, -20.f - 24.f * static_cast<float>(i)), Vec2(500, 24));
        t->translate = false;
        // Kept from top to bottom: SetStatus writes wrapped line i into entry i.
        status_.push_back(t);
    }
    root_ = bar;

    // "My levels": a card over the board.
    const Vec2 mid(0.5f, 0.5f);
    SceneObject* mine = scene.CreateObject("Mine", &me);
    Place(mine, mid, Vec2(0, 21), Vec2(500, 776));  // between the title and the status line
    auto* mi = mine->AddComponent<Image>();
    mi->color = kWhite;
    mi->shape = ImageShape::Rounded;
    mi->cornerRadius = 30;
    Label(mine, "Title", "", 34, kInk, mid, Vec2(0, 355), Vec2(460, 60))->bold = true;
    for (int slot = 0; slot < kMinePerPage; ++slot) {
        SceneObject* cell = scene.CreateObject("Cell" + std::to_string(slot + 1), mine);
        // Cells are 176 high and 190 apart, which leaves 14 between them: their centres are at
        // 215, 25 and -165.
        Place(cell, mid, Vec2(0, 215 - 190.f * static_cast<float>(slot)), Vec2(460, 176));
        auto* ci = cell->AddComponent<Image>();
        ci->color = Color{0.953f, 0.957f, 0.965f, 1};
        ci->shape = ImageShape::Rounded;
        ci->cornerRadius = 16;
        SceneObject* pic = scene.CreateObject("Picture", cell);
        Place(pic, Vec2(0, 0.5f), Vec2(60, 0), Vec2(92, 164));
        pic->AddComponent<LevelPicture>()->boardKey = slot;
        Label(cell, "Name", "", 24, kInk, mid, Vec2(50, 62), Vec2(340, 32), HAlign::Left)->bold = true;
        // Who made it and its size; its best time below.
        Label(cell, "State", "", 18, kMuted, mid, Vec2(50, 32), Vec2(340, 24), HAlign::Left);
        Label(cell, "Best", "", 18, kMuted, mid, Vec2(50, 8), Vec2(340, 24), HAlign::Left);
        // The handlers keep the slot on the page, not the board's number; the page is added when
        // the button is pressed. The three buttons share one place until Relabel spreads them with
        // Row.
        MakeButton(cell, "Play", "", mid, Vec2(0, -40), Vec2(88, 44), true, [this, slot] { PlayMine(slot); });
        MakeButton(cell, "Edit", "", mid, Vec2(0, -40), Vec2(88, 44), false, [this, slot] { EditMine(slot); });
        MakeButton(cell, "Watch", "", mid, Vec2(0, -40), Vec2(88, 44), false, [this, slot] { WatchMine(slot); });
        for (const char* b : {"Play", "Edit", "Watch"}) SetFont(cell->Find(b), 16);
    }
    MakeButton(mine, "Prev", "<", mid, Vec2(-170, -345), Vec2(60, 44), false, [this] { MinePrev(); });
    Label(mine, "Page", "", 22, kMuted, mid, Vec2(0, -345), Vec2(200, 40));
    MakeButton(mine, "Next", ">", mid, Vec2(170, -345), Vec2(60, 44), false, [this] { MineNext(); });
    MakeButton(mine, "Export", "", mid, Vec2(0, -235), Vec2(140, 44), false, [this] { ExportMine(); });
    MakeButton(mine, "Import", "", mid, Vec2(0, -235), Vec2(140, 44), false, [this] { ImportMine(); });
    MakeButton(mine, "Yesterday", "", mid, Vec2(0, -290), Vec2(140, 44), false, [this] { PlayDaily(1); });
    MakeButton(mine, "Close", "", mid, Vec2(0, -290), Vec2(140, 44), false, [this] { CloseMine(); });
    Label(mine, "Empty", "", 19, kMuted, mid, Vec2(0, 150), Vec2(460, 40));
    mineRoot_ = mine;
    // Hidden until OpenMine.
    mine->SetActive(false);
    // Needs both root_ and mineRoot_, so it comes after the card is made.
    Relabel();
    languageSub_ = i18n::LanguageChanged().Subscribe(WeakCall(this, &LevelEditor::LanguageChanged));
}

// Run again whenever a word on a button may change: another language, the grid switched, another
// kind of obstacle. Widths change with the words, and the next Arrange wraps the toolbar to fit.
void LevelEditor::Relabel() {
    SceneObject* bar = root_.get();
    SceneObject* mine = mineRoot_.get();
    if (!bar || !mine) return;
    const float tool = kButton.x;
    const std::pair<const char*, std::string> tools[] = {
        {"Pair", Tr("+ Pair")},    {"Stop", Tr("+ Stop")},   {"Obstacle", AddObstacleLabel(nextType_)},
        {"Type", Tr("Kind")},      {"Delete", Tr("Delete")}, {"Snap", board_.snap ? Tr("Grid: on") : Tr("Grid: off")},
        {"Undo", Tr("Undo")},      {"Redo", Tr("Redo")},     {"Test", Tr("Test")},
        {"Check", Tr("Check")},    {"Save", Tr("Save")},     {"New", Tr("New")},
        {"Mine", Tr("My levels")}, {"Back", Tr("Back")},
    };
    for (const auto& [name, text] : tools) SetLabel(bar->Find(name), text, tool);
    SetText(mine->Find("Title"), Tr("My levels"));
    SetText(mine->Find("Empty"), Tr("No boards yet: make one and save it."));
    for (int slot = 0; slot < kMinePerPage; ++slot) {
        SceneObject* cell = mine->Find("Cell" + std::to_string(slot + 1));
        if (!cell) continue;
        SetLabel(cell->Find("Play"), Tr("Play"), 88);
        SetLabel(cell->Find("Edit"), Tr("Edit"), 88);
        SetLabel(cell->Find("Watch"), Tr("Watch"), 88);
        // Right of the picture, to the cell's edge.
        Row(cell, {"Play", "Edit", "Watch"}, -120, 226, -40);
    }
    SetLabel(mine->Find("Export"), Tr("Export all"), 140);
    SetLabel(mine->Find("Import"), Tr("Import"), 140);
    SetLabel(mine->Find("Yesterday"), Tr("Yesterday's daily"), 140);
    SetLabel(mine->Find("Close"), Tr("Close"), 140);
    Row(mine, {"Export", "Import"}, -240, 240, -235);
    Row(mine, {"Yesterday", "Close"}, -240, 240, -290);
}

void LevelEditor::LanguageChanged() {
    Relabel();
    // The cells' names, counts and times are put together in the language too, so they are made
    // again.
    RefreshMine();
    // The title is shared with other screens, so it is changed only while the editor is showing.
    if (open_)
        if (SceneObject* t = Scene::Get().Find("Canvas/SafeArea/Title"))
            if (auto* text = t->GetComponent<Text>()) text->text = Tr("Level editor");
}

namespace {
// At canvas units from the screen's top-left corner.
void PutAt(SceneObject* o, Vec2 topLeft, Vec2 size) {
    // Takes y downwards from the top, while anchored positions count upwards, hence the change of
    // sign.
    auto* rt = o ? o->GetComponent<RectTransform>() : nullptr;
    if (!rt) return;
    rt->anchorMin = rt->anchorMax = Vec2(0, 1);
    rt->pivot = Vec2(0, 1);
    rt->anchoredPosition = Vec2(topLeft.x, -topLeft.y);
    rt->sizeDelta = size;
    rt->ApplyLayout();
}

// Buttons in rows across a card `width` wide from `at` (wrapped where the
// next would not fit), each row centred; the card's height.
float Flow(SceneObject* bar, const std::vector<const char*>& names, Vec2 at, float width) {
    // Places the buttons and returns the height their card needs, so callers run it first and size
    // the card from the result.
    constexpr float pad = 8, gap = 8, pitch = 38;
    std::vector<std::vector<SceneObject*>> rows(1);
    float used = 0;
    for (const char* n : names) {
        SceneObject* b = bar->Find(n);
        auto* rt = b ? b->GetComponent<RectTransform>() : nullptr;
        if (!rt) continue;
        const float w = rt->sizeDelta.x;
        // A new row is opened only after a button, so one wider than the card gets a row to
        // itself. At width 520 there is room for 504: five buttons of 80 with gaps take 432, and a
        // sixth would make 520, so it wraps.
        if (!rows.back().empty() && used + gap + w > width - 2 * pad) {
            rows.emplace_back();
            used = 0;
        }
        used += (rows.back().empty() ? 0 : gap) + w;
        rows.back().push_back(b);
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        float total = -gap;
        for (SceneObject* b : rows[r]) total += gap + b->GetComponent<RectTransform>()->sizeDelta.x;
        float x = at.x + (width - total) / 2;
        for (SceneObject* b : rows[r]) {
            const Vec2 size = b->GetComponent<RectTransform>()->sizeDelta;
            PutAt(b, Vec2(x, at.y + pad / 2 + 4 + pitch * static_cast<float>(r)), size);
            x += size.x + gap;
        }
    }
    // Two rows give 38 * 2 + 8 = 84.
    return pitch * static_cast<float>(rows.size()) + pad;
}
}  // namespace

// Chooses between columns beside the board and cards over it from the window as it is now, and
// wraps the status text again if its width has changed. It returns without moving anything when a
// part it needs is absent.
void LevelEditor::Arrange() {
    SceneObject* bar = root_.get();
    SceneObject* status = Obj().Find("Status");
    Canvas* canvas = nullptr;
    // The canvas is the nearest one among the editor's object and its parents.
    for (SceneObject* o = &Obj(); o && !canvas; o = o->Parent()) canvas = o->GetComponent<Canvas>();
    Camera* cam = Camera::Main();
    ScreenLayout* screen = Scene::Get().FindObjectOfType<ScreenLayout>();
    if (!bar || !status || !canvas || !cam || !screen) return;
    // Fitted first, so that the scale and size read below belong to the current window.
    canvas->FitScreen();
    const float scale = canvas->ScaleFactor();
    const Vec2 size = canvas->Size();
    const std::vector<const char*> tools = {"Pair", "Stop", "Obstacle", "Type", "Delete",
                                            "Snap", "Undo", "Redo",     "Test", "Check"};
    const std::vector<const char*> files = {"Save", "New", "Mine", "Back"};
    constexpr float lineHeight = 24, margin = 8;
    // The board's top corners in canvas units (y down from the top).
    const Vec2 topLeft = cam->WorldToScreenPoint({-screen->boardHalfWidth, screen->boardHalfHeight, 0}) / scale;
    const Vec2 topRight = cam->WorldToScreenPoint({screen->boardHalfWidth, screen->boardHalfHeight, 0}) / scale;
    // When the board reaches above the window, the columns start at the window's edge.
    const float top = std::max(0.f, topLeft.y);
    // The space left of the board less a gap on either side, up to the layout's limit. Zero or
    // less means there is no room for a column.
    const float column = std::min(topLeft.x - 2 * screen->gap, screen->maxColumn);
    // The values for cards over the board, replaced only once the columns are known to fit.
    int lines = 3;
    float width = 520;
    bool beside = false;
    if (screen->Landscape() && column > 0) {
        // Tools and files in the column right of the board, the status under
        // the title on its left: nothing over the board. A window too low for
        // that falls back to the cards over the board.
        const float x = topRight.x + screen->gap;
        // Flow moves the buttons while measuring. If the columns turn out too tall, the branch
        // below flows the same buttons again and so replaces these places.
        const float toolsH = Flow(bar, tools, Vec2(x, top), column);
        const float filesH = Flow(bar, files, Vec2(x, top + toolsH + margin), column);
        if (top + toolsH + margin + filesH <= size.y - margin) {
            beside = true;
            width = column;
            lines = kStatusLines;
            PutAt(bar->Find("Tools"), Vec2(x, top), Vec2(column, toolsH));
            PutAt(bar->Find("Files"), Vec2(x, top + toolsH + margin), Vec2(column, filesH));
            // Under the title (56 high, level with the board's top).
            PutAt(status, Vec2(topLeft.x - screen->gap - column, top + 56 + margin),
                  Vec2(column, lineHeight * lines + 16));
        }
    }
    if (!beside) {
        // Under the title at the top, and at the foot where the play buttons
        // were (the editor hides them).
        const float x = (size.x - width) / 2;
        const float toolsH = Flow(bar, tools, Vec2(x, 66), width);
        PutAt(bar->Find("Tools"), Vec2(x, 66), Vec2(width, toolsH));
        const float statusH = lineHeight * lines + 16;
        // Worked out from the foot up: 46 is Flow's height for one row, 38 + 8. With three lines
        // the status card is 88 high, so the file buttons start 150 above the window's bottom
        // edge.
        const float filesY = size.y - margin - statusH - margin - 46;
        const float filesH = Flow(bar, files, Vec2(x, filesY), width);
        PutAt(bar->Find("Files"), Vec2(x, filesY), Vec2(width, filesH));
        PutAt(status, Vec2(x, size.y - margin - statusH), Vec2(width, statusH));
    }
    for (size_t i = 0; i < status_.size(); ++i)
        if (Text* t = status_[i].get()) {
            // Lines beyond this layout's count are hidden, not destroyed, since a turned window
            // may need them again.
            t->Obj().SetActive(static_cast<int>(i) < lines);
            if (auto* rt = t->GetComponent<RectTransform>()) {
                rt->sizeDelta = Vec2(width - 20, lineHeight);
                rt->anchoredPosition = Vec2(0, -20.f - lineHeight * static_cast<float>(i));
            }
        }
    // About 9.3 canvas units a character at the status line's size.
    const size_t wrap = static_cast<size_t>(std::max(20.f, (width - 20) / 9.3f));
    // Arrange runs each frame, so the text is wrapped again only when the measure changes, from
    // the whole message kept in statusText_.
    if (wrap != wrap_ || lines != lines_) {
        wrap_ = wrap;
        lines_ = lines;
        SetStatus(statusText_);
    }
}

// Used both for the first visit and for coming back from a played board, so each step leaves alone
// what already exists: the widgets, the saved levels, the rules and the board being edited.
void LevelEditor::Open() {
    GameMenus* menus = GameMenus::Find();
    if (!menus) return;
    menus->ShowScreen("Editor");
    Build();
    // Before any message is set, so that it is wrapped to the right width.
    Arrange();
    if (!mine_) {
        mine_ = std::make_unique<custom::MyLevels>(DataDir());
        std::string error;
        if (!mine_->Load(&error)) {
            // Shown and kept: the player's file is not overwritten by an empty list.
            Log::Error("my levels: " + error);
            SetStatus(error);
        }
    }
    LoadRules();
    // Only a board never touched gets a first pair. One the player emptied still has steps to undo
    // and stays empty.
    if (board_.level().stations.empty() && !board_.CanUndo()) board_.AddPair();
    open_ = true;
    PlayControls(false);
    if (SceneObject* t = Scene::Get().Find("Canvas/SafeArea/Title"))
        if (auto* text = t->GetComponent<Text>()) text->text = Tr("Level editor");
    Relayout();
    // After a return from a test the verdict may still stand, and then its message is left in
    // place.
    if (!verdict_) SetStatus(Tr("Drag pieces to place them. Check, then Save."));
}

void LevelEditor::Close() {
    job_.Cancel();
    // Cleared before CloseMine, whose ShowSelection then hides the ring instead of showing it.
    open_ = false;
    CloseMine();
    PlayControls(true);
    if (GameMenus* m = GameMenus::Find()) m->ShowScreen("");
    if (LevelManager* lm = Manager()) lm->BackToPack();
}

// Hands the whole level over again, so the board on screen follows board_ and is not changed piece
// by piece.
void LevelEditor::Relayout() {
    if (LevelEntity* e = Entity()) e->SetLevel(board_.level());
    ShowSelection();
}

void LevelEditor::ShowSelection() {
    // The ring belongs to an open editor with a piece selected and no card over the board. Code
    // that changes one of these calls ShowSelection afterwards.
    if (!open_ || !selected_ || mineOpen_) {
        if (ring_) ring_->SetActive(false);
        return;
    }
    if (!ring_) ring_ = Resources::Instantiate("Prefab/FocusRing", nullptr);
    if (!ring_) return;
    ring_->SetActive(true);
    const Vec3 p = board_.PositionOf(selected_);
    // Only x and y come from the piece; the depth is fixed, whatever the piece's own.
    ring_->SetPosition(Vec3(p.x, p.y, -1.5f));
    ring_->localScale = Vec3(selected_.kind == PieceKind::Obstacle ? 2.2f : 1.4f);
}

void LevelEditor::SetStatus(const std::string& s) {
    // Word-wrapped over the status lines (a text draws one line).
    std::vector<std::string> lines(1);
    std::string word;
    // Ends a word: it joins the current line if it fits with a space, or else starts the next one.
    // Lengths are in bytes, so accented text wraps a little early, and a word longer than a line
    // is not split.
    auto flush = [&] {
        if (word.empty()) return;
        if (!lines.back().empty() && lines.back().size() + 1 + word.size() > wrap_) lines.emplace_back();
        lines.back() += (lines.back().empty() ? "" : " ") + word;
        word.clear();
    };
    // The added space ends the last word.
    for (char c : s + " ") {
        if (c == ' ')
            flush();
        else
            word += c;
    }
    statusText_ = s;
    // What does not fit the lines shown goes on the last one.
    while (lines.size() > static_cast<size_t>(lines_) && lines.size() > 1) {
        lines[lines.size() - 2] += " " + lines.back();
        lines.pop_back();
    }
    // Lines without text are emptied, so nothing of a longer message stays behind.
    for (size_t i = 0; i < status_.size(); ++i)
        if (Text* t = status_[i].get()) t->text = i < lines.size() ? lines[i] : "";
}

// The common end of a change to the board. A running check and an old verdict are about a board
// that no longer exists, so both go, and Save refuses until the next Check.
void LevelEditor::Edited() {
    job_.Cancel();
    verdict_.reset();
    Relayout();
    const Level& l = board_.level();
    const size_t pairs = l.stations.size(), stops = l.betweenStations.size(), obstacles = l.obstacles.size();
    auto n = [](size_t v) { return std::pair<const char*, std::string>{"n", std::to_string(v)}; };
    // One of a thing has its own phrase, as a number put into the plural would read wrongly.
    const std::string pieces = (pairs == 1 ? std::string(Tr("1 pair")) : Tr("{n} pairs", {n(pairs)})) + ", " +
                               (stops == 1 ? std::string(Tr("1 stop")) : Tr("{n} stops", {n(stops)})) + ", " +
                               (obstacles == 1 ? std::string(Tr("1 obstacle")) : Tr("{n} obstacles", {n(obstacles)}));
    // TRANSLATORS: {pieces} is the board's count, e.g. "2 pairs, 1 stop, 3 obstacles".
    SetStatus(Tr("{pieces}: Check to see if it can be solved", {{"pieces", pieces}}));
}

void LevelEditor::AddPair() {
    // A refused piece comes back empty. Edited is then not called, so an earlier verdict stands.
    if (!(selected_ = board_.AddPair())) return SetStatus(Tr("Four pairs is the most a board holds"));
    Edited();
}

void LevelEditor::AddStop() {
    // Stops appear above the middle and obstacles below it, so a new one of each does not land on
    // the other.
    if (!(selected_ = board_.AddStop(Vec3(0, 1, 0)))) return SetStatus(Tr("No more stops fit this board"));
    Edited();
}

void LevelEditor::AddObstacle() {
    // The kinds that can be added come from the rules, so without them there is nothing to add.
    if (!LoadRules()) return;
    if (!(selected_ = board_.AddObstacle(nextType_, Vec3(0, -1, 0))))
        return SetStatus(Tr("No more obstacles fit this board"));
    Edited();
}

// With an obstacle selected this changes it and makes its new kind the next to be added. With
// anything else selected only the next kind changes, and the board and its verdict stay as they
// were.
void LevelEditor::CycleType() {
    if (!LoadRules()) return;
    if (selected_.kind == PieceKind::Obstacle) {
        board_.CycleType(selected_, types_);
        nextType_ = board_.level().obstacles[selected_.index].type;
        Edited();
    } else {
        auto it = std::find(types_.begin(), types_.end(), nextType_);
        // After the last kind, or if the current one is not in the list, it starts again at the
        // first.
        nextType_ = it == types_.end() || it + 1 == types_.end() ? types_.front() : *(it + 1);
    }
    // The add button names the next kind, so its label has to follow.
    Relabel();
}

void LevelEditor::DeleteSelected() {
    if (!board_.Delete(selected_)) return SetStatus(Tr("Pick a piece first"));
    // A piece is known by kind and index, and after a deletion the same index may mean another
    // piece or none.
    selected_ = {};
    Edited();
}

// Switching the grid moves no piece, so a verdict stays good; only the button's label changes.
void LevelEditor::ToggleSnap() {
    board_.snap = !board_.snap;
    Relabel();
}

void LevelEditor::Undo() {
    if (!board_.Undo()) return;
    // The step undone may have added the selected piece, so its index can no longer be relied on.
    selected_ = {};
    Edited();
}

void LevelEditor::Redo() {
    if (!board_.Redo()) return;
    selected_ = {};
    Edited();
}

void LevelEditor::New() {
    board_.Reset(Level{});
    board_.AddPair();
    // Without this the next Save would replace the saved board that was being edited.
    editingMine_.reset();
    selected_ = {};
    Edited();
}

void LevelEditor::Check() {
    if (!LoadRules()) return;
    // Cleared at the start, so that Save cannot use an earlier result while this check runs.
    verdict_.reset();
    job_.Start(board_.level(), *rules_);
    SetStatus(Tr("Checking..."));
}

void LevelEditor::Save() {
    if (job_.Running()) return SetStatus(Tr("Still checking..."));
    // The comparison is needed as well as the verdict: during a drag the board already moves, but
    // Edited clears the verdict only on release.
    if (!verdict_ || !verdict_->ok() || !(job_.Checked() == board_.level()))
        return SetStatus(Tr("Only a board the check found solvable is saved: Check first"));
    std::string error;
    // A board opened from My levels, or saved before in this sitting, is replaced in its place;
    // otherwise it is added.
    const bool ok = editingMine_ ? mine_->Replace(*editingMine_, board_.level(), &error)
                                 : mine_->Add(board_.level(), custom::Origin::Mine, &error);
    if (!ok) {
        Log::Error("my levels: " + error);
        return SetStatus(Tr("Not saved: {why}", {{"why", error}}));
    }
    // The new board is the last in the list. Remembering its index makes a second Save replace it
    // and not add a copy.
    if (!editingMine_) editingMine_ = mine_->Levels().size() - 1;
    SetStatus(Tr("Saved as board {n} of My levels", {{"n", std::to_string(*editingMine_ + 1)}}));
}

// Runs when the player leaves a board started from here; returnTo_ was set just before that play
// began. An empty value means the daily board was not started from the editor, so the way back is
// the pack.
void LevelEditor::Back() {
    // The played board is done with: back where it was started.
    if (returnTo_ == "mine") {
        Open();
        OpenMine();
    } else if (returnTo_ == "editor") {
        Open();
    } else {
        if (LevelManager* lm = Manager()) lm->BackToPack();
    }
}

// A board can be tried without a check. Only a running job is cancelled: a verdict already given
// is kept, so a checked board can still be saved after the test.
void LevelEditor::Test() {
    LevelManager* lm = Manager();
    if (!lm) return;
    job_.Cancel();
    open_ = false;
    ShowSelection();
    PlayControls(true);
    if (GameMenus* m = GameMenus::Find()) m->ShowScreen("");
    returnTo_ = "editor";
    // No finish handler is passed, so a test's time is not recorded.
    lm->PlayBoard(board_.level(), Tr("Test"), nullptr, WeakCall(this, &LevelEditor::Back));
}

// ---- My levels ----

void LevelEditor::OpenMine() {
    Build();
    // Set before ShowSelection, which hides the ring because of it.
    mineOpen_ = true;
    ShowSelection();
    if (root_) root_->SetActive(false);  // the card stands alone over the board
    if (mineRoot_) mineRoot_->SetActive(true);
    RefreshMine();
}

// Also called when the card is not open, by Close and by the ways into play; it then only shows
// the toolbar again and sets the ring right.
void LevelEditor::CloseMine() {
    mineOpen_ = false;
    if (mineRoot_) mineRoot_->SetActive(false);
    if (root_) root_->SetActive(true);
    ShowSelection();
}

void LevelEditor::MinePrev() {
    minePage_ = std::max(0, minePage_ - 1);
    RefreshMine();
}

void LevelEditor::MineNext() {
    // May go past the last page; RefreshMine brings it back into range.
    ++minePage_;
    RefreshMine();
}

void LevelEditor::RefreshMine() {
    SceneObject* mine = mineRoot_.get();
    if (!mine || !mine_) return;
    const int count = static_cast<int>(mine_->Levels().size());
    // Rounded up: seven boards make (7 + 2) / 3 = 3 pages. An empty list still has one page, which
    // keeps the clamp below valid.
    const int pages = std::max(1, (count + kMinePerPage - 1) / kMinePerPage);
    minePage_ = std::clamp(minePage_, 0, pages - 1);
    // The cells keep their boardKey when the page turns, so pictures kept for the boards shown
    // before are thrown away first.
    LevelPicture::ClearCache();
    for (int slot = 0; slot < kMinePerPage; ++slot) {
        SceneObject* cell = mine->Find("Cell" + std::to_string(slot + 1));
        const int i = minePage_ * kMinePerPage + slot;
        if (!cell) continue;
        // Cells past the end of the list are hidden and not filled, so the list is not read beyond
        // its last board.
        cell->SetActive(i < count);
        if (i >= count) continue;
        const custom::MyLevel& m = mine_->Levels()[static_cast<size_t>(i)];
        if (auto* t = cell->Find("Name")->GetComponent<Text>())
            t->text = Tr("Board {n}", {{"n", std::to_string(i + 1)}});
        const std::string by = m.origin == custom::Origin::Mine ? Tr("by you") : Tr("imported");
        // A negative time means the board has not been finished.
        const std::string time = m.bestMs >= 0 ? FormatTime(m.bestMs) : Tr("not finished yet");
        SetText(cell->Find("State"),
                by + " · " +
                    (m.level.stations.size() == 1 ? std::string(Tr("1 pair"))
                                                  : Tr("{n} pairs", {{"n", std::to_string(m.level.stations.size())}})));
        SetText(cell->Find("Best"), time);
        if (auto* p = cell->Find("Picture")->GetComponent<LevelPicture>()) p->board = m.level;
        // Only a board finished at least once has a run to watch.
        cell->Find("Watch")->SetActive(!m.replay.empty());
    }
    if (SceneObject* e = mine->Find("Empty")) e->SetActive(count == 0);
    if (auto* t = mine->Find("Page")->GetComponent<Text>())
        t->text = std::to_string(minePage_ + 1) + " / " + std::to_string(pages);
}

void LevelEditor::PlayMine(int slot) { StartMine(slot, false); }

void LevelEditor::WatchMine(int slot) { StartMine(slot, true); }

void LevelEditor::StartMine(int slot, bool watch) {
    // On the second page minePage_ is 1, so slot 2 gives index 5, which the player sees as board
    // 6.
    const size_t i = static_cast<size_t>(minePage_ * kMinePerPage + slot);
    LevelManager* lm = Manager();
    if (!mine_ || i >= mine_->Levels().size() || !lm) return;
    const custom::MyLevel& m = mine_->Levels()[i];
    const std::string title = Tr("Board {n}", {{"n", std::to_string(i + 1)}});
    // Called when the board is finished, with the time and the moves. It keeps the index, so the
    // board must hold its place in the list while it is played.
    auto finished = [this, i](int ms, const std::string& moves) {
        std::string error;
        if (!mine_->RecordFinish(i, ms, moves, &error)) Log::Error("my levels: " + error);
    };
    // A kept run that does not load (logged) leaves the card as it is.
    if (watch && !lm->WatchBoard(m.level, title, m.replay, finished, WeakCall(this, &LevelEditor::Back)))
        return SetStatus(Tr("This run cannot be played back"));
    open_ = false;  // first, so that closing the card hides the selection ring too
    CloseMine();
    PlayControls(true);
    if (GameMenus* g = GameMenus::Find()) g->ShowScreen("");
    returnTo_ = "mine";
    // A watched run was already started by WatchBoard above, which had to come first because it
    // can fail; ordinary play starts only after the editor has left the screen.
    if (!watch) lm->PlayBoard(m.level, title, finished, WeakCall(this, &LevelEditor::Back));
}

void LevelEditor::EditMine(int slot) {
    const size_t i = static_cast<size_t>(minePage_ * kMinePerPage + slot);
    if (!mine_ || i >= mine_->Levels().size()) return;
    board_.Reset(mine_->Levels()[i].level);
    // Makes Save replace this board and not add another.
    editingMine_ = i;
    selected_ = {};
    CloseMine();
    // Clears any verdict, so even a saved board opened without changes has to be checked again
    // before it is saved.
    Edited();
}

void LevelEditor::ExportMine() {
    if (!mine_) return;
    const fs::path out = DataDir() / "exports" / "my-levels.trackdraw";
    std::string error;
    if (!mine_->Export({}, out, &error)) return SetStatus(Tr("Not exported: {why}", {{"why", error}}));
    SetStatus(Tr("Exported to {file}", {{"file", out.string()}}));
}

void LevelEditor::ImportMine() {
    // Files put in <data>/import are taken one by one, each whole or not at all.
    if (!mine_ || !LoadRules()) return;
    const fs::path folder = DataDir() / "import";
    // With an error code a folder that does not exist throws nothing: the loop just finds no
    // files, and the message below names the folder.
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == ".trackdraw" && e.is_regular_file(ec)) files.push_back(e.path());
    // A folder is listed in no fixed order; sorting makes the boards join the list in order of
    // file name.
    std::sort(files.begin(), files.end());
    int added = 0;
    std::string refused;
    for (const fs::path& f : files) {
        std::string error;
        const int n = mine_->Import(f, *rules_, &error);
        // A negative count is a refusal. The file keeps its name, so the next press tries it
        // again, and the other files are still taken.
        if (n < 0) {
            Log::Error("import: refused: " + error);
            refused = error;
            continue;
        }
        added += n;
        // The new extension keeps an imported file from being taken again at the next press.
        fs::rename(f, fs::path(f).replace_extension(".imported"), ec);
    }
    RefreshMine();
    if (files.empty()) return SetStatus(Tr("Put .trackdraw files in {dir} to import them", {{"dir", folder.string()}}));
    // A refusal is shown rather than the count, even if other files were imported; with several
    // refusals it is the last one.
    SetStatus(refused.empty() ? Tr("{n} boards imported", {{"n", std::to_string(added)}})
                              : Tr("Refused: {why}", {{"why", refused}}));
}

// ---- Daily board ----

void LevelEditor::PlayDaily(int daysBack) {
    LevelManager* lm = Manager();
    if (!lm || !LoadRules()) return;
    const custom::Date today = Today();
    // Counting in day numbers takes care of month and year ends: one day back from 1 March is the
    // last day of February.
    const custom::Date date = custom::DateOfDay(custom::DayNumber(today) - daysBack);
    auto daily = custom::MakeDaily(date, *rules_);
    if (!daily) {
        Log::Error("daily: no board for " + custom::FormatDate(date));
        return;
    }
    // Read now, because the lines below clear both flags.
    const bool fromEditor = open_ || mineOpen_;
    CloseMine();
    open_ = false;
    PlayControls(true);
    if (GameMenus* m = GameMenus::Find()) m->ShowScreen("");
    // Yesterday's button is on the My levels card, so a daily started from the editor returns
    // there.
    returnTo_ = fromEditor ? "mine" : "";
    const std::string day = custom::FormatDate(date);
    lm->PlayBoard(
        daily->level, Tr("Daily {date}", {{"date", day}}),
        [day, today](int ms, const std::string&) {
            Settings& s = Settings::Current();
            const std::string key = "daily_best_" + day;
            // -1 stands for no time yet, so the first finish is stored whatever it is.
            const int best = s.GetInt(key, -1);
            if (best < 0 || ms < best) s.SetInt(key, ms);
            // The finished days, newest last, kept to a year.
            std::vector<std::string> done;
            std::string list = s.GetString("daily_done"), item;
            // The added comma ends the last day in the list, and empty entries are dropped.
            for (char c : list + ",") {
                if (c != ',') {
                    item += c;
                } else if (!item.empty()) {
                    // The day is left out here and added at the end, so finishing it twice does
                    // not list it twice.
                    if (item != day) done.push_back(item);
                    item.clear();
                }
            }
            done.push_back(day);
            // Takes the surplus from the front: of 400 days the first 34 go.
            if (done.size() > 366) done.erase(done.begin(), done.end() - 366);
            std::string joined;
            for (const std::string& d : done) joined += (joined.empty() ? "" : ",") + d;
            s.SetString("daily_done", joined);
            s.Save();
            // `today` is the day on which play began, so finishing after midnight does not change
            // what the streak is counted from.
            const int streak = custom::StreakOf(done, today);
            if (auto* p = Scene::Get().FindObjectOfType<FinishPanel>(true))
                if (Text* t = p->Tips.get())
                    t->text = Tr("Daily {date} done! Streak: {n}", {{"date", day}, {"n", std::to_string(streak)}});
            // `best` is the time from before this finish, so the smaller of the two is shown.
            if (auto* p = Scene::Get().FindObjectOfType<FinishPanel>(true))
                if (Text* t = p->bestText.get())
                    t->text = Tr("Best {time}", {{"time", FormatTime(best < 0 || ms < best ? ms : best)}});
        },
        WeakCall(this, &LevelEditor::Back));
}

// ---- Input ----

void LevelEditor::Pointer() {
    Scene& scene = Scene::Get();
    Input& in = scene.input();
    Camera* cam = Camera::Main();
    if (!cam) return;
    const Vec2 screen = in.pointer.position;
    const Vec3 at = cam->ScreenToWorldPoint(screen);
    if (in.GetMouseButtonDown()) {
        // Only a press on the board itself, not on the toolbar.
        Graphic* g = HitUi(scene, screen);
        // Hitting nothing, or the editor's own clear image, counts as the board; a button or a
        // card keeps the press.
        if (g && &g->Obj() != &Obj()) return;
        // A press beside every piece gives an empty one, which clears the selection and leaves
        // nothing to drag.
        selected_ = dragging_ = board_.HitTest(at);
        ShowSelection();
        return;
    }
    if (dragging_ && in.GetMouseButton()) {
        const Vec3 before = board_.PositionOf(dragging_);
        board_.Move(dragging_, at);
        // Laid out again only if the piece really changed place, since a held pointer may be still
        // for many frames.
        if (!(board_.PositionOf(dragging_) == before)) Relayout();
        return;
    }
    if (dragging_ && in.GetMouseButtonUp()) {
        const bool moved = board_.CanUndo();
        board_.EndMove();
        // Forgotten before Edited, so the drag is over by the time the board is laid out again.
        dragging_ = {};
        if (moved) Edited();
    }
}

void LevelEditor::Keys() {
    Input& in = Scene::Get().input();
    // With the grid on, an arrow key moves a piece by one grid step, otherwise by 0.1.
    const float step = board_.snap ? custom::EditorBoard::kGrid : 0.1f;
    for (const KeyPress& k : in.KeysPressed()) {
        // Built again for each key, because an earlier key in the same frame may have added or
        // removed pieces.
        std::vector<Piece> all;
        const Level& l = board_.level();
        for (size_t i = 0; i < l.stations.size(); ++i) {
            all.push_back({PieceKind::Start, i});
            all.push_back({PieceKind::End, i});
        }
        for (size_t i = 0; i < l.betweenStations.size(); ++i) all.push_back({PieceKind::Stop, i});
        for (size_t i = 0; i < l.obstacles.size(); ++i) all.push_back({PieceKind::Obstacle, i});
        if (k.key == "Tab" && !all.empty()) {
            auto it = std::find(all.begin(), all.end(), selected_);
            size_t n = it == all.end() ? 0 : static_cast<size_t>(it - all.begin());
            // The size is added before 1 is taken away because the index is unsigned: from 0 of 4,
            // Shift+Tab gives (0 + 4 - 1) % 4 = 3.
            if (it != all.end()) n = k.shift ? (n + all.size() - 1) % all.size() : (n + 1) % all.size();
            selected_ = all[n];
            ShowSelection();
        } else if ((k.key == "Left" || k.key == "Right" || k.key == "Up" || k.key == "Down") && selected_) {
            Vec3 p = board_.PositionOf(selected_);
            p.x += k.key == "Left" ? -step : k.key == "Right" ? step : 0;
            p.y += k.key == "Down" ? -step : k.key == "Up" ? step : 0;
            board_.Move(selected_, p);
            // Each arrow press is a whole move of its own, ended at once, unlike a drag that ends
            // on release.
            board_.EndMove();
            Edited();
        } else if (k.key == "Delete" || k.key == "Backspace") {
            DeleteSelected();
        } else if (k.key == "Z" && k.ctrl) {
            k.shift ? Redo() : Undo();
        } else if (k.key == "Y" && k.ctrl) {
            Redo();
        } else if (k.key == "P") {
            AddPair();
        } else if (k.key == "S") {
            AddStop();
        } else if (k.key == "O") {
            AddObstacle();
        } else if (k.key == "K") {
            CycleType();
        } else if (k.key == "G") {
            ToggleSnap();
        } else if (k.key == "C" || k.key == "Return") {
            Check();
        } else if (k.key == "T") {
            Test();
            // The editor has just closed, so the frame's remaining keys must not change the board
            // now being played.
            return;
        }
    }
}

void LevelEditor::Update() {
    if (!open_) return;
    Arrange();  // the window may have turned or changed size
    if (job_.Running() && Obj().GetScene() && Obj().GetScene()->time().virtualClock) {
        // A scripted run waits for the verdict, so every run of it is the same.
        while (job_.Running()) std::this_thread::yield();
    }
    // The result is taken before Running is asked, so a finished check shows its verdict; until
    // then the seconds count up.
    if (auto v = job_.Take()) {
        // Kept for Save, which needs it long after this frame.
        verdict_ = v;
        if (v->ok())
            SetStatus(Tr(
                "Solvable. Fewest corners: {corners}, difficulty {d}, clearance {c}. Save keeps it.",
                {{"corners", std::to_string(v->corners)}, {"d", Fixed1(v->difficulty)}, {"c", Fixed1(v->clearance)}}));
        else
            SetStatus(Tr("Not solvable: {why}", {{"why", PlayerWords(v->problem)}}));
        GameEvents::Emit("editor_check", {{"solvable", v->ok()}, {"corners", v->corners}});
    } else if (job_.Running()) {
        SetStatus(Tr("Checking... {s} s", {{"s", Fixed1(job_.Seconds())}}));
    }
    // The card covers the board, so pointer and keys do not edit it. The check above is still
    // followed while the card is open.
    if (mineOpen_) return;
    Pointer();
    Keys();
}

void RegisterEditorComponents() {
    using R = ComponentRegistry;
    // Makes these two actions callable by name; here the daily board is today's, 0 days back,
    // while the button on the card asks for yesterday's.
    R::AddType<LevelEditor>("LevelEditor", {{"Open", [](LevelEditor& e) { e.Open(); }},
                                            {"PlayDaily", [](LevelEditor& e) { e.PlayDaily(0); }}});
}

}  // namespace td
