/*
 * Finds the board point under the mouse and empties a scene object of its children, both through
 * the current scene.
 */
#include "paths/utils.h"

#include "engine/camera.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/registry.h"
#include "engine/scene.h"

namespace td {

bool Utils::GetRaycastPoint(Vec3& position) {
    position = Vec3(0);
    Scene* scene = Scene::Current();
    Camera* cam = Camera::Main();
    if (!scene || !cam) return false;
    Ray ray = cam->ScreenPointToRay(scene->input().mousePosition());
    RaycastHit hit;
    if (!scene->physics().Raycast(ray.origin, ray.direction, hit)) return false;
    Vec3 h = hit.point;
    // Backs up along the ray by h.z: with direction (0, 0, 1), a hit at (3, 4, 5) gives (3, 4, 0).
    position = h - ray.direction * h.z;
    position.z = 0;
    return true;
}

void Utils::DestroyChilds(SceneObject* obj) {
    if (!obj) return;
    // The loop ends only because immediate destruction lowers ChildCount; a deferred destroy would
    // spin forever.
    Scene& scene = Scene::Get();
    while (obj->ChildCount() > 0) scene.DestroyImmediate(obj->GetChild(0));
}

}  // namespace td
