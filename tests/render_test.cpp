// Scene presentation: world renderers, screen UI, particles and animation,
// checked by drawing a fixture scene headless and reading pixels back.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "base/log.h"
#include "draw/camera.h"
#include "draw/canvas.h"
#include "draw/particles.h"
#include "draw/render.h"
#include "draw/render_frame.h"
#include "files/resources.h"
#include "motion/animator.h"
#include "scene/input.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace td {
namespace {

using Json = nlohmann::json;

// Builds scenes from JSON templates, then either draws them off screen and compares pixels, or
// checks layout, input, particle and animation state directly. RenderFixture owns the context, the
// scene and the drawing surface: Build loads a template, Draw returns the pixels, and At and Near
// compare them with a tolerance. Px turns world units into pixels, so expected positions can be
// written in the units the templates use. Time moves on through RunFrames or Step, at 60 frames
// per second. The hull test at the end needs no scene.
struct Rgb {
    int r, g, b;
};
// The tolerance holds for each channel separately, which leaves room for the rounding of blended
// colours.
bool Near(Rgb a, Rgb b, int tol = 4) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}
std::string Str(Rgb c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// Records button presses routed by name.
class ClickProbe : public Component {
public:
    int clicks = 0;
};

// 540 x 960 pixels and a camera showing 19.2 units of height: 50 px per unit,
// world (0, 0) at pixel (270, 480).
class RenderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before any Build that names the type, since templates look components up by
        // name and a Button binding is checked while loading. "Hit" is the part after the dot in
        // "ClickProbe.Hit".
        ComponentRegistry::AddType<ClickProbe>("ClickProbe", {{"Hit", [](ClickProbe& p) { ++p.clicks; }}});
        ASSERT_TRUE(gfx.OpenHeadless(540, 960));
        // orthographicSize is half the visible height: 2 * 9.6 = 19.2 units over 960 pixels gives
        // the 50 pixels per unit that Px relies on.
        Build(R"({"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10],
                  "components": [{"type": "Camera", "orthographicSize": 9.6, "background": [0, 0, 0, 1]}]})");
    }
    // A failed load marks the test as failed with the loader's message and returns null; it does
    // not end the test.
    SceneObject* Build(const std::string& text, SceneObject* parent = nullptr) {
        std::string err;
        SceneObject* o = Resources::InstantiateJson(Json::parse(text), "fixture", parent, &err);
        EXPECT_NE(o, nullptr) << err;
        return o;
    }
    // If the pixels cannot be read, the test is marked as failed and gets an empty image.
    Image8 Draw() {
        DrawScene(scene, gfx);
        auto img = gfx.ReadPixels();
        EXPECT_TRUE(img.has_value());
        return img.value_or(Image8{});
    }
    static Rgb At(const Image8& img, int x, int y) {
        auto p = img.At(x, y);
        return {p[0], p[1], p[2]};
    }
    // World y points up and pixel rows count down, hence the minus: world (0, 5) becomes (270,
    // 230).
    static Vec2 Px(float wx, float wy) { return {270 + wx * 50, 480 - wy * 50}; }
    // Runs one frame per call, so a click takes two calls, one with down true and one with down
    // false.
    void Press(Vec2 screen, bool down) {
        scene.input().pointer = PointerState{screen, down, true};
        scene.Step();
    }

    Context context;  // its own screen: 540 x 960 unless a test sets it
    // Built from the context above it and destroyed before it, because members are destroyed in
    // reverse order.
    Scene scene{context};
    Gfx gfx;
};

