// Headless drawing: shapes land where asked, blend, text draws, PNGs decode.
#include <gtest/gtest.h>
#include <imgui.h>
#include <stb_image.h>
#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

#include "base/log.h"
#include "platform/gfx.h"
#include "platform/imgui_backend.h"

namespace td {
namespace {

constexpr Color kBg{0, 0, 0, 1};
constexpr Color kRed{1, 0, 0, 1};
constexpr Color kGreen{0, 1, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};
constexpr Color kWhite{1, 1, 1, 1};

struct Rgb {
    int r, g, b;
};

Rgb At(const Image8& img, int x, int y) {
    auto p = img.At(x, y);
    return {p[0], p[1], p[2]};
}

bool Near(Rgb a, Rgb b, int tol = 3) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

std::string Str(Rgb c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// Pixels in `box` that differ from the background.
int Inked(const Image8& img, PixelRect box) {
    int n = 0;
    for (int y = int(box.y); y < int(box.y + box.h); ++y)
        for (int x = int(box.x); x < int(box.x + box.w); ++x) {
            Rgb c = At(img, x, y);
            if (c.r + c.g + c.b > 60) ++n;
        }
    return n;
}

// Leftmost / rightmost inked column in a row band.
std::pair<int, int> InkSpan(const Image8& img, int y0, int y1) {
    int lo = img.width, hi = -1;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < img.width; ++x) {
            Rgb c = At(img, x, y);
            if (c.r + c.g + c.b > 60) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
        }
    return {lo, hi};
}

class GfxTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gfx.OpenHeadless(200, 160));
        gfx.Clear(kBg);
    }
    Image8 Read() {
        auto img = gfx.ReadPixels();
        EXPECT_TRUE(img.has_value());
        return img.value_or(Image8{});
    }
    Gfx gfx;
};

TEST_F(GfxTest, HeadlessTargetHasAskedSize) {
    EXPECT_EQ(gfx.OutputSize(), Vec2(200, 160));
    EXPECT_TRUE(gfx.Headless());
    EXPECT_EQ(gfx.WindowToPixel(Vec2(10, 20)), Vec2(10, 20));
}

TEST_F(GfxTest, ShapesFillTheirAreaOnly) {
    gfx.Rect({10, 10, 30, 20}, kRed);
    gfx.Circle({80, 30}, 15, kGreen);
    gfx.Ring({140, 30}, 20, 10, kBlue);
    gfx.RoundedRect({10, 60, 60, 40}, 15, kWhite);
    Vec2 tri[3] = {{100, 60}, {160, 60}, {130, 110}};
    gfx.ConvexPolygon(tri, kRed);
    Vec2 line[3] = {{10, 130}, {100, 130}, {100, 155}};
    gfx.Polyline(line, 6, kGreen);
    Image8 img = Read();

    struct Probe {
        const char* what;
        int x, y;
        Rgb want;
    } probes[] = {
        {"rect inside", 25, 20, {255, 0, 0}},
        {"rect right of", 45, 20, {0, 0, 0}},
        {"circle centre", 80, 30, {0, 255, 0}},
        {"circle near edge", 80, 17, {0, 255, 0}},
        {"circle bounding-box corner", 67, 17, {0, 0, 0}},
        {"ring band", 155, 30, {0, 0, 255}},
        {"ring hole", 140, 30, {0, 0, 0}},
        {"ring outside", 140, 5, {0, 0, 0}},
        {"rounded rect middle", 40, 80, {255, 255, 255}},
        {"rounded rect edge middle", 11, 80, {255, 255, 255}},
        {"rounded rect cut corner", 11, 61, {0, 0, 0}},
        {"triangle inside", 130, 75, {255, 0, 0}},
        {"triangle beside apex", 110, 105, {0, 0, 0}},
        {"line first leg", 50, 130, {0, 255, 0}},
        {"line second leg", 100, 145, {0, 255, 0}},
        {"line corner", 100, 130, {0, 255, 0}},
        {"off line", 50, 140, {0, 0, 0}},
    };
    for (const auto& p : probes) {
        Rgb got = At(img, p.x, p.y);
        EXPECT_TRUE(Near(got, p.want)) << p.what << " at " << p.x << "," << p.y << " is " << Str(got);
    }
}

