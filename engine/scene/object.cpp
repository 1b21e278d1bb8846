/*
 * Runs the object tree: activation callbacks, re-parenting, lookup by name, and world placement
 * worked out on demand from local values up the parent chain. World matrices are not cached, so a
 * world read walks to the root. SetActive, SetParent and AddComponentRaw all lead to
 * ActivateComponent, where awoken_ and live_ keep the callbacks in order and in pairs. Changes in
 * activity, components or stay listening are reported to the scene through Reshaped, and placement
 * writes reach the physics through Moved.
 */
#include "scene/object.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>

#include "physics/physics.h"
#include "scene/scene.h"

namespace td {

// Drops the namespace, so td::Train gives "Train"; if demangling fails, the raw type name is used
// instead.
std::string DemangledName(const std::type_info& ti) {
    int status = 0;
    char* d = abi::__cxa_demangle(ti.name(), nullptr, nullptr, &status);
    std::string s = (status == 0 && d) ? d : ti.name();
    // __cxa_demangle allocates its result with malloc, so it is released with free, which also
    // accepts the null of a failed call.
    std::free(d);
    auto pos = s.rfind("::");
    return pos == std::string::npos ? s : s.substr(pos + 2);
}

// ---- Component ----

bool Component::IsActiveAndEnabled() const { return !destroyed_ && enabled_ && owner_ && owner_->ActiveInHierarchy(); }

// While the object is inactive only the flag changes; the callback waits until activation reads
// it.
void Component::SetEnabled(bool on) {
    if (enabled_ == on || destroyed_) return;
    enabled_ = on;
    if (!owner_ || !owner_->ActiveInHierarchy()) return;
    if (on) {
        owner_->ActivateComponent(*this);
    } else if (live_) {
        // Cleared before the callback, so disabling again from inside OnDisable cannot deliver it
        // twice.
        live_ = false;
        OnDisable();
    }
}

void Component::HearStays(bool on) {
    // The flag is stored inverted: equal to !on means the component is already in the wanted
    // state.
    if (staysUnheard_ == !on) return;
    staysUnheard_ = !on;
    if (owner_ && owner_->scene_) owner_->scene_->Reshaped();
}

// ---- SceneObject ----

SceneObject::~SceneObject() = default;

std::vector<SceneObject*> SceneObject::Children() const {
    std::vector<SceneObject*> out;
    out.reserve(children_.size());
    for (auto& c : children_) out.push_back(c.get());
    return out;
}

// Follows the path one name at a time, taking the first live match among siblings and never going
// back to try another. Empty parts and "." are skipped, so "A//B" equals "A/B" and an empty path
// gives this object itself.
SceneObject* SceneObject::Find(std::string_view path) const {
    const SceneObject* cur = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        const SceneObject* next = nullptr;
        for (auto& c : cur->children_)
            if (!c->destroyed_ && c->name == part) {
                next = c.get();
                break;
            }
        if (!next) return nullptr;
        cur = next;
    }
    return const_cast<SceneObject*>(cur);
}

// Tests a child, then its whole subtree, before the next sibling; a destroyed child hides
// everything below it.
SceneObject* SceneObject::FindDeep(std::string_view n) const {
    for (auto& c : children_) {
        if (c->destroyed_) continue;
        if (c->name == n) return c.get();
        if (auto* f = c->FindDeep(n)) return f;
    }
    return nullptr;
}

// A root gives 0. Destroyed siblings still in the list are counted.
int SceneObject::SiblingIndex() const {
    if (!parent_) return 0;
    for (size_t i = 0; i < parent_->children_.size(); ++i)
        if (parent_->children_[i].get() == this) return static_cast<int>(i);
    return -1;
}

bool SceneObject::IsChildOf(const SceneObject* other) const {
    for (auto* p = parent_; p; p = p->parent_)
        if (p == other) return true;
    return false;
}

