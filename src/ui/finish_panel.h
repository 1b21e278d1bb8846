#pragma once
// The level-complete panel: fades and bounces in, and on the next button
// plays its exit before asking for the next level.
#include "engine/event.h"
#include "engine/math.h"
#include "engine/object.h"

namespace td {

class Text;

class FinishPanel : public Component {
public:
    Ref<SceneObject> Next;  // the next button
    Ref<Text> Tips;         // the completion text
    Event<> OnNextLevel;

    void SetLevel(int level);  // "Level {0} Completed!"
    void Show();
    void Hide();
    void NextLevel() { Hide(); }  // bound to the next button

    void Serialize(FieldReader& r) override;

private:
    void TakeAuthoredLook();
    bool lookTaken_ = false;
    float authoredAlpha_ = 1.f;
    Vec3 authoredScale_{1.f};
};

}  // namespace td
