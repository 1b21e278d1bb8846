/*
 * Lays out, draws, hashes and hit-tests a scene's UI tree, and turns pointer events into button
 * clicks. The passes share one traversal: root canvases by sortingOrder, then parents before
 * children, so what is visited later is drawn on top and wins a hit. Layout has to come first,
 * because it writes the local positions that the matrices are built from; DrawUi and HashUi run it
 * themselves, while HitUi leaves it to its caller. Layout works with y up, and ToScreen flips the
 * result to y-down pixels.
 */
#include "draw/canvas.h"

#include <typeinfo>

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/log.h"
#include "draw/camera.h"
#include "scene/input.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace td {
namespace {

constexpr float kPi = 3.14159265f;

float ScreenH() { return static_cast<float>(Screen::height); }

// Canvas space (y up) to screen pixels (y down).
Vec2 ToScreen(const Vec3& w) { return {w.x, ScreenH() - w.y}; }

Vec3 Apply(const Mat4& m, const Vec3& p) { return Vec3(m * Vec4(p, 1.f)); }

// Starts at the parent, so a canvas does not count as its own ancestor.
bool HasCanvasAncestor(const SceneObject* o) {
    for (const SceneObject* p = o->Parent(); p; p = p->Parent())
        if (p->GetComponent<Canvas>()) return true;
    return false;
}

template <class F>
void Walk(SceneObject* o, F&& f) {
    // An inactive object ends the walk for its whole branch. f runs before the children are
    // visited, so anchors it changes on a parent are in place when the children lay out against
    // them.
    if (!o->ActiveInHierarchy()) return;
    f(o);
    for (SceneObject* c : o->Children()) {
        if (c->IsDestroyed()) continue;
        Walk(c, f);
    }
}

// Root canvases (not inside another canvas), lowest sortingOrder first.
std::vector<Canvas*> RootCanvases(Scene& scene) {
    std::vector<Canvas*> out;
    for (Canvas* c : scene.FindObjectsOfType<Canvas>())
        if (c->IsActiveAndEnabled() && !HasCanvasAncestor(c->ObjPtr())) out.push_back(c);
    // The sort is stable: canvases of equal sortingOrder stay in the order they were found.
    std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return out;
}

// Appends the outline in local units, counter-clockwise with y up. A circle in a rect that is not
// square becomes an ellipse.
void Outline(const LocalRect& r, ImageShape shape, float radius, int segments, std::vector<Vec3>& out) {
    Vec2 c = r.Center(), h = r.size * 0.5f;
    switch (shape) {
        case ImageShape::Rect:
            out = {{r.min.x, r.min.y, 0}, {r.Max().x, r.min.y, 0}, {r.Max().x, r.Max().y, 0}, {r.min.x, r.Max().y, 0}};
            return;
        case ImageShape::Rounded: {
            // No more than half the shorter side: a 100 x 40 rect asked for radius 30 gets 20, and
            // its short ends become half circles.
            radius = std::clamp(radius, 0.f, std::min(h.x, h.y));
            const Vec2 k[4] = {{h.x - radius, h.y - radius},
                               {-h.x + radius, h.y - radius},
                               {-h.x + radius, -h.y + radius},
                               {h.x - radius, -h.y + radius}};
            // Steps per corner, at least 3. With 32 segments a corner takes 8 steps and so 9
            // points, both of its ends included.
            const int per = std::max(3, segments / 4);
            for (int q = 0; q < 4; ++q)
                for (int i = 0; i <= per; ++i) {
                    // Corner q sweeps the quarter turn from q * 90 degrees, so the centres in k
                    // must stay in that order: top right, top left, bottom left, bottom right.
                    float a = (q + static_cast<float>(i) / per) * kPi * 0.5f;
                    Vec2 p = c + k[q] + Vec2(std::cos(a), std::sin(a)) * radius;
                    out.emplace_back(p, 0);
                }
            return;
        }
        case ImageShape::Circle:
            for (int i = 0; i < segments; ++i) {
                float a = 2 * kPi * i / segments;
                out.emplace_back(c + Vec2(std::cos(a) * h.x, std::sin(a) * h.y), 0);
            }
            return;
    }
}

// Length of the transformed x axis. Rotation does not change it, and a different scale along y
// goes unnoticed.
float MatrixScale(const Mat4& m) { return glm::length(Vec2(m[0][0], m[0][1])); }

}  // namespace

// ---- Canvas ----

