#pragma once
// The screens' buttons from the keyboard: Tab / Shift+Tab walk them in
// order, an arrow key goes to the nearest one that way, Return, Keypad
// Enter and Space press the focused one (the screen's default before any
// is focused); Esc goes back (the menus handle it). A ring shows the focus
// once a key was used and a pointer press hides it. While a screen is up
// the board behind it takes no keys.
#include <vector>

#include "draw/canvas.h"

namespace td {

class MenuKeys : public Graphic {
public:
    MenuKeys() { raycastTarget = false; }
    Ref<SceneObject> finishPanel;  // a screen too while it is up
    Ref<SceneObject> finishDefault;
    float ringWidth = 4;  // canvas units
    float ringGap = 5;

    // The screen whose buttons take the keys; nullptr while the board does.
    SceneObject* Screen() const;
    // Its buttons in order: those on the screen that a tap would press.
    std::vector<Button*> Buttons() const;
    // The focused button while the ring shows.
    Button* Focused() const { return shown_ ? focused_.get() : nullptr; }

    void Update() override;
    void DrawUi(Gfx& gfx) override;
    void Serialize(FieldReader& r) override;

private:
    Button* Default() const;
    void Step(int by);
    void Toward(Vec2 dir);
    Ref<SceneObject> screen_;
    Ref<Button> focused_;
    bool shown_ = false;
};

}  // namespace td
