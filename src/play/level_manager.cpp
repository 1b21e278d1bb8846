/*
 * Connects the stage counter, the board and the panels around it through events. Awake lays out
 * the first level, then subscribes to the board and the finish panel. Completing the board shows
 * the panel and advances the counter at once, but the next layout waits for the panel's event.
 * Between those two moments the counter already names the stage after the one on screen.
 */
#include "play/level_manager.h"

#include "analytics/game_analytics.h"
#include "core/i18n.h"
#include "audio/audio_manager.h"
#include "engine/app.h"
#include "engine/game_events.h"
#include "engine/log.h"
#include "engine/particles.h"
#include "engine/registry.h"
#include "engine/ui.h"
#include "level/stage_manager.h"
#include "play/level_entity.h"
#include "ui/finish_panel.h"
#include "ui/instruction_bottom.h"
#include "ui/tutorial_manager.h"

namespace td {

void LevelManager::SetTitle() {
    if (Text* t = title.get()) t->text = Tr("Level {n}", {{"n", std::to_string(StageManager::Instance().Stage())}});
}

void LevelManager::ReportStart() {
    int stage = StageManager::Instance().Stage();
    GameAnalytics::GameStart(stage);
}

void LevelManager::Awake() {
    StageManager& sm = StageManager::Instance();
    if (!sm.LoadError().empty()) {
        // No board can be built from a broken level file.
        App::Fail(sm.LoadError(), true);  // the stage manager has logged it
        // Leaving before the subscriptions below means no handler runs for a board that was never
        // laid out.
        return;
    }
    LevelEntity* entity = levelEntity.get();
    if (!entity) {
        Log::Error("level manager: no level root");
        return;
    }
    // The event stream names the level before its layout reports anything.
    GameEvents::Emit("level_start", {{"stage", sm.Stage()}});
    // Runs before the handlers are attached, so an event raised during this first layout reaches
    // none of them. Later layouts, made by NextLevel, run with them attached.
    entity->SetLevel(sm.CurrentStage());
    SetTitle();
    entity->OnReady += WeakCall(this, &LevelManager::HandleReady);
    entity->OnRefused += WeakCall(this, &LevelManager::HandleRefused);
    entity->OnFinished += WeakCall(this, &LevelManager::HandleFinish);
    if (FinishPanel* p = finishPanel.get())
        p->OnNextLevel += WeakCall(this, &LevelManager::NextLevel);
    ReportStart();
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
        // Returns here because text is still null, so ShowNotice is not reached without a message.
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
    if (AudioManager* a = AudioManager::Main()) a->PlayNewSound("finish", false, false);
    if (ParticleSystem* fx = WinEffect.get()) fx->Play();
    // Read before NextStage moves the counter, so the panel, the analytics and the event all name
    // the completed level.
    int stage = sm.Stage();
    if (FinishPanel* p = finishPanel.get()) {
        p->SetLevel(stage);
        p->Show();
    }
    GameAnalytics::GameFinish(stage);
    sm.NextStage();
    // Reported once the advanced counter is on disk, so whoever sees the
    // event may end the process without losing the level.
    GameEvents::Emit("level_finished", {{"stage", stage}});
}

void LevelManager::NextLevel() {
    if (AudioManager* a = AudioManager::Main()) a->StopAll();
    StageManager& sm = StageManager::Instance();
    // HandleFinish has already advanced the counter, so both events and the layout below use the
    // new stage. Advancing here as well would skip a level.
    GameEvents::Emit("next_level", {{"stage", sm.Stage()}});
    GameEvents::Emit("level_start", {{"stage", sm.Stage()}});
    if (LevelEntity* e = levelEntity.get()) e->SetLevel(sm.CurrentStage());
    SetTitle();
    ReportStart();
}

void LevelManager::Serialize(FieldReader& r) {
    r.Field("levelEntity", levelEntity);
    r.Field("title", title);
    r.Field("bottom", bottom);
    r.Field("WinEffect", WinEffect);
    r.Field("finishPanel", finishPanel);
}

}  // namespace td
