/*
 * Maps between world positions and top-left pixels on the current context's screen. One scale,
 * from the screen's height and orthographicSize, serves both axes, so width only decides how much
 * is visible sideways.
 */
#include "draw/camera.h"

#include "scene/registry.h"
#include "scene/scene.h"

namespace td {

void Screen::Set(int w, int h) {
    ScreenMetrics& s = Context::Current().screen;
    // At least 1 keeps Aspect and ScreenToWorldPoint from dividing by zero.
    s.width = w > 0 ? w : 1;
    s.height = h > 0 ? h : 1;
    s.safeArea = Vec4(0, 0, s.width, s.height);
}

float Camera::Aspect() const { return static_cast<float>(Screen::width) / static_cast<float>(Screen::height); }
float Camera::PixelsPerUnit() const { return static_cast<float>(Screen::height) / (2.f * orthographicSize); }

Vec2 Camera::WorldToScreenPoint(const Vec3& world) const {
    Vec3 c = Obj().Position();
    float ppu = PixelsPerUnit();
    // At height 940 and orthographicSize 9.4 a unit is 50 px, so a point 1 above the camera has y
    // = 470 - 50 = 420.
    return {Screen::width * 0.5f + (world.x - c.x) * ppu, Screen::height * 0.5f - (world.y - c.y) * ppu};
}

Vec3 Camera::ScreenToWorldPoint(const Vec2& s) const {
    Vec3 c = Obj().Position();
    float ppu = PixelsPerUnit();
    return {c.x + (s.x - Screen::width * 0.5f) / ppu, c.y - (s.y - Screen::height * 0.5f) / ppu, 0.f};
}

Ray Camera::ScreenPointToRay(const Vec2& s) const {
    Vec3 p = ScreenToWorldPoint(s);
    p.z = Obj().Position().z;
    return {p, Vec3(0, 0, 1)};
}

Camera* Camera::Main() {
    Scene* s = Scene::Current();
    return s ? s->MainCamera() : nullptr;
}

void Camera::Serialize(FieldReader& r) {
    r.Field("orthographicSize", orthographicSize);
    r.Field("background", background);
}

}  // namespace td