TEST_F(RenderFixture, WorldShapesSortByDepthAndFollowTheirTransforms) {
    // Far green box behind a red box, a near blue disc in front of both.
    Build(R"({"name": "Far", "position": [0, 5, 5], "components": [
                 {"type": "MeshRenderer", "size": [4, 4, 1], "materials": [[0, 1, 0, 1]]}]})");
    // The camera stands at z = -10, so a larger z is farther away: 5 lies behind 0, and 0 behind
    // -1.
    Build(R"({"name": "Mid", "position": [0, 5, 0], "components": [
                 {"type": "MeshRenderer", "size": [2, 2, 1], "materials": [[1, 0, 0, 1]]}]})");
    Build(R"({"name": "Near", "position": [0, 5, -1], "components": [
                 {"type": "MeshRenderer", "shape": "circle", "size": [1, 1, 0.1], "materials": [[0, 0, 1, 1]]}]})");
    // A road piece laid on its local x-z plane (4 long on z), stood up onto
    // the board by -90 about x, then a quarter turn about the board normal.
    SceneObject* road = Build(R"({"name": "Road", "position": [-3, -3, 0], "rotation": [-90, 0, 0], "components": [
                 {"type": "MeshRenderer", "size": [1, 0.1, 4], "materials": [[1, 1, 0, 1]]}]})");
    // The tilt puts the length of 4 along y and this turn puts it along x. The road then covers x
    // from -5 to -1 and y from -3.5 to -2.5, which is why the probes at x = -5.3 and y = -3.7
    // expect black.
    road->RotateWorld(Vec3(0, 0, 90));
    // The outer radius is 1 and the hole's is 0.5, so the probe at x = 3.75, which is 0.75 from
    // the centre, lands on the band.
    Build(R"({"name": "Ring", "position": [3, -3, 0], "components": [
                 {"type": "MeshRenderer", "shape": "ring", "size": [2, 2, 0], "innerRadius": 0.5,
                  "materials": [[1, 1, 1, 1]]}]})");
    // A width of 0.4 covers y from -6.2 to -5.8: the probe at -6.15 is inside and the one at -6.4
    // outside.
    Build(R"({"name": "Line", "components": [
                 {"type": "LineRenderer", "positions": [[-4, -6, 0], [4, -6, 0]], "width": 0.4,
                  "color": [0, 1, 1, 1]}]})");
    Image8 img = Draw();

    // The points step outwards from the shared centre (0, 5), so each layer is met where nothing
    // nearer covers it. For example, (0.8, 5.8) is outside the disc's radius of 0.5 but inside the
    // middle box's half size of 1.
    struct Probe {
        const char* what;
        Vec2 at;
        Rgb want;
    } probes[] = {
        {"near disc over everything", Px(0, 5), {0, 0, 255}},
        {"mid box over the far one", Px(0.8f, 5.8f), {255, 0, 0}},
        {"far box shows outside the mid one", Px(1.5f, 6.5f), {0, 255, 0}},
        {"outside every box", Px(2.5f, 5), {0, 0, 0}},
        {"road runs along x after the turn", Px(-4.8f, -3), {255, 255, 0}},
        {"road is one unit wide", Px(-3, -3.7f), {0, 0, 0}},
        {"road end beyond its length", Px(-5.3f, -3), {0, 0, 0}},
        {"ring band", Px(3.75f, -3), {255, 255, 255}},
        {"ring hole", Px(3, -3), {0, 0, 0}},
        {"line middle", Px(0, -6), {0, 255, 255}},
        {"line edge inside its width", Px(-3, -6.15f), {0, 255, 255}},
        {"beside the line", Px(0, -6.4f), {0, 0, 0}},
    };
    for (const auto& p : probes) {
        Rgb got = At(img, int(p.at.x), int(p.at.y));
        EXPECT_TRUE(Near(got, p.want)) << p.what << " at " << p.at.x << "," << p.at.y << " is " << Str(got);
    }
}

TEST_F(RenderFixture, MaterialsAreLayersAndEachObjectOwnsItsOwn) {
    const char* obstacle = R"({"name": "Obstacle", "components": [
        {"type": "MeshRenderer", "shape": "roundedBox", "size": [2, 2, 0.5], "cornerRadius": 0.3,
         "layerInset": 0.3, "materials": [[0.2, 0.2, 0.2, 1], [0.95, 0.58, 0.22, 1]]}]})";
    SceneObject* a = Build(obstacle);
    SceneObject* b = Build(obstacle);
    a->localPosition = Vec3(-3, 0, 0);
    b->localPosition = Vec3(3, 0, 0);
    auto* ra = a->GetComponent<MeshRenderer>();
    ASSERT_EQ(ra->materials.size(), 2u);
    // The inset of the second layer does not shrink the bounds, which keep the full size from the
    // template.
    EXPECT_EQ(ra->Bounds().size, Vec3(2, 2, 0.5f));
    // Recolours one object built from the shared text. The other must still show 0.95, 0.58 and
    // 0.22 times 255, that is 242, 148 and 56.
    ra->materials[1].color = Color{1, 0, 0, 1};
    Image8 img = Draw();
    EXPECT_TRUE(Near(At(img, int(Px(-3, 0).x), int(Px(-3, 0).y)), {255, 0, 0}));
    EXPECT_TRUE(Near(At(img, int(Px(3, 0).x), int(Px(3, 0).y)), {242, 148, 56}));
    // The first material shows as a rim around the inset second layer.
    EXPECT_TRUE(Near(At(img, int(Px(-3.85f, 0).x), int(Px(-3.85f, 0).y)), {51, 51, 51}));
    EXPECT_EQ(b->GetComponent<MeshRenderer>()->materials[1].color, (Color{0.95f, 0.58f, 0.22f, 1}));
}

