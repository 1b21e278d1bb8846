/*
 * Turns pointer state and key presses, which a JSON script can supply, into callbacks on scene
 * components. A script is checked and loaded into steps, then played a little at each Process call
 * by writing the same pointer state and key list that Process goes on to read. Process then casts
 * a ray under the pointer, updates the hovered object and sends the press, drag or release to the
 * UI or to the scene. Presses and releases are found by comparing the button with the previous
 * call, so Process is meant to run once a frame.
 */
#include "engine/input.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/camera.h"
#include "engine/physics.h"
#include "engine/scene.h"

namespace td {

// Shared by all scripts and may be left empty. A click step asks it first, and its answer is used
// as a screen position as it stands.
std::function<std::optional<Vec2>(const std::string&)> ScriptedInput::clickResolver;

namespace {
// On failure the output is left untouched.
bool ReadXY(const nlohmann::json& j, Vec2& out) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return false;
    out = {j[0].get<float>(), j[1].get<float>()};
    return true;
}
}  // namespace

bool ScriptedInput::Load(const std::string& text, std::string& error) {
    // The last argument turns exceptions off, so malformed text comes back as a discarded value.
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_array()) {
        error = "input script is not a JSON array";
        return false;
    }
    steps_.clear();
    for (size_t i = 0; i < j.size(); ++i) {
        const auto& e = j[i];
        std::string at = "step " + std::to_string(i);
        if (!e.is_object()) {
            error = at + ": not an object";
            return false;
        }
        Step s{};
        s.screen = e.value("screen", false);
        // The first key found in this chain decides the kind, so a step with both "press" and
        // "move" is a press.
        if (e.contains("press")) {
            s.kind = Step::Press;
            // The comma expression stores the message and then returns false.
            if (!ReadXY(e["press"], s.p)) return error = at + ": \"press\" needs [x, y]", false;
        } else if (e.contains("move")) {
            s.kind = Step::Move;
            if (!ReadXY(e["move"], s.p)) return error = at + ": \"move\" needs [x, y]", false;
            // The number of frames the move is spread over. Next divides by it, so it must be at
            // least 1.
            s.steps = e.value("steps", 1);
            if (s.steps < 1 || s.steps > 100000) return error = at + ": \"steps\" out of range", false;
        } else if (e.contains("release")) {
            s.kind = Step::Release;
        } else if (e.contains("tap")) {
            s.kind = Step::Tap;
            if (!ReadXY(e["tap"], s.p)) return error = at + ": \"tap\" needs [x, y]", false;
        } else if (e.contains("click")) {
            s.kind = Step::Click;
            if (!e["click"].is_string()) return error = at + ": \"click\" needs an object path", false;
            s.target = e["click"].get<std::string>();
        } else if (e.contains("key")) {
            s.kind = Step::Key;
            if (!e["key"].is_string() || e["key"].get<std::string>().empty())
                return error = at + ": \"key\" needs a key name", false;
            s.key.key = e["key"].get<std::string>();
            if (e.contains("mods")) {
                if (!e["mods"].is_array()) return error = at + ": \"mods\" needs a list", false;
                for (const auto& m : e["mods"]) {
                    // An entry that isn't a string becomes empty and falls through to the error
                    // below.
                    const std::string mod = m.is_string() ? m.get<std::string>() : "";
                    if (mod == "shift")
                        s.key.shift = true;
                    else if (mod == "ctrl")
                        s.key.ctrl = true;
                    else
                        return error = at + ": \"mods\" takes \"shift\" and \"ctrl\"", false;
                }
            }
        } else if (e.contains("device")) {
            s.kind = Step::Device;
            const std::string d = e["device"].is_string() ? e["device"].get<std::string>() : "";
            if (d != "mouse" && d != "touch") return error = at + ": \"device\" is \"mouse\" or \"touch\"", false;
            s.device = d == "mouse" ? PointerKind::Mouse : PointerKind::Touch;
        } else if (e.contains("wait")) {
            s.kind = Step::Wait;
            if (!e["wait"].is_number() || e["wait"].get<double>() < 0)
                return error = at + ": \"wait\" needs seconds", false;
            s.seconds = e["wait"].get<double>();
        } else {
            error = at + ": unknown step";
            return false;
        }
        steps_.push_back(s);
    }
    index_ = 0;
    phase_ = 0;
    return true;
}

