#pragma once
// Whether a train has been started on the current board; the board refuses
// edits while it has.
namespace td {

class GameState {
public:
    static GameState& Instance();

    bool IsRunning() const { return _isRunning; }
    void SetIsRunning(bool running) { _isRunning = running; }

private:
    GameState() = default;
    bool _isRunning = false;
};

}  // namespace td
