// Arbitrary bytes as the font file a player's "font_path" names, drawn as
// the game draws its text: faces of several sizes, regular and bold, and
// lines measured. A file that cannot be used is one line naming it, once,
// and the usual font then draws; one that opens must draw and measure.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/log.h"
#include "files/settings.h"
#include "files/stored_keys.h"
#include "platform/gfx.h"

namespace {

int g_fontPathLines = 0;
int g_linesRefused = 0;

void Sink(td::LogLevel, const std::string& line) {
    if (line.find_first_of("\r\n") != std::string::npos) std::abort();
    if (line.find("font_path") != std::string::npos) ++g_fontPathLines;
    if (line.find("not drawn") != std::string::npos) ++g_linesRefused;
}

td::Gfx* g_gfx = nullptr;
td::Settings g_settings;
std::filesystem::path g_file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    td::Log::SetSink(Sink);
    td::Settings::SetCurrent(&g_settings);
    const char* tmp = std::getenv("TMPDIR");
    g_file = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / ("fuzz_font_" + std::to_string(::getpid()) + ".ttf");
    g_settings.SetString(td::keys::kFontPath, g_file.string());
    g_gfx = new td::Gfx();
    if (!g_gfx->OpenHeadless(160, 90)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (std::FILE* f = std::fopen(g_file.c_str(), "wb")) {
        if (size && std::fwrite(data, 1, size, f) != size) std::abort();
        std::fclose(f);
    } else {
        std::abort();
    }
    td::Gfx& gfx = *g_gfx;
    gfx.SetFontFiles({}, {});  // fonts found again: from "font_path" first
    g_fontPathLines = 0;
    g_linesRefused = 0;
    bool drawn = false;
    for (float px : {9.f, 23.f, 61.f}) {
        drawn |= gfx.Text("Level 1 0:09,7", {2, 2}, px, td::Color{1, 1, 1, 1});
        drawn |= gfx.Text("Hint Ü", {2, 40}, px, td::Color{1, 1, 1, 1}, td::HAlign::Left, td::VAlign::Top, true);
        const td::Vec2 m = gfx.MeasureText("Level 1", px);
        if (!std::isfinite(m.x) || !std::isfinite(m.y) || m.x < 0 || m.y < 0) std::abort();
    }
    if (g_fontPathLines > 1) std::abort();  // one line however many faces and sizes
    // With or without the player's file, some font draws (the usual one is
    // installed here), unless a line was refused as too large, with its line.
    if (!drawn && g_linesRefused == 0) std::abort();
    return 0;
}
