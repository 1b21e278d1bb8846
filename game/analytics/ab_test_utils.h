#pragma once
// A stable A/B variant per installation, drawn at the first start and stored.
#include <functional>

#include "core/singleton.h"

namespace td {

enum class Variant { A = 0, B = 1, C = 2 };

class ABTestUtils : public SingletonComponent<ABTestUtils> {
public:
    static constexpr const char* variantName = "variant_name";

    Variant variant() const { return _variant; }

    // Replaces the base's first-start step: the variant is fixed here.
    void Start() override;
    void Serialize(FieldReader& r) override;

    // Test seam: `draw` replaces the uniform draw from {0, 1} (empty restores it).
    static void SetDrawForTesting(std::function<int()> draw);

private:
    static Variant DecideVariant();
    Variant _variant = Variant::A;
};

}  // namespace td
