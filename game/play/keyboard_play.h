#pragma once
// Keyboard play: Tab / Shift+Tab move a visible focus through the roads'
// segments and corners; Enter or Insert on a segment adds a corner at its
// middle; arrow keys move a focused corner (Shift: farther), which stays
// held until the player leaves it (Tab, Enter again, Esc, a menu, the
// pointer) and is then dropped as a pointer drops it; Delete removes it; Space starts the next train that can start (or
// goes on from the finish panel); Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo, R restarts; holding F fast-forwards.
// Edits go through the path model's operations and end like a pointer drop, so every rule, sound and hint applies.
#include <string>

#include "scene/input.h"
#include "scene/object.h"

namespace td {

class EditControls;
class LevelEntity;
class PathManager;

class KeyboardPlay : public Component {
public:
    Ref<LevelEntity> levelEntity;
    Ref<EditControls> controls;
    std::string focusRing = "Prefab/FocusRing";

    static constexpr float kStep = 0.1f, kBigStep = 0.5f;

    // What has the focus: segment `index` of a path, or its corner (handle) `index`.
    struct Focus {
        int path = 0;  // 0: nothing
        bool corner = false;
        int index = 0;
        bool operator==(const Focus&) const = default;
    };
    const Focus& Focused() const { return focus_; }
    bool Moving() const { return moving_; }

    void Update() override;
    void OnDestroy() override;
    void Serialize(FieldReader& r) override;

private:
    void Handle(const KeyPress& k);
    void MoveFocus(int by);
    bool Valid(const Focus& f) const;
    PathManager* FocusedPath() const;
    SceneObject* FocusedHandle() const;
    void AddCorner();
    void MoveCorner(float dx, float dy);
    void RemoveCorner();
    void Drop();
    void StartNext();
    void PlaceRing();

    Focus focus_;
    bool moving_ = false;
    bool fHeld_ = false;
    int serial_ = -1;
    Ref<SceneObject> ring_;
};

}  // namespace td