float Canvas::ScaleFactor() const {
    Vec2 ref = glm::max(referenceResolution, Vec2(1));
    Vec2 scr = glm::max(screenSize_, Vec2(1));
    // The smaller ratio lets the whole reference fit. A 720 x 1280 reference on a 1440 x 1280
    // screen gives 1 here, while the blend at 0.5 gives 2^0.5, about 1.41.
    if (expand) return std::min(scr.x / ref.x, scr.y / ref.y);
    float m = std::clamp(matchWidthOrHeight, 0.f, 1.f);
    // Blend in log space so that halving one side and doubling the other cancel.
    float l = std::log2(scr.x / ref.x) * (1 - m) + std::log2(scr.y / ref.y) * m;
    return std::exp2(l);
}

void Canvas::FitScreen() {
    screenSize_ = Vec2(Screen::width, Screen::height);
    // A nested canvas only records the screen size; its placement is not touched.
    if (ObjPtr()->Parent()) return;
    float s = ScaleFactor();
    SceneObject& o = Obj();
    // The origin goes to the screen's centre, to match the centred rect that ParentRect reports
    // for a canvas.
    o.localPosition = Vec3(screenSize_ * 0.5f, o.localPosition.z);
    o.localRotation = Quat(1, 0, 0, 0);
    o.localScale = Vec3(s, s, 1);
}

void Canvas::OnEnable() {
    FitScreen();
    Scene* s = Obj().GetScene();
    if (!s) return;
    // One handler per scene: the first canvas to come up installs it.
    for (Canvas* c : s->FindObjectsOfType<Canvas>())
        if (c != this && c->IsActiveAndEnabled()) return;
    InstallUiInput(*s);
}

void Canvas::Serialize(FieldReader& r) {
    r.Field("referenceResolution", referenceResolution);
    r.Field("matchWidthOrHeight", matchWidthOrHeight);
    std::string mode;
    if (r.Field("screenMatchMode", mode)) {
        if (mode == "expand")
            expand = true;
        else if (mode == "blend")
            expand = false;
        else
            r.Fail("screenMatchMode", "expected blend or expand");
    }
    r.Field("sortingOrder", sortingOrder);
}

// ---- RectTransform ----

LocalRect RectTransform::ParentRect() const {
    // Only the direct parent is asked, and its RectTransform goes before its Canvas. Without
    // either, the rect is the screen with its origin in the corner, not in the centre.
    SceneObject* p = Obj().Parent();
    if (p) {
        if (auto* rt = p->GetComponent<RectTransform>()) return rt->Rect();
        if (auto* c = p->GetComponent<Canvas>()) {
            Vec2 s = c->Size();
            return {-s * 0.5f, s};
        }
    }
    Vec2 s(Screen::width, Screen::height);
    return {Vec2(0), s};
}

LocalRect RectTransform::Rect() const {
    LocalRect p = ParentRect();
    // The anchors take a share of the parent and sizeDelta adds to it: in a parent 400 wide,
    // anchors 0 to 1 with sizeDelta -20 give 380. With pivot 0.5 the rect then starts at -190, so
    // the pivot is the local origin.
    Vec2 size = p.size * (anchorMax - anchorMin) + sizeDelta;
    return {-pivot * size, size};
}

Vec2 RectTransform::AnchorReference() const {
    LocalRect p = ParentRect();
    // The point in the parent that anchoredPosition is measured from. In a centred parent 400
    // wide, both anchors at 1 give -200 + 400 = 200, its right edge.
    return p.min + p.size * (anchorMin + (anchorMax - anchorMin) * pivot);
}

void RectTransform::ApplyLayout() {
    SceneObject& o = Obj();
    Vec2 ref = AnchorReference();
    Vec2 cur(o.localPosition);
    // A position other than the one last written here was set by other code, such as a tween, and
    // is adopted instead of overwritten. With the reference at 200, a move to 150 makes
    // anchoredPosition -50. On the first call nothing has been written yet, so anchoredPosition
    // decides.
    if (written_ && cur != lastWritten_) anchoredPosition = cur - ref;
    o.localPosition = Vec3(ref + anchoredPosition, o.localPosition.z);
    // Read back from the object, so the exact comparison in the next call sees the value as
    // stored.
    lastWritten_ = Vec2(o.localPosition);
    written_ = true;
}

