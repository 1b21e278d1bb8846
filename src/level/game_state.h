#pragma once
// Whether a train has been started on the current board (the board refuses
// edits while it has), and the one game-time scale: paused, or the train
// speed setting times fast-forward.
namespace td {

class GameState {
public:
    static GameState& Instance();

    bool IsRunning() const { return _isRunning; }
    void SetIsRunning(bool running) { _isRunning = running; }

    static constexpr float kFastForward = 3.f;
    // Each setter writes the product into the game clock's time scale.
    void SetPaused(bool paused);
    void SetSpeedSetting(float speed);
    void SetFastForward(bool on);
    bool FastForward() const { return fastForward_; }
    float TimeScale() const;

private:
    GameState() = default;
    void ApplyTimeScale() const;
    bool _isRunning = false;
    bool paused_ = false;
    bool fastForward_ = false;
    float speedSetting_ = 1.f;
};

}  // namespace td
