/*
 * Plays keyframed states that move, scale, turn and color scene objects. Serialize reads the named
 * states and their tracks; OnEnable starts the default one, and Update passes the frame time to
 * Advance, which moves time_ and calls Apply. Apply finds each track's target once, samples the
 * track at that time and writes the result to the object. A state that does not loop writes its
 * last frame and then stops, leaving its targets free for other code.
 */
#include "motion/animator.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "draw/canvas.h"
#include "draw/render.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace td {
namespace {

// Times before the first key or after the last hold the end values. Between them upper_bound finds
// the first key later than t: with times 0, 1, 3 and t = 2, i is 2 and u is 0.5, halfway from
// values[1] to values[2]. Where two keys share a time, the later one wins from that time on,
// giving a jump.
Vec4 Sample(const Animator::Track& tr, float t) {
    const auto& ts = tr.times;
    if (ts.empty()) return Vec4(0);
    if (t <= ts.front()) return tr.values.front();
    if (t >= ts.back()) return tr.values.back();
    auto it = std::upper_bound(ts.begin(), ts.end(), t);
    std::size_t i = static_cast<std::size_t>(it - ts.begin());
    float a = ts[i - 1], b = ts[i];
    float u = b > a ? (t - a) / (b - a) : 1.f;
    return glm::mix(tr.values[i - 1], tr.values[i], u);
}

// Arity is how many numbers follow the time in each key. An unknown name returns false and changes
// neither output.
bool ParseProperty(const std::string& s, Animator::Property& p, int& arity) {
    if (s == "position")
        p = Animator::Property::Position, arity = 3;
    else if (s == "scale")
        p = Animator::Property::Scale, arity = 3;
    else if (s == "rotation")
        p = Animator::Property::Rotation, arity = 3;
    else if (s == "color")
        p = Animator::Property::Color, arity = 4;
    else
        return false;
    return true;
}

}  // namespace

// An unknown state leaves the one now playing undisturbed and is logged once per name. Otherwise
// the start is a fraction of the length: 0.25 of a state lasting 2 begins at 0.5. The pose is
// applied at once, without waiting for the next Update. The layer is ignored.
bool Animator::Play(const std::string& state, int /*layer*/, float normalizedTime) {
    auto it = states.find(state);
    if (it == states.end()) {
        if (std::find(warned_.begin(), warned_.end(), state) == warned_.end()) {
            warned_.push_back(state);
            Log::Error("Animator on \"" + Obj().name + "\": no state \"" + state + "\"");
        }
        return false;
    }
    current_ = state;
    time_ = std::clamp(normalizedTime, 0.f, 1.f) * it->second.length;
    playing_ = true;
    Apply(it->second, time_);
    return true;
}

float Animator::NormalizedTime() const {
    auto it = states.find(current_);
    // A state without length has no fraction to give, so it reads 0 while playing and 1 once
    // stopped.
    if (it == states.end() || it->second.length <= 0) return playing_ ? 0.f : 1.f;
    return time_ / it->second.length;
}

void Animator::Advance(float dt) {
    if (!playing_) return;
    auto it = states.find(current_);
    // Reached when the states were replaced during play and the current name is no longer among
    // them.
    if (it == states.end()) {
        playing_ = false;
        return;
    }
    State& s = it->second;
    time_ += dt * speed;
    // A looping state of zero length has nothing to wrap by and takes the other branch, which ends
    // it after one frame.
    if (s.loop && s.length > 0) {
        time_ = std::fmod(time_, s.length);
        // fmod keeps the sign, so playing backwards needs this: with length 2, a time of -0.5
        // becomes 1.5.
        if (time_ < 0) time_ += s.length;
    } else if (time_ >= s.length) {
        time_ = s.length;
        playing_ = false;  // last frame written below, then hands off
    }
    Apply(s, time_);
}

void Animator::Apply(State& s, float t) {
    for (auto& tr : s.tracks) {
        // The lookup runs once, even when it fails, so a missing child is logged a single time and
        // its track is then skipped. An empty path means the animator's own object.
        if (!tr.resolved) {
            tr.resolved = true;
            SceneObject* o = tr.path.empty() ? ObjPtr() : Obj().Find(tr.path);
            if (!o) Log::Error("Animator on \"" + Obj().name + "\": no child \"" + tr.path + "\" for a track");
            tr.target = Ref<SceneObject>(o);
        }
        SceneObject* o = tr.target.get();
        if (!o) continue;
        Vec4 v = Sample(tr, t);
        switch (tr.property) {
            case Property::Position: o->localPosition = Vec3(v); break;
            case Property::Scale: o->localScale = Vec3(v); break;
            case Property::Rotation: o->SetLocalEulerAngles(Vec3(v)); break;
            case Property::Color: {
                Color c{v.x, v.y, v.z, v.w};
                // The first component found in this order takes the color: mesh, graphic, line. On
                // a mesh, a material index outside its list writes nothing.
                if (auto* m = o->GetComponent<MeshRenderer>()) {
                    if (tr.material >= 0 && tr.material < static_cast<int>(m->materials.size()))
                        m->materials[static_cast<std::size_t>(tr.material)].color = c;
                } else if (auto* g = o->GetComponent<Graphic>()) {
                    g->color = c;
                } else if (auto* l = o->GetComponent<LineRenderer>()) {
                    l->color = c;
                }
                break;
            }
        }
    }
}

