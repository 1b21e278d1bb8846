/*
 * Reads the pointer from the current scene's input, answering false when there is no scene, and
 * empties objects of their children.
 */
#include "core/utils.h"

#include "scene/input.h"
#include "scene/scene.h"

namespace td {

bool Utils::GetRaycastPoint(Vec3& position) {
    Scene* scene = Scene::Current();
    const PointerHit* hit = scene ? &scene->input().Hit() : nullptr;
    position = hit ? hit->board : Vec3(0);
    return hit && hit->hit;
}

bool Utils::PointerIsMouse() {
    Scene* scene = Scene::Current();
    return scene && scene->input().pointer.kind == PointerKind::Mouse;
}

void Utils::DestroyChilds(SceneObject* obj) {
    if (!obj) return;
    // Taking child 0 until none remain ends only because each destroy shortens the list
    // immediately.
    Scene& scene = Scene::Get();
    while (obj->ChildCount() > 0) scene.DestroyImmediate(obj->GetChild(0));
}

}  // namespace td