std::array<Vec2, 4> RectTransform::ScreenCorners() const {
    LocalRect r = Rect();
    Mat4 m = Obj().LocalToWorld();
    // Bottom left, bottom right, top right, top left, as named in the rect's own y-up space.
    return {ToScreen(Apply(m, {r.min.x, r.min.y, 0})), ToScreen(Apply(m, {r.Max().x, r.min.y, 0})),
            ToScreen(Apply(m, {r.Max().x, r.Max().y, 0})), ToScreen(Apply(m, {r.min.x, r.Max().y, 0}))};
}

Vec2 RectTransform::ScreenCenter() const {
    Vec2 c = Rect().Center();
    return ToScreen(Apply(Obj().LocalToWorld(), Vec3(c, 0)));
}

bool RectTransform::ContainsScreenPoint(Vec2 screen) const {
    Mat4 m = Obj().LocalToWorld();
    // Only the x-y part matters; a zero scale (a button shrunk away) has no area.
    glm::mat2 a(m[0][0], m[0][1], m[1][0], m[1][1]);
    float det = glm::determinant(a);
    // Written as a negation so that a NaN determinant is rejected as well.
    if (!(std::fabs(det) > 1e-9f)) return false;
    Vec2 world(screen.x, ScreenH() - screen.y);
    // Takes the point back into local space, so a rotated rect is tested by its true shape and not
    // by its bounding box. Points on the edge count as inside.
    Vec2 local = glm::inverse(a) * (world - Vec2(m[3][0], m[3][1]));
    LocalRect r = Rect();
    return local.x >= r.min.x && local.x <= r.Max().x && local.y >= r.min.y && local.y <= r.Max().y;
}

void RectTransform::Serialize(FieldReader& r) {
    Vec2 anchor;
    // Shorthand for both anchors. It is read first, so anchorMin or anchorMax can still override
    // one of them.
    if (r.Field("anchor", anchor)) anchorMin = anchorMax = anchor;
    r.Field("anchorMin", anchorMin);
    r.Field("anchorMax", anchorMax);
    r.Field("pivot", pivot);
    r.Field("anchoredPosition", anchoredPosition);
    r.Field("sizeDelta", sizeDelta);
    Vec2 size;
    // Read last, so it wins over sizeDelta. It is the true size only while the anchors coincide;
    // with anchors apart, the parent's share is added.
    if (r.Field("size", size)) sizeDelta = size;
}

// ---- Graphics ----

Color Graphic::TintedColor() const {
    Color c = color;
    // The tint multiplies alpha too, so a pressedTint with alpha 0 hides the graphic while the
    // button is held.
    if (auto* b = GetComponent<Button>(); b && b->Pressed()) {
        c.r *= b->pressedTint.r;
        c.g *= b->pressedTint.g;
        c.b *= b->pressedTint.b;
        c.a *= b->pressedTint.a;
    }
    return c;
}

// Has to cover whatever the drawing depends on, or a change on screen would leave the hash as it
// was. The type's hash_code may differ from one run of the program to the next, so compare results
// only within a run.
void Graphic::HashUi(DrawHash& h) {
    h.Add(typeid(*this).hash_code());
    h.Add(TintedColor());
    h.Add(Obj().LocalToWorld());
    if (auto* rt = GetComponent<RectTransform>()) {
        h.Add(rt->Rect());
        h.Add(rt->ScreenCorners());
    }
    HashOwn(h);
}

// Circle segments need no entry of their own: they follow from the size, scale and radius already
// hashed.
void Image::HashOwn(DrawHash& h) {
    h.Add(shape);
    h.Add(cornerRadius);
}

void Image::DrawUi(Gfx& gfx) {
    auto* rt = GetComponent<RectTransform>();
    if (!rt) return;
    Color c = TintedColor();
    if (c.a <= 0) return;
    Mat4 m = Obj().LocalToWorld();
    LocalRect r = rt->Rect();
    float scale = MatrixScale(m);
    // Uses the radius in pixels, not in local units, so the smoothness follows the size on screen.
    int segments = Gfx::CircleSegments(std::max(r.size.x, r.size.y) * 0.5f * scale);
    std::vector<Vec3> local;
    Outline(r, shape, cornerRadius, shape == ImageShape::Rounded ? Gfx::CircleSegments(cornerRadius * scale) : segments,
            local);
    std::vector<Vec2> px;
    px.reserve(local.size());
    for (const auto& p : local) px.push_back(ToScreen(Apply(m, p)));
    // The last argument is true when edges may be slanted: for curved shapes, and for a rect
    // turned off the right angles. At 180 degrees the remainder is 0 and it is false; at 45 it is
    // true.
    gfx.ConvexPolygon(px, c, shape != ImageShape::Rect || std::fmod(std::fabs(Obj().EulerAngles().z), 90.f) > 0.01f);
}

