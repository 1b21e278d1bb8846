/*
 * Turns pointer and key state, live or scripted, into callbacks on scene components.
 * ScriptedInput::Load checks a JSON script whole and stores it as steps; Next plays them back, one
 * call per frame, by writing the pointer state and adding key presses. Input::Process calls Next
 * first, then compares the button with the previous frame, casts a ray under the pointer and sends
 * the outcome either to the UI handler or to the object hit. A press belongs to whichever side
 * took it until the release, so Process must see every frame in order.
 */
#include "scene/input.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "draw/camera.h"
#include "files/read_file.h"
#include "physics/physics.h"
#include "platform/key_names.h"
#include "scene/app.h"
#include "scene/scene.h"

namespace td {

// Shared by all scripts. While it is empty, or when it returns nothing, a click step falls back to
// finding the object in the scene.
std::function<std::optional<Vec2>(const std::string&)> ScriptedInput::clickResolver;

namespace {
// Coordinates stay far inside float range, so every later sum stays finite.
constexpr double kMaxCoordinate = 1e6;
constexpr int kMaxMoveSteps = 100000;

// Leaves `out` untouched on failure. The limit is tested on the doubles, before the narrowing to
// float, and the negated comparison turns NaN away too.
bool ReadXY(const nlohmann::json& j, Vec2& out) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return false;
    const double x = j[0].get<double>(), y = j[1].get<double>();
    if (!(std::abs(x) <= kMaxCoordinate && std::abs(y) <= kMaxCoordinate)) return false;
    out = {static_cast<float>(x), static_cast<float>(y)};
    return true;
}

// The fields a step of each kind may carry besides its own.
bool AllowedWith(const std::string& kind, const std::string& field) {
    if (field == "screen") return kind == "press" || kind == "move" || kind == "tap";
    if (field == "steps") return kind == "move";
    if (field == "mods") return kind == "key";
    return false;
}

// The line each element of the top-level array starts on, for errors that
// point into the file. `text` is JSON that parsed as an array.
std::vector<int> StepLines(std::string_view text) {
    std::vector<int> lines;
    int line = 1, depth = 0;
    bool inString = false, escaped = false, expectValue = false;
    for (char c : text) {
        if (c == '\n') ++line;
        // Brackets and commas inside a string must not count. A backslash shields the next
        // character, so \" does not end the string.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        // Tested before the brackets below change the depth, since the value's own first character
        // is often '{'. The ']' check keeps an empty array from yielding a line.
        if (depth == 1 && expectValue && c != ']') {
            lines.push_back(line);
            expectValue = false;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth == 1) expectValue = true;
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == ',' && depth == 1) {
            expectValue = true;
        }
    }
    return lines;
}

// A key the window never reports would be a step that silently presses nothing.
bool KnownKey(const std::string& key, std::string& why) {
    if (IsKeyName(key)) return true;
    std::string shown;
    for (unsigned char c : key.substr(0, 40)) shown += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
    why = "\"" + shown + "\" is not a key name (names as the window gives them: \"Tab\", \"Return\", \"Left\", \"Z\")";
    return false;
}

const char* const kKinds[] = {"press", "move", "release", "tap", "click", "key", "keys", "device", "wait"};

// A key name with its modifiers: "Left" or {"key": "Left", "mods": ["shift"]}.
bool ReadKey(const nlohmann::json& j, KeyPress& out, std::string& why) {
    const nlohmann::json* mods = nullptr;
    if (j.is_object()) {
        for (const auto& [field, v] : j.items()) {
            (void)v;
            if (field != "key" && field != "mods") {
                why = "takes only \"key\" and \"mods\" in a key";
                return false;
            }
        }
        // Checked before j["key"] below, because operator[] on a const JSON object must not be
        // given a missing key.
        if (!j.contains("key")) {
            why = "needs a key name in each key";
            return false;
        }
        if (j.contains("mods")) mods = &j["mods"];
        return ReadKey(j["key"], out, why) && (!mods || [&] {
                   if (!mods->is_array()) {
                       why = "needs a list of modifiers";
                       return false;
                   }
                   for (const auto& m : *mods) {
                       // Anything that is not a string becomes "", which matches no modifier and
                       // so gets the same error as an unknown name.
                       const std::string mod = m.is_string() ? m.get<std::string>() : "";
                       if (mod == "shift")
                           out.shift = true;
                       else if (mod == "ctrl")
                           out.ctrl = true;
                       else {
                           why = "takes \"shift\" and \"ctrl\" as modifiers";
                           return false;
                       }
                   }
                   return true;
               }());
    }
    if (!j.is_string() || j.get_ref<const std::string&>().empty()) {
        why = "needs a key name";
        return false;
    }
    out.key = j.get<std::string>();
    return KnownKey(out.key, why);
}
}  // namespace

