#pragma once
// Whether a train has been started on the current board (the board refuses
// edits while it has), and the one game-time scale: paused, or the train
// speed setting times fast-forward.
namespace td {

// One per scene context: a board built off screen has a running flag and a
// clock of its own.
class GameState {
public:
    static GameState& Instance();  // the running scene's
    static GameState* MakeForContext() { return new GameState(); }

    bool IsRunning() const { return _isRunning; }
    void SetIsRunning(bool running) { _isRunning = running; }

    static constexpr float kFastForward = 3.f;
    // Game time stands while any reason holds it.
    enum class Hold { Ad = 1, Menu = 2, Focus = 4 };
    // Each setter writes the product into the game clock's time scale.
    void SetPaused(Hold reason, bool on);
    void SetPaused(bool paused) { SetPaused(Hold::Ad, paused); }  // an ad covers the game
    bool Paused() const { return paused_ != 0; }
    bool PausedFor(Hold reason) const { return (paused_ & static_cast<int>(reason)) != 0; }
    void SetSpeedSetting(float speed);
    void SetFastForward(bool on);
    bool FastForward() const { return fastForward_; }
    float SpeedSetting() const { return speedSetting_; }
    float TimeScale() const;
    // Writes the scale into the running scene's clock (a new scene starts at 1).
    void ApplyTimeScale() const;
    // Back to a fresh start: not paused, speed 1, no fast-forward.
    void ResetClock();

private:
    GameState() = default;
    bool _isRunning = false;
    int paused_ = 0;  // Hold bits
    bool fastForward_ = false;
    float speedSetting_ = 1.f;
};

}  // namespace td
