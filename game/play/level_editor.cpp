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

namespace td {

namespace fs = std::filesystem;
using custom::Piece;
using custom::PieceKind;

namespace {

constexpr int kMinePerPage = 3;
const Color kInk{0.122f, 0.161f, 0.216f, 1}, kMuted{0.42f, 0.45f, 0.50f, 1}, kBlue{0.231f, 0.510f, 0.965f, 1},
    kLight{0.898f, 0.906f, 0.922f, 1}, kWhite{1, 1, 1, 1};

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
    img->cornerRadius = size.y / 2;
    img->color = primary ? kBlue : kLight;
    auto* b = o->AddComponent<Button>();
    b->onClick += std::move(click);
    SceneObject* l = Scene::Get().CreateObject("Label", o);
    auto* rt = l->AddComponent<RectTransform>();
    rt->anchorMin = Vec2(0, 0);
    rt->anchorMax = Vec2(1, 1);
    rt->sizeDelta = Vec2(0, 0);
    auto* t = l->AddComponent<Text>();
    t->text = text;
    t->fontSize = 20;
    t->bold = true;
    t->color = primary ? kWhite : kInk;
    return o;
}

void SetLabel(SceneObject* button, const std::string& text) {
    if (!button) return;
    if (SceneObject* l = button->Find("Label"))
        if (auto* t = l->GetComponent<Text>()) t->text = text;
}

std::string Fixed1(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

// The file's field names as a player reads them: "betweenStations[0]" is
// stop 1, "stations[1].start" the start station of pair 2.
std::string PlayerWords(std::string s) {
    static const std::regex stop(R"(betweenStations\[(\d+)\])"), station(R"(stations\[(\d+)\]\.(start|end))"),
        obstacle(R"(obstacles\[(\d+)\])");
    auto numbered = [](const std::string& text, const std::regex& re, const std::string& before,
                       const std::string& after) {
        std::string out;
        auto it = std::sregex_iterator(text.begin(), text.end(), re);
        size_t at = 0;
        for (; it != std::sregex_iterator(); ++it) {
            out += text.substr(at, static_cast<size_t>(it->position()) - at);
            const std::string n = std::to_string(std::stoi((*it)[1]) + 1);
            out += it->size() > 2 ? "the " + (*it)[2].str() + " station of pair " + n : before + n + after;
            at = static_cast<size_t>(it->position() + it->length());
        }
        return out + text.substr(at);
    };
    s = numbered(s, station, "", "");
    s = numbered(s, stop, "stop ", "");
    return numbered(s, obstacle, "obstacle ", "");
}

LevelManager* Manager() { return Scene::Get().FindObjectOfType<LevelManager>(); }
LevelEntity* Entity() { return Scene::Get().FindObjectOfType<LevelEntity>(); }

// The game's own play controls (pointer and keys on roads) rest while the
// editor has the board.
void PlayControls(bool on) {
    if (SceneObject* o = Scene::Get().Find("EditControls")) o->SetActive(on);
}

// A fixed day for tests and pictures: TRACKDRAW_TODAY=YYYY-MM-DD.
custom::Date Today() {
    if (const char* t = std::getenv("TRACKDRAW_TODAY"))
        if (auto d = custom::ParseDate(t)) return *d;
    return custom::TodayUtc();
}

}  // namespace

fs::path& LevelEditor::DataDir() {
    static fs::path dir;
    return dir;
}

LevelEditor* LevelEditor::Find() {
    Scene* s = Scene::Current();
    return s ? s->FindObjectOfType<LevelEditor>(true) : nullptr;
}

void LevelEditor::Awake() {}

void LevelEditor::OnDestroy() { job_.Cancel(); }

bool LevelEditor::LoadRules() {
    if (rules_) return true;
    custom::BoardRules r;
    std::string error;
    if (!custom::LoadBoardRules(r, &error)) {
        Log::Error("editor: " + error);
        SetStatus(error);
        return false;
    }
    types_.clear();
    for (const auto& [name, outline] : r.shapes) types_.push_back(name);
    if (std::find(types_.begin(), types_.end(), nextType_) == types_.end()) nextType_ = types_.front();
    rules_ = std::move(r);
    return true;
}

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
    if (!me.GetComponent<Image>()) me.AddComponent<Image>()->color = Color{0, 0, 0, 0};

