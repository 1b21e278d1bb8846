#pragma once
// Runs the game scene from level to level: lays out the current level,
// shows its title, celebrates completion and lays out the next level on
// the same board. After the last level of the pack the closing screen
// comes instead of a board.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "level/level.h"
#include "scene/object.h"

namespace td {

class LevelEntity;
enum class NotReady;
class Text;
class InstructionBottom;
class ParticleSystem;
class FinishPanel;
class GameMenus;
class ScriptedInput;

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

    // Lays out a board from outside the pack (made in the editor, stored,
    // the daily one): its finish goes to `onFinish` (milliseconds) instead
    // of the stage progress, and the finish panel's Next and Levels call
    // `onLeave`. Playing a pack level ends it.
    // `onFinish` also gets the winning moves (scripted input; "" when none).
    void PlayBoard(const Level& level, const std::string& title,
                   std::function<void(int ms, const std::string& moves)> onFinish, std::function<void()> onLeave);
    bool PlayingBoard() const { return board_.has_value(); }
    // Plays back the best run of the board just finished (a pack level's
    // stored one, else the last): the board laid out afresh and driven by
    // its moves. False when there is no run to watch.
    bool Watch();
    // The level select's Watch: a done pack level laid out and driven by
    // its stored best run. False when it has none.
    bool WatchLevel(int index);
    // My levels' Watch: an own board laid out as PlayBoard does and driven
    // by `moves`. False (nothing laid out) when the run does not load.
    bool WatchBoard(const Level& level, const std::string& title, const std::string& moves,
                    std::function<void(int ms, const std::string& moves)> onFinish, std::function<void()> onLeave);
    bool Watching() const { return watching_ != nullptr; }
    // Back to the pack level the counter points at, without the finish panel.
    void BackToPack();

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
    struct OwnBoard {
        Level level;
        std::string title;
        std::function<void(int, const std::string&)> onFinish;
        std::function<void()> onLeave;
    };
    std::optional<OwnBoard> board_;
    void LayOutBoard();
    void StopWatching();
    static std::unique_ptr<ScriptedInput> LoadRun(const std::string& moves);
    void Drive(std::unique_ptr<ScriptedInput> run);
    void WatchBest() { Watch(); }  // the finish panel's Watch
    std::string Moves() const;     // the board as it stands, as moves
    std::unique_ptr<ScriptedInput> watching_;
    ScriptedInput* heldScript_ = nullptr;  // the run's own script, resumed after watching
    std::string lastMoves_;
    void LeaveBoard();
};

}  // namespace td
