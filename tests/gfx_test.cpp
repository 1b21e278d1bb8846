// Headless drawing: shapes land where asked, blend, text draws, PNGs decode.
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <stb_image.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/log.h"
#include "files/settings.h"
#include "files/stored_keys.h"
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

// The tolerance holds for each channel on its own, not for the sum: with tol 3, (3,3,3) is near
// black and (4,0,0) is not. It leaves room for rounding in the blend.
bool Near(Rgb a, Rgb b, int tol = 3) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

std::string Str(Rgb c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// Pixels in `box` that differ from the background.
int Inked(const Image8& img, PixelRect box) {
    // Takes the background to be black: a pixel counts when its channels add up to more than 60,
    // so (20,20,20) does not and (255,0,0) does. That leaves out faint fringes. The right and
    // bottom edges are excluded, and the box is not clipped to the image, so callers keep it
    // inside.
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
    // Both ends are inclusive. With no ink the start values come back, (width, -1), which gives hi
    // - lo = -201 on the 200-wide target; the scaled text test relies on that.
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
        // ASSERT cannot be used in a function that returns a value, so a failed read is recorded
        // here and an empty image handed on.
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

    // The shapes lie apart, so a probe sees one of them or the background. (80,17) is 13 from the
    // circle's centre, inside its radius of 15, while (67,17) is 13 off both ways, about 18 in
    // all, and outside. In the rounded rectangle (11,61) is about 20 from the corner's arc centre
    // (25,75), beyond the radius of 15. At y = 105 the triangle has narrowed to x 127 to 133, so
    // 110 is clear of it.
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
    // Half red over blue leaves half of each, about 128 and 127. A quarter of white over black is
    // 64. The probe at x = 75 is past the red rectangle and must still be pure blue.
    EXPECT_TRUE(Near(At(img, 25, 50), {128, 0, 127}, 4)) << Str(At(img, 25, 50));
    EXPECT_TRUE(Near(At(img, 75, 50), {0, 0, 255})) << Str(At(img, 75, 50));
    EXPECT_TRUE(Near(At(img, 150, 50), {64, 64, 64}, 4)) << Str(At(img, 150, 50));
}

// A picture of noise in every channel, alpha included (the target as raw pixels).
std::vector<std::uint32_t> Noise(std::size_t n, std::uint32_t seed) {
    // A linear congruential generator whose unsigned arithmetic wraps. Its low bits repeat after
    // short periods, so the shift mixes higher bits into them. The same size and seed give the
    // same picture, which lets two targets start from equal pixels.
    std::vector<std::uint32_t> px(n);
    for (auto& p : px) {
        seed = seed * 1664525u + 1013904223u;
        p = seed ^ (seed >> 13);
    }
    return px;
}

TEST_F(GfxTest, TranslucentShapesOfAnyWidthBlendAsTheSoftwareRendererDoes) {
    // Each channel, alpha included (whose own s is 255), blends s of alpha a
    // over d by the renderer's rule: an upright rectangle as
    // s * a / 255 + d * (255 - a) / 255, triangles as
    // (s * a >> 8) + (d * (255 - a) >> 8); at any run length (the blend goes
    // several pixels at a time).
    const std::vector<std::uint32_t> below = Noise(200 * 160, 7);
    // The order follows the pixel layout from the top byte down: index k sits at shift 24 - 8 * k,
    // so alpha comes first.
    const int s[4] = {255, 230, 51, 140};  // alpha, red, green, blue
    for (const bool rect : {true, false})
        for (int alpha : {1, 64, 128, 200, 254})
            for (int w = 1; w <= 19; ++w) {
                // Put back before each draw, so the shape is blended exactly once over known
                // pixels.
                ASSERT_TRUE(gfx.CopyTargetFrom(below));
                const Color c{s[1] / 255.f, s[2] / 255.f, s[3] / 255.f, alpha / 255.f};
                // The start moves with the width, so both the length of the run and the column it
                // begins at vary. Width 1 covers column 4; width 19 covers 22 to 40, still inside
                // the 45 columns compared below.
                const float x0 = static_cast<float>(3 + w), x1 = x0 + static_cast<float>(w);
                if (rect) {
                    gfx.Rect({x0, 10, x1 - x0, 3}, c);
                } else {  // the same pixels as two triangles
                    // The triangles share the diagonal from (x0,10) to (x1,13); a pixel on it must
                    // be blended once, or it would not match the wanted value.
                    const Vec2 tris[6] = {{x0, 10}, {x1, 10}, {x1, 13}, {x0, 10}, {x1, 13}, {x0, 13}};
                    gfx.Triangles(tris, c);
                }
                std::vector<std::uint32_t> got;
                ASSERT_TRUE(gfx.CopyTargetTo(got));
                // Rows 9 and 13 lie just outside the filled rows 10 to 12, so ink that spills over
                // is caught too.
                for (int y = 9; y <= 13; ++y)
                    for (int x = 0; x < 45; ++x) {
                        const std::size_t i = static_cast<std::size_t>(y) * 200 + x;
                        std::uint32_t want = below[i];
                        if (y >= 10 && y < 13 && x >= 3 + w && x < 3 + 2 * w) {
                            want = 0;
                            for (int k = 0; k < 4; ++k) {
                                const std::uint32_t d = (below[i] >> (24 - 8 * k)) & 0xff;
                                // The two rules round differently: s = 255, alpha = 128 and d =
                                // 100 give 128 + 49 = 177 for the rectangle and 127 + 49 = 176 for
                                // triangles. Neither sum can pass 255, so a channel does not carry
                                // into the next when the bytes are put together.
                                const std::uint32_t v = rect ? s[k] * alpha / 255 + d * (255 - alpha) / 255
                                                             : ((s[k] * alpha) >> 8) + ((d * (255 - alpha)) >> 8);
                                want |= v << (24 - 8 * k);
                            }
                        }
                        ASSERT_EQ(got[i], want) << (rect ? "rectangle" : "triangles") << ", alpha " << alpha
                                                << ", run of " << w << ", at " << x << "," << y;
                    }
            }
}

TEST_F(GfxTest, AConvexShapeCoversExactlyThePixelsOfItsTriangles) {
    // Filled a run a row, a shape must look as its triangles drawn one by one
    // do: the same pixels, blended once each, on and off the clip.
    auto circle = [](Vec2 c, float r, int n) {
        std::vector<Vec2> p;
        for (int i = 0; i < n; ++i)
            p.push_back(c + Vec2(std::cos(6.2831853f * i / n), std::sin(6.2831853f * i / n)) * r);
        return p;
    };
    auto rect = [](Vec2 c, Vec2 half, float deg) {
        const float a = deg * 0.0174532925f;
        // u and v are the rectangle's own axes, at right angles and of length 1, so half gives the
        // distances from the centre to its sides at any turn.
        const Vec2 u(std::cos(a), std::sin(a)), v(-std::sin(a), std::cos(a));
        return std::vector<Vec2>{c - u * half.x - v * half.y, c + u * half.x - v * half.y, c + u * half.x + v * half.y,
                                 c - u * half.x + v * half.y};
    };
    auto rounded = [](PixelRect r, float rad) {
        std::vector<Vec2> p;
        const Vec2 centres[4] = {{r.x + r.w - rad, r.y + r.h - rad},
                                 {r.x + rad, r.y + r.h - rad},
                                 {r.x + rad, r.y + rad},
                                 {r.x + r.w - rad, r.y + rad}};
        // Quarter k turns about centre k from k * 90 to (k + 1) * 90 degrees in six points, 24 in
        // all. The centres are listed in that same angular order, starting at the corner with the
        // largest x and y, which keeps the outline convex; another order would make it cross
        // itself.
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i <= 5; ++i) {
                const float a = (k + i / 5.f) * 1.5707963f;
                p.push_back(centres[k] + Vec2(std::cos(a), std::sin(a)) * rad);
            }
        return p;
    };
    const std::vector<std::pair<const char*, std::vector<Vec2>>> shapes = {
        {"triangle", {{20.3f, 10.7f}, {150.2f, 40.1f}, {60.5f, 140.9f}}},
        {"circle r=40", circle({100.4f, 80.6f}, 40.3f, 42)},
        {"circle r=7.3", circle({33.5f, 41.2f}, 7.3f, 8)},
        {"circle r=2.6", circle({40.7f, 100.1f}, 2.6f, 8)},
        {"circle r=0.8", circle({50.5f, 50.5f}, 0.8f, 8)},
        {"square", rect({100, 80}, {30, 20}, 0)},
        {"rect turned 13 degrees", rect({90.2f, 70.7f}, {60, 25}, 13)},
        {"rect turned 45 degrees", rect({100, 80}, {50, 50}, 45)},
        {"a sliver", {{5.5f, 5.5f}, {190.2f, 150.3f}, {189.4f, 151.6f}, {4.6f, 6.8f}}},
        {"rounded card", rounded({15.3f, 22.8f, 160, 110}, 18)},
        {"past every edge", rect({100, 80}, {140, 120}, 30)},
        {"far outside", rect({-500, 80}, {40, 40}, 10)},
    };
    const std::vector<std::uint32_t> below = Noise(200 * 160, 11);
    for (const auto& [name, pts] : shapes)
        for (const Color c : {Color{0.2f, 0.6f, 0.9f, 1}, Color{0.9f, 0.3f, 0.1f, 0.45f}})
            for (const bool clipped : {false, true}) {
                SCOPED_TRACE(std::string(name) + (c.a < 1 ? ", translucent" : ", opaque") +
                             (clipped ? ", clipped" : ""));
                const std::optional<PixelRect> clip =
                    clipped ? std::optional<PixelRect>(PixelRect{30, 20, 100, 90}) : std::nullopt;
                ASSERT_TRUE(gfx.CopyTargetFrom(below));
                // This clip stays set until both drawings are done, so the runs and the triangles
                // are cut by the same rectangle.
                gfx.SetClip(clip);
                gfx.ConvexPolygon(pts, c, false);
                std::vector<std::uint32_t> runs, tris;
                ASSERT_TRUE(gfx.CopyTargetTo(runs));
                // The same corners as triangles, zig-zag between the ends.
                std::vector<Vec2> q = pts;
                // Twice the signed area by the shoelace sum; its sign tells which way round the
                // corners go. (0,0), (10,0), (0,10) gives 100. A negative sum reverses the copy,
                // so the triangles are cut from one winding whichever way the shape was listed.
                float area = 0;
                for (std::size_t i = 0; i < q.size(); ++i)
                    area += q[i].x * q[(i + 1) % q.size()].y - q[(i + 1) % q.size()].x * q[i].y;
                if (area < 0) std::reverse(q.begin(), q.end());
                const SDL_Color sc{
                    static_cast<Uint8>(std::lround(c.r * 255)), static_cast<Uint8>(std::lround(c.g * 255)),
                    static_cast<Uint8>(std::lround(c.b * 255)), static_cast<Uint8>(std::lround(c.a * 255))};
                std::vector<SDL_Vertex> v;
                for (const Vec2& p : q) v.push_back(SDL_Vertex{SDL_FPoint{p.x, p.y}, sc, SDL_FPoint{0, 0}});
                std::vector<int> idx;
                // Takes a triangle from the low end and the high end in turn until two corners are
                // left, so n corners give n - 2 triangles. Five corners give (0,1,4), (1,3,4) and
                // (1,2,3). Each triangle shares an edge with the one before it, so together they
                // cover the convex shape without overlap.
                int lo = 0, hi = static_cast<int>(q.size()) - 1;
                for (bool fromLo = true; hi - lo >= 2; fromLo = !fromLo)
                    if (fromLo) {
                        idx.insert(idx.end(), {lo, lo + 1, hi});
                        ++lo;
                    } else {
                        idx.insert(idx.end(), {lo, hi - 1, hi});
                        --hi;
                    }
                ASSERT_TRUE(gfx.CopyTargetFrom(below));
                gfx.Geometry(v.data(), static_cast<int>(v.size()), idx.data(), static_cast<int>(idx.size()));
                gfx.SetClip(std::nullopt);
                ASSERT_TRUE(gfx.CopyTargetTo(tris));
                // A translucent upright rectangle blends by the renderer's rule for
                // rectangles, not its triangles': only which pixels changed must agree.
                const bool sameBlend = c.a == 1 || std::string(name) != "square";
                int differ = 0, first = -1, changed = 0;
                for (std::size_t i = 0; i < runs.size(); ++i) {
                    // When the blend rules are not the same, the values cannot be compared; it is
                    // enough that a pixel is changed in both pictures or in neither.
                    const bool off = sameBlend ? runs[i] != tris[i] : (runs[i] != below[i]) != (tris[i] != below[i]);
                    if (off && differ++ == 0) first = static_cast<int>(i);
                    changed += tris[i] != below[i];
                }
                EXPECT_EQ(differ, 0) << "first at " << first % 200 << "," << first / 200;
                // Two untouched pictures would agree as well, so the reference must have changed
                // something. The shape far outside ends at about x = -454 and has nothing to show
                // on the target.
                if (std::string(name) != "far outside" && std::string(name) != "circle r=0.8") {
                    EXPECT_GT(changed, 0) << "the shape drew nothing to compare";
                }
            }
}