TEST_F(RenderFixture, BadRendererFieldsAreTemplateErrors) {
    // The needle is a word the error must contain, so that it points to the bad field. A key is a
    // time followed by its values, so [0, 1] is too short for a scale, and times 1 then 0 run
    // backwards. Among the large numbers, 1e39 is above the largest float, about 3.4e38, and 1e20
    // is above the largest unsigned 64-bit integer, about 1.8e19.
    struct Case {
        const char* component;
        const char* needle;
    } cases[] = {
        {R"({"type": "MeshRenderer", "shape": "teapot"})", "teapot"},
        {R"({"type": "MeshRenderer", "materials": "red"})", "materials"},
        {R"({"type": "Animator", "states": {"a": {"tracks": [{"property": "size", "keys": [[0, 1, 1, 1]]}]}}})",
         "property"},
        {R"({"type": "Animator", "states": {"a": {"tracks": [{"property": "scale", "keys": [[1, 1, 1, 1], [0, 2, 2, 2]]}]}}})",
         "decrease"},
        {R"({"type": "Animator", "states": {"a": {"tracks": [{"property": "scale", "keys": [[0, 1]]}]}}})", "keys"},
        {R"({"type": "Button", "onClick": "NoDot"})", "onClick"},
        {R"({"type": "Text", "align": "middle"})", "align"},
        // Values that would exhaust memory or overflow a conversion later.
        {R"({"type": "ParticleSystem", "maxParticles": 2000000000})", "maxParticles"},
        {R"({"type": "ParticleSystem", "burst": 2000000000})", "burst"},
        {R"({"type": "ParticleSystem", "rate": 1e30})", "rate"},
        {R"({"type": "ParticleSystem", "rate": -5})", "rate"},
        {R"({"type": "ParticleSystem", "lifetime": 1e39})", "lifetime"},
        {R"({"type": "ParticleSystem", "duration": 1e300})", "duration"},
        {R"({"type": "ParticleSystem", "seed": 1e20})", "seed"},
        {R"({"type": "ParticleSystem", "speed": 1e39})", "speed"},
    };
    for (const auto& c : cases) {
        std::string err;
        Json j = Json::parse(std::string(R"({"name": "Bad", "components": [)") + c.component + "]}");
        SceneObject* o = Resources::InstantiateJson(j, "bad.json", nullptr, &err);
        // One bad field refuses the whole object; the caller does not get a partly built one.
        EXPECT_EQ(o, nullptr) << c.component;
        EXPECT_NE(err.find(c.needle), std::string::npos) << "error \"" << err << "\" lacks " << c.needle;
    }
}

// The reference size equals the default screen, so one canvas unit is one pixel there. Anchors
// count y from the bottom: Next starts 100 above it and is 80 high, which gives pixel rows 780 to
// 860, columns 170 to 370 and the centre (270, 820) used by the tests. Shade comes before Title
// and Next and is drawn under them. It covers the screen but has raycastTarget off, so presses
// pass through it.
const char* kPanel = R"({"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [540, 960]}],
  "children": [
    {"name": "Probe", "components": [{"type": "ClickProbe"}]},
    {"name": "Shade", "components": [
       {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
       {"type": "Image", "color": [1, 1, 1, 0.5], "raycastTarget": false}]},
    {"name": "Title", "components": [
       {"type": "RectTransform", "anchor": [0.5, 1], "pivot": [0.5, 1], "anchoredPosition": [0, -20],
        "sizeDelta": [400, 80]},
       {"type": "Text", "text": "Level 1", "fontSize": 48, "color": [1, 1, 0, 1], "bold": true}]},
    {"name": "Next", "components": [
       {"type": "RectTransform", "anchor": [0.5, 0], "pivot": [0.5, 0], "anchoredPosition": [0, 100],
        "sizeDelta": [200, 80]},
       {"type": "Image", "shape": "rounded", "cornerRadius": 20, "color": [0, 0, 1, 1]},
       {"type": "Button", "onClick": "ClickProbe.Hit", "onClickTarget": {"ref": "Probe"}}],
     "children": [{"name": "Label", "components": [
       {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
       {"type": "Text", "text": "Next", "fontSize": 30}]}]}
  ]})";

