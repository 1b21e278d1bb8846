#pragma once
// The player's stage counter over the list of levels in the level file.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files/stored_keys.h"
#include "level/level.h"
#include "level/level_pack.h"

namespace td {

// What the level select shows for a level: done (playable, with its best
// time), the next one to play, or not reached yet (locked).
enum class LevelState { Done, Next, Locked };

class StageManager {
public:
    // The most "stage_key" counts to (a larger stored value is read as
    // this): far past any player, and far from the integer limit so that
    // nothing computed from it overflows. There play goes on, the counter
    // stays.
    static constexpr int kMaxStage = 1'000'000'000;
    // Returns the text of a resource path (no extension), or nullopt.
    using TextLoader = std::function<std::optional<std::string>(const std::string& resourcePath)>;

    // The running scene's (one per scene context), created on first use:
    // reads "stage_key" from Settings::Current() and, of the level file, the
    // level on the board (the rest when asked for).
    static StageManager& Instance();
    static StageManager* MakeForContext() { return new StageManager(); }
    // Drops the current context's instance so the next Instance() builds a
    // new one.
    static void ResetForTests();
    // Replaces how the current context loads the level file; an empty
    // function restores the default (<resources>/Json/level/level.json).
    // Takes effect on creation.
    static void SetLevelTextLoader(TextLoader loader);

    // 1-based level number; keeps counting past the end of the file.
    int Stage() const { return stage + 1; }
    // The level at stage modulo the number of levels. With no levels (see
    // LoadError), or when the level on the board cannot be played, this is
    // an empty level.
    const Level& CurrentStage() const;
    // False, with the one line that says why (file, level, field), when the
    // level on the board cannot be played: a file is checked a level at a
    // time, as each comes up.
    bool CurrentPlayable(std::string& error) const;
    // Advances the counter and saves the stored settings at once; the board
    // follows the counter.
    void NextStage();

    // The counter is the furthest level reached: levels below it are done,
    // the one it points at is next. Playing an earlier level (or the same
    // one again) never lowers it; only completing the level the counter
    // points at ("the frontier") advances it.
    // Follows the level file to its end the first time.
    int Count() const;
    int CurrentIndex() const { return current_; }  // 0-based, on the board
    int LevelNumber() const { return current_ + 1; }
    bool OnFrontier() const;
    // The number events and analytics carry: Stage() on the frontier (it
    // keeps counting past the last level), else the level's own number.
    int PlayedStage() const { return OnFrontier() ? Stage() : LevelNumber(); }
    LevelState StateOf(int index) const;
    // Puts a done or next level on the board next; false for a locked one.
    bool PlayLevel(int index);
    // The level on the board is complete: stores its time (a new best is
    // kept), advances the counter when it was the frontier, saves, and points
    // the board at the following level. `withHints`: a hint was asked for on
    // this board. Returns true when the completed level was the last of the
    // pack (the closing screen comes next).
    bool CompleteCurrent(int milliseconds, bool withHints = false);

    // Best completion time of a level in milliseconds; -1 when none is stored.
    int BestTimeMs(int index) const;
    // The winning moves of a level's best finish (scripted input; "" when
    // none is kept), and keeping a new one beside its best time.
    std::string BestRun(int index) const;
    void KeepBestRun(int index, const std::string& moves);
    // A done level every finish of which used hints (the level select marks
    // it); one finish without hints clears the mark for good.
    bool FinishedOnlyWithHints(int index) const;
    // Sum of the best times of every level; -1 unless every level has one.
    long long TotalBestMs() const;
    // Stored without forcing a save.
    void SetTutorialFinish();
    bool IsTutorialFinish() const;
    // Debugging aid: the level as level-file text in the log.
    void printLevel(const Level& level) const;

    // Empty when the level on the board was read; otherwise one line naming
    // the file and the place of the fault. The level list is then empty.
    const std::string& LoadError() const { return loadError_; }
    // Level `index` read when first asked for; null (the reason logged once)
    // when it cannot be played.
    const Level* LevelAt(int index) const;
    // Every level, read the first time (one that cannot be played stands as
    // an empty level, its reason logged).
    const std::vector<Level>& Levels() const;

private:
    StageManager();

    std::string path = "Json/level/level";
    std::string stage_key = keys::kStage;
    std::string tutorial_finish = "tutorial_finish";
    // The counter's level on the board: `stage` while the file holds that
    // many, else `stage` modulo their number.
    int FrontierIndex() const;
    void LogNewFault() const;

    int stage = 0;
    int current_ = 0;
    std::unique_ptr<LevelPack> pack_;  // null when LoadError is set
    mutable std::vector<Level> all_;
    mutable bool allRead_ = false, faultLogged_ = false;
    mutable std::vector<bool> refusalLogged_;
    std::string loadError_;
};

}  // namespace td
