#include "play/level_manager.h"

#include <malloc.h>

#include "analytics/game_analytics.h"
#include "base/log.h"
#include "core/game_state.h"
#include "core/i18n.h"
#include "draw/canvas.h"
#include "draw/particles.h"
#include "level/stage_manager.h"
#include "play/edit_controls.h"
#include "play/hint_controller.h"
#include "play/level_entity.h"
#include "scene/app.h"
#include "scene/dispatcher.h"
#include "scene/game_events.h"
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
    GameEvents::Emit(event::kLevelStart, {{"stage", sm.PlayedStage()}});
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
    }
    if (FinishPanel* p = finishPanel.get()) {
        p->OnNextLevel += WeakCall(this, &LevelManager::NextLevel);
        p->OnReplay += WeakCall(this, &LevelManager::Replay);
        p->OnLevels += WeakCall(this, &LevelManager::OpenLevels);
    }
    // A language picked in the settings: the title follows at once.
    languageSub_ = i18n::LanguageChanged().Subscribe(WeakCall(this, &LevelManager::SetTitle));
}

void LevelManager::OnDestroy() {
    if (languageSub_ >= 0) i18n::LanguageChanged().Unsubscribe(languageSub_);
}

void LevelManager::Replay() { PlayLevel(replayIndex_); }

void LevelManager::OpenLevels() {
    if (GameMenus* g = menus.get()) g->OpenLevels();
}

void LevelManager::Update() {
    Scene* s = Obj().GetScene();
    if (!s || finished_) return;
    if (!GameState::Instance().Paused()) playSeconds_ += s->time().unscaledDeltaTime;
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
    if (AudioManager* a = AudioManager::Main()) a->PlayNewSound("finish", false, false);
    if (ParticleSystem* fx = WinEffect.get(); fx && !PlayerSettings::Current().reducedMotion) fx->Play();
    const int stage = sm.PlayedStage();
    const int index = sm.CurrentIndex();
    const int ms = static_cast<int>(playSeconds_ * 1000.0 + 0.5);
    const int before = sm.BestTimeMs(index);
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
    GameEvents::Emit(event::kLevelFinished, {{"stage", stage}});
}

void LevelManager::LayOut() {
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
    GameEvents::Emit(event::kNextLevel, {{"stage", sm.PlayedStage()}});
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