TEST_F(GfxTest, TranslucentColourBlendsOverWhatIsBelow) {
    gfx.Rect({0, 0, 100, 100}, kBlue);
    gfx.Rect({0, 0, 50, 100}, Color{1, 0, 0, 0.5f});
    gfx.Circle({150, 50}, 20, Color{1, 1, 1, 0.25f});
    Image8 img = Read();
    EXPECT_TRUE(Near(At(img, 25, 50), {128, 0, 127}, 4)) << Str(At(img, 25, 50));
    EXPECT_TRUE(Near(At(img, 75, 50), {0, 0, 255})) << Str(At(img, 75, 50));
    EXPECT_TRUE(Near(At(img, 150, 50), {64, 64, 64}, 4)) << Str(At(img, 150, 50));
}

TEST_F(GfxTest, EdgesGetAPartialFringe) {
    // A circle edge that falls between pixels must leave some in-between values.
    gfx.Circle({100, 80}, 40.3f, kWhite);
    Image8 img = Read();
    int partial = 0;
    for (int x = 100; x < 150; ++x) {
        int v = At(img, x, 80).r;
        if (v > 20 && v < 235) ++partial;
    }
    EXPECT_GE(partial, 1);
    EXPECT_EQ(At(img, 145, 80).r, 0);
}

TEST_F(GfxTest, SoftEdgesRespectTheClip) {
    // The soft edge has its own pixel path: it must clip like the fill.
    gfx.SetClip(PixelRect{0, 0, 100, 160});
    gfx.Circle({100, 80}, 40.3f, kWhite);
    gfx.SetClip(std::nullopt);
    Image8 img = Read();
    EXPECT_EQ(Inked(img, {100, 0, 100, 160}), 0) << "no ink right of the clip edge";
    EXPECT_GT(Inked(img, {55, 40, 45, 80}), 0);
}

TEST_F(GfxTest, BadGeometryIsSkipped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Vec2> none;
    std::vector<Vec2> one{{5, 5}};
    std::vector<Vec2> same{{5, 5}, {5, 5}, {5, 5}};
    std::vector<Vec2> withNan{{nan, 5}, {20, 20}, {nan, nan}};
    std::vector<Vec2> reversal{{10, 10}, {50, 10}, {10, 10}};
    for (const auto* pts : {&none, &one, &same, &withNan, &reversal}) {
        gfx.ConvexPolygon(*pts, kRed);
        gfx.Polyline(*pts, 4, kRed);
        gfx.Polyline(*pts, 4, kRed, true);
    }
    gfx.Circle({50, 50}, 0, kRed);
    gfx.Circle({50, 50}, -3, kRed);
    gfx.Ring({50, 50}, 0, 0, kRed);
    gfx.RoundedRect({10, 10, 0, 0}, 5, kRed);
    gfx.Polyline(reversal, nan, kRed);
    Image8 img = Read();
    EXPECT_TRUE(Near(At(img, 100, 100), {0, 0, 0}));
}

TEST_F(GfxTest, TextDrawsAndAligns) {
    if (!gfx.FontAvailable()) GTEST_SKIP() << "no DejaVu Sans on this machine";
    Vec2 small = gfx.MeasureText("Level 1", 20);
    Vec2 longer = gfx.MeasureText("Level 1 and more", 20);
    Vec2 bigger = gfx.MeasureText("Level 1", 40);
    EXPECT_GT(small.x, 0);
    EXPECT_GT(longer.x, small.x);
    EXPECT_GT(bigger.y, small.y * 1.5f);
    EXPECT_NEAR(gfx.MeasureText("a\nb", 20).y, 2 * gfx.MeasureText("a", 20).y, 0.5f);

    struct Case {
        HAlign h;
        bool (*ok)(int lo, int hi);
    } cases[] = {
        {HAlign::Left, [](int lo, int) { return lo >= 100 && lo < 106; }},
        {HAlign::Center, [](int lo, int hi) { return lo < 100 && hi > 100 && std::abs((lo + hi) / 2 - 100) < 4; }},
        {HAlign::Right, [](int, int hi) { return hi < 100 && hi > 94; }},
    };
    for (const auto& c : cases) {
        gfx.Clear(kBg);
        ASSERT_TRUE(gfx.Text("Wide", {100, 80}, 24, kWhite, c.h, VAlign::Middle));
        Image8 img = Read();
        auto [lo, hi] = InkSpan(img, 60, 100);
        EXPECT_TRUE(c.ok(lo, hi)) << "align " << int(c.h) << " ink " << lo << ".." << hi;
        // Vertically centred on y = 80: ink above and below it.
        EXPECT_GT(Inked(img, {0, 66, 200, 14}), 0);
        EXPECT_GT(Inked(img, {0, 80, 200, 10}), 0);
        EXPECT_EQ(Inked(img, {0, 0, 200, 55}), 0);
    }
}

