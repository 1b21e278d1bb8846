#include "play/level_manager.h"

#include <malloc.h>

#include "analytics/game_analytics.h"
#include "base/log.h"
#include "core/game_state.h"
#include "core/i18n.h"
#include "custom/replay.h"
#include "draw/canvas.h"
#include "draw/particles.h"
#include "level/stage_manager.h"
#include "play/edit_controls.h"
#include "play/hint_controller.h"
#include "play/level_editor.h"
#include "play/level_entity.h"
#include "scene/app.h"
#include "scene/dispatcher.h"
#include "scene/game_events.h"
#include "scene/input.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "sounds/audio_manager.h"
#include "ui/finish_panel.h"
#include "ui/instruction_bottom.h"
#include "ui/menus.h"
#include "ui/player_settings.h"
#include "ui/tutorial_manager.h"

namespace td {

void LevelManager::SetTitle() {
    // The level's own number: after the last level the counter goes on, but
    // the board it names is a level of the pack.
    if (Text* t = title.get())
        t->text = Tr("Level {n}", {{"n", std::to_string(StageManager::Instance().LevelNumber())}});
}

// The one way a board starts, the scene's first and every one after: named
// in the event stream before its layout reports anything, laid out, titled,
// and counted as a start.
void LevelManager::BeginLevel() {
    StageManager& sm = StageManager::Instance();
    // Levels are read as they come up: one that cannot be played is refused
    // here as a broken file is at launch.
    if (std::string bad; !sm.CurrentPlayable(bad)) {
        App::Fail(bad, true);  // the stage manager has logged it
        return;
    }
    GameEvents::Emit(event::LevelStart{sm.PlayedStage()});
    finished_ = false;
    playSeconds_ = 0;
    if (LevelEntity* e = levelEntity.get()) e->SetLevel(sm.CurrentStage());
    SetTitle();
    GameAnalytics::GameStart(sm.PlayedStage());
}

void LevelManager::Awake() {
    StageManager& sm = StageManager::Instance();
    if (!sm.LoadError().empty()) {
        // No board can be built from a broken level file.
        App::Fail(sm.LoadError(), true);  // the stage manager has logged it
        return;
    }
    LevelEntity* entity = levelEntity.get();
    if (!entity) {
        Log::Error("level manager: no level root");
        return;
    }
    BeginLevel();
    entity->OnReady += WeakCall(this, &LevelManager::HandleReady);
    entity->OnRefused += WeakCall(this, &LevelManager::HandleRefused);
    entity->OnFinished += WeakCall(this, &LevelManager::HandleFinish);
    if (GameMenus* g = menus.get()) {
        g->playLevel = WeakCall(this, &LevelManager::PlayLevel);
        g->restartLevel = WeakCall(this, &LevelManager::RestartLevel);
        g->watchLevel = [this](int index) { WatchLevel(index); };
        // The editor's screen sleeps until opened: found when asked for.
        g->openEditor = [] {
            if (LevelEditor* e = LevelEditor::Find()) e->Open();
        };
        g->closeEditor = [] {
            if (LevelEditor* e = LevelEditor::Find()) e->Close();
        };
        g->playDaily = [] {
            if (LevelEditor* e = LevelEditor::Find()) e->PlayDaily(0);
        };
    }
    if (FinishPanel* p = finishPanel.get()) {
        p->OnNextLevel += WeakCall(this, &LevelManager::NextLevel);
        p->OnReplay += WeakCall(this, &LevelManager::Replay);
        p->OnLevels += WeakCall(this, &LevelManager::OpenLevels);
        p->OnWatch += WeakCall(this, &LevelManager::WatchBest);
    }
    // A language picked in the settings: the title follows at once.
    languageSub_ = i18n::LanguageChanged().Subscribe(WeakCall(this, &LevelManager::SetTitle));
}

void LevelManager::OnDestroy() {
    if (languageSub_ >= 0) i18n::LanguageChanged().Unsubscribe(languageSub_);
}

void LevelManager::Replay() {
    if (board_) {
        if (FinishPanel* p = finishPanel.get()) p->Dismiss();
        LayOutBoard();
        return;
    }
    PlayLevel(replayIndex_);
}

void LevelManager::OpenLevels() {
    if (board_) return LeaveBoard();
    if (GameMenus* g = menus.get()) g->OpenLevels();
}

void LevelManager::PlayBoard(const Level& level, const std::string& name,
                             std::function<void(int, const std::string&)> onFinish, std::function<void()> onLeave) {
    board_ = OwnBoard{level, name, std::move(onFinish), std::move(onLeave)};
    packDone_ = false;
    if (FinishPanel* p = finishPanel.get()) p->Dismiss();
    if (ParticleSystem* fx = WinEffect.get()) fx->Clear();
    LayOutBoard();
}

void LevelManager::LayOutBoard() {
    StopWatching();  // a run being watched drives no other board
    if (AudioManager* a = AudioManager::Main()) a->StopAll();
    GameEvents::Emit("board_start", {{"title", board_->title}});
    finished_ = false;
    playSeconds_ = 0;
    if (LevelEntity* e = levelEntity.get()) e->SetLevel(board_->level);
    if (Text* t = title.get()) t->text = board_->title;
    ReturnFreedMemory();
}

std::string LevelManager::Moves() const {
    LevelEntity* e = levelEntity.get();
    return e ? custom::WinningMoves(e->level, e->Shape().paths) : "";
}

std::unique_ptr<ScriptedInput> LevelManager::LoadRun(const std::string& moves) {
    if (moves.empty()) return nullptr;
    auto script = std::make_unique<ScriptedInput>();
    std::string error;
    if (!script->Load(moves, error)) {
        Log::Error("watch: " + error);
        return nullptr;
    }
    return script;
}

void LevelManager::Drive(std::unique_ptr<ScriptedInput> run) {
    Scene* s = Obj().GetScene();
    if (!s) return;
    heldScript_ = s->input().script;
    watching_ = std::move(run);
    s->input().script = watching_.get();
}

bool LevelManager::Watch() {
    auto run = LoadRun(board_ ? lastMoves_ : StageManager::Instance().BestRun(replayIndex_));
    if (!run) return false;
    Replay();
    Drive(std::move(run));
    return true;
}

bool LevelManager::WatchLevel(int index) {
    if (StageManager::Instance().StateOf(index) != LevelState::Done) return false;
    auto run = LoadRun(StageManager::Instance().BestRun(index));
    if (!run) return false;
    PlayLevel(index);
    replayIndex_ = index;
    Drive(std::move(run));
    return true;
}

bool LevelManager::WatchBoard(const Level& level, const std::string& name, const std::string& moves,
                              std::function<void(int, const std::string&)> onFinish, std::function<void()> onLeave) {
    auto run = LoadRun(moves);
    if (!run) return false;
    PlayBoard(level, name, std::move(onFinish), std::move(onLeave));
    lastMoves_ = moves;  // the panel's Watch after it plays the same run
    Drive(std::move(run));
    return true;
}

void LevelManager::StopWatching() {
    if (!watching_) return;
    if (Scene* s = Obj().GetScene()) s->input().script = heldScript_;
    heldScript_ = nullptr;
    watching_.reset();
}

void LevelManager::LeaveBoard() {
    if (FinishPanel* p = finishPanel.get()) p->Dismiss();
    auto leave = std::move(board_->onLeave);
    board_.reset();
    if (leave) leave();
}

void LevelManager::BackToPack() {
    board_.reset();
    if (FinishPanel* p = finishPanel.get()) p->Dismiss();
    LayOut();
}

void LevelManager::Update() {
    Scene* s = Obj().GetScene();
    if (!s || finished_) return;
    if (!GameState::Instance().Paused()) playSeconds_ += s->time().unscaledDeltaTime;
    // A run that ran out without a finish hands the input back.
    if (watching_ && watching_->Done()) StopWatching();
}

int LevelManager::Edits() const {
    // The steps of the board's history that lead to the board as it stands.
    Scene* s = Obj().GetScene();
    EditControls* edits = s ? s->FindObjectOfType<EditControls>() : nullptr;
    return edits ? static_cast<int>(edits->history.Position()) : 0;
}

void LevelManager::HandleReady(bool ready) {
    InstructionBottom* b = bottom.get();
    if (!b) return;
    if (ready)
        b->Show();
    else
        b->Hide();
}

void LevelManager::HandleRefused(NotReady why) {
    InstructionBottom* b = bottom.get();
    if (!b) return;
    const char* text = nullptr;
    switch (why) {
        case NotReady::StopsUncovered: text = Tr("Cover every stop"); break;
        case NotReady::RoadsCross: text = Tr("Roads must not cross"); break;
        case NotReady::RoadBlocked: text = Tr("A road hits an obstacle"); break;
        case NotReady::None: return;
    }
    // A first-step hint in the same place makes way for the notice.
    SceneObject* hint = nullptr;
    if (LevelEntity* e = levelEntity.get())
        if (TutorialManager* t = e->tutorial.get()) hint = &t->Obj();
    b->ShowNotice(text, 2.0, hint);
}

void LevelManager::HandleFinish() {
    StageManager& sm = StageManager::Instance();
    finished_ = true;
    // A watched run is no finish of the player's: nothing is recorded.
    const bool watched = watching_ != nullptr;
    StopWatching();
    if (!watched) lastMoves_ = Moves();
    if (board_) {
        if (AudioManager* a = AudioManager::Main()) a->PlayNewSound("finish", false, false);
        const int ms = static_cast<int>(playSeconds_ * 1000.0 + 0.5);
        if (board_->onFinish && !watched) board_->onFinish(ms, lastMoves_);
        if (FinishPanel* p = finishPanel.get()) {
            p->SetResult(ms, Edits(), -1, false);
            if (Text* t = p->Tips.get()) t->text = Tr("{name}: done!", {{"name", board_->title}});
            p->Show();
        }
        GameEvents::Emit("board_finished", {{"title", board_->title}});
        return;
    }
    if (AudioManager* a = AudioManager::Main()) a->PlayNewSound("finish", false, false);
    if (ParticleSystem* fx = WinEffect.get(); fx && !PlayerSettings::Current().reducedMotion) fx->Play();
    const int stage = sm.PlayedStage();
    const int index = sm.CurrentIndex();
    const int ms = static_cast<int>(playSeconds_ * 1000.0 + 0.5);
    const int before = sm.BestTimeMs(index);
    if (watched) {
        if (FinishPanel* p = finishPanel.get()) {
            p->SetLevel(index + 1);
            p->SetResult(ms, Edits(), sm.BestTimeMs(index), false);
            p->Show();
        }
        return;
    }
    // The best run is kept beside the best time.
    if ((before < 0 || ms < before) && !lastMoves_.empty()) sm.KeepBestRun(index, lastMoves_);
    GameAnalytics::GameFinish(stage);
    HintController* hints = Obj().GetScene() ? Obj().GetScene()->FindObjectOfType<HintController>() : nullptr;
    packDone_ = sm.CompleteCurrent(ms, hints && hints->AskedOnThisBoard());
    replayIndex_ = index;
    if (FinishPanel* p = finishPanel.get()) {
        p->SetLevel(index + 1);
        // A first finish sets a time; only beating an earlier one is news.
        p->SetResult(ms, Edits(), sm.BestTimeMs(index), before >= 0 && ms < before);
        p->Show();
    }
    // Reported once the advanced counter is on disk, so whoever sees the
    // event may end the process without losing the level.
    GameEvents::Emit(event::LevelFinished{stage});
}

void LevelManager::LayOut() {
    StopWatching();
    if (AudioManager* a = AudioManager::Main()) a->StopAll();
    BeginLevel();
    ReturnFreedMemory();
}

void LevelManager::ReturnFreedMemory() {
#ifdef __GLIBC__
    // The last board's objects go with this frame's deferred destroys; next
    // frame the allocator hands their pages back, so that a long session
    // stays at the size of one board instead of the largest so far.
    Dispatcher::Main().Enqueue([] { malloc_trim(0); });
#endif
}

void LevelManager::NextLevel() {
    if (AudioManager* a = AudioManager::Main()) a->StopAll();
    StageManager& sm = StageManager::Instance();
    if (board_) return LeaveBoard();
    GameEvents::Emit(event::NextLevel{sm.PlayedStage()});
    if (packDone_) {
        packDone_ = false;
        if (GameMenus* g = menus.get()) {
            g->ShowEnding();
            return;
        }
    }
    LayOut();
}

void LevelManager::PlayLevel(int index) {
    StageManager& sm = StageManager::Instance();
    if (!sm.PlayLevel(index)) return;
    board_.reset();
    packDone_ = false;
    if (FinishPanel* p = finishPanel.get()) p->Dismiss();
    if (ParticleSystem* fx = WinEffect.get()) fx->Clear();
    LayOut();
}

void LevelManager::RestartLevel() {
    Scene* s = Obj().GetScene();
    EditControls* edits = s ? s->FindObjectOfType<EditControls>() : nullptr;
    if (finished_ || !edits) {
        PlayLevel(StageManager::Instance().CurrentIndex());
        return;
    }
    // The board as laid out needs no restart.
    if (edits->CanRestart()) edits->Restart();
}

void LevelManager::Serialize(FieldReader& r) {
    r.Field("levelEntity", levelEntity);
    r.Field("title", title);
    r.Field("bottom", bottom);
    r.Field("WinEffect", WinEffect);
    r.Field("finishPanel", finishPanel);
    r.Field("menus", menus);
}

}  // namespace td