void Animator::OnEnable() {
    if (!defaultState.empty()) Play(defaultState);
}

void Animator::Update() {
    Scene* s = Obj().GetScene();
    // Outside a scene the step is 0, so a playing state holds its time and writes the same pose
    // again.
    Advance(static_cast<float>(s ? s->time().deltaTime : 0.0));
}

void Animator::Serialize(FieldReader& r) {
    r.Field("defaultState", defaultState);
    r.Field("speed", speed);
    const auto* j = r.Raw("states");
    // Without a "states" field the existing states stay; with one they are all replaced.
    if (!j) return;
    if (!j->is_object()) r.Fail("states", "expected an object of named states");
    states.clear();
    for (auto& [name, sj] : j->items()) {
        std::string where = "states." + name;
        if (!sj.is_object()) r.Fail(where, "expected an object");
        State st;
        if (sj.contains("length")) {
            if (!sj["length"].is_number()) r.Fail(where + ".length", "expected a number");
            // A negative length counts as 0.
            st.length = std::max(0.f, sj["length"].get<float>());
        }
        if (sj.contains("loop")) {
            if (!sj["loop"].is_boolean()) r.Fail(where + ".loop", "expected true or false");
            st.loop = sj["loop"].get<bool>();
        }
        const auto tj = sj.find("tracks");
        if (tj != sj.end()) {
            if (!tj->is_array()) r.Fail(where + ".tracks", "expected a list");
            for (std::size_t i = 0; i < tj->size(); ++i) {
                const auto& t = (*tj)[i];
                std::string tw = where + ".tracks[" + std::to_string(i) + "]";
                if (!t.is_object()) r.Fail(tw, "expected an object");
                Track tr;
                int arity = 3;
                if (!t.contains("property") || !t["property"].is_string() ||
                    !ParseProperty(t["property"].get<std::string>(), tr.property, arity))
                    r.Fail(tw + ".property", "expected position, scale, rotation or color");
                if (t.contains("path")) {
                    if (!t["path"].is_string()) r.Fail(tw + ".path", "expected a string");
                    tr.path = t["path"].get<std::string>();
                }
                if (t.contains("material")) {
                    if (!t["material"].is_number_integer()) r.Fail(tw + ".material", "expected an integer");
                    tr.material = t["material"].get<int>();
                }
                // An empty list is refused because Sample would hold a track without keys at zero.
                if (!t.contains("keys") || !t["keys"].is_array() || t["keys"].empty())
                    r.Fail(tw + ".keys", "expected a non-empty list of [time, values...]");
                for (const auto& k : t["keys"]) {
                    // A color key may leave out alpha, so it has 4 or 5 entries; the other
                    // properties need exactly 4.
                    bool ok = k.is_array() &&
                              (k.size() == static_cast<std::size_t>(arity) + 1 || (arity == 4 && k.size() == 4));
                    for (std::size_t e = 0; ok && e < k.size(); ++e) ok = k[e].is_number();
                    if (!ok) r.Fail(tw + ".keys", "each key is [time, " + std::to_string(arity) + " numbers]");
                    float time = k[0].get<float>();
                    // Sample's binary search needs sorted times. Equal times are allowed and make
                    // a jump.
                    if (!tr.times.empty() && time < tr.times.back())
                        r.Fail(tw + ".keys", "key times must not decrease");
                    // The last 1 is the alpha of a color key without one: [0.5, 1, 0, 0] becomes
                    // opaque red at time 0.5. Entry 0 is the time, hence the shift by one in the
                    // loop.
                    Vec4 v(0, 0, 0, 1);
                    for (std::size_t e = 1; e < k.size(); ++e) v[static_cast<int>(e - 1)] = k[e].get<float>();
                    tr.times.push_back(time);
                    tr.values.push_back(v);
                }
                st.tracks.push_back(std::move(tr));
            }
        }
        states.emplace(name, std::move(st));
    }
}

}  // namespace td
