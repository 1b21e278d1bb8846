#pragma once
// Orthographic camera looking along +z. Screen coordinates are pixels with
// the origin at the top-left corner (y grows downwards).
#include "base/math.h"
#include "scene/context.h"
#include "scene/object.h"

namespace td {

// One field of the current context's screen, read and assigned as the plain
// variable it once was (Screen::width = 720; float w = Screen::width).
template <class T, T ScreenMetrics::*Field>
struct ScreenField {
    operator T() const { return Context::Current().screen.*Field; }
    const ScreenField& operator=(const T& v) const {
        Context::Current().screen.*Field = v;
        return *this;
    }
};

// The running scene's screen (Context::screen).
struct Screen {
    static constexpr ScreenField<int, &ScreenMetrics::width> width{};
    static constexpr ScreenField<int, &ScreenMetrics::height> height{};
    static constexpr ScreenField<float, &ScreenMetrics::dpi> dpi{};
    // Safe area in pixels (x, y, w, h); the full screen on desktops.
    static constexpr ScreenField<Vec4, &ScreenMetrics::safeArea> safeArea{};
    // Size and a safe area of the whole screen; at least 1x1.
    static void Set(int w, int h);
};

struct Ray {
    Vec3 origin;
    Vec3 direction;
};

class Camera : public Component {
public:
    float orthographicSize = 9.4f;  // half of the visible height, world units
    Color background{0.93f, 0.95f, 0.90f, 1};
    float nearClip = 0.3f, farClip = 1000.f;

    float Aspect() const;
    float HalfWidth() const { return orthographicSize * Aspect(); }
    float PixelsPerUnit() const;
    Vec2 WorldToScreenPoint(const Vec3& world) const;
    Vec3 ScreenToWorldPoint(const Vec2& screen) const;  // z = 0
    Ray ScreenPointToRay(const Vec2& screen) const;

    static Camera* Main();
    void Serialize(FieldReader& r) override;
};

}  // namespace td
