/*
 * Gives menus and the finish panel keyboard control: it finds the screen on top, keeps one of its
 * buttons focused and draws a ring around it. Update follows screen changes, takes the frame's key
 * presses and turns them into Step, Toward or a click. The button list is rebuilt from the scene
 * on each request, so a focus that has become hidden or disabled is noticed and replaced by
 * Default.
 */
#include "ui/menu_keys.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/gfx.h"
#include "scene/input.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "ui/menus.h"

namespace td {

namespace {
// Visits parents before children and skips whole inactive subtrees. This order is also the Tab
// order.
template <class F>
void Walk(SceneObject* o, F&& f) {
    if (!o->ActiveSelf()) return;
    f(o);
    for (SceneObject* c : o->Children()) Walk(c, f);
}
}  // namespace

SceneObject* MenuKeys::Screen() const {
    SceneObject* up = Obj().Parent();
    GameMenus* menus = up ? up->GetComponent<GameMenus>() : nullptr;
    // An open menu wins over the finish panel, so keys go to the menu when both are active.
    if (menus && menus->AnyOpen()) {
        SceneObject* s = up->Find(menus->Open());
        if (s && s->ActiveInHierarchy()) return s;
    }
    SceneObject* panel = finishPanel.get();
    return panel && panel->ActiveInHierarchy() ? panel : nullptr;
}

std::vector<Button*> MenuKeys::Buttons() const {
    std::vector<Button*> out;
    SceneObject* screen = Screen();
    if (!screen) return out;
    Walk(screen, [&](SceneObject* o) {
        auto* b = o->GetComponent<Button>();
        // The RectTransform is required because Toward uses it without a check.
        if (b && b->IsActiveAndEnabled() && b->interactable && o->GetComponent<RectTransform>()) out.push_back(b);
    });
    return out;
}

Button* MenuKeys::Default() const {
    const std::vector<Button*> all = Buttons();
    if (all.empty()) return nullptr;
    // The preferred button counts only on the finish panel and only while it can be pressed;
    // otherwise the first button in walk order is taken.
    if (SceneObject* d = finishDefault.get(); d && Screen() == finishPanel.get())
        if (auto* b = d->GetComponent<Button>(); b && std::find(all.begin(), all.end(), b) != all.end()) return b;
    return all.front();
}

void MenuKeys::Step(int by) {
    const std::vector<Button*> all = Buttons();
    if (all.empty()) return;
    auto at = std::find(all.begin(), all.end(), focused_.get());
    if (at == all.end()) {
        focused_ = Ref<Button>(Default());
        return;
    }
    const int n = static_cast<int>(all.size());
    // The second modulo wraps negative steps: with 4 buttons, going back from 0 gives (-1 + 4) % 4
    // = 3.
    const int i = ((static_cast<int>(at - all.begin()) + by) % n + n) % n;
    focused_ = Ref<Button>(all[static_cast<size_t>(i)]);
}

void MenuKeys::Toward(Vec2 dir) {
    const std::vector<Button*> all = Buttons();
    Button* from = focused_.get();
    if (std::find(all.begin(), all.end(), from) == all.end()) {
        focused_ = Ref<Button>(Default());
        return;
    }
    const Vec2 c = from->GetComponent<RectTransform>()->ScreenCenter();
    // The nearest button within 45 degrees of the way the arrow points,
    // one off to the side counting as a little farther; failing that, the
    // nearest anywhere on that side.
    for (const bool cone : {true, false}) {
        Button* best = nullptr;
        float bestScore = std::numeric_limits<float>::max();
        for (Button* b : all) {
            if (b == from) continue;
            const Vec2 d = b->GetComponent<RectTransform>()->ScreenCenter() - c;
            const float along = glm::dot(d, dir);
            const float across = std::fabs(d.x * dir.y - d.y * dir.x);
            // Buttons less than about a pixel ahead count as level with the focus. For an arrow to
            // the right, an offset of (50, 80) fails the cone since 80 > 50 and is considered only
            // in the second pass.
            if (along <= 1.f || (cone && across > along)) continue;
            // An offset of (100, 40) scores 100 + 20 = 120 and loses to (110, 0), which scores
            // 110.
            const float score = along + 0.5f * across;
            if (score < bestScore) {
                bestScore = score;
                best = b;
            }
        }
        if (best) {
            focused_ = Ref<Button>(best);
            return;
        }
    }
}

void MenuKeys::Update() {
    Scene* scene = Obj().GetScene();
    if (!scene) return;
    Input& in = scene->input();
    // After a mouse press, the next navigation key only brings the ring back and does not move the
    // focus.
    if (in.GetMouseButtonDown()) shown_ = false;
    SceneObject* screen = Screen();
    if (screen != screen_.get()) {
        screen_ = Ref<SceneObject>(screen);
        focused_ = Ref<Button>(screen ? Default() : nullptr);
    }
    // Returning before TakeKeys leaves the keys to the board when no screen is open.
    if (!screen) return;
    // Copied, because the presses are still needed after TakeKeys.
    const std::vector<KeyPress> keys = in.KeysPressed();
    in.TakeKeys();  // nothing reaches the board behind the screen
    for (const KeyPress& k : keys) {
        if (k.ctrl) continue;
        const std::string& key = k.key;
        const bool nav = key == "Tab" || key == "Up" || key == "Down" || key == "Left" || key == "Right";
        const bool press = key == "Return" || key == "Keypad Enter" || key == "Space";
        if (!nav && !press) continue;
        const std::vector<Button*> all = Buttons();
        // Checked for each key, since an earlier one in the same frame may have hidden or disabled
        // the focused button.
        if (std::find(all.begin(), all.end(), focused_.get()) == all.end()) focused_ = Ref<Button>(Default());
        // Return, Keypad Enter and Space skip this step and click at once, even if the ring was
        // not showing.
        if (nav && !shown_) {
            shown_ = true;  // the first key shows where the focus is
            continue;
        }
        shown_ = true;
        if (key == "Tab") Step(k.shift ? -1 : 1);
        if (key == "Up") Toward({0, -1});
        if (key == "Down") Toward({0, 1});
        if (key == "Left") Toward({-1, 0});
        if (key == "Right") Toward({1, 0});
        if (press) {
            if (Button* b = focused_.get()) b->Click();
            // The press may have opened another screen: its focus starts afresh.
            if (SceneObject* now = Screen(); now != screen_.get()) {
                screen_ = Ref<SceneObject>(now);
                focused_ = Ref<Button>(now ? Default() : nullptr);
                // Keys left over from this frame are dropped, so they cannot press anything on the
                // new screen.
                return;
            }
        }
    }
}

void MenuKeys::DrawUi(Gfx& gfx) {
    Button* b = Focused();
    // If the screen changed after the last Update, the focus belongs to the old one and no ring is
    // drawn.
    if (!b || !b->IsActiveAndEnabled() || Screen() != screen_.get()) return;
    auto* rt = b->GetComponent<RectTransform>();
    if (!rt) return;
    const auto c = rt->ScreenCorners();
    const float w = glm::length(c[1] - c[0]);
    if (w < 1) return;
    // A button 150 units wide that covers 300 pixels gives 2 pixels per unit.
    const float px = w / std::max(1.f, rt->Rect().size.x);  // pixels per canvas unit
    // Unit vectors along the button's own edges, so the ring turns with a rotated button.
    const Vec2 u = (c[1] - c[0]) / w, v = glm::normalize(c[3] - c[0]);
    // The line is centred on its path, so half its width is added to keep the inner edge at
    // ringGap: gap 4, width 2 and 2 pixels per unit give 10.
    const float g = (ringGap + ringWidth * 0.5f) * px;
    const float h = glm::length(c[3] - c[0]);
    // Around the button's own shape: its rounded corners, grown by the gap.
    float corner = 0;
    if (auto* img = b->GetComponent<Image>()) {
        if (img->shape == ImageShape::Rounded) corner = img->cornerRadius * px;
        if (img->shape == ImageShape::Circle) corner = std::min(w, h) * 0.5f;
    }
    // A radius above half the shorter side would make hx or hy negative and cross the arcs.
    corner = std::min(corner, std::min(w, h) * 0.5f);
    const float r = corner + g;
    const Vec2 centre = (c[0] + c[2]) * 0.5f;
    // With w = 200, g = 10 and corner = 20, r is 30 and hx is 80, so the ring reaches 110 from the
    // middle: half the width plus g.
    const float hx = w * 0.5f + g - r, hy = h * 0.5f + g - r;  // the arcs' centres from the middle
    std::vector<Vec2> ring;
    constexpr int kArc = 8;
    // Each quarter starts at the angle where the previous one ended, so the 4 x 9 points run round
    // in order and the joins between arcs form the straight sides.
    const struct { float sx, sy, from; } quarters[] = {{1, 1, 0}, {-1, 1, 90}, {-1, -1, 180}, {1, -1, 270}};
    for (const auto& q : quarters)
        for (int i = 0; i <= kArc; ++i) {
            const float a = (q.from + 90.f * static_cast<float>(i) / kArc) * 3.14159265f / 180.f;
            ring.push_back(centre + u * (q.sx * hx + std::cos(a) * r) + v * (q.sy * hy + std::sin(a) * r));
        }
    gfx.Polyline(ring, ringWidth * px, color, true);
}

void MenuKeys::Serialize(FieldReader& r) {
    r.Field("finishPanel", finishPanel);
    r.Field("finishDefault", finishDefault);
    r.Field("color", color);
    r.Field("ringWidth", ringWidth);
    r.Field("ringGap", ringGap);
}

}  // namespace td
