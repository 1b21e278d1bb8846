#include "platform/app_icon.h"

#include <algorithm>

namespace td {
namespace {

Color Hex(unsigned rgb) {
    return Color{((rgb >> 16) & 255) / 255.f, ((rgb >> 8) & 255) / 255.f, (rgb & 255) / 255.f, 1.f};
}

// The picture in a unit square (0..1, y down), scaled to `n` pixels
// (data/trackdraw.svg is the same picture).
void Draw(Gfx& g, float n, Color backdrop) {
    g.Clear(backdrop);
    auto P = [n](float x, float y) { return Vec2(x * n, y * n); };
    const float pad = std::max(1.f, 0.04f * n) / n;  // keeps the corners clear at 16 px
    g.RoundedRect({pad * n, pad * n, (1 - 2 * pad) * n, (1 - 2 * pad) * n}, 0.2f * n, Hex(0xE8EEDF));
    // Road: from the start station up, one corner, across to the end station.
    const Vec2 road[] = {P(0.27f, 0.76f), P(0.27f, 0.34f), P(0.73f, 0.34f)};
    g.Polyline(road, 0.13f * n, Hex(0x3B82F6));
    g.Circle(P(0.27f, 0.34f), 0.065f * n, Hex(0x3B82F6));  // the rounded corner
    // Start station: a filled disc with a light ring.
    g.Circle(P(0.27f, 0.76f), 0.14f * n, Hex(0x1D4ED8));
    g.Circle(P(0.27f, 0.76f), 0.08f * n, Hex(0xDBEAFE));
    // End station: a ring.
    g.Circle(P(0.73f, 0.34f), 0.14f * n, Hex(0x3B82F6));
    g.Circle(P(0.73f, 0.34f), 0.085f * n, Hex(0xFFFFFF));
    g.Circle(P(0.73f, 0.34f), 0.045f * n, Hex(0x3B82F6));
    // Train on the horizontal run, with its lit window.
    g.RoundedRect({0.38f * n, 0.255f * n, 0.22f * n, 0.17f * n}, 0.05f * n, Hex(0x1D4ED8));
    g.RoundedRect({0.50f * n, 0.29f * n, 0.07f * n, 0.07f * n}, 0.015f * n, Hex(0xFDE68A));
}

}  // namespace

std::optional<Image8> DrawAppIcon(int n) {
    if (n < 8 || n > 1024) return std::nullopt;
    // The renderer keeps no alpha worth having, so the icon is drawn over
    // black and over white and the coverage recovered from the difference.
    Gfx g;
    if (!g.OpenHeadless(n, n)) return std::nullopt;
    Draw(g, static_cast<float>(n), Color{0, 0, 0, 1});
    auto black = g.ReadPixels();
    Draw(g, static_cast<float>(n), Color{1, 1, 1, 1});
    auto white = g.ReadPixels();
    if (!black || !white) return std::nullopt;
    Image8 out{n, n, std::vector<std::uint8_t>(static_cast<size_t>(n) * n * 4)};
    for (size_t i = 0; i < out.rgba.size(); i += 4) {
        // Over black a pixel is a*c, over white a*c + (1-a): the difference is 1-a.
        int diff = 0;
        for (int k = 0; k < 3; ++k) diff += white->rgba[i + k] - black->rgba[i + k];
        const int a = std::clamp(255 - diff / 3, 0, 255);
        for (int k = 0; k < 3; ++k)
            out.rgba[i + k] = a ? static_cast<std::uint8_t>(std::min(255, black->rgba[i + k] * 255 / a)) : 0;
        out.rgba[i + 3] = static_cast<std::uint8_t>(a);
    }
    return out;
}

}  // namespace td
