#pragma once
// The player's stage counter over the list of levels in the level file.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "level/level.h"

namespace td {

class StageManager {
public:
    // Returns the text of a resource path (no extension), or nullopt.
    using TextLoader = std::function<std::optional<std::string>(const std::string& resourcePath)>;

    // Created on first use: reads "stage_key" from Settings::Current() and
    // the whole level file.
    static StageManager& Instance();
    // Drops the instance so the next Instance() builds a new one.
    static void ResetForTests();
    // Replaces how the level file is loaded; an empty function restores the
    // default (<resources>/Json/level/level.json). Takes effect on creation.
    static void SetLevelTextLoader(TextLoader loader);

    // 1-based level number; keeps counting past the end of the file.
    int Stage() const { return stage + 1; }
    // The level at stage modulo the number of levels. With no levels (see
    // LoadError) this is an empty level.
    const Level& CurrentStage() const;
    // Advances the counter and saves the stored settings at once.
    void NextStage();
    // Stored without forcing a save.
    void SetTutorialFinish();
    bool IsTutorialFinish() const;
    // Debugging aid: the level as level-file text in the log.
    void printLevel(const Level& level) const;

    // Empty when the level file was read; otherwise one line naming the file
    // and the place of the fault. The level list is then empty.
    const std::string& LoadError() const { return loadError_; }
    const std::vector<Level>& Levels() const { return levels; }

private:
    StageManager();

    std::string path = "Json/level/level";
    std::string stage_key = "stage_key";
    std::string tutorial_finish = "tutorial_finish";
    int stage = 0;
    std::vector<Level> levels;
    std::string loadError_;

    static std::unique_ptr<StageManager>& Slot();
    static TextLoader& Loader();
};

}  // namespace td