void Image::Serialize(FieldReader& r) {
    r.Field("color", color);
    r.Field("raycastTarget", raycastTarget);
    std::string s;
    if (r.Field("shape", s)) {
        if (s == "rect")
            shape = ImageShape::Rect;
        else if (s == "rounded")
            shape = ImageShape::Rounded;
        else if (s == "circle")
            shape = ImageShape::Circle;
        else
            r.Fail("shape", "unknown image shape \"" + s + "\" (rect, rounded, circle)");
    }
    r.Field("cornerRadius", cornerRadius);
}

namespace {
const char* (*g_translate)(const char*) = nullptr;
unsigned g_translateGeneration = 1;
}  // namespace

void SetTextTranslation(const char* (*translate)(const char* msgid)) {
    g_translate = translate;
    // Makes the cached string of each translated Text stale, even if the same function is set
    // again after its language changed.
    ++g_translateGeneration;
}

const std::string& Text::Shown() {
    if (!translate || !g_translate) return text;
    // Translates again only when the text or the generation has changed. The result is copied into
    // shown_, so the translator's buffer need not outlive the call.
    if (shownGeneration_ != g_translateGeneration || shownFor_ != text) {
        shownFor_ = text;
        shown_ = g_translate(text.c_str());
        shownGeneration_ = g_translateGeneration;
    }
    return shown_;
}

void Text::HashOwn(DrawHash& h) {
    const std::string& s = Shown();
    // The length goes in first, so that the bytes cannot be confused with those of a neighbouring
    // string.
    h.Add(s.size());
    h.Bytes(s.data(), s.size());
    h.Add(fontSize);
    h.Add(bold);
    h.Add(align);
    h.Add(valign);
    // The canvas scale a text's lines are made at.
    for (const SceneObject* o = Obj().Parent(); o; o = o->Parent())
        if (o->GetComponent<Canvas>()) h.Add(o->LocalToWorld());
}

void Text::DrawUi(Gfx& gfx) {
    auto* rt = GetComponent<RectTransform>();
    if (!rt || text.empty()) return;
    Color c = TintedColor();
    if (c.a <= 0) return;
    Mat4 m = Obj().LocalToWorld();
    float px = fontSize * MatrixScale(m);
    if (px < 1.f) return;
    // Scaled beyond its canvas (a pop-in tween): the lines made at the
    // canvas size, stretched, rather than a new font size every frame.
    float rest = px, stretch = 1;
    // Does not stop at the first canvas found, so the outermost one sets the resting size.
    for (const SceneObject* o = Obj().Parent(); o; o = o->Parent())
        if (o->GetComponent<Canvas>()) rest = fontSize * MatrixScale(o->LocalToWorld());
    // Font size 20 under a canvas scale of 2 rests at 40 px; a tween at half scale gives px = 20
    // and so stretch 0.5. Differences under half a pixel use px directly, without stretching.
    if (std::fabs(px - rest) >= 0.5f && rest >= 1.f)
        stretch = px / rest;
    else
        rest = px;
    LocalRect r = rt->Rect();
    // The point of the rect that the alignment holds on to; the same alignment is passed on with
    // it. With y up, the top is the larger y.
    Vec2 at(align == HAlign::Left    ? r.min.x
            : align == HAlign::Right ? r.Max().x
                                     : r.Center().x,
            valign == VAlign::Top      ? r.Max().y
            : valign == VAlign::Bottom ? r.min.y
                                       : r.Center().y);
    Vec2 screen = ToScreen(Apply(m, Vec3(at, 0)));
    float angle = std::atan2(m[0][1], m[0][0]) * kRad2Deg;
    // y-up counter-clockwise is clockwise-negative on the y-down screen.
    gfx.Text(Shown(), screen, rest, c, align, valign, bold, -angle, stretch);
}

void Text::Serialize(FieldReader& r) {
    r.Field("text", text);
    r.Field("translate", translate);
    r.Field("fontSize", fontSize);
    r.Field("color", color);
    r.Field("bold", bold);
    r.Field("raycastTarget", raycastTarget);
    std::string s;
    if (r.Field("align", s)) {
        if (s == "left")
            align = HAlign::Left;
        else if (s == "center")
            align = HAlign::Center;
        else if (s == "right")
            align = HAlign::Right;
        else
            r.Fail("align", "expected left, center or right");
    }
    if (r.Field("valign", s)) {
        if (s == "top")
            valign = VAlign::Top;
        else if (s == "middle")
            valign = VAlign::Middle;
        else if (s == "bottom")
            valign = VAlign::Bottom;
        else
            r.Fail("valign", "expected top, middle or bottom");
    }
}

