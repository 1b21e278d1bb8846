#include "analytics/ab_test_utils.h"

#include <random>

#include "analytics/firebase_manager.h"
#include "files/settings.h"

namespace td {
namespace {

std::function<int()> g_draw;

int DrawAOrB() {
    if (g_draw) return g_draw();
    std::random_device rd;
    return std::uniform_int_distribution<int>(0, 1)(rd);
}

}  // namespace

void ABTestUtils::SetDrawForTesting(std::function<int()> draw) { g_draw = std::move(draw); }

void ABTestUtils::Serialize(FieldReader& r) { r.Field("PrintTrace", PrintTrace); }

void ABTestUtils::Start() {
    _variant = DecideVariant();
    // Every run says which variant this installation plays, so its events can be split by it.
    static constexpr const char* kNames[] = {"A", "B", "C"};
    FirebaseManager::SetUserProperty(variantName, kNames[static_cast<int>(_variant)]);
}

Variant ABTestUtils::DecideVariant() {
    Settings& s = Settings::Current();
    if (!s.HasKey(variantName)) {
        const Variant drawn = DrawAOrB() == 1 ? Variant::B : Variant::A;
        s.SetInt(variantName, static_cast<int>(drawn));
        s.Save();
        return drawn;
    }
    const int stored = s.GetInt(variantName, 0);
    if (stored < static_cast<int>(Variant::A) || stored > static_cast<int>(Variant::C)) {
        // Kept as stored (never rewritten); this run uses A.
        Log::Warn("ab test: stored \"variant_name\" " + std::to_string(stored) + " is no variant; using A");
        return Variant::A;
    }
    return static_cast<Variant>(stored);
}

}  // namespace td
