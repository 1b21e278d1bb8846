#pragma once
// Hints: the first-step hint on the first play, and the start hint just
// below the next start station whenever the board becomes ready.
#include <string>
#include <vector>

#include "base/math.h"
#include "scene/object.h"

namespace td {

class TutorialManager : public Component {
public:
    std::vector<std::string> StepTips;  // hint templates: [0] first step, [1] start hint
    Ref<SceneObject> tips;
    int step = 1;
    int firstStepLevel = 1;  // the level (number) that teaches the first step
    // Screen parts the start hint must not be drawn under (the buttons
    // under the board): it goes above its station instead.
    std::vector<Ref<SceneObject>> keepClear;

    // On each board laid out: the first-step hint on its own level until
    // the tutorial is done, and nowhere else.
    void SetActiveTutorial(bool value);
    void ShowTips(int stepIndex);
    void ShowTips(const Vec3& worldPosition);
    void HideTips();

    // A window resized under the start hint: placed again for the new size.
    void Update() override;
    void Serialize(FieldReader& r) override;

private:
    SceneObject* MakeTip(size_t index);
    void RemoveTip();
    bool Clear(SceneObject& tip) const;
    static void PointUp(SceneObject& tip);
    void PlaceStartTip(const Vec3& station);
    Vec3 startAt_{0};
    int placedW_ = 0, placedH_ = 0;
};

// Widens the main camera on screens narrower than the authored view.
class ScreenAdaptor : public Component {
public:
    float minWith = 5.3f;
    void Start() override;
    // Desktop windows can be resized: keep the board fitted then too.
    void Update() override;
    void Serialize(FieldReader& r) override;

private:
    void Fit();
    float authoredSize_ = -1;
    int lastW_ = 0, lastH_ = 0;
};

}  // namespace td
