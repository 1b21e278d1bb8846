// Small components of the sandbox scene, which proves the engine loop end
// to end: a draggable body and a trigger volume reporting its contacts.
#include "core/sandbox.h"

#include "draw/camera.h"
#include "physics/physics.h"
#include "scene/game_events.h"
#include "scene/input.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace td {

// Follows the pointer while pressed, keeping the grab offset.
class Draggable : public Component {
public:
    void OnPointerDown() override {
        Camera* cam = Camera::Main();
        if (!cam) return;
        Vec3 p = cam->ScreenToWorldPoint(Scene::Get().input().mousePosition());
        offset_ = Obj().Position() - Vec3(p.x, p.y, 0);
        offset_.z = 0;
        GameEvents::Emit("drag_start", {{"object", Obj().name}});
    }
    void OnPointerDrag() override {
        Camera* cam = Camera::Main();
        if (!cam) return;
        Vec3 p = cam->ScreenToWorldPoint(Scene::Get().input().mousePosition());
        Vec3 cur = Obj().Position();
        Obj().SetPosition({p.x + offset_.x, p.y + offset_.y, cur.z});
    }
    void OnPointerUp() override {
        Vec3 p = Obj().Position();
        GameEvents::Emit("drag_end", {{"object", Obj().name}, {"x", p.x}, {"y", p.y}});
    }

private:
    Vec3 offset_{0};
};

// Writes its trigger contacts to the event stream.
class ContactReporter : public Component {
public:
    void OnTriggerEnter(Collider& other) override {
        GameEvents::Emit("contact_enter", {{"volume", Obj().name}, {"other", other.Obj().name}});
    }
    void OnTriggerExit(Collider& other) override {
        GameEvents::Emit("contact_exit", {{"volume", Obj().name}, {"other", other.Obj().name}});
    }
};

void RegisterSandboxComponents() {
    ComponentRegistry::AddType<Draggable>("Draggable");
    ComponentRegistry::AddType<ContactReporter>("ContactReporter");
}

}  // namespace td
