#pragma once
// The level editor screen: a toolbar over the board, the board itself laid
// out by the game's own level root after every edit, a status line, and the
// player's boards ("My levels"). Pieces are placed, dragged and deleted with
// the pointer (mouse or touch) or the keyboard; "Check" asks the solver in a
// worker, "Save" keeps only a board the check found solvable, "Test" plays
// it at once and comes back. Also starts the daily board.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "custom/daily.h"
#include "custom/editor_board.h"
#include "custom/my_levels.h"
#include "scene/object.h"

namespace td {

class Text;

class LevelEditor : public Component {
public:
    static LevelEditor* Find();
    // Where the player's boards live (set by the program before the scene runs).
    static std::filesystem::path& DataDir();

    void Open();
    void Close();
    bool IsOpen() const { return open_; }
    bool MineOpen() const { return mineOpen_; }
    const custom::EditorBoard& Board() const { return board_; }
    const std::string& Status() const { return statusText_; }
    const custom::MyLevels* Mine() const { return mine_.get(); }

    // Toolbar.
    void AddPair();
    void AddStop();
    void AddObstacle();
    void CycleType();
    void DeleteSelected();
    void ToggleSnap();
    void Undo();
    void Redo();
    void Test();
    void Check();
    void Save();
    void New();
    // "My levels".
    void OpenMine();
    void CloseMine();
    void MinePrev();
    void MineNext();
    void PlayMine(int slot);
    void WatchMine(int slot);  // the board's kept best run, played back
    void EditMine(int slot);
    void ExportMine();
    void ImportMine();
    // Daily board of today (or yesterday).
    void PlayDaily(int daysBack);

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Build();
    void Arrange();  // the cards for the window's shape
    void Relabel();  // every label in the current language, buttons sized to them
    void LanguageChanged();
    void Relayout();  // the edited board on the level root
    void SetStatus(const std::string& s);
    void Edited();  // after every change of the board
    void RefreshMine();
    void Pointer();
    void Keys();
    bool LoadRules();
    void ShowSelection();
    void Back();  // from a played board to where it was started
    void StartMine(int slot, bool watch);

    custom::EditorBoard board_;
    custom::CheckJob job_;
    std::optional<custom::BoardVerdict> verdict_;  // for the board as it stands
    std::optional<custom::BoardRules> rules_;
    std::unique_ptr<custom::MyLevels> mine_;
    std::vector<std::string> types_;
    std::string nextType_ = "Rock";
    custom::Piece selected_, dragging_;
    bool open_ = false, mineOpen_ = false;
    int minePage_ = 0;
    std::optional<size_t> editingMine_;  // the stored board being edited
    std::string returnTo_;               // "editor" or "mine" after a played board
    Ref<SceneObject> root_, mineRoot_, ring_;
    std::vector<Ref<Text>> status_;
    std::string statusText_;
    size_t wrap_ = 54;  // characters a status line holds
    int lines_ = 3;     // status lines shown
    int languageSub_ = -1;
};

void RegisterEditorComponents();

}  // namespace td
