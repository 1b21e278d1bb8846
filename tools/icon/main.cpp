// trackdraw-icon: draws the application icon with the game's own shapes and
// palette (board, a road with one corner, the two stations, a train) at
// each size given, as transparent PNGs: OUT_DIR/<N>x<N>/apps/trackdraw.png.
//
// usage: trackdraw-icon OUT_DIR SIZE...
//
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "base/log.h"
#include "files/output.h"
#include "platform/app_icon.h"

namespace td {
namespace {
namespace fs = std::filesystem;

bool WriteIcon(const fs::path& out, int n) {
    const auto icon = DrawAppIcon(n);
    if (!icon) return false;
    const std::vector<unsigned char>& rgba = icon->rgba;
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
    // Every size is checked before any is drawn: a refused list draws nothing.
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool digits = !arg.empty() && arg.size() <= 4 && arg.find_first_not_of("0123456789") == std::string::npos;
        const int n = digits ? std::stoi(arg) : 0;
        if (n < 8 || n > 1024) {
            std::cerr << "trackdraw-icon: size \"" << td::LogSafe(arg) << "\" is not a whole number from 8 to 1024\n";
            return 2;
        }
        sizes.push_back(n);
    }
    for (const int n : sizes) {
        const auto out = dir / (std::to_string(n) + "x" + std::to_string(n)) / "apps" / "trackdraw.png";
        if (!td::WriteIcon(out, n)) {
            std::cerr << "trackdraw-icon: cannot draw " << out.string() << "\n";
            return 2;
        }
    }
    return 0;
}