TEST_F(RenderFixture, CanvasDrawsImagesTextAndButtonsOverTheWorld) {
    Build(R"({"name": "Board", "components": [{"type": "MeshRenderer", "size": [20, 40, 1],
              "materials": [[0, 0, 0.6, 1]]}]})");
    // The shade mixes half white into the board: 0.5 * 255 gives 128 for red and green, and 0.5 *
    // 153 + 0.5 * 255 gives 204 for blue.
    Build(kPanel);
    Image8 img = Draw();
    // Half-transparent white over the dark-blue board.
    EXPECT_TRUE(Near(At(img, 20, 480), {128, 128, 204}, 5)) << Str(At(img, 20, 480));
    // Button: 200 x 80 whose bottom sits 100 px above the screen's bottom.
    EXPECT_TRUE(Near(At(img, 180, 830), {0, 0, 255})) << Str(At(img, 180, 830));
    // Row 870 is 10 pixels below the button's lower edge at 860, so the shaded board shows again.
    EXPECT_TRUE(Near(At(img, 180, 870), {128, 128, 204}, 5)) << Str(At(img, 180, 870));
    // Stands after the colour checks because they need no font, so a machine without one still
    // runs them.
    if (!gfx.FontAvailable()) GTEST_SKIP() << "no DejaVu Sans";
    int yellow = 0;
    // The loops cover the title's rectangle, 400 x 80 pixels starting 20 below the top edge.
    for (int y = 20; y < 100; ++y)
        for (int x = 70; x < 470; ++x) {
            Rgb c = At(img, x, y);
            // The shaded board has red and green near 128 and fails the first two limits, and the
            // blue limit keeps out white. What is left is the yellow of the glyphs.
            if (c.r > 230 && c.g > 230 && c.b < 215) ++yellow;
        }
    EXPECT_GT(yellow, 200);
}

// A window at rest skips frames whose digest matches the one on screen, so
// every change a player could see must change it.
TEST_F(RenderFixture, TheFrameDigestChangesWithEverythingDrawnAndOnlyThen) {
    SceneObject* board = Build(R"({"name": "Board", "components": [{"type": "MeshRenderer", "size": [2, 2, 1]}]})");
    SceneObject* canvas = Build(kPanel);
    auto* title = canvas->Find("Title")->GetComponent<Text>();
    const std::uint64_t rest = FrameDigest(scene, gfx);
    ASSERT_NE(rest, 0u);
    EXPECT_EQ(FrameDigest(scene, gfx), rest) << "the same scene gives the same digest";
    // Each undo must restore the state exactly, because the next case compares with the same
    // resting digest.
    const struct {
        const char* change;
        std::function<void()> make, undo;
    } cases[] = {
        {"a world object moves",
         [&] {
             board->SetPosition({0.5f, 0, 0});
         },
         [&] {
             board->SetPosition({0, 0, 0});
         }},
        {"a mesh colour", [&] { board->GetComponent<MeshRenderer>()->materials[0].color.g = 0.5f; },
         [&] { board->GetComponent<MeshRenderer>()->materials[0].color.g = 1; }},
        {"a text", [&] { title->text = "Level 2"; }, [&] { title->text = "Level 1"; }},
        {"a text's colour", [&] { title->color.a = 0.5f; }, [&] { title->color.a = 1; }},
        {"an element hidden", [&] { canvas->Find("Shade")->SetActive(false); },
         [&] { canvas->Find("Shade")->SetActive(true); }},
        {"a button pressed",
         [&] {
             // Nothing in the scene is edited here. The held button alone must change the digest,
             // as its look changes while pressed.
             Press({270, 820}, true);
         },
         [&] {
             // Releasing away from the button ends the press without a click. Two frames have run
             // by now, so an equal digest also shows that passing time alone does not change it.
             Press({20, 20}, false);
         }},
    };
    for (const auto& c : cases) {
        c.make();
        EXPECT_NE(FrameDigest(scene, gfx), rest) << c.change;
        c.undo();
        EXPECT_EQ(FrameDigest(scene, gfx), rest) << c.change << " undone";
    }
}

TEST_F(RenderFixture, ButtonClicksOnPressAndReleaseOverIt) {
    SceneObject* canvas = Build(kPanel);
    auto* probe = canvas->Find("Probe")->GetComponent<ClickProbe>();
    auto* button = canvas->Find("Next")->GetComponent<Button>();
    int codeClicks = 0;
    // Handlers added in code run beside the binding from the template, so both counters must agree
    // at the end.
    button->onClick += [&] { ++codeClicks; };
    const Vec2 on(270, 820), off(270, 400), outside(20, 20);

    // A click needs both the press and the release on the button. The label case shows that a
    // press on a child counts for the button that holds it.
    struct Case {
        const char* what;
        Vec2 press, release;
        int clicks;
    } cases[] = {
        {"press and release on it", on, on, 1},
        {"slide off before release", on, off, 0},
        {"press elsewhere, release on it", off, on, 0},
        {"on the label child", Vec2(250, 830), Vec2(250, 830), 1},
    };
    for (const auto& c : cases) {
        int before = probe->clicks;
        Press(c.press, true);
        // Reads as "if the press lies on the button, the UI has claimed it"; a press elsewhere
        // passes through the second half.
        EXPECT_TRUE(scene.input().PressOnUi() ||
                    !canvas->Find("Next")->GetComponent<RectTransform>()->ContainsScreenPoint(c.press))
            << c.what;
        Press(c.release, false);
        EXPECT_EQ(probe->clicks - before, c.clicks) << c.what;
    }
    EXPECT_EQ(codeClicks, probe->clicks);
    // A press the UI does not cover stays with the world.
    Press(outside, true);
    // The shade lies over this point too, but with raycastTarget off it does not claim the press.
    EXPECT_FALSE(scene.input().PressOnUi());
    Press(outside, false);
}