// Runs when the step is played, not when it is loaded, so world points follow the camera of that
// moment. Without a camera the point is taken as it is.
Vec2 ScriptedInput::ToScreen(Scene& scene, const Step& s) const {
    if (s.screen) return s.p;
    Camera* cam = scene.MainCamera();
    if (!cam) return s.p;
    return cam->WorldToScreenPoint(Vec3(s.p, 0));
}

// Plays steps until one uses up the frame. In the switch, "continue" goes on to the next step in
// the same frame, while "return" ends the frame. Once the steps run out, the position and button
// keep their last values.
void ScriptedInput::Next(Scene& scene, PointerState& st, std::vector<KeyPress>& keys) {
    st.present = true;
    while (index_ < steps_.size()) {
        const Step& s = steps_[index_];
        switch (s.kind) {
            case Step::Device:
                st.kind = s.device;
                ++index_;
                continue;
            case Step::Key:
                // One key a frame, as a player types.
                keys.push_back(s.key);
                ++index_;
                return;
            case Step::Press:
                st.position = ToScreen(scene, s);
                st.down = true;
                ++index_;
                return;
            case Step::Release:
                st.down = false;
                ++index_;
                return;
            case Step::Move:
                // Both ends are fixed on the first frame, so a camera that moves later doesn't
                // bend the path.
                if (phase_ == 0) {
                    from_ = st.position;
                    to_ = ToScreen(scene, s);
                    total_ = s.steps;
                    phase_ = 1;
                }
                // The phase starts at 1, so the first frame already moves: 4 steps from 0 to 100
                // give 25, 50, 75, 100, landing exactly on the target.
                st.position = from_ + (to_ - from_) * (static_cast<float>(phase_) / static_cast<float>(total_));
                if (++phase_ > total_) {
                    phase_ = 0;
                    ++index_;
                }
                return;
            case Step::Tap:
            case Step::Click:
                // Takes two frames, down and then up, because Process sees a press or release only
                // as a change between calls.
                if (phase_ == 0) {
                    if (s.kind == Step::Tap) {
                        st.position = ToScreen(scene, s);
                    } else {
                        std::optional<Vec2> p;
                        if (clickResolver) p = clickResolver(s.target);
                        if (!p) {
                            if (auto* o = scene.Find(s.target); o && scene.MainCamera())
                                p = scene.MainCamera()->WorldToScreenPoint(o->Position());
                        }
                        if (!p) {
                            ++index_;  // nothing to click: skip the step
                            continue;
                        }
                        st.position = *p;
                    }
                    st.down = true;
                    phase_ = 1;
                } else {
                    st.down = false;
                    phase_ = 0;
                    ++index_;
                }
                return;
            case Step::Wait:
                if (phase_ == 0) {
                    // The deadline is set once, when the step is first reached, on the clock that
                    // ignores time scaling.
                    waitUntil_ = scene.time().unscaledTime + s.seconds;
                    phase_ = 1;
                }
                // The small margin absorbs rounding in the clock. A wait of 0 passes at once and
                // the next step runs in the same frame.
                if (scene.time().unscaledTime + 1e-9 >= waitUntil_) {
                    phase_ = 0;
                    ++index_;
                    continue;
                }
                return;
        }
    }
}

// The screen position is filled in even when there is no camera or nothing is hit.
PointerHit Input::Cast(const Vec2& screen) const {
    PointerHit out;
    out.screen = screen;
    Camera* cam = scene_.MainCamera();
    if (!cam) return out;
    Ray ray = cam->ScreenPointToRay(screen);
    RaycastHit hit;
    if (!scene_.physics().Raycast(ray.origin, ray.direction, hit) || !hit.collider) return out;
    out.hit = true;
    // Slides the hit back along the ray by its depth: with a ray straight along +z, a hit at z 5
    // moves back 5 and keeps its x and y.
    out.board = hit.point - ray.direction * hit.point.z;
    out.board.z = 0;
    out.object = Ref<SceneObject>(hit.collider->ObjPtr());
    return out;
}