TEST_F(GfxTest, TextTakesItsColour) {
    if (!gfx.FontAvailable()) GTEST_SKIP() << "no DejaVu Sans on this machine";
    gfx.Text("MMMM", {10, 10}, 40, kRed, HAlign::Left, VAlign::Top, true);
    Image8 img = Read();
    int red = 0, other = 0;
    for (int y = 10; y < 60; ++y)
        for (int x = 10; x < 150; ++x) {
            Rgb c = At(img, x, y);
            if (c.r > 200 && c.g < 10 && c.b < 10)
                ++red;
            else if (c.g > 10 || c.b > 10)
                ++other;
        }
    EXPECT_GT(red, 100);
    EXPECT_EQ(other, 0);
}

TEST_F(GfxTest, ScaledTextStretchesAboutItsAnchor) {
    if (!gfx.FontAvailable()) GTEST_SKIP() << "no DejaVu Sans on this machine";
    auto width = [&](float scale) {
        gfx.Clear(kBg);
        EXPECT_TRUE(gfx.Text("Next", {100, 80}, 32, kWhite, HAlign::Center, VAlign::Middle, true, 0, scale));
        auto [lo, hi] = InkSpan(Read(), 40, 120);
        EXPECT_NEAR((lo + hi) * 0.5f, 100, 2) << "scale " << scale;
        return hi - lo;
    };
    const int full = width(1);
    EXPECT_NEAR(width(0.5f), full * 0.5f, 3);
    EXPECT_NEAR(width(1.25f), full * 1.25f, 3);
    EXPECT_EQ(width(0), -1 - 200);  // nothing drawn (InkSpan of no ink)
}

TEST_F(GfxTest, TextCacheStaysWithinItsBudget) {
    if (!gfx.FontAvailable()) GTEST_SKIP() << "no DejaVu Sans on this machine";
    // Far more distinct lines than the budget holds: the oldest go, and
    // what is drawn after is still right.
    for (int i = 0; i < 600; ++i) gfx.Text("line number " + std::to_string(i) + " of many", {0, 0}, 40, kWhite);
    EXPECT_LE(gfx.TextCacheBytes(), Gfx::kTextCacheBytes);
    EXPECT_GT(gfx.TextCacheBytes(), Gfx::kTextCacheBytes / 2);
    gfx.Clear(kBg);
    ASSERT_TRUE(gfx.Text("line number 0 of many", {0, 40}, 20, kWhite));
    EXPECT_GT(Inked(Read(), {0, 40, 200, 30}), 50);
}

TEST_F(GfxTest, TextOffTheTargetIsSkippedAndTextAtItsEdgesStillDraws) {
    if (!gfx.FontAvailable()) GTEST_SKIP() << "no DejaVu Sans on this machine";
    struct Case {
        const char* what;
        Vec2 at;
        VAlign v;
        bool shows;
        PixelRect ink;  // where the ink is, when it shows
    } cases[] = {
        {"below the bottom", {10, 161}, VAlign::Top, false, {}},
        {"far above the top", {10, -200}, VAlign::Top, false, {}},
        {"its top rows at the bottom", {10, 150}, VAlign::Top, true, {0, 150, 200, 10}},
        {"its bottom rows at the top", {10, 4}, VAlign::Bottom, true, {0, 0, 200, 4}},
        {"centred on the bottom edge", {10, 160}, VAlign::Middle, true, {0, 145, 200, 15}},
    };
    for (const auto& c : cases) {
        gfx.Clear(kBg);
        const std::size_t before = gfx.TextCacheBytes();
        EXPECT_TRUE(gfx.Text(std::string("Hg ") + c.what, c.at, 24, kWhite, HAlign::Left, c.v)) << c.what;
        const Image8 img = Read();
        EXPECT_EQ(gfx.TextCacheBytes() > before, c.shows) << c.what;
        if (c.shows)
            EXPECT_GT(Inked(img, c.ink), 0) << c.what;
        else
            EXPECT_EQ(Inked(img, {0, 0, 200, 160}), 0) << c.what;
    }
}