// Refuses a parent that is this object or lies below it, as that would close a loop in the tree.
void SceneObject::SetParent(SceneObject* parent, bool worldPositionStays) {
    if (parent == parent_ || parent == this || (parent && parent->IsChildOf(this))) return;
    // World values are read before the detach because they are computed through the old parent.
    Vec3 wp = Position();
    Quat wr = Rotation();
    Vec3 ws = LossyScale();
    bool wasActive = ActiveInHierarchy();
    auto self = scene_->Detach(this);
    scene_->Attach(std::move(self), parent);
    if (worldPositionStays) {
        SetPosition(wp);
        SetRotation(wr);
        // Divides by the new parent's world scale: 2 under a parent of 4 becomes 0.5. An axis
        // where the parent's scale is 0 keeps the world value, avoiding a division by zero.
        Vec3 ps = parent_ ? parent_->LossyScale() : Vec3(1);
        localScale =
            Vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z);
    }
    // Callbacks come last, so they see the final parent and placement, and run only if the move
    // changed the activity.
    bool nowActive = ActiveInHierarchy();
    if (wasActive && !nowActive) PropagateDeactivation();
    if (!wasActive && nowActive) PropagateActivation();
}

bool SceneObject::ActiveInHierarchy() const {
    for (const SceneObject* o = this; o; o = o->parent_)
        if (!o->active_ || o->destroyed_) return false;
    return true;
}

void SceneObject::SetActive(bool on) {
    if (active_ == on || destroyed_) return;
    bool parentActive = !parent_ || parent_->ActiveInHierarchy();
    active_ = on;
    if (scene_) scene_->Reshaped();
    if (!parentActive) return;
    if (on)
        PropagateActivation();
    else
        PropagateDeactivation();
}

// Awake runs even on a disabled component; only OnEnable waits for enabled_.
void SceneObject::ActivateComponent(Component& c) {
    if (c.destroyed_) return;
    if (!c.awoken_) {
        // Set before the call, so a nested activation from Awake does not run it again.
        c.awoken_ = true;
        c.Awake();
        // Awake may have destroyed the component or switched its object off, so both are checked
        // again.
        if (c.destroyed_ || !ActiveInHierarchy()) return;
    }
    if (c.enabled_ && !c.live_) {
        c.live_ = true;
        c.OnEnable();
    }
}

void SceneObject::PropagateActivation() {
    if (!ActiveInHierarchy()) return;
    // Walk by handles: callbacks may change the tree.
    std::vector<Ref<Component>> comps;
    for (auto& c : components_) comps.emplace_back(c.get());
    for (auto& r : comps)
        if (auto* c = r.get()) {
            // An earlier callback may have deactivated the object; the remaining components then
            // stay untouched.
            if (!ActiveInHierarchy()) return;
            ActivateComponent(*c);
        }
    std::vector<Ref<SceneObject>> kids;
    for (auto& ch : children_) kids.emplace_back(ch.get());
    for (auto& k : kids)
        if (auto* ch = k.get())
            if (ch->active_ && !ch->destroyed_) ch->PropagateActivation();
}

// Relies on live_ rather than enabled_, so OnDisable goes only to components that had OnEnable.
void SceneObject::PropagateDeactivation() {
    std::vector<Ref<Component>> comps;
    for (auto& c : components_) comps.emplace_back(c.get());
    for (auto& r : comps)
        if (auto* c = r.get())
            if (c->live_) {
                c->live_ = false;
                c->OnDisable();
            }
    std::vector<Ref<SceneObject>> kids;
    for (auto& ch : children_) kids.emplace_back(ch.get());
    for (auto& k : kids)
        if (auto* ch = k.get())
            if (ch->active_) ch->PropagateDeactivation();
}

// Lists parents before children. Ancestors of the starting object are not consulted, only its own
// flag.
void SceneObject::CollectSubtree(std::vector<SceneObject*>& out, bool includeInactive) {
    if (destroyed_ || (!includeInactive && !active_)) return;
    out.push_back(this);
    for (auto& c : children_) c->CollectSubtree(out, includeInactive);
}

