// trackdraw-icon: draws the application icon with the game's own shapes and
// palette (board, a road with one corner, the two stations, a train) at
// each size given, as transparent PNGs: OUT_DIR/<N>x<N>/apps/trackdraw.png.
//
// usage: trackdraw-icon OUT_DIR SIZE...
//
// The renderer has no alpha channel worth keeping, so each icon is drawn
// twice, over black and over white, and the coverage is recovered from the
// difference.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "files/output.h"
#include "platform/gfx.h"

namespace td {
namespace {
namespace fs = std::filesystem;

Color Hex(unsigned rgb) {
    return Color{((rgb >> 16) & 255) / 255.f, ((rgb >> 8) & 255) / 255.f, (rgb & 255) / 255.f, 1.f};
}

// The picture in a unit square (0..1, y down), scaled to `n` pixels.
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

bool WriteIcon(const fs::path& out, int n) {
    Gfx g;
    if (!g.OpenHeadless(n, n)) return false;
    Draw(g, static_cast<float>(n), Color{0, 0, 0, 1});
    auto black = g.ReadPixels();
    Draw(g, static_cast<float>(n), Color{1, 1, 1, 1});
    auto white = g.ReadPixels();
    if (!black || !white) return false;
    std::vector<unsigned char> rgba(static_cast<size_t>(n) * n * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        // Over black a pixel is a*c, over white a*c + (1-a): the difference is 1-a.
        int diff = 0;
        for (int k = 0; k < 3; ++k) diff += white->rgba[i + k] - black->rgba[i + k];
        const int a = std::clamp(255 - diff / 3, 0, 255);
        for (int k = 0; k < 3; ++k)
            rgba[i + k] = a ? static_cast<unsigned char>(std::min(255, black->rgba[i + k] * 255 / a)) : 0;
        rgba[i + 3] = static_cast<unsigned char>(a);
    }
    std::string png;
    auto append = [](void* to, void* data, int size) {
        static_cast<std::string*>(to)->append(static_cast<const char*>(data), static_cast<size_t>(size));
    };
    if (stbi_write_png_to_func(append, &png, n, n, 4, rgba.data(), n * 4) == 0) return false;
    OutputOptions opt;
    opt.makeFolders = true;
    opt.streams = false;
    opt.what = "trackdraw-icon";
    std::string error;
    if (WriteOutput(out, png, &error, opt)) return true;
    std::cerr << error << "\n";
    return false;
}

}  // namespace
}  // namespace td

int main(int argc, char** argv) {
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "--help" || first == "-h") {
        std::cout << "usage: trackdraw-icon OUT_DIR SIZE...\n";
        return 0;
    }
    if (first == "--version") {
        std::cout << "trackdraw-icon " << TD_VERSION << "\n";
        return 0;
    }
    if (argc < 3) {
        std::cerr << "usage: trackdraw-icon OUT_DIR SIZE...\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    for (int i = 2; i < argc; ++i) {
        const int n = std::atoi(argv[i]);
        if (n < 8 || n > 1024) {
            std::cerr << "trackdraw-icon: size \"" << argv[i] << "\" is not between 8 and 1024\n";
            return 2;
        }
        const auto out = dir / (std::to_string(n) + "x" + std::to_string(n)) / "apps" / "trackdraw.png";
        if (!td::WriteIcon(out, n)) {
            std::cerr << "trackdraw-icon: cannot draw " << out.string() << "\n";
            return 2;
        }
    }
    return 0;
}
