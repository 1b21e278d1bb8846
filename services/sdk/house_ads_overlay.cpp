// House ads, overlay: the interstitial, rewarded video, banner and native
// card, drawn as a screen canvas above every other one.
#include "sdk/house_ads.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "draw/canvas.h"
#include "scene/scene.h"

namespace td {
namespace {

// Rounds up, so 4.2 gives "5" and the countdown reads 1 until the time has fully run out. Negative
// input gives "0".
std::string Fmt(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.0f", std::ceil(std::max(0.0, v)));
    return b;
}

// ---- overlay building blocks (canvas units, reference 540 x 960) ----

SceneObject* Box(Scene& sc, SceneObject* parent, const char* name, Vec2 aMin, Vec2 aMax, Vec2 pos, Vec2 size,
                 Vec2 pivot = {0.5f, 0.5f}) {
    SceneObject* o = sc.CreateObject(name, parent);
    auto* rt = o->AddComponent<RectTransform>();
    rt->anchorMin = aMin;
    rt->anchorMax = aMax;
    rt->pivot = pivot;
    rt->anchoredPosition = pos;
    rt->sizeDelta = size;
    rt->ApplyLayout();
    return o;
}

// The position is an offset from the parent's centre to the object's centre, with positive y
// upwards.
SceneObject* Centered(Scene& sc, SceneObject* parent, const char* name, Vec2 pos, Vec2 size) {
    return Box(sc, parent, name, {0.5f, 0.5f}, {0.5f, 0.5f}, pos, size);
}

// Pass false for blocks on decoration, so that it takes no pointer hits; backgrounds and buttons
// keep the default and stop the pointer.
Image* Paint(SceneObject* o, Color c, ImageShape shape = ImageShape::Rect, float radius = 12, bool blocks = true) {
    auto* img = o->AddComponent<Image>();
    img->color = c;
    img->shape = shape;
    img->cornerRadius = radius;
    img->raycastTarget = blocks;
    return img;
}

Text* Label(Scene& sc, SceneObject* parent, const char* name, const std::string& text, float size, Color c,
            bool bold = false, Vec2 pos = {0, 0}, Vec2 box = {0, 0}, Vec2 anchor = {0.5f, 0.5f}) {
    // A zero box means "fill the parent", and the anchor argument is then ignored.
    SceneObject* o = box == Vec2(0, 0) ? Box(sc, parent, name, {0, 0}, {1, 1}, pos, {0, 0})
                                       : Box(sc, parent, name, anchor, anchor, pos, box);
    auto* t = o->AddComponent<Text>();
    t->text = text;
    t->fontSize = size;
    t->color = c;
    t->bold = bold;
    return t;
}

// The corner radius of half the height gives round ends: a button 64 high gets radius 32 and a
// label of about 27. Handlers here capture a plain this, so the buttons must not be clickable
// after the HouseAds object is gone.
SceneObject* MakeButton(Scene& sc, SceneObject* parent, const char* name, const std::string& text, Vec2 pos, Vec2 size,
                        Color fill, std::function<void()> onClick) {
    SceneObject* o = Centered(sc, parent, name, pos, size);
    Paint(o, fill, ImageShape::Rounded, size.y * 0.5f);
    auto* b = o->AddComponent<Button>();
    b->onClick.Subscribe(std::move(onClick));
    Label(sc, o, "Label", text, size.y * 0.42f, {1, 1, 1, 1}, true);
    return o;
}

const Color kInk{0.07f, 0.09f, 0.13f, 1};
const Color kWhite{1, 1, 1, 1};
const Color kMuted{0.42f, 0.45f, 0.52f, 1};
const Color kAccent{0.23f, 0.51f, 0.96f, 1};
const Color kGreen{0.06f, 0.73f, 0.51f, 1};

}  // namespace

// ---- drawing ----

void HouseAds::UpdateReward() {
    if (modal_.kind != Modal::Reward) return;
    double left = RewardSecondsLeft();
    // The flag makes the grant happen once, however often this runs. It is set before the event
    // goes out, so a call coming back in from there would not report a second reward.
    if (!modal_.rewarded && left <= 0) {
        modal_.rewarded = true;
        PluginEvent("REWARDAPPROVEDINFO");
        if (SceneObject* o = skip_.get()) o->SetActive(false);
        if (SceneObject* o = close_.get()) o->SetActive(true);
    }
    // Each drawn object is looked up and may be absent, so the grant above does not depend on the
    // overlay having been built.
    if (Text* t = countdown_.get()) t->text = modal_.rewarded ? "Reward granted" : "Reward in " + Fmt(left) + " s";
    if (RectTransform* bar = progress_.get()) {
        // A video without length counts as complete, which also avoids dividing by zero. With 4 of
        // 10 seconds left, done is 0.6 and the bar is 240 wide.
        double done = modal_.videoSeconds > 0 ? 1.0 - left / modal_.videoSeconds : 1.0;
        // The 400 is the width of "Bar" in BuildReward; change both together.
        bar->sizeDelta.x = static_cast<float>(400.0 * std::clamp(done, 0.0, 1.0));
    }
}

// Prefers the scene of the root object and falls back to the current one. The result can be null,
// which OverlayRoot passes on to the builders as a null root.
Scene* HouseAds::TargetScene() const {
    if (SceneObject* r = root_.get()) return r->GetScene();
    return Scene::Current();
}

// Creates the canvas on first use and again whenever the old one no longer exists. Builders must
// handle null, which means there is no scene to draw in.
SceneObject* HouseAds::OverlayRoot() {
    if (SceneObject* o = overlay_.get()) return o;
    Scene* sc = TargetScene();
    if (!sc) return nullptr;
    SceneObject* o = sc->CreateObject(kOverlayName);
    // Without this the root, and any banner or ad under it, would not outlive a scene change.
    o->keepAcrossLoads = true;
    auto* canvas = o->AddComponent<Canvas>();
    canvas->sortingOrder = 10000;  // above every game canvas: drawn last, hit first
    overlay_ = Ref<SceneObject>(o);
    return o;
}

// Takes the member by reference and clears it, so later lookups find nothing. An empty reference
// is fine, which lets builders call this without a check.
void HouseAds::Remove(Ref<SceneObject>& ref) {
    if (SceneObject* o = ref.get()) {
        o->SetActive(false);  // gone from this frame's picture and hit tests
        if (Scene* sc = o->GetScene()) sc->Destroy(o);
    }
    ref.reset();
}

void HouseAds::BuildInter() {
    SceneObject* root = OverlayRoot();
    if (!root) return;
    Scene& sc = *root->GetScene();
    SceneObject* dim = Box(sc, root, "Interstitial", {0, 0}, {1, 1}, {0, 0}, {0, 0});
    // The dimmed background covers the whole screen and blocks the pointer, which keeps the game
    // beneath from being clicked while the ad is up.
    Paint(dim, {0.02f, 0.03f, 0.06f, 0.72f});
    modalObj_ = Ref<SceneObject>(dim);
    SceneObject* card = Centered(sc, dim, "Card", {0, -90}, {440, 520});
    Paint(card, kWhite, ImageShape::Rounded, 28);
    SceneObject* art = Centered(sc, card, "Art", {0, 95}, {380, 230});
    Paint(art, kAccent, ImageShape::Rounded, 20, false);
    Paint(Centered(sc, art, "Sun", {120, 60}, {70, 70}), {0.99f, 0.82f, 0.30f, 1}, ImageShape::Circle, 0, false);
    Paint(Centered(sc, art, "Hill", {-60, -80}, {300, 90}), kGreen, ImageShape::Rounded, 40, false);
    Label(sc, card, "Badge", "AD", 18, kMuted, true, {-170, 235}, {60, 30});
    Label(sc, card, "Title", "House Ad", 40, kInk, true, {0, -60}, {400, 56});
    Label(sc, card, "Body", "A message from the house", 24, kMuted, false, {0, -110}, {400, 40});
    // The handler is empty: a click is taken by the button and the ad stays open.
    MakeButton(sc, card, "Install", "Learn more", {0, -195}, {300, 70}, kAccent, [] {});
    // Placed against the screen centre, not the card. The card's top right corner is at (220,
    // 170), and this button spans 158 to 222 by 108 to 172, so it sits on that corner.
    MakeButton(sc, dim, "Close", "X", {190, 140}, {64, 64}, {0.2f, 0.22f, 0.27f, 1}, [this] { CloseModal(); });
}

void HouseAds::BuildReward() {
    SceneObject* root = OverlayRoot();
    if (!root) return;
    Scene& sc = *root->GetScene();
    SceneObject* bg = Box(sc, root, "Reward", {0, 0}, {1, 1}, {0, 0}, {0, 0});
    Paint(bg, {0.04f, 0.05f, 0.09f, 0.96f});
    modalObj_ = Ref<SceneObject>(bg);
    Label(sc, bg, "Title", "Rewarded video", 36, kWhite, true, {0, 150}, {480, 60});
    SceneObject* screen = Centered(sc, bg, "Screen", {0, -30}, {480, 260});
    Paint(screen, {0.13f, 0.29f, 0.62f, 1}, ImageShape::Rounded, 18, false);
    Paint(Centered(sc, screen, "Play", {0, 0}, {110, 110}), {1, 1, 1, 0.85f}, ImageShape::Circle, 0, false);
    Label(sc, screen, "Glyph", ">", 64, {0.13f, 0.29f, 0.62f, 1}, true, {6, 2}, {110, 110});
    countdown_ = Ref<Text>(Label(sc, bg, "Countdown", "", 30, kWhite, true, {0, -205}, {480, 50}));
    SceneObject* bar = Centered(sc, bg, "Bar", {0, -250}, {400, 14});
    Paint(bar, {1, 1, 1, 0.18f}, ImageShape::Rounded, 7, false);
    // Anchored to the left edge with its pivot there and no width yet, so UpdateReward makes it
    // grow to the right just by raising sizeDelta.x.
    SceneObject* fill = Box(sc, bar, "Fill", {0, 0}, {0, 1}, {0, 0}, {0, 0}, {0, 0.5f});
    Paint(fill, kGreen, ImageShape::Rounded, 7, false);
    progress_ = Ref<RectTransform>(fill->GetComponent<RectTransform>());
    skip_ = Ref<SceneObject>(
        MakeButton(sc, bg, "Skip", "Skip", {140, -330}, {180, 64}, {0.35f, 0.37f, 0.43f, 1}, [this] { SkipReward(); }));
    // Shares its place and size with Skip. Only one of the two is active at a time: Skip until the
    // reward is granted, Close afterwards.
    SceneObject* close = MakeButton(sc, bg, "Close", "Close", {140, -330}, {180, 64}, kGreen, [this] { CloseModal(); });
    close->SetActive(false);
    close_ = Ref<SceneObject>(close);
    // Has to come last, as it fills in the countdown and uses the references stored above. It
    // returns at once unless modal_ is already a Reward, so the caller must set that before
    // building.
    UpdateReward();
}

void HouseAds::BuildBanner() {
    // Runs before the root check, so a repeated call replaces the strip instead of stacking a
    // second one, and the old strip goes even when no new one can be drawn.
    Remove(bannerObj_);
    SceneObject* root = OverlayRoot();
    if (!root) return;
    Scene& sc = *root->GetScene();
    // Stretches across the full width and stands on the bottom edge, 84 high.
    SceneObject* strip = Box(sc, root, "Banner", {0, 0}, {1, 0}, {0, 0}, {0, 84}, {0.5f, 0});
    Paint(strip, {0.12f, 0.16f, 0.24f, 1});
    bannerObj_ = Ref<SceneObject>(strip);
    Paint(Box(sc, strip, "Badge", {0, 0.5f}, {0, 0.5f}, {44, 0}, {56, 30}), {0.99f, 0.82f, 0.30f, 1},
          ImageShape::Rounded, 8, false);
    Label(sc, strip, "BadgeText", "AD", 18, kInk, true, {44, 0}, {56, 30}, {0, 0.5f});
    Label(sc, strip, "Text", "House banner - your message here", 24, kWhite, false, {30, 0}, {420, 40});
}

void HouseAds::BuildNative() {
    Remove(nativeObj_);
    SceneObject* root = OverlayRoot();
    if (!root) return;
    Scene& sc = *root->GetScene();
    // Starts 110 above the bottom edge, which leaves 26 units over the 84-high banner, so both can
    // be on screen together.
    SceneObject* card = Box(sc, root, "Native", {0.5f, 0}, {0.5f, 0}, {0, 110}, {480, 170}, {0.5f, 0});
    Paint(card, kWhite, ImageShape::Rounded, 22);
    nativeObj_ = Ref<SceneObject>(card);
    // The icon covers -225 to -115 from the card's centre and the texts -90 to 210, so a wider
    // icon soon runs into them.
    Paint(Centered(sc, card, "Icon", {-170, 0}, {110, 110}), kAccent, ImageShape::Rounded, 20, false);
    Label(sc, card, "Badge", "Sponsored", 16, kMuted, true, {60, 55}, {300, 24});
    Label(sc, card, "Title", "House native ad", 28, kInk, true, {60, 15}, {300, 40});
    Label(sc, card, "Body", "Drawn by the stand-in SDK", 20, kMuted, false, {60, -30}, {300, 30});
}

}  // namespace td