// ---- Button ----

bool Button::Bind(const std::string& type, const std::string& method) {
    // On failure nothing is changed, so an earlier binding stays in force. The target object is
    // not looked up here but on each click.
    const ComponentRegistry::Entry* e = ComponentRegistry::Find(type);
    if (!e) return false;
    auto it = e->methods.find(method);
    if (it == e->methods.end()) return false;
    boundType_ = type;
    bound_ = it->second;
    onClickMethod = type + "." + method;
    return true;
}

void Button::Click() {
    // An onClick subscriber may destroy this button; self shows that afterwards, before any member
    // is read again.
    Ref<Button> self(this);
    onClick.Invoke();
    if (!self || !bound_) return;
    Component* target = nullptr;
    // An explicit target is final: if it lacks the component, the ancestors are not tried. Without
    // a target, the search climbs from the button itself to the nearest object that has it.
    if (SceneObject* t = onClickTarget.get()) {
        target = t->GetComponentByName(boundType_);
    } else {
        for (SceneObject* o = ObjPtr(); o && !target; o = o->Parent()) target = o->GetComponentByName(boundType_);
    }
    if (!target) {
        // Reported once per button, so repeated clicks do not flood the log.
        if (!warned_)
            Log::Error("Button \"" + Obj().name + "\": cannot call \"" + onClickMethod +
                       "\" (no such component on the target)");
        warned_ = true;
        return;
    }
    bound_(*target);
}

void Button::Serialize(FieldReader& r) {
    r.Field("interactable", interactable);
    r.Field("pressedTint", pressedTint);
    std::string binding;
    if (r.Field("onClick", binding)) {
        const auto dot = binding.find('.');
        if (dot == std::string::npos) r.Fail("onClick", "expected \"Component.Method\"");
        const std::string type = binding.substr(0, dot), method = binding.substr(dot + 1);
        // Bind would fail for an unknown type too; testing it first gives that case its own
        // message.
        if (!ComponentRegistry::Find(type))
            r.Fail("onClick", "\"" + binding + "\": no component type \"" + type + "\"");
        if (!Bind(type, method))
            r.Fail("onClick", "\"" + binding + "\": " + type + " has no method \"" + method + "\" a button may call");
    }
    r.Field("onClickTarget", onClickTarget);
}

// ---- SafeArea ----

void SafeArea::Fit() {
    auto* rt = GetComponent<RectTransform>();
    if (!rt) return;
    // The explicit int is needed because Screen::width is a proxy object, and std::max could not
    // deduce one type from it and 1.
    Vec2 scr(std::max<int>(1, Screen::width), std::max<int>(1, Screen::height));
    Vec4 sa = Screen::safeArea;  // x, y from the bottom-left, w, h in pixels
    // Pixels become fractions of the screen: an area from y = 100, 1800 high, on a screen 2000
    // high gives anchors 0.05 and 0.95. With sizeDelta zero the rect fills exactly that span.
    rt->anchorMin = Vec2(sa.x, sa.y) / scr;
    rt->anchorMax = Vec2(sa.x + sa.z, sa.y + sa.w) / scr;
    rt->sizeDelta = Vec2(0);
    rt->anchoredPosition = Vec2(0);
    rt->ApplyLayout();
}

// ---- scene passes ----

void LayoutUi(Scene& scene) {
    for (Canvas* c : RootCanvases(scene)) {
        c->FitScreen();
        Walk(c->ObjPtr(), [](SceneObject* o) {
            // SafeArea goes first, since it sets the anchors that ApplyLayout and the children's
            // rects are computed from.
            if (auto* sa = o->GetComponent<SafeArea>(); sa && sa->IsActiveAndEnabled()) sa->Fit();
            if (auto* rt = o->GetComponent<RectTransform>()) rt->ApplyLayout();
        });
    }
}

void DrawUi(Scene& scene, Gfx& gfx) {
    LayoutUi(scene);
    for (Canvas* c : RootCanvases(scene))
        Walk(c->ObjPtr(), [&](SceneObject* o) {
            for (Graphic* g : o->GetComponents<Graphic>())
                if (g->IsActiveAndEnabled()) g->DrawUi(gfx);
        });
}