// A binding to a method nobody registered fails when the template loads; one
// whose target lacks the component is said once, at the first press.
TEST_F(RenderFixture, ButtonBindingsAreCheckedAtLoadAndAMissingTargetLogsOnce) {
    {
        LogCapture log;
        std::string err;
        SceneObject* bad = Resources::InstantiateJson(Json::parse(R"({"name": "C", "components": [{"type": "Canvas"}],
            "children": [{"name": "B", "components": [{"type": "RectTransform"}, {"type": "Image"},
                                                      {"type": "Button", "onClick": "ClickProbe.Nope"}]}]})"),
                                                      "fixture", nullptr, &err);
        EXPECT_EQ(bad, nullptr);
        // The message gives the component, the field and the rejected value, which is enough to
        // find the line in the template.
        EXPECT_NE(err.find("(Button).onClick: \"ClickProbe.Nope\""), std::string::npos) << err;
        EXPECT_EQ(log.Lines().size(), 1u);
    }
    // Loads without an error because the type and method are registered. That no ClickProbe is
    // there to receive the call shows up at the click.
    SceneObject* o = Build(R"({"name": "C", "components": [{"type": "Canvas"}], "children": [
        {"name": "B", "components": [{"type": "RectTransform"}, {"type": "Image"},
                                     {"type": "Button", "onClick": "ClickProbe.Hit"}]}]})");
    // Opened after the build, so the count covers the two clicks and nothing logged while loading.
    LogCapture log;
    auto* b = o->Find("B")->GetComponent<Button>();
    b->Click();
    b->Click();
    int lines = 0;
    for (const auto& l : log.Lines()) lines += l.find("ClickProbe.Hit") != std::string::npos;
    EXPECT_EQ(lines, 1);
}

TEST_F(RenderFixture, CanvasScalesWithTheScreenAndKeepsAnchors) {
    SceneObject* canvas = Build(kPanel);
    auto* next = canvas->Find("Next")->GetComponent<RectTransform>();
    // The scale is the square root of the width ratio times the height ratio. For 540 x 1200 that
    // is sqrt(1 * 1.25) = 1.118, so the width is 200 * 1.118 = 223.6. The centre is 140 units
    // above the bottom, which gives 1200 - 156.5 = 1043.5.
    struct Case {
        int w, h;
        Vec2 centre;  // of the button, screen pixels
        float width;
    } cases[] = {
        {540, 960, {270, 820}, 200},
        {1080, 1920, {540, 1640}, 400},
        {540, 1200, {270, 1043.5f}, 223.6f},  // scale sqrt(1 * 1.25)
    };
    for (const auto& c : cases) {
        Screen::Set(c.w, c.h);
        // Has to follow the change of screen size, since the centre and corners read below come
        // from this layout pass.
        LayoutUi(scene);
        Vec2 got = next->ScreenCenter();
        auto corners = next->ScreenCorners();
        EXPECT_NEAR(got.x, c.centre.x, 0.5f) << c.w << "x" << c.h;
        EXPECT_NEAR(got.y, c.centre.y, 0.5f) << c.w << "x" << c.h;
        EXPECT_NEAR(corners[1].x - corners[0].x, c.width, 0.5f) << c.w << "x" << c.h;
    }
}

TEST_F(RenderFixture, MovingAnElementByItsTransformSticks) {
    SceneObject* canvas = Build(kPanel);
    SceneObject* next = canvas->Find("Next");
    auto* rt = next->GetComponent<RectTransform>();
    LayoutUi(scene);
    // Canvas space is screen pixels, y up from the bottom: y = -50 is off screen.
    Vec3 p = next->Position();
    // Position is the pivot, here the middle of the lower edge. The layout must carry this move
    // back into anchoredPosition and not put the button back where the template had it.
    next->SetPosition(Vec3(p.x, -50, p.z));
    LayoutUi(scene);
    EXPECT_NEAR(next->Position().y, -50, 1e-3f);
    EXPECT_NEAR(rt->anchoredPosition.y, -50, 1e-3f);  // bottom anchor, screen bottom at 0
    EXPECT_FALSE(rt->ContainsScreenPoint({270, 820}));
    // Scaled to zero it can no longer be hit.
    next->SetPosition(p);
    next->localScale = Vec3(0);
    LayoutUi(scene);
    EXPECT_FALSE(rt->ContainsScreenPoint({270, 820}));
    next->localScale = Vec3(1);
    // No layout runs after the scale is restored, so the hit test has to use the current scale.
    EXPECT_TRUE(rt->ContainsScreenPoint({270, 820}));
    // Gives the centre of the element found by its path: 960 - (100 + 40) = 820.
    auto at = UiObjectScreenPoint(scene, "Canvas/Next");
    ASSERT_TRUE(at.has_value());
    EXPECT_NEAR(at->y, 820, 0.5f);
}