// Builds the steps in a local list and replaces the current script only once every step has
// passed, so a failed load leaves the old script and its position as they were. The first fault
// ends the load, with its place in `error`.
bool ScriptedInput::Load(const std::string& text, std::string& error) {
    nlohmann::json j;
    if (!ParseJson(text, j, error)) {
        error = "input script: " + error;
        return false;
    }
    if (!j.is_array()) {
        error = "input script is not a JSON array";
        return false;
    }
    std::vector<Step> steps;
    const std::vector<int> lines = StepLines(text);
    for (size_t i = 0; i < j.size(); ++i) {
        const auto& e = j[i];
        const int line = i < lines.size() ? lines[i] : 0;
        const std::string at = (line ? "line " + std::to_string(line) + ", " : "") + "step " + std::to_string(i);
        auto bad = [&](const std::string& field, const std::string& what) {
            error = at + ": \"" + field + "\" " + what;
            return false;
        };
        if (!e.is_object()) {
            error = at + ": not an object";
            return false;
        }
        std::string kind;
        // The kind is whichever known name the object contains. The whole list is searched even
        // after a match, so that a step with two kinds, such as "press" and "key", is refused
        // rather than half obeyed.
        for (const char* k : kKinds)
            if (e.contains(k)) {
                if (!kind.empty()) return bad(k, "in the same step as \"" + kind + "\"");
                kind = k;
            }
        if (kind.empty()) {
            error = at + ": unknown step";
            return false;
        }
        for (const auto& [field, v] : e.items()) {
            (void)v;
            if (field != kind && !AllowedWith(kind, field)) {
                std::string shown;
                for (unsigned char c : field.substr(0, 40))
                    shown += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
                return bad(shown, "is not a field of a \"" + kind + "\" step");
            }
        }
        const auto& v = e[kind];
        Step s{};
        s.at = at;
        if (e.contains("screen")) {
            if (!e["screen"].is_boolean()) return bad("screen", "needs true or false");
            s.screen = e["screen"].get<bool>();
        }
        if (kind == "press" || kind == "move" || kind == "tap") {
            s.kind = kind == "press" ? Step::Press : kind == "move" ? Step::Move : Step::Tap;
            if (!ReadXY(v, s.p)) return bad(kind, "needs [x, y] within 1e6");
            if (e.contains("steps")) {
                const auto& n = e["steps"];
                // Compared as 64 bits before the cast to int, so a huge number is refused instead
                // of being cut down to one in range. The lower bound of 1 also keeps the division
                // in Next away from zero.
                if (!n.is_number_integer() || n.get<std::int64_t>() < 1 || n.get<std::int64_t>() > kMaxMoveSteps)
                    return bad("steps", "needs a whole number from 1 to " + std::to_string(kMaxMoveSteps));
                s.steps = static_cast<int>(n.get<std::int64_t>());
            }
        } else if (kind == "release") {
            if (!v.is_boolean() || !v.get<bool>()) return bad(kind, "needs true");
            s.kind = Step::Release;
        } else if (kind == "click") {
            if (!v.is_string() || v.get_ref<const std::string&>().empty()) return bad(kind, "needs an object path");
            s.kind = Step::Click;
            s.target = v.get<std::string>();
        } else if (kind == "key") {
            if (!v.is_string() || v.get_ref<const std::string&>().empty()) return bad(kind, "needs a key name");
            s.kind = Step::Key;
            s.key.key = v.get<std::string>();
            if (std::string why; !KnownKey(s.key.key, why)) return bad(kind, why);
            if (e.contains("mods")) {
                if (!e["mods"].is_array()) return bad("mods", "needs a list");
                for (const auto& m : e["mods"]) {
                    const std::string mod = m.is_string() ? m.get<std::string>() : "";
                    if (mod == "shift")
                        s.key.shift = true;
                    else if (mod == "ctrl")
                        s.key.ctrl = true;
                    else
                        return bad("mods", "takes \"shift\" and \"ctrl\"");
                }
            }
        } else if (kind == "keys") {
            if (!v.is_array() || v.empty() || v.size() > 16) return bad(kind, "needs a list of 1 to 16 keys");
            s.kind = Step::Keys;
            for (const auto& k : v) {
                KeyPress press;
                std::string why;
                if (!ReadKey(k, press, why)) return bad(kind, why);
                s.keys.push_back(press);
            }
        } else if (kind == "device") {
            const std::string d = v.is_string() ? v.get<std::string>() : "";
            if (d != "mouse" && d != "touch") return bad(kind, "is \"mouse\" or \"touch\"");
            s.kind = Step::Device;
            s.device = d == "mouse" ? PointerKind::Mouse : PointerKind::Touch;
        } else {  // wait
            if (!v.is_number() || !(v.get<double>() >= 0)) return bad(kind, "needs seconds (0 or more)");
            s.kind = Step::Wait;
            s.seconds = v.get<double>();
        }
        steps.push_back(s);
    }
    // Playback state is reset along with the steps: a phase left from the old script would make
    // the first new step start in its middle.
    steps_ = std::move(steps);
    index_ = 0;
    phase_ = 0;
    framesLeft_ = 0;
    return true;
}