    SceneObject* bar = scene.CreateObject("Bar", &me);
    Place(bar, Vec2(0.5f, 1), Vec2(0, -78), Vec2(540, 150));
    auto* card = bar->AddComponent<Image>();
    card->color = Color{1, 1, 1, 0.92f};
    card->shape = ImageShape::Rounded;
    card->cornerRadius = 18;
    auto row = [&](int r, int i, int n) {
        return Vec2(-240.f + 480.f * (static_cast<float>(i) + 0.5f) / n, 48.f - 48.f * r);
    };
    const Vec2 mid(0.5f, 0.5f), small(86, 40);
    MakeButton(bar, "Pair", Tr("+ Pair"), mid, row(0, 0, 5), small, false, [this] { AddPair(); });
    MakeButton(bar, "Stop", Tr("+ Stop"), mid, row(0, 1, 5), small, false, [this] { AddStop(); });
    MakeButton(bar, "Obstacle", Tr("+ Rock"), mid, row(0, 2, 5), small, false, [this] { AddObstacle(); });
    MakeButton(bar, "Type", Tr("Kind"), mid, row(0, 3, 5), small, false, [this] { CycleType(); });
    MakeButton(bar, "Delete", Tr("Delete"), mid, row(0, 4, 5), small, false, [this] { DeleteSelected(); });
    MakeButton(bar, "Snap", Tr("Grid: on"), mid, row(1, 0, 5), small, false, [this] { ToggleSnap(); });
    MakeButton(bar, "Undo", Tr("Undo"), mid, row(1, 1, 5), small, false, [this] { Undo(); });
    MakeButton(bar, "Redo", Tr("Redo"), mid, row(1, 2, 5), small, false, [this] { Redo(); });
    MakeButton(bar, "Test", Tr("Test"), mid, row(1, 3, 5), small, true, [this] { Test(); });
    MakeButton(bar, "Check", Tr("Check"), mid, row(1, 4, 5), small, true, [this] { Check(); });
    MakeButton(bar, "Save", Tr("Save"), mid, row(2, 0, 5), small, true, [this] { Save(); });
    MakeButton(bar, "New", Tr("New"), mid, row(2, 1, 5), small, false, [this] { New(); });
    MakeButton(bar, "Mine", Tr("My levels"), mid, row(2, 2, 5) + Vec2(24, 0), Vec2(134, 40), false,
               [this] { OpenMine(); });
    MakeButton(bar, "Back", Tr("Back"), mid, row(2, 4, 5), small, false, [this] { Close(); });

    SceneObject* foot = scene.CreateObject("Status", &me);
    Place(foot, Vec2(0.5f, 0), Vec2(0, 60), Vec2(520, 84));
    auto* fi = foot->AddComponent<Image>();
    fi->color = Color{1, 1, 1, 0.92f};
    fi->shape = ImageShape::Rounded;
    fi->cornerRadius = 18;
    for (int i = 0; i < 3; ++i) {
        Text* t =
            Label(foot, "Line" + std::to_string(i + 1), "", 17, kInk, mid, Vec2(0, 24.f - 24.f * i), Vec2(500, 24));
        t->translate = false;
        status_.push_back(t);
    }
    root_ = bar;