TEST_F(RenderFixture, SafeAreaInsetsItsChildren) {
    Screen::Set(540, 960);
    Screen::safeArea = Vec4(0, 40, 540, 880);  // 40 px cut at top and bottom
    SceneObject* c = Build(R"({"name": "C", "components": [{"type": "Canvas"}], "children": [
        {"name": "Safe", "components": [{"type": "RectTransform"}, {"type": "SafeArea"}], "children": [
          {"name": "Bar", "components": [{"type": "RectTransform", "anchor": [0.5, 1], "pivot": [0.5, 1],
                                          "sizeDelta": [540, 10]}]}]}]})");
    LayoutUi(scene);
    auto corners = c->Find("Safe/Bar")->GetComponent<RectTransform>()->ScreenCorners();
    // Bar hangs from the top of its parent without an offset, so its upper edge marks where the
    // safe area begins. Screen rows count down from the top, hence 40.
    EXPECT_NEAR(corners[2].y, 40, 0.5f);  // top edge under the cut
}

// ---- particles ----

ParticleSystem* MakeParticles(Scene& /*scene*/, const std::string& fields) {
    // The fields are pasted right after the type entry, so they have to start with a comma.
    std::string err;
    SceneObject* o = Resources::InstantiateJson(
        Json::parse(R"({"name": "Fx", "components": [{"type": "ParticleSystem")" + fields + "}]}"), "fx", nullptr,
        &err);
    EXPECT_NE(o, nullptr) << err;
    return o ? o->GetComponent<ParticleSystem>() : nullptr;
}

TEST_F(RenderFixture, ParticleBurstRunsOutAndClearEmpties) {
    auto* fx = MakeParticles(
        scene, R"(, "playOnAwake": false, "burst": 30, "lifetime": 0.5, "duration": 0.2, "randomness": 0)");
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->ParticleCount(), 0);
    fx->Play();
    // Play emits the burst at once, before any frame has run.
    EXPECT_EQ(fx->ParticleCount(), 30);
    scene.RunFrames(20);  // 1/3 s
    // At 1/3 s the duration of 0.2 is over but the lifetime of 0.5 is not: the end of emission
    // leaves living particles alone.
    EXPECT_EQ(fx->ParticleCount(), 30);
    scene.RunFrames(20);
    // 40 frames make 2/3 s. With randomness at 0 the particles share one lifetime, so all 30 are
    // gone together.
    EXPECT_EQ(fx->ParticleCount(), 0);
    EXPECT_FALSE(fx->IsAlive());
    fx->Play();
    fx->Clear();
    EXPECT_EQ(fx->ParticleCount(), 0);
}

TEST_F(RenderFixture, ContinuousEmissionFollowsRateUntilStopped) {
    auto* fx = MakeParticles(scene, R"(, "burst": 0, "rate": 60, "duration": 10, "lifetime": 5, "loop": true)");
    ASSERT_NE(fx, nullptr);
    scene.RunFrames(60);
    // One second at a rate of 60 gives 60 particles, and none expires within the 5 s lifetime. The
    // margin of 1 allows for a particle due right at the frame's edge.
    EXPECT_NEAR(fx->ParticleCount(), 60, 1);
    fx->Stop();
    scene.RunFrames(30);
    // Stop ends the emission but keeps the particles already out, so the system still counts as
    // alive.
    EXPECT_NEAR(fx->ParticleCount(), 60, 1);
    EXPECT_TRUE(fx->IsAlive());
}

TEST_F(RenderFixture, ParticlesFallAndRepeatWithTheSeed) {
    const char* f = R"(, "burst": 10, "gravity": 10, "speed": 0, "lifetime": 5, "seed": 7)";
    auto* a = MakeParticles(scene, f);
    ASSERT_NE(a, nullptr);
    scene.RunFrames(30);
    // After 0.5 s a gravity of 10 has pulled a particle down by about 0.5 * 10 * 0.25 = 1.25
    // units, well past the limit of 0.5.
    for (const auto& p : a->Particles()) EXPECT_LT(p.pos.y, -0.5f);
    auto* b = MakeParticles(scene, R"(, "burst": 10, "speed": 3, "seed": 7)");
    auto* c = MakeParticles(scene, R"(, "burst": 10, "speed": 3, "seed": 7)");
    ASSERT_EQ(b->ParticleCount(), c->ParticleCount());
    // Compares for exact equality, because the same seed must give the same random sequence, not
    // just a similar one.
    for (int i = 0; i < b->ParticleCount(); ++i) EXPECT_EQ(b->Particles()[i].vel, c->Particles()[i].vel);
}

