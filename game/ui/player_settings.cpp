/*
 * Keeps the player's settings of the current scene context, reading them from the stored settings
 * on first use and checking each value on the way in. Change is the path for a new set of values:
 * it replaces those in force, stores and saves them, then has Apply pass them to the audio, the
 * game state and the window. A bad stored value costs a warning and falls back to that setting's
 * default, leaving the others as read.
 */
#include "ui/player_settings.h"

#include <optional>

#include "audio/audio.h"
#include "base/log.h"
#include "core/game_state.h"
#include "files/settings.h"
#include "files/stored_keys.h"
#include "platform/frontend.h"
#include "scene/context.h"

namespace td {
namespace {

// A stored integer, or the default with one line when it is absent-but-wrong.
int ReadChoice(const Settings& s, const char* key, int def, std::initializer_list<int> allowed) {
    // An absent key is normal, as on a first start, and gives the default without a warning.
    if (!s.HasKey(key)) return def;
    // Stands for "not an integer". It is in none of the allowed lists, so a value of the wrong
    // type ends in the same warning as a wrong number.
    constexpr int kNone = -2147483647;
    const int v = s.IsInt(key) ? s.GetInt(key, kNone) : kNone;
    for (int a : allowed)
        if (v == a) return v;
    const std::string shown = s.Shown(key);
    Log::Warn("settings: \"" + std::string(key) + "\" = " + shown + " is not a valid value; using " +
              std::to_string(def));
    return def;
}

// Both ends are allowed. A value outside isn't clamped: a stored volume of 150 gives the default,
// not 100.
int ReadRange(const Settings& s, const char* key, int def, int lo, int hi) {
    if (!s.HasKey(key)) return def;
    constexpr int kNone = -2147483647;
    const int v = s.IsInt(key) ? s.GetInt(key, kNone) : kNone;
    if (v != kNone && v >= lo && v <= hi) return v;
    const std::string shown = s.Shown(key);
    Log::Warn("settings: \"" + std::string(key) + "\" = " + shown + " is outside " + std::to_string(lo) + ".." +
              std::to_string(hi) + "; using " + std::to_string(def));
    return def;
}

// The values in force in one scene context.
struct InForce {
    // Empty until the first Current() and again after ReloadCurrent.
    std::optional<PlayerSettings> values;
    static InForce* MakeForContext() { return new InForce(); }
};

std::optional<PlayerSettings>& Slot() { return Context::Current().Get<InForce>().values; }

}  // namespace

PlayerSettings PlayerSettings::Read(const Settings& s) {
    // d stays untouched as the source of defaults while p is filled.
    PlayerSettings d, p;
    p.sound = ReadChoice(s, keys::kSound, d.sound, {0, 1}) == 1;
    p.volume = ReadRange(s, keys::kVolume, d.volume, 0, 100);
    p.fullscreen = ReadChoice(s, keys::kFullscreen, d.fullscreen, {0, 1}) == 1;
    p.trainSpeed = ReadChoice(s, keys::kTrainSpeed, d.trainSpeed, {1, 2});
    p.reducedMotion = ReadChoice(s, keys::kReducedMotion, d.reducedMotion, {0, 1}) == 1;
    p.pathGlyphs = ReadChoice(s, keys::kPathGlyphs, d.pathGlyphs, {0, 1}) == 1;
    return p;
}

// Stores values unchecked and doesn't save; Change does that. A number outside what Read accepts
// would be dropped at the next read.
void PlayerSettings::Write(Settings& s) const {
    s.SetInt(keys::kSound, sound ? 1 : 0);
    s.SetInt(keys::kVolume, volume);
    s.SetInt(keys::kFullscreen, fullscreen ? 1 : 0);
    s.SetInt(keys::kTrainSpeed, trainSpeed);
    s.SetInt(keys::kReducedMotion, reducedMotion ? 1 : 0);
    s.SetInt(keys::kPathGlyphs, pathGlyphs ? 1 : 0);
}

PlayerSettings& PlayerSettings::Current() {
    auto& slot = Slot();
    if (!slot) slot = Read(Settings::Current());
    return *slot;
}

// The next Current() reads the stored settings again. References taken from Current() before this
// no longer point to a live value.
void PlayerSettings::ReloadCurrent() { Slot().reset(); }

void PlayerSettings::Change(const PlayerSettings& p) {
    // Comes first because Apply reads Current() and not p.
    Current() = p;
    p.Write(Settings::Current());
    Settings::Current().Save();
    Apply();
}

void PlayerSettings::Apply() {
    const PlayerSettings& p = Current();
    // Audio and the window hook may be absent, and are then skipped.
    if (AudioSystem* a = AudioSystem::Current()) a->SetMasterGain(p.Gain());
    GameState::Instance().SetSpeedSetting(static_cast<float>(p.trainSpeed));
    if (WindowHooks::setFullscreen) WindowHooks::setFullscreen(p.fullscreen);
}

}  // namespace td