TEST_F(GfxTest, MissingFontLogsOnceAndDrawsNothing) {
    LogCapture log;
    gfx.SetFontFiles({"/nonexistent/none.ttf"}, {"/nonexistent/none-bold.ttf"});
    EXPECT_FALSE(gfx.Text("hello", {10, 10}, 20, kWhite));
    EXPECT_FALSE(gfx.Text("hello", {10, 10}, 30, kWhite, HAlign::Left, VAlign::Top, true));
    EXPECT_EQ(gfx.MeasureText("hello", 20), Vec2(0));
    int lines = 0;
    for (const auto& l : log.Lines())
        if (l.find("font") != std::string::npos) ++lines;
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(Inked(Read(), {0, 0, 200, 160}), 0);
}

TEST_F(GfxTest, ScreenshotRoundTripsThroughPng) {
    gfx.Rect({0, 0, 100, 160}, kRed);
    gfx.Circle({150, 80}, 30, Color{0, 0, 1, 0.5f});
    auto file = std::filesystem::path(TD_BIN_DIR) / "test-out" / "gfx_shot.png";
    std::filesystem::remove(file);
    ASSERT_TRUE(gfx.SaveScreenshot(file));
    ASSERT_GT(std::filesystem::file_size(file), 100u);
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load(file.string().c_str(), &w, &h, &n, 4);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 160);
    auto px = [&](int x, int y) {
        return Rgb{data[(y * w + x) * 4], data[(y * w + x) * 4 + 1], data[(y * w + x) * 4 + 2]};
    };
    EXPECT_TRUE(Near(px(50, 80), {255, 0, 0}));
    EXPECT_TRUE(Near(px(150, 80), {0, 0, 128}, 4)) << Str(px(150, 80));
    EXPECT_EQ(data[(80 * w + 150) * 4 + 3], 255);  // written opaque
    stbi_image_free(data);
}

TEST(GfxPng, EveryPixelComesBackExactlyAtAnySize) {
    std::uint32_t seed = 3;
    for (auto [w, h] : {std::pair{1, 1}, {3, 2}, {257, 5}, {7, 300}}) {
        Image8 img{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
        for (auto& b : img.rgba) b = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
        auto file = std::filesystem::path(TD_BIN_DIR) / "test-out" / "gfx_noise.png";
        ASSERT_TRUE(Gfx::WritePng(img, file));
        int rw = 0, rh = 0, n = 0;
        unsigned char* data = stbi_load(file.string().c_str(), &rw, &rh, &n, 4);
        ASSERT_NE(data, nullptr) << w << "x" << h;
        ASSERT_EQ(rw, w);
        ASSERT_EQ(rh, h);
        int wrong = 0;
        for (std::size_t i = 0; i < img.rgba.size(); ++i) wrong += data[i] != (i % 4 == 3 ? 255 : img.rgba[i]);
        EXPECT_EQ(wrong, 0) << w << "x" << h;
        stbi_image_free(data);
    }
}

// The compressed stream of a PNG file, its chunks' checksums checked.
std::string IdatStream(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(d[at])) << 24 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(d[at + 1])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(d[at + 2])) << 8 |
               static_cast<unsigned char>(d[at + 3]);
    };
    std::string idat;
    for (std::size_t at = 8; at + 12 <= d.size();) {
        const std::uint32_t n = u32(at);
        if (at + 12 + n > d.size()) return "bad chunk length";
        const auto* typeAndData = reinterpret_cast<const Bytef*>(d.data() + at + 4);
        if (crc32(0, typeAndData, n + 4) != u32(at + 8 + n)) return "bad chunk crc";
        if (d.compare(at + 4, 4, "IDAT") == 0) idat += d.substr(at + 8, n);
        at += 12 + n;
    }
    return idat;
}