// ---- animator ----

const char* kStation = R"({"name": "Station", "components": [
    {"type": "MeshRenderer", "materials": [[1, 1, 1, 1], [0, 0, 0, 1]]},
    {"type": "Animator", "states": {
      "Station_pick": {"length": 0.5, "tracks": [
        {"property": "scale", "keys": [[0, 1, 1, 1], [0.25, 2, 2, 2], [0.5, 1, 1, 1]]},
        {"property": "color", "material": 1, "keys": [[0, 0, 0, 0, 1], [0.5, 1, 0, 0, 1]]}]},
      "Spin": {"length": 1, "loop": true, "tracks": [
        {"path": "Arm", "property": "position", "keys": [[0, 0, 0, 0], [1, 10, 0, 0]]}]}}}],
  "children": [{"name": "Arm"}]})";

TEST_F(RenderFixture, AnimatorPlaysKeyframesAndRestartsFromZero) {
    SceneObject* st = Build(kStation);
    auto* anim = st->GetComponent<Animator>();
    auto* mesh = st->GetComponent<MeshRenderer>();
    ASSERT_TRUE(anim->Play("Station_pick", 0, 0));
    // Frames add up over the steps. After 24 frames, at 0.4 s, the scale is 3/5 of the way from 2
    // back to 1, which gives 1.4, and red is 0.4 / 0.5 = 0.8. The first step runs no frame, so
    // Play itself must apply the first keys. The last one shows that the final pose stays after
    // the end.
    struct Step {
        int frames;
        float scale;
        float red;
    } steps[] = {{0, 1, 0}, {15, 2, 0.5f}, {9, 1.4f, 0.8f}, {6, 1, 1}, {30, 1, 1}};
    for (const auto& s : steps) {
        scene.RunFrames(s.frames);
        EXPECT_NEAR(st->localScale.x, s.scale, 1e-3f) << "after +" << s.frames;
        EXPECT_NEAR(mesh->materials[1].color.r, s.red, 1e-3f) << "after +" << s.frames;
    }
    EXPECT_FALSE(anim->IsPlaying());
    // Once finished it leaves the transform to the game.
    st->localScale = Vec3(3);
    scene.RunFrames(2);
    EXPECT_EQ(st->localScale, Vec3(3));
    // Replaying mid-way restarts from the beginning.
    anim->Play("Station_pick");
    scene.RunFrames(15);
    anim->Play("Station_pick");
    // The scale was 2 at 0.25 s, and no frame has run since the second Play, so the restart must
    // set the first key at once.
    EXPECT_NEAR(st->localScale.x, 1, 1e-3f);
    EXPECT_NEAR(anim->NormalizedTime(), 0, 1e-6f);
}

TEST_F(RenderFixture, AnimatorLoopsWrapAndUnknownStatesLogOnce) {
    SceneObject* st = Build(kStation);
    auto* anim = st->GetComponent<Animator>();
    anim->Play("Spin");
    scene.RunFrames(90);  // 1.5 s of a 1 s loop
    // 1.5 s wraps to 0.5 s, halfway between the keys 0 and 10. The track's path picks the child
    // Arm, not the object that holds the Animator.
    EXPECT_NEAR(st->Find("Arm")->localPosition.x, 5, 1e-2f);
    EXPECT_TRUE(anim->IsPlaying());
    LogCapture log;
    EXPECT_FALSE(anim->Play("Nope"));
    EXPECT_FALSE(anim->Play("Nope"));
    EXPECT_EQ(log.Lines().size(), 1u);
    // A refused Play leaves the running state as it was.
    EXPECT_EQ(anim->CurrentState(), "Spin");
}

// ---- the whole picture ----

