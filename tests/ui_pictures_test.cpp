// The game's translucent screens drawn by our own blender look as they did
// through the renderer's: each screen is drawn both ways from the same
// state and compared pixel by pixel.
#include <gtest/gtest.h>

#include "scene_fixtures.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "draw/render_frame.h"
#include "platform/gfx.h"
#include "ui/finish_panel.h"
#include "ui/instruction_bottom.h"
#include "ui/menus.h"

namespace td {
namespace {

// How far our pictures may stray from the renderer's, per colour channel
// (0-255). Inside a shape both blend by the renderer's rules, so not at all.
// At an edge a translucent shape's last pixels may round the other way; the
// soft fringe outside it is ours on both sides. Measured on these screens:
// no pixel differs.
constexpr int kFlatMax = 0;     // a pixel whose neighbourhood is flat in the renderer's picture
constexpr int kEdgeMax = 8;     // a pixel beside an edge
constexpr double kMean = 0.01;  // mean over every channel of the picture

struct Diff {
    int flatMax = 0, edgeMax = 0, flatAt = -1, edgeAt = -1;
    double mean = 0;
    int changed = 0;
};

// An edge pixel: some channel in its 3x3 neighbourhood of `ref` spans more
// than a faint gradient does.
Diff Compare(const Image8& ref, const Image8& got) {
    Diff d;
    const int w = ref.width, h = ref.height;
    long long sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto a = ref.At(x, y), b = got.At(x, y);
            int worst = 0;
            for (int c = 0; c < 3; ++c) {
                const int e = std::abs(a[c] - b[c]);
                sum += e;
                worst = std::max(worst, e);
            }
            if (worst == 0) continue;
            ++d.changed;
            bool edge = false;
            for (int c = 0; c < 3 && !edge; ++c) {
                int lo = 255, hi = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int v = ref.At(std::clamp(x + dx, 0, w - 1), std::clamp(y + dy, 0, h - 1))[c];
                        lo = std::min(lo, v);
                        hi = std::max(hi, v);
                    }
                edge = hi - lo > 8;
            }
            int& m = edge ? d.edgeMax : d.flatMax;
            if (worst > m) {
                m = worst;
                (edge ? d.edgeAt : d.flatAt) = y * w + x;
            }
        }
    d.mean = static_cast<double>(sum) / (3.0 * w * h);
    return d;
}

class UiPicturesTest : public GameSceneTest {
protected:
    void SetUp() override {
        GameSceneTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(ours.OpenHeadless(540, 960));
        ASSERT_TRUE(theirs.OpenHeadless(540, 960));
        theirs.SetRendererBlending(true);
        ASSERT_TRUE(ours.OwnBlending());
        ASSERT_FALSE(theirs.OwnBlending());
        scene.RunFrames(30);
    }
    Gfx ours, theirs;
};

TEST_F(UiPicturesTest, TranslucentScreensDifferOnlyInTheirSoftEdges) {
    GameMenus* menus = GameMenus::Find();
    ASSERT_NE(menus, nullptr);
    auto* panel = scene.FindObjectOfType<FinishPanel>(true);
    auto* banner = scene.FindObjectOfType<InstructionBottom>(true);
    ASSERT_TRUE(panel && banner);
    PlayerSettings moving = PlayerSettings::Current();
    moving.reducedMotion = false;
    const std::vector<std::pair<const char*, std::function<void()>>> screens = {
        {"finish panel",
         [&] {
             panel->SetLevel(1);
             panel->SetResult(4267, 2, 4267, true);
             panel->Show();
         }},
        {"pause menu", [&] { menus->OpenPause(); }},
        {"settings", [&] { menus->OpenSettings(); }},
        {"level select",
         [&] {
             menus->OpenLevels();
             menus->ShowPage(0);
         }},
        {"banner, turned as it rocks",
         [&] {
             PlayerSettings::Change(moving);
             banner->Show();
             scene.RunFrames(47);  // slid in, part way through a rock
         }},
    };
    for (const auto& [name, enter] : screens) {
        SCOPED_TRACE(name);
        if (panel->Obj().ActiveSelf()) panel->Dismiss();
        menus->Resume();
        scene.RunFrames(30);
        enter();
        scene.RunFrames(60);
        DrawScene(scene, theirs);
        DrawScene(scene, ours);
        auto ref = theirs.ReadPixels(), got = ours.ReadPixels();
        ASSERT_TRUE(ref && got);
        const Diff d = Compare(*ref, *got);
        std::printf("[ pictures ] %-28s changed %6d px, flat max %d, edge max %3d, mean %.4f\n", name, d.changed,
                    d.flatMax, d.edgeMax, d.mean);
        EXPECT_LE(d.flatMax, kFlatMax) << "at " << d.flatAt % 540 << "," << d.flatAt / 540;
        EXPECT_LE(d.edgeMax, kEdgeMax) << "at " << d.edgeAt % 540 << "," << d.edgeAt / 540;
        EXPECT_LE(d.mean, kMean);
        if (std::getenv("TD_UI_PICTURES")) {  // a folder to look at both in
            const std::string base = std::string(std::getenv("TD_UI_PICTURES")) + "/" + name;
            Gfx::WritePng(*ref, base + " (renderer).png");
            Gfx::WritePng(*got, base + " (ours).png");
        }
    }
}

}  // namespace
}  // namespace td
