#pragma once
// The player's choices on the settings screen, kept in the stored settings
// beside the progress. Reading validates every key: an unknown or
// out-of-range stored value falls back to its default with one log line.
#include <string>

namespace td {

class Settings;

struct PlayerSettings {
    bool sound = true;
    int volume = 80;  // percent, 0..100
    bool fullscreen = false;
    int trainSpeed = 1;  // 1 or 2
    bool reducedMotion = false;
    bool pathGlyphs = true;

    bool operator==(const PlayerSettings&) const = default;

    static PlayerSettings Read(const Settings& s);
    void Write(Settings& s) const;

    // The values in force in the running scene's context (read once from
    // Settings::Current(), then kept).
    static PlayerSettings& Current();
    // Reads them again on next use.
    static void ReloadCurrent();
    // Stores `p`, makes it current and applies it at once.
    static void Change(const PlayerSettings& p);
    // Applies the current values: audio gain, train speed, full screen.
    static void Apply();

    // Master gain the audio layer gets: 0 when sound is off.
    float Gain() const { return sound ? static_cast<float>(volume) / 100.f : 0.f; }
};

}  // namespace td
