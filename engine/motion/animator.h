#pragma once
// Named animation states defined in the template, each a set of keyframed
// tracks (position, scale, rotation, colour) on this object or a child:
//
//   "states": {"Station_pick": {"length": 0.5, "loop": false, "tracks": [
//       {"path": "", "property": "scale", "keys": [[0, 1,1,1], [0.25, 1.3,1.3,1], [0.5, 1,1,1]]},
//       {"path": "Body", "property": "color", "material": 1, "keys": [[0, 1,1,1,1], [0.5, 1,0,0,1]]}]}}
//
// A key is [time in seconds, values...]; values are interpolated linearly.
// Position, scale and rotation (Euler degrees) are local. Colour goes to a
// mesh material (index "material", default 0), else an Image/Text, else a
// line. A non-looping state writes its last frame once at the end and then
// leaves the properties alone, so code may move the object afterwards.
#include <map>
#include <string>
#include <vector>

#include "scene/object.h"

namespace td {

class Animator : public Component {
public:
    enum class Property { Position, Scale, Rotation, Color };
    struct Track {
        std::string path;  // child path from this object, "" = itself
        Property property = Property::Position;
        int material = 0;
        std::vector<float> times;
        std::vector<Vec4> values;
        Ref<SceneObject> target;  // resolved on first use
        bool resolved = false;
    };
    struct State {
        float length = 1;
        bool loop = false;
        std::vector<Track> tracks;
    };

    std::map<std::string, State> states;
    std::string defaultState;  // played when enabled, if set
    float speed = 1;

    // Plays `state` from `normalizedTime` (0 = the start); a repeated call
    // restarts it. The layer is accepted for callers that name one; there is
    // one layer. Unknown states log once and return false.
    bool Play(const std::string& state, int layer = 0, float normalizedTime = 0);
    void Stop() { playing_ = false; }
    bool IsPlaying() const { return playing_; }
    const std::string& CurrentState() const { return current_; }
    float NormalizedTime() const;
    bool HasState(const std::string& name) const { return states.count(name) != 0; }

    // Advances by `dt` seconds (Update calls it with the scene's delta).
    void Advance(float dt);
    // Parses the "states" JSON; throws TemplateError through `r` on bad input.
    void Serialize(FieldReader& r) override;
    void OnEnable() override;
    void Update() override;

private:
    void Apply(State& s, float t);
    std::string current_;
    float time_ = 0;
    bool playing_ = false;
    std::vector<std::string> warned_;
};

}  // namespace td