Component* SceneObject::AddComponentRaw(std::unique_ptr<Component> c, std::string typeName) {
    Component* raw = c.get();
    // Owner, type name and list entry are all set before activation, because Awake may already use
    // Obj() or GetComponent.
    raw->owner_ = this;
    if (raw->typeName_.empty()) raw->typeName_ = std::move(typeName);
    components_.push_back(std::move(c));
    if (scene_) scene_->Reshaped();
    if (ActiveInHierarchy()) ActivateComponent(*raw);
    return raw;
}

Component* SceneObject::GetComponentByName(std::string_view typeName) const {
    for (auto& c : components_)
        if (!c->destroyed_ && c->typeName_ == typeName) return c.get();
    return nullptr;
}

// ---- transform ----

void SceneObject::Moved() {
    if (scene_) scene_->physics().NoteMoved(*this);
}

Mat4 SceneObject::LocalMatrix() const {
    Mat4 t = glm::translate(Mat4(1), localPosition);
    Mat4 r = glm::mat4_cast(localRotation);
    Mat4 s = glm::scale(Mat4(1), localScale);
    // Applied to a point from right to left: scale, then rotation, then translation.
    return t * r * s;
}

Mat4 SceneObject::LocalToWorld() const {
    Mat4 m = LocalMatrix();
    for (auto* p = parent_; p; p = p->parent_) m = p->LocalMatrix() * m;
    return m;
}

Vec3 SceneObject::Position() const {
    if (!parent_) return localPosition;
    // Only the parent's matrix is needed, since an object's own rotation and scale do not move its
    // origin.
    return Vec3(parent_->LocalToWorld() * Vec4(localPosition, 1));
}

void SceneObject::SetPosition(const Vec3& p) {
    if (!parent_) {
        localPosition = p;
        return;
    }
    // With an unrotated parent at x = 10 and scale 2, world x = 14 becomes local x = 2.
    localPosition = Vec3(glm::inverse(parent_->LocalToWorld()) * Vec4(p, 1));
}

Quat SceneObject::Rotation() const {
    Quat q = localRotation;
    for (auto* p = parent_; p; p = p->parent_) q = p->localRotation * q;
    return q;
}

void SceneObject::SetRotation(const Quat& q) {
    if (!parent_) {
        localRotation = glm::normalize(q);
        return;
    }
    localRotation = glm::normalize(glm::inverse(parent_->Rotation()) * q);
}

Vec3 SceneObject::LossyScale() const {
    Vec3 s = localScale;
    for (auto* p = parent_; p; p = p->parent_) s *= static_cast<const Vec3&>(p->localScale);
    return s;
}

Vec3 SceneObject::TransformPoint(const Vec3& p) const { return Vec3(LocalToWorld() * Vec4(p, 1)); }
Vec3 SceneObject::InverseTransformPoint(const Vec3& p) const { return Vec3(WorldToLocal() * Vec4(p, 1)); }

// Multiplying on the left turns about world axes; RotateLocal multiplies on the right to turn
// about the object's own.
void SceneObject::RotateWorld(const Vec3& eulerDeg) { SetRotation(EulerToQuat(eulerDeg) * Rotation()); }
void SceneObject::RotateLocal(const Vec3& eulerDeg) {
    localRotation = glm::normalize(localRotation * EulerToQuat(eulerDeg));
}

void SceneObject::RotateAround(const Vec3& point, const Vec3& axis, float deg) {
    // A zero axis has no direction and could not be normalised.
    if (glm::length(axis) == 0) return;
    Quat q = glm::angleAxis(deg * kDeg2Rad, glm::normalize(axis));
    // Turns the offset from the point: 90 degrees about z through the origin takes (1, 0, 0) to
    // (0, 1, 0).
    SetPosition(point + q * (Position() - point));
    SetRotation(q * Rotation());
}

}  // namespace td
