#pragma once
// Runs the game scene from level to level: lays out the current level,
// shows its title, celebrates completion and lays out the next level on
// the same board.
#include "engine/object.h"

namespace td {

class LevelEntity;
enum class NotReady;
class Text;
class InstructionBottom;
class ParticleSystem;
class FinishPanel;

class LevelManager : public Component {
public:
    Ref<LevelEntity> levelEntity;
    Ref<Text> title;
    Ref<InstructionBottom> bottom;
    Ref<ParticleSystem> WinEffect;
    Ref<FinishPanel> finishPanel;

    void HandleReady(bool ready);
    void HandleRefused(NotReady why);
    void HandleFinish();
    void NextLevel();

    void Awake() override;
    void Serialize(FieldReader& r) override;

private:
    void SetTitle();
    void ReportStart();
};

}  // namespace td