    // "My levels": a card over the board.
    SceneObject* mine = scene.CreateObject("Mine", &me);
    Place(mine, mid, Vec2(0, 0), Vec2(500, 800));
    auto* mi = mine->AddComponent<Image>();
    mi->color = kWhite;
    mi->shape = ImageShape::Rounded;
    mi->cornerRadius = 30;
    Label(mine, "Title", Tr("My levels"), 34, kInk, mid, Vec2(0, 355), Vec2(460, 60))->bold = true;
    for (int slot = 0; slot < kMinePerPage; ++slot) {
        SceneObject* cell = scene.CreateObject("Cell" + std::to_string(slot + 1), mine);
        Place(cell, mid, Vec2(0, 215 - 190.f * static_cast<float>(slot)), Vec2(460, 176));
        auto* ci = cell->AddComponent<Image>();
        ci->color = Color{0.953f, 0.957f, 0.965f, 1};
        ci->shape = ImageShape::Rounded;
        ci->cornerRadius = 16;
        SceneObject* pic = scene.CreateObject("Picture", cell);
        Place(pic, Vec2(0, 0.5f), Vec2(60, 0), Vec2(92, 164));
        pic->AddComponent<LevelPicture>()->boardKey = slot;
        Label(cell, "Name", "", 24, kInk, mid, Vec2(45, 55), Vec2(330, 34), HAlign::Left)->bold = true;
        Label(cell, "State", "", 19, kMuted, mid, Vec2(45, 20), Vec2(330, 30), HAlign::Left)->translate = false;
        MakeButton(cell, "Play", Tr("Play"), mid, Vec2(-57, -40), Vec2(104, 44), true,
                   [this, slot] { PlayMine(slot); });
        MakeButton(cell, "Edit", Tr("Edit"), mid, Vec2(53, -40), Vec2(104, 44), false,
                   [this, slot] { EditMine(slot); });
        MakeButton(cell, "Watch", Tr("Watch"), mid, Vec2(163, -40), Vec2(104, 44), false,
                   [this, slot] { WatchMine(slot); });
    }
    MakeButton(mine, "Prev", "<", mid, Vec2(-170, -345), Vec2(60, 44), false, [this] { MinePrev(); });
    Label(mine, "Page", "", 22, kMuted, mid, Vec2(0, -345), Vec2(200, 40))->translate = false;
    MakeButton(mine, "Next", ">", mid, Vec2(170, -345), Vec2(60, 44), false, [this] { MineNext(); });
    MakeButton(mine, "Export", Tr("Export all"), mid, Vec2(-160, -290), Vec2(140, 44), false, [this] { ExportMine(); });
    MakeButton(mine, "Import", Tr("Import"), mid, Vec2(0, -290), Vec2(140, 44), false, [this] { ImportMine(); });
    MakeButton(mine, "Yesterday", Tr("Yesterday's daily"), mid, Vec2(0, -235), Vec2(260, 44), false,
               [this] { PlayDaily(1); });
    MakeButton(mine, "Close", Tr("Close"), mid, Vec2(160, -290), Vec2(140, 44), false, [this] { CloseMine(); });
    Label(mine, "Empty", Tr("No boards yet: make one and save it."), 22, kMuted, mid, Vec2(0, 150), Vec2(440, 40));
    mineRoot_ = mine;
    mine->SetActive(false);
}

void LevelEditor::Open() {
    GameMenus* menus = GameMenus::Find();
    if (!menus) return;
    menus->ShowScreen("Editor");
    Build();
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
    if (board_.level().stations.empty() && !board_.CanUndo()) board_.AddPair();
    open_ = true;
    PlayControls(false);
    if (SceneObject* t = Scene::Get().Find("Canvas/SafeArea/Title"))
        if (auto* text = t->GetComponent<Text>()) text->text = Tr("Level editor");
    Relayout();
    if (!verdict_) SetStatus(Tr("Drag pieces to place them. Check, then Save."));
}

void LevelEditor::Close() {
    job_.Cancel();
    open_ = false;
    CloseMine();
    PlayControls(true);
    if (GameMenus* m = GameMenus::Find()) m->ShowScreen("");
    if (LevelManager* lm = Manager()) lm->BackToPack();
}

void LevelEditor::Relayout() {
    if (LevelEntity* e = Entity()) e->SetLevel(board_.level());
    ShowSelection();
}