// Script positions are world points on the z = 0 plane unless the step says "screen". Without a
// main camera they are taken as screen positions as they stand.
Vec2 ScriptedInput::ToScreen(Scene& scene, const Step& s) const {
    if (s.screen) return s.p;
    Camera* cam = scene.MainCamera();
    if (!cam) return s.p;
    return cam->WorldToScreenPoint(Vec3(s.p, 0));
}

// In the switch, `return` ends the frame and `continue` goes on to the next step within the same
// frame. Device steps and finished waits therefore cost no frame, while a press followed by a
// release takes two. phase_ is 0 whenever a step begins and must be 0 again when index_ moves on.
// After the last step the pointer keeps its final position and button state.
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
            case Step::Keys:
                // Several keys in one frame, as a fast hand or a chord gives them.
                keys.insert(keys.end(), s.keys.begin(), s.keys.end());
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
                // Both ends are fixed on the first frame, so a camera moving meanwhile does not
                // bend the path. The button is not touched: after a press this is a drag,
                // otherwise a hover.
                if (phase_ == 0) {
                    from_ = st.position;
                    to_ = ToScreen(scene, s);
                    total_ = s.steps;
                    phase_ = 1;
                }
                // phase_ runs from 1 to total_, so the first frame already moves and the last one
                // arrives. From x = 0 to 100 in 4 steps gives 25, 50, 75, 100.
                st.position = from_ + (to_ - from_) * (static_cast<float>(phase_) / static_cast<float>(total_));
                if (++phase_ > total_) {
                    phase_ = 0;
                    ++index_;
                }
                return;
            case Step::Tap:
            case Step::Click:
                // Tap and click differ only in how the position is found. The button goes down on
                // one frame and up on the next, because Process notices a press only by comparing
                // frames. The target is looked up when the step is reached, so it may be created
                // after the script was loaded.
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
                            // A script that clicks nothing tests nothing: the run fails, named.
                            App::Fail("input script: " + s.at + ": nothing to click at \"" + s.target + "\"");
                            ++index_;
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
                // The deadline counts from the frame that reaches the step, in unscaled time, so
                // slowing or pausing the game's time scale does not stretch it.
                if (phase_ == 0) {
                    waitUntil_ = scene.time().unscaledTime + s.seconds;
                    phase_ = 1;
                }
                // The small slack lets a wait end on the intended frame when summed frame times
                // fall a rounding error short. A wait of 0 passes at once.
                if (scene.time().unscaledTime + 1e-9 >= waitUntil_) {
                    phase_ = 0;
                    ++index_;
                    continue;
                }
                return;
        }
    }
}

