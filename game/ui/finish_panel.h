#pragma once
// The level-complete panel: fades and bounces in with the level's medal,
// time, edits and best time, and offers Replay, Levels and Next. Next plays
// the exit before asking for the next level.
#include <vector>

#include "base/event.h"
#include "base/math.h"
#include "scene/object.h"

namespace td {

class Text;

class FinishPanel : public Component {
public:
    Ref<SceneObject> Next;  // the next button
    Ref<Text> Tips;         // the completion text
    // Bounce in with the next button.
    std::vector<Ref<SceneObject>> buttons;
    Ref<SceneObject> medal;
    Ref<Text> timeText, editsText, bestText;
    Event<> OnNextLevel;
    Event<> OnReplay;
    Event<> OnLevels;
    Event<> OnWatch;

    void SetLevel(int level);  // "Level {0} Completed!"
    // The run's figures; `newBest` marks a time better than any before.
    void SetResult(int ms, int edits, int bestMs, bool newBest);
    void Show();
    void Hide();
    // Gone at once with its authored look back (another board is laid out).
    void Dismiss();
    void NextLevel() { Hide(); }  // bound to the next button
    void Replay() { OnReplay(); }
    void Levels() { OnLevels(); }
    void Watch() { OnWatch(); }

    void Serialize(FieldReader& r) override;

private:
    void TakeAuthoredLook();
    void StopAnimations();
    std::vector<SceneObject*> Bouncing() const;
    std::vector<Text*> Texts() const;
    Vec3 AuthoredScale(const SceneObject* o) const;
    void NextShrunk();  // the exit's end with a next button: its size back, then Leave
    void Leave();       // hidden, then asks for the next level
    bool lookTaken_ = false;
    float authoredAlpha_ = 1.f;
    Vec3 authoredScale_{1.f};
    std::vector<std::pair<Ref<SceneObject>, Vec3>> authoredScales_;
};

}  // namespace td