TEST_F(GfxTest, EdgesGetAPartialFringe) {
    // A circle edge that falls between pixels must leave some in-between values.
    gfx.Circle({100, 80}, 40.3f, kWhite);
    Image8 img = Read();
    int partial = 0;
    // The circle's right edge on this row is at x = 140.3, inside the scanned range. Values close
    // to black or white are not counted as partial, and x = 145 is far enough out to be black.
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
    // Runs out and straight back: as a polygon it has no area, and as a line it turns by 180
    // degrees at the middle point.
    std::vector<Vec2> reversal{{10, 10}, {50, 10}, {10, 10}};
    // Passing mostly means returning without a crash. A list such as the reversal may leave a line
    // behind, so the pixel checked at the end is (100,100), away from the finite coordinates here,
    // none of which passes 50.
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

    // The anchor is x = 100. Left-aligned ink may begin up to 5 pixels after it and right-aligned
    // ink may end up to 5 before it, which leaves room for the blank margin beside a letter.
    // Centred ink must straddle the anchor, with its midpoint within 3 pixels.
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
    // A solid stroke is counted as red. Dim red at a smooth edge falls in neither count, so edges
    // cannot fail the test, but green or blue above 10 counts as other and shows a wrong tint.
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

TEST_F(GfxTest, TextBlendedByUsLooksAsTheRenderersInEveryTint) {
    // Upright lines are blended by us: white and opaque by one rule, tinted
    // or translucent by another, both the renderer's; clipped at the target's
    // edge and at the clip rectangle.
    if (!gfx.FontAvailable()) GTEST_SKIP() << "no DejaVu Sans on this machine";
    // The reference: a second target of the same size, told to leave blending to the renderer.
    // Both start from the same noise, so the results can be compared pixel for pixel.
    Gfx theirs;
    ASSERT_TRUE(theirs.OpenHeadless(200, 160));
    theirs.SetRendererBlending(true);
    const std::vector<std::uint32_t> below = Noise(200 * 160, 5);
    for (const Color c : {kWhite, Color{0.12f, 0.16f, 0.22f, 1}, Color{1, 1, 1, 0.6f}, Color{0.2f, 0.5f, 0.9f, 0.3f}}) {
        std::vector<std::uint32_t> got[2];
        int i = 0;
        for (Gfx* g : {&gfx, &theirs}) {
            ASSERT_TRUE(g->CopyTargetFrom(below));
            g->Text("Level 1 done! gy", {10.4f, 20}, 24, c);
            g->Text("Best 0:04.26", {100, 100}, 18, c, HAlign::Center, VAlign::Middle, true);
            g->Text("Edge", {-9, 140}, 30, c);
            // -3e9 is below what a 32-bit int can hold, about -2.1e9, so this line also tries a
            // position that cannot be converted to one.
            g->Text("Far away", {-3e9f, 70}, 20, c);
            g->SetClip(PixelRect{0, 0, 60, 160});
            g->Text("Clipped", {40, 60}, 20, c);
            g->SetClip(std::nullopt);
            ASSERT_TRUE(g->CopyTargetTo(got[i++]));
        }
        int differ = 0, changed = 0;
        for (std::size_t k = 0; k < below.size(); ++k) {
            differ += got[0][k] != got[1][k];
            changed += got[1][k] != below[k];
        }
        // Without this, two targets on which nothing was drawn would pass as equal.
        EXPECT_GT(changed, 1000);
        EXPECT_EQ(differ, 0) << "tint " << c.r << "," << c.g << "," << c.b << "," << c.a;
    }
}

TEST_F(GfxTest, PicturesBlendedByUsLookAsTheRenderersAtAnyPlaceAndFade) {
    // A picture at its own size is blended by us, stretched by the renderer:
    // either way as the renderer's own, whole or faded, at fractional and
    // negative places, past the clip and the target's edges.
    Gfx theirs;
    ASSERT_TRUE(theirs.OpenHeadless(200, 160));
    theirs.SetRendererBlending(true);
    Image8 img;
    img.width = 90;
    img.height = 70;
    std::uint32_t seed = 3;
    for (int i = 0; i < 90 * 70; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The conditions are tried in order: i = 21 divides by both 3 and 7 and is opaque, i = 7
        // is clear, and i = 8 takes the top byte of seed. The colour comes from the three lower
        // bytes.
        const int a = i % 3 == 0 ? 255 : i % 7 == 0 ? 0 : static_cast<int>(seed >> 24);  // opaque, clear, between
        for (int k = 0; k < 3; ++k) img.rgba.push_back(static_cast<std::uint8_t>(seed >> (8 * k)));
        img.rgba.push_back(static_cast<std::uint8_t>(a));
    }
    Picture ours = gfx.MakePicture(img), ref = theirs.MakePicture(img);
    ASSERT_TRUE(ours && ref);
    const std::vector<std::uint32_t> below = Noise(200 * 160, 9);
    // 90 by 70 is the picture's own size and 120 by 90 stretches it. The case at (150,120) would
    // reach x = 240 and y = 190, so it is cut by the clip at 180 and by the target's bottom at
    // 160.
    struct Case {
        PixelRect at;
        float alpha;
    } cases[] = {{{10, 10, 90, 70}, 1},
                 {{10.6f, 20.7f, 90.4f, 70.9f}, 1},
                 {{-30.5f, -20.2f, 90, 70}, 0.35f},
                 {{150, 120, 90, 70}, 0.6f},
                 {{40, 40, 120, 90}, 1},
                 {{40, 40, 120, 90}, 0.5f},
                 {{50, 50, 90, 70}, 0}};
    for (const Case& c : cases) {
        std::vector<std::uint32_t> got[2];
        int i = 0;
        for (auto [g, pic] : {std::pair{&gfx, &ours}, std::pair{&theirs, &ref}}) {
            ASSERT_TRUE(g->CopyTargetFrom(below));
            g->SetClip(PixelRect{0, 0, 180, 160});
            g->DrawPicture(*pic, c.at, c.alpha);
            g->SetClip(std::nullopt);
            ASSERT_TRUE(g->CopyTargetTo(got[i++]));
        }
        int differ = 0, changed = 0;
        for (std::size_t k = 0; k < below.size(); ++k) {
            differ += got[0][k] != got[1][k];
            changed += got[1][k] != below[k];
        }
        EXPECT_EQ(differ, 0) << "at " << c.at.x << "," << c.at.y << " " << c.at.w << "x" << c.at.h << ", alpha "
                             << c.alpha << " (" << changed << " pixels drawn)";
        // A fully faded picture need change nothing; for it, agreement with the reference is the
        // whole check.
        if (c.alpha > 0) {
            EXPECT_GT(changed, 500);
        }
    }
}

TEST_F(GfxTest, ScaledTextStretchesAboutItsAnchor) {
    if (!gfx.FontAvailable()) GTEST_SKIP() << "no DejaVu Sans on this machine";
    auto width = [&](float scale) {
        gfx.Clear(kBg);
        EXPECT_TRUE(gfx.Text("Next", {100, 80}, 32, kWhite, HAlign::Center, VAlign::Middle, true, 0, scale));
        auto [lo, hi] = InkSpan(Read(), 40, 120);
        // This also passes when nothing is drawn: InkSpan then gives 200 and -1, whose midpoint is
        // 99.5. That is what lets scale 0 go through the same helper.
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
    // The lower bound shows that lines are being kept at all: a cache that held nothing would meet
    // the upper bound too.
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
        // A line that shows is added to the cache and one that is off the target must not be, so
        // growth tells whether the line was prepared at all. c.what makes the text of each case
        // different; a line already cached would not make the cache grow.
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
    // Two drawings that differ in size and in the last argument, and then a measurement, ask for
    // the missing font, yet one log line must cover them.
    EXPECT_FALSE(gfx.Text("hello", {10, 10}, 20, kWhite));
    EXPECT_FALSE(gfx.Text("hello", {10, 10}, 30, kWhite, HAlign::Left, VAlign::Top, true));
    EXPECT_EQ(gfx.MeasureText("hello", 20), Vec2(0));
    int lines = 0;
    for (const auto& l : log.Lines())
        if (l.find("font") != std::string::npos) ++lines;
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(Inked(Read(), {0, 0, 200, 160}), 0);
}

// A player's "font_path" that cannot be used is one line naming it and why,
// once for both faces and every size; the usual font then draws the text.
TEST(GfxFontPath, AnUnusableFontPathIsOneLineThenTheUsualFontDraws) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(TD_BIN_DIR) / "test-out" / "font_path";
    // A pipe left by an earlier run would make mkfifo fail, so the directory starts out empty.
    fs::remove_all(dir);
    fs::create_directories(dir / "folder");
    std::ofstream(dir / "notes.ttf") << "not a font at all";
    std::ofstream(dir / "zero.ttf");
    ASSERT_EQ(::mkfifo((dir / "pipe.ttf").c_str(), 0644), 0);
    struct Case {
        fs::path path;
        std::string why;
    } cases[] = {
        {dir / "missing.ttf", "does not exist"},
        {dir / "folder", "has no DejaVuSans.ttf"},
        {dir / "notes.ttf", "not a font"},
        {dir / "zero.ttf", "empty"},
        {dir / "pipe.ttf", "not a regular file"},
        // 1.6 KB whose glyphs claim to be huge: its lines took 2.6 GB.
        {fs::path(TD_SOURCE_DIR) / "fuzz/corpus/font/huge_glyphs.ttf", "claims glyphs far larger than asked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        Settings settings;
        settings.SetString(keys::kFontPath, c.path.string());
        // A pointer to this local is handed over, so it is set before the Gfx opens and cleared
        // again before settings goes out of scope.
        Settings::SetCurrent(&settings);
        LogCapture log;
        {
            Gfx gfx;
            ASSERT_TRUE(gfx.OpenHeadless(200, 160));
            gfx.Clear(kBg);
            EXPECT_TRUE(gfx.Text("hello", {10, 10}, 20, kWhite));
            EXPECT_TRUE(gfx.Text("hello", {10, 60}, 30, kWhite, HAlign::Left, VAlign::Top, true));
            EXPECT_TRUE(gfx.Text("hello", {10, 100}, 24, kWhite));
            auto img = gfx.ReadPixels();
            ASSERT_TRUE(img.has_value());
            EXPECT_GT(Inked(*img, {0, 0, 200, 160}), 0);
        }
        Settings::SetCurrent(nullptr);
        int named = 0;
        for (const auto& l : log.Lines())
            if (l.find(c.path.string()) != std::string::npos) {
                ++named;
                EXPECT_NE(l.find(c.why), std::string::npos) << l;
                EXPECT_NE(l.find("using the usual font"), std::string::npos) << "says what is used instead: " << l;
            }
        EXPECT_EQ(named, 1);
    }
}

TEST_F(GfxTest, ScreenshotRoundTripsThroughPng) {
    gfx.Rect({0, 0, 100, 160}, kRed);
    gfx.Circle({150, 80}, 30, Color{0, 0, 1, 0.5f});
    auto file = std::filesystem::path(TD_BIN_DIR) / "test-out" / "gfx_shot.png";
    // A file left by an earlier run would hide a save that wrote nothing.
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
    // From a single pixel to wide and to tall, with widths that are not multiples of four. The
    // seed carries on from one size to the next, so the pictures differ.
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
        // The source alpha is noise as well, but the file holds opaque pixels, so each fourth byte
        // must come back as 255.
        for (std::size_t i = 0; i < img.rgba.size(); ++i) wrong += data[i] != (i % 4 == 3 ? 255 : img.rgba[i]);
        EXPECT_EQ(wrong, 0) << w << "x" << h;
        stbi_image_free(data);
    }
}

// The compressed stream of a PNG file, its chunks' checksums checked.
std::string IdatStream(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // PNG stores its numbers with the high byte first. The step through unsigned char matters
    // because a signed char of 0x80 or more would extend its sign over the higher bytes.
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(d[at])) << 24 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(d[at + 1])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(d[at + 2])) << 8 |
               static_cast<unsigned char>(d[at + 3]);
    };
    std::string idat;
    // Starts after the 8-byte signature. A chunk is 4 bytes of length, 4 of type, n of data and 4
    // of checksum, so it takes 12 + n bytes; an empty one, such as IEND, takes 12.
    for (std::size_t at = 8; at + 12 <= d.size();) {
        const std::uint32_t n = u32(at);
        if (at + 12 + n > d.size()) return "bad chunk length";
        const auto* typeAndData = reinterpret_cast<const Bytef*>(d.data() + at + 4);
        // The checksum covers the type and the data but not the length, hence n + 4 bytes from at
        // + 4. Problems are returned as text in place of the stream; uncompress then fails and the
        // test prints the start of that text.
        if (crc32(0, typeAndData, n + 4) != u32(at + 8 + n)) return "bad chunk crc";
        // A stream may be split over several IDAT chunks; joined in order they make one zlib
        // stream.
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
    // The fills differ in where they repeat. The grey runs change one byte at x = 100, from 7 to
    // 8; with y / 2, rows 0 and 1 are equal and row 2 differs. Values are cast to bytes, so
    // products such as x * 37 wrap at 256.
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
             // A row is 1 + 11000 * 3 = 33001 bytes, more than the 32768 that deflate can look
             // back, so the row above is out of reach.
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
                // Copies the three colour bytes and leaves alpha at 0; the writer puts out opaque
                // pixels, so 255 is expected on reading back.
                std::copy(rgb.begin(), rgb.end(), &img.rgba[(static_cast<std::size_t>(y) * c.w + x) * 4]);
                raw.append(reinterpret_cast<const char*>(rgb.data()), 3);
            }
        }
        auto file = std::filesystem::path(TD_BIN_DIR) / "test-out" / "gfx_runs.png";
        ASSERT_TRUE(Gfx::WritePng(img, file)) << c.name;
        const std::string idat = IdatStream(file);
        // One byte more than expected: a stream that inflates to one byte too many then still
        // fits, and shows up in n and in the comparison below.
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
            // raw is 40 * (1 + 540 * 3) = 64840 bytes, so the whole file must stay below 1296.
            EXPECT_LT(std::filesystem::file_size(file), raw.size() / 50) << c.name;
        }
    }
}

TEST(GfxPng, UnwritablePathFailsWithALogLine) {
    Image8 img{2, 2, std::vector<std::uint8_t>(16, 255)};
    LogCapture log;
    // /proc takes no new directories, so the write fails whatever rights the test runs with.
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
        // The pointer stays at (40,40), inside the button that spans (20,20) to (80,60); just the
        // pressed state changes from frame to frame.
        ui.NewFrame(1 / 60.f, Vec2(40, 40), f.down);
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(150, 100));
        ImGui::Begin("Test", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::SetCursorScreenPos(ImVec2(20, 20));
        // Button returns true in the frame of the release, so the result is kept in a flag outside
        // the loop.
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
