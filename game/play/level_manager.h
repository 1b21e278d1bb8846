#pragma once
// Runs the game scene from level to level: lays out the current level,
// shows its title, celebrates completion and lays out the next level on
// the same board. After the last level of the pack the closing screen
// comes instead of a board.
#include "scene/object.h"

namespace td {

class LevelEntity;
enum class NotReady;
class Text;
class InstructionBottom;
class ParticleSystem;
class FinishPanel;
class GameMenus;

class LevelManager : public Component {
public:
    Ref<LevelEntity> levelEntity;
    Ref<Text> title;
    Ref<InstructionBottom> bottom;
    Ref<ParticleSystem> WinEffect;
    Ref<FinishPanel> finishPanel;
    Ref<GameMenus> menus;

    void HandleReady(bool ready);
    void HandleRefused(NotReady why);
    void HandleFinish();
    void NextLevel();
    // Lays out a done or next level (level select, replay, restart).
    void PlayLevel(int index);
    // The pause menu's restart: the same undoable step as R and the
    // restart button; a finished board is laid out again.
    void RestartLevel();

    // Play time of the board so far (paused time not counted), and the
    // edits that made the board as it stands.
    double PlaySeconds() const { return playSeconds_; }
    int Edits() const;

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    void Serialize(FieldReader& r) override;

private:
    void SetTitle();
    void BeginLevel();  // the scene's first board and each one after
    void Replay();      // the finish panel's Replay: the level just played
    void OpenLevels();  // the finish panel's Levels: the level select
    void LayOut();      // a later board: sounds stopped, memory handed back
    static void ReturnFreedMemory();
    double playSeconds_ = 0;
    bool finished_ = false;
    bool packDone_ = false;  // the level just completed was the last one
    int replayIndex_ = 0;
    int languageSub_ = -1;
};

}  // namespace td