// Without a camera or a hit, the result carries only the screen position and no object, which
// Process treats as pointing at nothing.
PointerHit Input::Cast(const Vec2& screen) const {
    PointerHit out;
    out.screen = screen;
    Camera* cam = scene_.MainCamera();
    if (!cam) return out;
    Ray ray = cam->ScreenPointToRay(screen);
    RaycastHit hit;
    if (!scene_.physics().Raycast(ray.origin, ray.direction, hit) || !hit.collider) return out;
    out.hit = true;
    // Slides the hit back along the ray to the z = 0 plane, which is exact when direction.z is 1:
    // a hit at (2, 3, -0.5) with direction (0, 0, 1) gives (2, 3, 0). The next line clears any
    // rounding left in z.
    out.board = hit.point - ray.direction * hit.point.z;
    out.board.z = 0;
    out.object = Ref<SceneObject>(hit.collider->ObjPtr());
    return out;
}

// Works on a list of Refs taken beforehand, because a handler may add or remove components and
// upset a loop over the live list. Each one is checked just before its call, so a component that
// an earlier handler destroyed or disabled is skipped.
template <class F>
void Input::ForEach(SceneObject* o, F f) {
    if (!o) return;
    std::vector<Ref<Component>> comps;
    for (auto& c : o->Components()) comps.emplace_back(c.get());
    for (auto& r : comps)
        if (auto* c = r.get(); c && c->IsActiveAndEnabled()) f(*c);
}

bool Input::KeyPressed(const std::string& key) const {
    for (const KeyPress& k : keys_)
        if (k.key == key) return true;
    return false;
}

// Keeps each key in the list at most once, so repeated reports of a held key need only one
// release. Releasing a key that is not held does nothing.
void Input::SetKeyHeld(const std::string& key, bool held) {
    auto it = std::find(held_.begin(), held_.end(), key);
    if (held && it == held_.end()) held_.push_back(key);
    if (!held && it != held_.end()) held_.erase(it);
}

bool Input::KeyHeld(const std::string& key) const { return std::find(held_.begin(), held_.end(), key) != held_.end(); }

// Order matters here: the script writes the pointer before the button is compared, and hover is
// settled before the press, whose target is the object hovered now.
void Input::Process() {
    keys_.clear();
    // Keys gathered since the last call become this frame's, and the emptied list collects the
    // next ones. KeyPressed thus sees a key for one frame only; scripted keys are added after
    // these.
    keys_.swap(pendingKeys_);
    if (script) script->Next(scene_, pointer, keys_);
    prevDown_ = lastDown_;
    lastDown_ = pointer.down;
    // Button states up, down, down, up over four frames give `pressed` on the second and
    // `released` on the fourth.
    bool pressed = pointer.down && !prevDown_;
    bool released = !pointer.down && prevDown_;
    const Vec2 pos = pointer.position;

    hit_ = Cast(pos);
    // Hover (not while a UI press is held).
    SceneObject* over = (pointer.present && !uiPress_) ? hit_.object.get() : nullptr;
    // The old object is left before the new one is entered. OnPointerOver starts on the frame
    // after OnPointerEnter, as a change of object takes the first branch.
    if (over != hovered_.get()) {
        ForEach(hovered_.get(), [](Component& c) { c.OnPointerExit(); });
        hovered_ = Ref<SceneObject>(over);
        ForEach(over, [](Component& c) { c.OnPointerEnter(); });
    } else {
        ForEach(over, [](Component& c) { c.OnPointerOver(); });
    }

    if (pressed) {
        // The UI is asked first, and a true answer keeps the whole press, drag and release away
        // from scene objects.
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
            // Goes to the object first pressed, even when the pointer has since left it. Drag
            // begins the frame after the press, because the press branch returns.
            ForEach(pressed_.get(), [](Component& c) { c.OnPointerDrag(); });
        }
        return;
    }
    if (released) {
        if (uiPress_) {
            if (ui_) ui_(PointerPhase::Up, pos);
            uiPress_ = false;
            return;
        }
        SceneObject* p = pressed_.get();
        // Cleared before the handlers run, so the press is already over by the time they are
        // called.
        pressed_.reset();
        ForEach(p, [](Component& c) { c.OnPointerUp(); });
        // Counts as a click only when released over the object that was pressed: press A, slide to
        // B and let go, and A gets OnPointerUp alone.
        if (p && p == over) ForEach(p, [](Component& c) { c.OnPointerUpAsButton(); });
        return;
    }
    // Reached only with the button up on this frame and the last, so the UI gets no hover call on
    // the frame of a release.
    if (ui_ && pointer.present) ui_(PointerPhase::Hover, pos);
}

}  // namespace td
