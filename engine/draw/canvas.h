#pragma once
// Screen UI. A `Canvas` root is placed so that its children's world
// coordinates are screen pixels with the origin at the bottom-left and y up
// (a move of an element to y = -50 puts it below the screen). The canvas is
// scaled from its reference resolution to the screen. Elements are placed
// by a `RectTransform` (anchors, pivot, anchored position, size) and drawn
// in hierarchy order, later siblings on top.
#include <functional>
#include <optional>
#include <string>

#include "base/event.h"
#include "draw/render.h"  // DrawHash
#include "platform/gfx.h"
#include "scene/object.h"

namespace td {

class Scene;

class Canvas : public Component {
public:
    Vec2 referenceResolution{540, 960};
    float matchWidthOrHeight = 0.5f;  // 0: follow width, 1: follow height
    // Expand: the whole reference area stays visible at any aspect (the
    // canvas grows along the longer side) instead of blending width and height.
    bool expand = false;
    int sortingOrder = 0;

    float ScaleFactor() const;
    // Canvas units visible on the screen.
    Vec2 Size() const { return screenSize_ / ScaleFactor(); }
    // Places a root canvas over the current screen (Screen::width/height).
    void FitScreen();

    void OnEnable() override;
    void Serialize(FieldReader& r) override;

private:
    Vec2 screenSize_{540, 960};
};

struct LocalRect {
    Vec2 min{0, 0};
    Vec2 size{0, 0};
    Vec2 Max() const { return min + size; }
    Vec2 Center() const { return min + size * 0.5f; }
};

class RectTransform : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};

    // The element's rectangle in its own local space (pivot at the origin).
    LocalRect Rect() const;
    // Screen pixels (top-left origin) of the rect's corners and centre.
    std::array<Vec2, 4> ScreenCorners() const;
    Vec2 ScreenCenter() const;
    // Whether a screen point (top-left origin) lies on the element.
    bool ContainsScreenPoint(Vec2 screen) const;

    // Writes the placement into the transform. When something else moved
    // the transform since the last write (a tween), that move is kept and
    // becomes the new anchored position.
    void ApplyLayout();

    void Awake() override { ApplyLayout(); }
    void Serialize(FieldReader& r) override;

private:
    LocalRect ParentRect() const;
    Vec2 AnchorReference() const;
    bool written_ = false;
    Vec2 lastWritten_{0, 0};
};

// Anything the canvas draws; `raycastTarget` ones block presses on the world.
class Graphic : public Component {
public:
    Color color{1, 1, 1, 1};
    bool raycastTarget = true;
    virtual void DrawUi(Gfx& gfx) = 0;
    // Adds everything DrawUi reads: place, colour, then HashOwn's fields.
    void HashUi(DrawHash& h);

protected:
    virtual void HashOwn(DrawHash&) {}
    Color TintedColor() const;  // colour with the pressed tint of a Button here
};

enum class ImageShape { Rect, Rounded, Circle };

class Image : public Graphic {
public:
    ImageShape shape = ImageShape::Rect;
    float cornerRadius = 12;  // canvas units
    void DrawUi(Gfx& gfx) override;
    void HashOwn(DrawHash& h) override;
    void Serialize(FieldReader& r) override;
};

// Authored and set texts are shown through the installed translation
// (unless `translate` is off, e.g. for numbers and names); the translation
// of a text is looked up once per change of text or language.
class Text : public Graphic {
public:
    Text() { raycastTarget = false; }
    std::string text;
    bool translate = true;
    float fontSize = 32;  // canvas units
    bool bold = false;
    HAlign align = HAlign::Center;
    VAlign valign = VAlign::Middle;
    void DrawUi(Gfx& gfx) override;
    void HashOwn(DrawHash& h) override;
    void Serialize(FieldReader& r) override;
    // What is drawn: `text` in the current language.
    const std::string& Shown();

private:
    std::string shownFor_, shown_;
    unsigned shownGeneration_ = 0;
};

// Installs the translation texts are shown through (nullptr: as written).
// Each call counts as a change of language.
void SetTextTranslation(const char* (*translate)(const char* msgid));

// Press and release on its rect raise `onClick`, then the bound method:
// "onClick": "Type.Method" called on `onClickTarget` (default: the nearest
// object up from the button that has that component). The method is
// looked up when the scene loads: a binding to no registered type or
// method fails the load, naming the file and the field.
class Button : public Component {
public:
    bool interactable = true;
    Color pressedTint{0.78f, 0.78f, 0.78f, 1};
    std::string onClickMethod;  // "Type.Method"
    Ref<SceneObject> onClickTarget;
    // Binds `type`'s registered `method`; false when there is no such one.
    bool Bind(const std::string& type, const std::string& method);
    Event<> onClick;

    bool Pressed() const { return pressed_; }
    // Raises onClick and the bound method (what a completed press does).
    void Click();

    void Serialize(FieldReader& r) override;

private:
    friend struct UiInput;
    bool pressed_ = false;
    bool warned_ = false;
    std::string boundType_;
    std::function<void(Component&)> bound_;
};

// Keeps its rect on the screen's safe area (a direct child of a canvas).
class SafeArea : public Component {
public:
    void Awake() override { Fit(); }
    void Fit();
};

// Lays out every canvas of the scene for the current screen.
void LayoutUi(Scene& scene);
// Draws every canvas of the scene, lowest sortingOrder first.
void DrawUi(Scene& scene, Gfx& gfx);
// A digest of everything DrawUi would draw (lays the UI out first).
void HashUi(Scene& scene, DrawHash& h);
// The topmost raycast-target graphic under a screen point, or nullptr.
Graphic* HitUi(Scene& scene, Vec2 screen);
// Routes the scene's pointer to UI buttons (installed by the first Canvas).
void InstallUiInput(Scene& scene);
// Screen point (top-left origin) of the centre of a UI object path.
std::optional<Vec2> UiObjectScreenPoint(Scene& scene, const std::string& path);

}  // namespace td