// Collects references before calling anything, since a callback may change the component list.
// Each one is checked again at its turn, so a component disabled by an earlier callback is
// skipped.
template <class F>
void Input::ForEach(SceneObject* o, F f) {
    if (!o) return;
    std::vector<Ref<Component>> comps;
    for (auto& c : o->Components()) comps.emplace_back(c.get());
    for (auto& r : comps)
        if (auto* c = r.get(); c && c->IsActiveAndEnabled()) f(*c);
}

// True only until the next Process call replaces the list; shift and ctrl are not compared.
bool Input::KeyPressed(const std::string& key) const {
    for (const KeyPress& k : keys_)
        if (k.key == key) return true;
    return false;
}

// Keeps each name at most once, so repeated calls change nothing and a single erase is enough.
// Scripted key steps don't touch this list.
void Input::SetKeyHeld(const std::string& key, bool held) {
    auto it = std::find(held_.begin(), held_.end(), key);
    if (held && it == held_.end()) held_.push_back(key);
    if (!held && it != held_.end()) held_.erase(it);
}

bool Input::KeyHeld(const std::string& key) const { return std::find(held_.begin(), held_.end(), key) != held_.end(); }

void Input::Process() {
    // Cleared before the swap, so the pending list starts the frame empty.
    keys_.clear();
    keys_.swap(pendingKeys_);
    // Must run before the button is compared below, so that a scripted press counts in this same
    // frame.
    if (script) script->Next(scene_, pointer, keys_);
    prevDown_ = lastDown_;
    lastDown_ = pointer.down;
    bool pressed = pointer.down && !prevDown_;
    bool released = !pointer.down && prevDown_;
    const Vec2 pos = pointer.position;

    hit_ = Cast(pos);
    // Hover (not while a UI press is held).
    SceneObject* over = (pointer.present && !uiPress_) ? hit_.object.get() : nullptr;
    // The old object hears the exit before the new one hears the enter. On the frame of entry
    // there is no OnPointerOver; that starts with the next.
    if (over != hovered_.get()) {
        ForEach(hovered_.get(), [](Component& c) { c.OnPointerExit(); });
        hovered_ = Ref<SceneObject>(over);
        ForEach(over, [](Component& c) { c.OnPointerEnter(); });
    } else {
        ForEach(over, [](Component& c) { c.OnPointerOver(); });
    }

    if (pressed) {
        // The UI gets the first say. If it takes the press, the flag keeps the drag and release
        // with it too, and the scene sees none of them.
        uiPress_ = ui_ && ui_(PointerPhase::Down, pos);
        if (!uiPress_) {
            pressed_ = Ref<SceneObject>(over);
            ForEach(pressed_.get(), [](Component& c) { c.OnPointerDown(); });
        }
        return;
    }
    if (pointer.down) {
        if (uiPress_) {
            if (ui_) ui_(PointerPhase::Held, pos);
        } else {
            // Drags go to the object that was pressed, even after the pointer has left it.
            ForEach(pressed_.get(), [](Component& c) { c.OnPointerDrag(); });
        }
        return;
    }
    if (released) {
        if (uiPress_) {
            if (ui_) ui_(PointerPhase::Up, pos);
            // Cleared only now, after the hover step above, so scene hover comes back on the next
            // call.
            uiPress_ = false;
            return;
        }
        SceneObject* p = pressed_.get();
        // Forgotten before the callbacks run, so they already find no press in progress.
        pressed_.reset();
        ForEach(p, [](Component& c) { c.OnPointerUp(); });
        // Counts as a click only when released over the object that was pressed; sliding off first
        // cancels it.
        if (p && p == over) ForEach(p, [](Component& c) { c.OnPointerUpAsButton(); });
        return;
    }
    // Reached only when the button is up and was up last time too.
    if (ui_ && pointer.present) ui_(PointerPhase::Hover, pos);
}

}  // namespace td