void LevelEditor::ShowSelection() {
    if (!open_ || !selected_ || mineOpen_) {
        if (ring_) ring_->SetActive(false);
        return;
    }
    if (!ring_) ring_ = Resources::Instantiate("Prefab/FocusRing", nullptr);
    if (!ring_) return;
    ring_->SetActive(true);
    const Vec3 p = board_.PositionOf(selected_);
    ring_->SetPosition(Vec3(p.x, p.y, -1.5f));
    ring_->localScale = Vec3(selected_.kind == PieceKind::Obstacle ? 2.2f : 1.4f);
}

void LevelEditor::SetStatus(const std::string& s) {
    // Word-wrapped over the status lines (a text draws one line).
    std::vector<std::string> lines(1);
    std::string word;
    auto flush = [&] {
        if (word.empty()) return;
        if (!lines.back().empty() && lines.back().size() + 1 + word.size() > 54) lines.emplace_back();
        lines.back() += (lines.back().empty() ? "" : " ") + word;
        word.clear();
    };
    for (char c : s + " ") {
        if (c == ' ')
            flush();
        else
            word += c;
    }
    statusText_ = s;
    for (size_t i = 0; i < status_.size(); ++i)
        if (Text* t = status_[i].get()) t->text = i < lines.size() ? lines[i] : "";
}

void LevelEditor::Edited() {
    job_.Cancel();
    verdict_.reset();
    Relayout();
    const Level& l = board_.level();
    SetStatus(Tr("{pairs} pairs, {stops} stops, {obstacles} obstacles: Check to see if it can be solved",
                 {{"pairs", std::to_string(l.stations.size())},
                  {"stops", std::to_string(l.betweenStations.size())},
                  {"obstacles", std::to_string(l.obstacles.size())}}));
}

void LevelEditor::AddPair() {
    if (!(selected_ = board_.AddPair())) return SetStatus(Tr("Three pairs is the most a board holds"));
    Edited();
}

void LevelEditor::AddStop() {
    if (!(selected_ = board_.AddStop(Vec3(0, 1, 0)))) return SetStatus(Tr("No more stops fit this board"));
    Edited();
}

void LevelEditor::AddObstacle() {
    if (!LoadRules()) return;
    if (!(selected_ = board_.AddObstacle(nextType_, Vec3(0, -1, 0))))
        return SetStatus(Tr("No more obstacles fit this board"));
    Edited();
}

void LevelEditor::CycleType() {
    if (!LoadRules()) return;
    if (selected_.kind == PieceKind::Obstacle) {
        board_.CycleType(selected_, types_);
        nextType_ = board_.level().obstacles[selected_.index].type;
        Edited();
    } else {
        auto it = std::find(types_.begin(), types_.end(), nextType_);
        nextType_ = it == types_.end() || it + 1 == types_.end() ? types_.front() : *(it + 1);
    }
    if (root_) SetLabel(root_->Find("Obstacle"), "+ " + std::string(Tr(nextType_.c_str())));
}

void LevelEditor::DeleteSelected() {
    if (!board_.Delete(selected_)) return SetStatus(Tr("Pick a piece first"));
    selected_ = {};
    Edited();
}

void LevelEditor::ToggleSnap() {
    board_.snap = !board_.snap;
    if (root_) SetLabel(root_->Find("Snap"), board_.snap ? Tr("Grid: on") : Tr("Grid: off"));
}

void LevelEditor::Undo() {
    if (!board_.Undo()) return;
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
    editingMine_.reset();
    selected_ = {};
    Edited();
}

void LevelEditor::Check() {
    if (!LoadRules()) return;
    verdict_.reset();
    job_.Start(board_.level(), *rules_);
    SetStatus(Tr("Checking..."));
}

void LevelEditor::Save() {
    if (job_.Running()) return SetStatus(Tr("Still checking..."));
    if (!verdict_ || !verdict_->ok() || !(job_.Checked() == board_.level()))
        return SetStatus(Tr("Only a board the check found solvable is saved: Check first"));
    std::string error;
    const bool ok = editingMine_ ? mine_->Replace(*editingMine_, board_.level(), &error)
                                 : mine_->Add(board_.level(), custom::Origin::Mine, &error);
    if (!ok) {
        Log::Error("my levels: " + error);
        return SetStatus(Tr("Not saved: {why}", {{"why", error}}));
    }
    if (!editingMine_) editingMine_ = mine_->Levels().size() - 1;
    SetStatus(Tr("Saved as board {n} of My levels", {{"n", std::to_string(*editingMine_ + 1)}}));
}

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