void HashUi(Scene& scene, DrawHash& h) {
    LayoutUi(scene);
    // The braces read the number out of the proxy; hashing Screen::width itself would not hash the
    // screen's size.
    h.Add(int{Screen::width});
    h.Add(int{Screen::height});
    for (Canvas* c : RootCanvases(scene))
        Walk(c->ObjPtr(), [&](SceneObject* o) {
            for (Graphic* g : o->GetComponents<Graphic>())
                if (g->IsActiveAndEnabled()) g->HashUi(h);
        });
}

// Needs a finished layout. Alpha is not considered, so a fully transparent graphic still catches
// the pointer unless raycastTarget is off. Returns null when nothing is hit.
Graphic* HitUi(Scene& scene, Vec2 screen) {
    Graphic* top = nullptr;
    // Drawing order is back to front, so the last hit is the topmost.
    for (Canvas* c : RootCanvases(scene))
        Walk(c->ObjPtr(), [&](SceneObject* o) {
            auto* rt = o->GetComponent<RectTransform>();
            if (!rt) return;
            for (Graphic* g : o->GetComponents<Graphic>())
                if (g->raycastTarget && g->IsActiveAndEnabled() && rt->ContainsScreenPoint(screen)) top = g;
        });
    return top;
}

// Follows one press from Down to Up. The button is kept as a Ref, so one destroyed in between
// reads as null and is not clicked.
struct UiInput {
    Scene* scene;
    Ref<Button> pressed;

    static Button* ButtonFor(Graphic* g) {
        // Climbs from the graphic, so a label inside a button presses that button. Disabled
        // buttons are passed over, but one that is not interactable ends the search, and an outer
        // button does not get the press.
        for (SceneObject* o = g ? g->ObjPtr() : nullptr; o; o = o->Parent())
            if (auto* b = o->GetComponent<Button>(); b && b->IsActiveAndEnabled()) return b->interactable ? b : nullptr;
        return nullptr;
    }

    bool Handle(PointerPhase phase, Vec2 pos) {
        switch (phase) {
            case PointerPhase::Down: {
                LayoutUi(*scene);
                Graphic* g = HitUi(*scene, pos);
                if (!g) return false;
                if (Button* b = ButtonFor(g)) {
                    b->pressed_ = true;
                    pressed = Ref<Button>(b);
                }
                // Also true for a graphic without a button, such as a plain panel.
                return true;
            }
            case PointerPhase::Held:
                if (Button* b = pressed.get()) {
                    auto* rt = b->GetComponent<RectTransform>();
                    // Sliding off only drops the pressed look. The button stays remembered, so
                    // sliding back brings the look back and a release there still clicks.
                    b->pressed_ = rt && rt->ContainsScreenPoint(pos);
                }
                return true;
            case PointerPhase::Up: {
                Button* b = pressed.get();
                // Forgotten before Click runs, as its handlers may do anything, including starting
                // new input.
                pressed.reset();
                if (!b) return true;
                b->pressed_ = false;
                // The UI may have moved since Down, so the release is tested against a new layout.
                LayoutUi(*scene);
                // A click needs the release over the same button.
                if (ButtonFor(HitUi(*scene, pos)) == b && b->IsActiveAndEnabled()) b->Click();
                return true;
            }
            case PointerPhase::Hover: return false;
        }
        return false;
    }
};

void InstallUiInput(Scene& scene) {
    // Owned by the handler below and freed with it. It holds a plain pointer to the scene, which
    // must outlive the handler.
    auto state = std::make_shared<UiInput>();
    state->scene = &scene;
    scene.input().SetUiHandler([state](PointerPhase ph, const Vec2& p) { return state->Handle(ph, p); });
    // Shared by all scenes and set only once, so it asks for the current scene at each call
    // instead of capturing this one.
    if (!ScriptedInput::clickResolver) {
        ScriptedInput::clickResolver = [](const std::string& path) -> std::optional<Vec2> {
            Scene* s = Scene::Current();
            if (!s) return std::nullopt;
            return UiObjectScreenPoint(*s, path);
        };
    }
}

std::optional<Vec2> UiObjectScreenPoint(Scene& scene, const std::string& path) {
    SceneObject* o = scene.Find(path);
    if (!o) return std::nullopt;
    auto* rt = o->GetComponent<RectTransform>();
    // Without a canvas above it the object is not reached by layout as a child, so no point is
    // given. A root canvas's own object gets none either.
    if (!rt || !HasCanvasAncestor(o)) return std::nullopt;
    LayoutUi(scene);
    return rt->ScreenCenter();
}

}  // namespace td
