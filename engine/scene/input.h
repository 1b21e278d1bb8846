#pragma once
// Pointer input. A press goes to the collider under the pointer (nearest
// the camera); drag steps are raised every frame while held and the release
// goes to the pressed object wherever the pointer is; enter/exit/over follow
// the hovered collider. Screen UI may claim a press first.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/math.h"
#include "scene/object.h"

namespace td {

class Scene;

enum class PointerPhase { Down, Held, Up, Hover };

// A mouse points exactly; a finger covers what it touches, so the game
// shows a held corner above it.
enum class PointerKind { Touch, Mouse };

// Where the pointer is and whether the button is down this frame.
struct PointerState {
    Vec2 position{0, 0};  // screen pixels, top-left origin
    bool down = false;
    bool present = false;  // false: no pointer over the window
    PointerKind kind = PointerKind::Touch;
};

// One key press (SDL key names: "Tab", "Return", "Left", "Z", ...).
struct KeyPress {
    std::string key;
    bool shift = false;
    bool ctrl = false;
    bool operator==(const KeyPress&) const = default;
};

// Turns window button events into per-frame pointer states: a press and its
// release arriving between two frames (a quick click or tap) still give one
// frame with the button down.
class PointerButtons {
public:
    // At the start of each frame's event poll.
    void BeginPoll(PointerState& p) {
        if (releaseNextFrame_) p.down = false;
        releaseNextFrame_ = false;
        pressedThisPoll_ = false;
    }
    void OnButton(PointerState& p, bool down) {
        if (down) {
            p.down = true;
            pressedThisPoll_ = true;
            releaseNextFrame_ = false;
        } else if (pressedThisPoll_) {
            releaseNextFrame_ = true;
        } else {
            p.down = false;
        }
    }

private:
    bool pressedThisPoll_ = false;
    bool releaseNextFrame_ = false;
};

// One step source of pointer states (scripted input files).
class ScriptedInput {
public:
    // Parses the DESIGN format; false + error on malformed input.
    bool Load(const std::string& text, std::string& error);
    // Produces the pointer state for this frame; key steps go to `keys`.
    void Next(Scene& scene, PointerState& state, std::vector<KeyPress>& keys);
    bool Done() const { return index_ >= steps_.size() && framesLeft_ <= 0; }
    // Resolves "click" targets to a screen point (UI sets this).
    static std::function<std::optional<Vec2>(const std::string&)> clickResolver;

private:
    struct Step {
        enum Kind { Press, Move, Release, Tap, Click, Wait, Key, Keys, Device } kind;
        Vec2 p{0, 0};
        int steps = 1;
        double seconds = 0;
        bool screen = false;
        std::string target;
        KeyPress key;
        std::vector<KeyPress> keys;  // a Keys step: all pressed in one frame
        PointerKind device = PointerKind::Touch;
        std::string at;  // "line 4, step 3": where errors point
    };
    Vec2 ToScreen(Scene& scene, const Step& s) const;
    std::vector<Step> steps_;
    size_t index_ = 0;
    int framesLeft_ = 0;
    int phase_ = 0;
    Vec2 from_{0, 0}, to_{0, 0};
    int total_ = 0;
    double waitUntil_ = 0;
};

// The pointer of one frame, found once before the pointer events: where it
// is on screen, the collider under it (nearest the camera) and that hit laid
// onto the board plane z = 0.
struct PointerHit {
    Vec2 screen{0, 0};
    bool hit = false;
    Vec3 board{0, 0, 0};  // (0,0,0) when nothing is hit
    Ref<SceneObject> object;
};

class Input {
public:
    explicit Input(Scene& scene) : scene_(scene) {}

    // Live pointer state (set by the window's events or a script).
    PointerState pointer;
    Vec2 mousePosition() const { return pointer.position; }
    bool GetMouseButton() const { return pointer.down; }
    bool GetMouseButtonDown() const { return pointer.down && !prevDown_; }
    bool GetMouseButtonUp() const { return !pointer.down && prevDown_; }

    // When set, each frame takes its pointer state from the script.
    ScriptedInput* script = nullptr;

    // Keys: the window (or a script) queues presses; each frame's Process
    // makes them this frame's presses.
    void PushKey(KeyPress k) { pendingKeys_.push_back(std::move(k)); }
    const std::vector<KeyPress>& KeysPressed() const { return keys_; }
    // This frame's presses are used up: whoever looks after this sees none
    // (a screen over the board keeps its keys from the board).
    void TakeKeys() { keys_.clear(); }
    bool KeyPressed(const std::string& key) const;
    // Keys held down (the window tells; scripts press and release at once).
    void SetKeyHeld(const std::string& key, bool held);
    bool KeyHeld(const std::string& key) const;

    // Screen UI: returns true when it takes the press at this point.
    using UiHandler = std::function<bool(PointerPhase, const Vec2&)>;
    void SetUiHandler(UiHandler h) { ui_ = std::move(h); }

    // Frame step: find the pointer's hit, then route press / drag / release / hover.
    void Process();
    // This frame's pointer (valid from the pointer events on).
    const PointerHit& Hit() const { return hit_; }

    SceneObject* Pressed() const { return pressed_.get(); }
    SceneObject* Hovered() const { return hovered_.get(); }
    // The system cursor the game wants (the window frontend shows it).
    enum class Cursor { Arrow, Hand, Grab };
    Cursor cursor = Cursor::Arrow;
    bool PressOnUi() const { return uiPress_; }

private:
    template <class F>
    static void ForEach(SceneObject* o, F f);
    PointerHit Cast(const Vec2& screen) const;
    Scene& scene_;
    bool prevDown_ = false;
    bool lastDown_ = false;
    bool uiPress_ = false;
    Ref<SceneObject> pressed_;
    Ref<SceneObject> hovered_;
    PointerHit hit_;
    UiHandler ui_;
    std::vector<KeyPress> pendingKeys_, keys_;
    std::vector<std::string> held_;
};

}  // namespace td
