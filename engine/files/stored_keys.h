#pragma once
// The keys of settings.json the program stores, one constant each, so that
// the writer and every reader spell a key the same way. Keys that belong to
// one outside service sit beside it (services/sdk/*.h, "language" in
// core/i18n.h).

namespace td::keys {

// Window and drawing (the platform).
inline constexpr const char* kWindowX = "window_x";
inline constexpr const char* kWindowY = "window_y";
inline constexpr const char* kWindowW = "window_w";
inline constexpr const char* kWindowH = "window_h";
inline constexpr const char* kFullscreen = "fullscreen";
inline constexpr const char* kFontPath = "font_path";
// The player's choices in the settings menu.
inline constexpr const char* kSound = "sound";
inline constexpr const char* kVolume = "volume";
inline constexpr const char* kTrainSpeed = "train_speed";
inline constexpr const char* kReducedMotion = "reduced_motion";
inline constexpr const char* kPathGlyphs = "path_glyphs";
// Progress: the stage counter.
inline constexpr const char* kStage = "stage_key";
// Analytics and ads.
inline constexpr const char* kFirstHappenTime = "first_happen_time";
inline constexpr const char* kCampaign = "campaign";
inline constexpr const char* kSource = "source";
inline constexpr const char* kMedium = "medium";
inline constexpr const char* kAdRemoved = "adremoved";

}  // namespace td::keys