void LevelEditor::Test() {
    LevelManager* lm = Manager();
    if (!lm) return;
    job_.Cancel();
    open_ = false;
    ShowSelection();
    PlayControls(true);
    if (GameMenus* m = GameMenus::Find()) m->ShowScreen("");
    returnTo_ = "editor";
    lm->PlayBoard(board_.level(), Tr("Test"), nullptr, WeakCall(this, &LevelEditor::Back));
}

// ---- My levels ----

void LevelEditor::OpenMine() {
    Build();
    mineOpen_ = true;
    ShowSelection();
    if (root_) root_->SetActive(false);  // the card stands alone over the board
    if (mineRoot_) mineRoot_->SetActive(true);
    RefreshMine();
}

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
    ++minePage_;
    RefreshMine();
}

void LevelEditor::RefreshMine() {
    SceneObject* mine = mineRoot_.get();
    if (!mine || !mine_) return;
    const int count = static_cast<int>(mine_->Levels().size());
    const int pages = std::max(1, (count + kMinePerPage - 1) / kMinePerPage);
    minePage_ = std::clamp(minePage_, 0, pages - 1);
    LevelPicture::ClearCache();
    for (int slot = 0; slot < kMinePerPage; ++slot) {
        SceneObject* cell = mine->Find("Cell" + std::to_string(slot + 1));
        const int i = minePage_ * kMinePerPage + slot;
        if (!cell) continue;
        cell->SetActive(i < count);
        if (i >= count) continue;
        const custom::MyLevel& m = mine_->Levels()[static_cast<size_t>(i)];
        if (auto* t = cell->Find("Name")->GetComponent<Text>())
            t->text = Tr("Board {n}", {{"n", std::to_string(i + 1)}});
        const std::string by = m.origin == custom::Origin::Mine ? Tr("by you") : Tr("imported");
        const std::string time = m.bestMs >= 0 ? FormatTime(m.bestMs) : Tr("not finished yet");
        if (auto* t = cell->Find("State")->GetComponent<Text>())
            t->text = by + " · " + time + " · " + std::to_string(m.level.stations.size()) + " " + Tr("pairs");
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
    const size_t i = static_cast<size_t>(minePage_ * kMinePerPage + slot);
    LevelManager* lm = Manager();
    if (!mine_ || i >= mine_->Levels().size() || !lm) return;
    const custom::MyLevel& m = mine_->Levels()[i];
    const std::string title = Tr("Board {n}", {{"n", std::to_string(i + 1)}});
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
    if (!watch) lm->PlayBoard(m.level, title, finished, WeakCall(this, &LevelEditor::Back));
}

void LevelEditor::EditMine(int slot) {
    const size_t i = static_cast<size_t>(minePage_ * kMinePerPage + slot);
    if (!mine_ || i >= mine_->Levels().size()) return;
    board_.Reset(mine_->Levels()[i].level);
    editingMine_ = i;
    selected_ = {};
    CloseMine();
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
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == ".trackdraw" && e.is_regular_file(ec)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    int added = 0;
    std::string refused;
    for (const fs::path& f : files) {
        std::string error;
        const int n = mine_->Import(f, *rules_, &error);
        if (n < 0) {
            Log::Error("import: refused: " + error);
            refused = error;
            continue;
        }
        added += n;
        fs::rename(f, fs::path(f).replace_extension(".imported"), ec);
    }
    RefreshMine();
    if (files.empty()) return SetStatus(Tr("Put .trackdraw files in {dir} to import them", {{"dir", folder.string()}}));
    SetStatus(refused.empty() ? Tr("{n} boards imported", {{"n", std::to_string(added)}})
                              : Tr("Refused: {why}", {{"why", refused}}));
}

// ---- Daily board ----

void LevelEditor::PlayDaily(int daysBack) {
    LevelManager* lm = Manager();
    if (!lm || !LoadRules()) return;
    const custom::Date today = Today();
    const custom::Date date = custom::DateOfDay(custom::DayNumber(today) - daysBack);
    auto daily = custom::MakeDaily(date, *rules_);
    if (!daily) {
        Log::Error("daily: no board for " + custom::FormatDate(date));
        return;
    }
    const bool fromEditor = open_ || mineOpen_;
    CloseMine();
    open_ = false;
    PlayControls(true);
    if (GameMenus* m = GameMenus::Find()) m->ShowScreen("");
    returnTo_ = fromEditor ? "mine" : "";
    const std::string day = custom::FormatDate(date);
    lm->PlayBoard(
        daily->level, Tr("Daily {date}", {{"date", day}}),
        [day, today](int ms, const std::string&) {
            Settings& s = Settings::Current();
            const std::string key = "daily_best_" + day;
            const int best = s.GetInt(key, -1);
            if (best < 0 || ms < best) s.SetInt(key, ms);
            // The finished days, newest last, kept to a year.
            std::vector<std::string> done;
            std::string list = s.GetString("daily_done"), item;
            for (char c : list + ",") {
                if (c != ',') {
                    item += c;
                } else if (!item.empty()) {
                    if (item != day) done.push_back(item);
                    item.clear();
                }
            }
            done.push_back(day);
            if (done.size() > 366) done.erase(done.begin(), done.end() - 366);
            std::string joined;
            for (const std::string& d : done) joined += (joined.empty() ? "" : ",") + d;
            s.SetString("daily_done", joined);
            s.Save();
            const int streak = custom::StreakOf(done, today);
            if (auto* p = Scene::Get().FindObjectOfType<FinishPanel>(true))
                if (Text* t = p->Tips.get())
                    t->text = Tr("Daily {date} done! Streak: {n}", {{"date", day}, {"n", std::to_string(streak)}});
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
        if (g && &g->Obj() != &Obj()) return;
        selected_ = dragging_ = board_.HitTest(at);
        ShowSelection();
        return;
    }
    if (dragging_ && in.GetMouseButton()) {
        const Vec3 before = board_.PositionOf(dragging_);
        board_.Move(dragging_, at);
        if (!(board_.PositionOf(dragging_) == before)) Relayout();
        return;
    }
    if (dragging_ && in.GetMouseButtonUp()) {
        const bool moved = board_.CanUndo();
        board_.EndMove();
        dragging_ = {};
        if (moved) Edited();
    }
}

void LevelEditor::Keys() {
    Input& in = Scene::Get().input();
    const float step = board_.snap ? custom::EditorBoard::kGrid : 0.1f;
    for (const KeyPress& k : in.KeysPressed()) {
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
            if (it != all.end()) n = k.shift ? (n + all.size() - 1) % all.size() : (n + 1) % all.size();
            selected_ = all[n];
            ShowSelection();
        } else if ((k.key == "Left" || k.key == "Right" || k.key == "Up" || k.key == "Down") && selected_) {
            Vec3 p = board_.PositionOf(selected_);
            p.x += k.key == "Left" ? -step : k.key == "Right" ? step : 0;
            p.y += k.key == "Down" ? -step : k.key == "Up" ? step : 0;
            board_.Move(selected_, p);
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
            return;
        }
    }
}

void LevelEditor::Update() {
    if (!open_) return;
    if (job_.Running() && Obj().GetScene() && Obj().GetScene()->time().virtualClock) {
        // A scripted run waits for the verdict, so every run of it is the same.
        while (job_.Running()) std::this_thread::yield();
    }
    if (auto v = job_.Take()) {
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
    if (mineOpen_) return;
    Pointer();
    Keys();
}

void RegisterEditorComponents() {
    using R = ComponentRegistry;
    R::AddType<LevelEditor>("LevelEditor", {{"Open", [](LevelEditor& e) { e.Open(); }},
                                            {"PlayDaily", [](LevelEditor& e) { e.PlayDaily(0); }}});
}

}  // namespace td
