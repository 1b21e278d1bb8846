#pragma once
// What a scene's code reaches besides the scene itself: the player's
// settings, the sound system, the screen it is shown on, whether its events
// go out, and the state the layers above keep per scene (one object of each
// type, made on first use).
// A scene uses the process's context unless it is given one of its own, so
// two scenes live side by side in one process without touching each
// other's state: a board pictured off screen, or a test's scene.
#include <memory>
#include <typeindex>
#include <unordered_map>

#include "base/math.h"

namespace td {

// The screen a scene is laid out for, in pixels.
struct ScreenMetrics {
    int width = 540;
    int height = 960;
    float dpi = 96.f;
    // Safe area (x, y, w, h); the full screen on desktops.
    Vec4 safeArea{0, 0, 540, 960};
};

class Settings;
class AudioSystem;

class Context {
public:
    Context() = default;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // The program's: what scenes use unless given their own.
    static Context& Process();
    // The running scene's (the last constructed one still alive), else the
    // process's.
    static Context& Current();

    Settings* settings = nullptr;  // null: defaults (Settings::Current())
    AudioSystem* audio = nullptr;  // null: no sound
    bool emitsEvents = true;       // false: this scene's game events reach no one
    ScreenMetrics screen;          // what Screen:: reads and sets

    // The one T of this context, made on first use.
    template <class T>
    T& Get() {
        std::shared_ptr<void>& slot = slots_[std::type_index(typeid(T))];
        if (!slot) slot = std::shared_ptr<T>(T::MakeForContext());
        return *static_cast<T*>(slot.get());
    }
    // Forgets this context's T: the next Get makes a new one.
    template <class T>
    void Drop() {
        slots_.erase(std::type_index(typeid(T)));
    }

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> slots_;
};

}  // namespace td