// Flat colour, runs longer than a match, rows that repeat the one above
// (or almost), and rows too long to reach the row above: the encoder's
// matches, checked by an independent decoder and by zlib (which also
// checks the stream's checksum).
TEST(GfxPng, RunsAndRepeatsComeBackExactly) {
    using Fill = std::function<std::array<std::uint8_t, 3>(int x, int y)>;
    const struct {
        const char* name;
        int w, h;
        Fill px;
    } cases[] = {
        {"flat", 540, 40,
         [](int, int) {
             return std::array<std::uint8_t, 3>{237, 242, 230};
         }},
        {"grey runs", 300, 3,
         [](int x, int) {
             return std::array<std::uint8_t, 3>{7, 7, std::uint8_t(x < 100 ? 7 : 8)};
         }},
        {"vertical stripes", 97, 30,
         [](int x, int) {
             return std::array<std::uint8_t, 3>{std::uint8_t(x * 37), 1, 2};
         }},
        {"rows repeat in pairs", 200, 31,
         [](int x, int y) {
             return std::array<std::uint8_t, 3>{std::uint8_t(x * 7 + y / 2), std::uint8_t(x), 9};
         }},
        {"one pixel differs per row", 120, 40,
         [](int x, int y) {
             return std::array<std::uint8_t, 3>{std::uint8_t(x * 13), std::uint8_t(x == y ? 1 : 0), 3};
         }},
        {"blocks", 64, 64,
         [](int x, int y) {
             return std::array<std::uint8_t, 3>{std::uint8_t((x / 8 + y / 8) % 2 * 200), 50, 50};
         }},
        {"longer rows than the window", 11000, 3,
         [](int x, int) {
             return std::array<std::uint8_t, 3>{std::uint8_t(x % 251), std::uint8_t(x / 1000), 0};
         }},
        {"one pixel", 1, 1,
         [](int, int) {
             return std::array<std::uint8_t, 3>{1, 2, 3};
         }},
        {"one column", 1, 50,
         [](int, int y) {
             return std::array<std::uint8_t, 3>{std::uint8_t(y / 10), 0, 0};
         }},
    };
    for (const auto& c : cases) {
        Image8 img{c.w, c.h, std::vector<std::uint8_t>(static_cast<std::size_t>(c.w) * c.h * 4)};
        std::string raw;  // what the stream must inflate to: filter byte 0, then RGB
        for (int y = 0; y < c.h; ++y) {
            raw += '\0';
            for (int x = 0; x < c.w; ++x) {
                auto rgb = c.px(x, y);
                std::copy(rgb.begin(), rgb.end(), &img.rgba[(static_cast<std::size_t>(y) * c.w + x) * 4]);
                raw.append(reinterpret_cast<const char*>(rgb.data()), 3);
            }
        }
        auto file = std::filesystem::path(TD_BIN_DIR) / "test-out" / "gfx_runs.png";
        ASSERT_TRUE(Gfx::WritePng(img, file)) << c.name;
        const std::string idat = IdatStream(file);
        std::string inflated(raw.size() + 1, '\0');
        uLongf n = inflated.size();
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &n, reinterpret_cast<const Bytef*>(idat.data()),
                             idat.size()),
                  Z_OK)
            << c.name << ": " << idat.substr(0, 20);
        inflated.resize(n);
        EXPECT_TRUE(inflated == raw) << c.name;
        int rw = 0, rh = 0, ch = 0;
        unsigned char* data = stbi_load(file.string().c_str(), &rw, &rh, &ch, 4);
        ASSERT_NE(data, nullptr) << c.name;
        int wrong = 0;
        for (std::size_t i = 0; i < img.rgba.size(); ++i) wrong += data[i] != (i % 4 == 3 ? 255 : img.rgba[i]);
        EXPECT_EQ(wrong, 0) << c.name;
        stbi_image_free(data);
        if (std::string(c.name) == "flat") {  // a few bits per run of 258 bytes
            EXPECT_LT(std::filesystem::file_size(file), raw.size() / 50) << c.name;
        }
    }
}

TEST(GfxPng, UnwritablePathFailsWithALogLine) {
    Image8 img{2, 2, std::vector<std::uint8_t>(16, 255)};
    LogCapture log;
    EXPECT_FALSE(Gfx::WritePng(img, "/proc/definitely/not/here.png"));
    EXPECT_TRUE(log.Contains("here.png"));
}

TEST_F(GfxTest, ImGuiDrawsAndTakesOurPointer) {
    ImGuiLayer ui;
    ASSERT_TRUE(ui.Init(gfx));
    bool clicked = false;
    // Frame 1 lays out, 2 presses, 3 releases over the button.
    const struct { bool down; } frames[] = {{false}, {true}, {false}};
    for (const auto& f : frames) {
        gfx.Clear(kBg);
        ui.NewFrame(1 / 60.f, Vec2(40, 40), f.down);
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(150, 100));
        ImGui::Begin("Test", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::SetCursorScreenPos(ImVec2(20, 20));
        if (ImGui::Button("Press", ImVec2(60, 40))) clicked = true;
        ImGui::End();
        ui.Render();
    }
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(ui.WantsPointer());
    Image8 img = Read();
    EXPECT_GT(Inked(img, {10, 10, 150, 100}), 500);
    EXPECT_EQ(Inked(img, {0, 120, 200, 40}), 0);  // clipped to its window
}

}  // namespace
}  // namespace td
