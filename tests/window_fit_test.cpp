// Where the window opens: the largest 9:16 window in 90% of the usable
// display, a remembered one moved back onto the displays present.
#include "platform/window_fit.h"

#include <gtest/gtest.h>

#include "files/settings.h"

namespace td {
namespace {

TEST(WindowFitTest, FirstWindowIsTheLargestNineBySixteenInNinetyPercentOfTheUsableArea) {
    struct Case {
        WindowRect usable, expect;
    } cases[] = {
        // A laptop: the height decides (691 of 738 usable pixels would be 90%).
        {{0, 0, 1366, 738}, {496, 37, 373, 664}},
        {{0, 0, 1920, 1050}, {694, 52, 531, 945}},
        // A portrait display: the width decides.
        {{0, 0, 800, 1800}, {40, 260, 720, 1280}},
        // A second display to the right, with a panel on its top.
        {{1920, 30, 2560, 1410}, {2843, 100, 713, 1269}},
    };
    for (const Case& c : cases) {
        WindowRect r = FirstWindow(c.usable);
        EXPECT_EQ(r, c.expect) << c.usable.w << "x" << c.usable.h << " -> " << r.x << "," << r.y << " " << r.w << "x"
                               << r.h;
        EXPECT_LE(r.w, c.usable.w * 0.9f);
        EXPECT_LE(r.h, c.usable.h * 0.9f);
        EXPECT_NEAR(static_cast<float>(r.w) / r.h, 9.f / 16.f, 0.01f);
    }
}

// A size asked for with --size: kept when it fits in the usable area, else
// shrunk with its shape kept; always wholly on the display and never below
// the minimum window.
TEST(WindowFitTest, AnAskedSizeIsFittedToTheUsableAreaAndTheMinimum) {
    struct Case {
        int w, h;
        WindowRect usable, expect;
    } cases[] = {
        {540, 960, {0, 0, 1366, 738}, {475, 0, 415, 738}},     // taller than the laptop: shrunk to its height
        {540, 960, {0, 0, 800, 1000}, {130, 20, 540, 960}},    // fits: kept
        {1366, 768, {0, 24, 1366, 744}, {21, 24, 1323, 744}},  // the whole screen, under a panel
        {320, 240, {0, 0, 1920, 1050}, {780, 285, kMinWindowWidth, kMinWindowHeight}},  // raised to the minimum
    };
    for (const Case& c : cases) {
        const WindowRect r = FitAskedSize(c.w, c.h, c.usable);
        EXPECT_EQ(r, c.expect) << c.w << "x" << c.h << " -> " << r.x << "," << r.y << " " << r.w << "x" << r.h;
        EXPECT_GE(r.y, c.usable.y);
        EXPECT_LE(r.y + r.h, c.usable.y + c.usable.h);
    }
}

TEST(WindowFitTest, RememberedWindowIsMovedOntoTheDisplaysPresent) {
    const std::vector<WindowRect> displays = {{0, 0, 1366, 738}, {1366, 0, 1920, 1050}};
    struct Case {
        WindowRect stored, expect;
    } cases[] = {
        {{100, 30, 400, 700}, {100, 30, 400, 700}},      // where it was
        {{100, 50, 400, 700}, {100, 38, 400, 700}},      // its foot under the panel: lifted
        {{1500, 100, 500, 900}, {1500, 100, 500, 900}},  // on the second display
        {{5000, 100, 500, 900}, {866, 0, 500, 738}},     // a display that went away: onto the first
        {{-300, -80, 400, 700}, {0, 0, 400, 700}},       // partly off the left and top
        {{10, 10, 900, 1600}, {10, 0, 900, 738}},        // taller than the display: shortened
    };
    for (const Case& c : cases) {
        WindowRect r = FitToDisplays(c.stored, displays);
        EXPECT_EQ(r, c.expect) << c.stored.x << "," << c.stored.y << " -> " << r.x << "," << r.y << " " << r.w << "x"
                               << r.h;
    }
}

// What the window opens with: the first window on a first start, the
// remembered one fitted onto the displays now present, and a size asked for
// on the command line centred on the primary display over both.
TEST(WindowFitTest, TheWindowOpensRememberedAndFittedOrFirstOrAtTheSizeAskedFor) {
    const std::vector<WindowRect> displays = {{0, 0, 1366, 738}, {1366, 0, 1920, 1050}};
    Settings fresh;
    EXPECT_EQ(WindowPlacement::Initial(fresh, std::nullopt, displays), FirstWindow(displays[0]));
    EXPECT_EQ(WindowPlacement::Initial(fresh, std::nullopt, {}), FirstWindow({0, 0, 600, 1066}));

    Settings s;
    WriteStoredWindow(s, {5000, 100, 500, 900});  // on a display that went away
    EXPECT_EQ(WindowPlacement::Initial(s, std::nullopt, displays), (WindowRect{866, 0, 500, 738}));
    WriteStoredWindow(s, {1500, 100, 500, 900});
    EXPECT_EQ(WindowPlacement::Initial(s, std::nullopt, displays), (WindowRect{1500, 100, 500, 900}));
    EXPECT_EQ(WindowPlacement::Initial(s, WindowRect{0, 0, 360, 640}, displays), (WindowRect{503, 49, 360, 640}));
}

TEST(WindowFitTest, StoredPlacementReadsBackAndNonsenseIsIgnored) {
    Settings s;
    EXPECT_FALSE(ReadStoredWindow(s));
    WriteStoredWindow(s, {10, 20, 450, 800});
    s.SetInt("fullscreen", 1);
    auto w = ReadStoredWindow(s);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->rect, (WindowRect{10, 20, 450, 800}));
    EXPECT_TRUE(w->fullscreen);
    s.SetInt("window_w", 0);
    EXPECT_FALSE(ReadStoredWindow(s));
    s.SetString("window_w", "wide");
    EXPECT_FALSE(ReadStoredWindow(s));
}

}  // namespace
}  // namespace td