TEST_F(RenderFixture, FixtureScenePicture) {
    Build(R"({"name": "Board", "position": [0, 0, 1], "components": [
        {"type": "MeshRenderer", "shape": "roundedBox", "size": [10, 16, 0.1], "cornerRadius": 0.6,
         "materials": [[0.85, 0.88, 0.8, 1]]}]})");
    Build(R"({"name": "Obstacle", "position": [-2, 3, 0], "rotation": [0, 0, 20], "components": [
        {"type": "MeshRenderer", "shape": "roundedBox", "size": [3, 1.5, 0.5], "cornerRadius": 0.3,
         "layerInset": 0.15, "materials": [[0.3, 0.3, 0.3, 1], [0.95, 0.58, 0.22, 1]]}]})");
    Build(R"({"name": "Stop", "position": [2.5, 3, 0], "components": [
        {"type": "MeshRenderer", "shape": "ring", "size": [1.6, 1.6, 0], "innerRadius": 0.5,
         "materials": [[0.2, 0.5, 0.9, 1]]}]})");
    Build(R"({"name": "Hex", "position": [2.5, -4, 0], "components": [
        {"type": "MeshRenderer", "shape": "polygon",
         "points": [[1, 0, 0], [0.5, 0.87, 0], [-0.5, 0.87, 0], [-1, 0, 0], [-0.5, -0.87, 0], [0.5, -0.87, 0]],
         "materials": [[0.6, 0.2, 0.7, 1]]}]})");
    Build(R"({"name": "Path", "components": [
        {"type": "LineRenderer", "width": 0.35, "color": [0.2, 0.2, 0.25, 1],
         "positions": [[-3.5, -5, 0], [-3.5, 0, 0], [0.5, 0, 0], [2.5, 3, 0]]}]})");
    Build(R"({"name": "Fx", "position": [0, -2, -1], "components": [
        {"type": "ParticleSystem", "burst": 40, "speed": 3, "size": 0.3, "lifetime": 1.5, "gravity": 2,
         "colors": [[1, 0.3, 0.3, 1], [1, 0.9, 0.2, 1], [0.3, 0.8, 1, 1]]}]})");
    Build(kPanel);
    // 12 frames are 0.2 s, enough to spread the burst while its particles, with a lifetime of 1.5
    // s, are still there to draw.
    scene.RunFrames(12);
    auto file = std::filesystem::path(TD_BIN_DIR) / "test-out" / "render_fixture.png";
    // Without this, a picture left by an earlier run could satisfy the size check at the end.
    std::filesystem::remove(file);
    DrawScene(scene, gfx);
    ASSERT_TRUE(gfx.SaveScreenshot(file));
    auto img = gfx.ReadPixels();
    ASSERT_TRUE(img);
    // Obstacle body (orange under the half-white shade) and the path's dark line.
    Rgb obstacle = At(*img, int(Px(-2, 3).x), int(Px(-2, 3).y));
    EXPECT_TRUE(Near(obstacle, {250, 202, 155}, 6)) << Str(obstacle);
    // The point lies on the path's first segment, which runs from y = -5 to 0 at x = -3.5. Under
    // the half-white shade its red of 51 becomes 25.5 + 127.5 = 153.
    Rgb line = At(*img, int(Px(-3.5f, -3).x), int(Px(-3.5f, -3).y));
    EXPECT_TRUE(Near(line, {153, 153, 155}, 6)) << Str(line);
    EXPECT_GT(std::filesystem::file_size(file), 1000u);
}

}  // namespace
}  // namespace td

namespace td {
namespace {

// The one hull routine the renderer, the physics and the solver share.
TEST(ConvexHull, CounterClockwiseWithoutInnerCollinearOrRepeatedPoints) {
    // The expected lists fix the order too: the hull starts at the point with the smallest x, then
    // the smallest y, and goes counter-clockwise.
    struct Case {
        const char* what;
        std::vector<Vec2> in, want;
    };
    // Comparisons with NaN are false, so such a point has no place in a sorted order and must be
    // dropped.
    const float nan = std::nanf("");
    const std::vector<Case> cases = {
        {"square with a centre point",
         {{1, 1}, {0, 0}, {0.5f, 0.5f}, {1, 0}, {0, 1}},
         {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {"points on an edge and repeats",
         {{0, 0}, {2, 0}, {1, 0}, {2, 2}, {0, 0}, {2, 2}, {0, 2}, {0, 1}},
         {{0, 0}, {2, 0}, {2, 2}, {0, 2}}},
        {"non-finite points ignored", {{0, 0}, {nan, 1}, {1, 0}, {0, 1}}, {{0, 0}, {1, 0}, {0, 1}}},
        {"two points stay two", {{1, 1}, {0, 0}}, {{0, 0}, {1, 1}}},
    };
    for (const auto& c : cases) {
        const std::vector<Vec2> got = ConvexHull(c.in);
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Exact comparison works because the hull is made of input points, with no newly
            // computed coordinates.
            EXPECT_EQ(got[i].x, c.want[i].x) << c.what << " point " << i;
            EXPECT_EQ(got[i].y, c.want[i].y) << c.what << " point " << i;
        }
    }
    // The same routine in double precision, as the solver uses it.
    struct D {
        double x, y;
    };
    // Already ordered by x and then by y, unlike the input of ConvexHull above, which may come in
    // any order.
    const D sorted[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    D hull[8];
    // The return value is the number of hull points. The caller supplies the output array, here
    // with room for twice the input.
    EXPECT_EQ(MonotoneChain<double>(sorted, 4, hull), 4u);
}

}  // namespace
}  // namespace td
