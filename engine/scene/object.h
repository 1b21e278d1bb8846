#pragma once
// Scene objects and components.
//
// Lifecycle (the one order, tested in tests/scene_test.cpp):
//   Awake      when the component first finds its object active in the
//              hierarchy (at AddComponent / Instantiate, or at activation)
//   OnEnable   right after Awake, and whenever it becomes active+enabled
//   Start      once, in the frame's start phase before its first Update
//   Update     every frame while active+enabled
//   OnDisable  when it stops being active+enabled (incl. before destroy)
//   OnDestroy  when destroyed, if it had been awoken
// Destroyed objects and components read as empty through Ref<T>.
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "base/math.h"

namespace td {

class SceneObject;
class Component;
class Collider;
class Scene;
class FieldReader;

// Shared with every Ref to an object; flipped when the object dies.
struct LifeToken {
    bool alive = true;
};

class Object {
public:
    Object() : token_(std::make_shared<LifeToken>()) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() { token_->alive = false; }
    const std::shared_ptr<LifeToken>& Token() const { return token_; }
    bool Alive() const { return token_->alive; }

protected:
    void Kill() { token_->alive = false; }

private:
    std::shared_ptr<LifeToken> token_;
};

// A weak handle: empty once the target is destroyed. Never owns.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : tok_(p ? p->Token() : nullptr), p_(p) {}
    T* get() const { return (tok_ && tok_->alive) ? p_ : nullptr; }
    T* operator->() const {
        T* p = get();
        assert(p && "dereferencing an empty Ref");
        return p;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* o) const { return get() == o; }
    void reset() {
        tok_.reset();
        p_ = nullptr;
    }
    template <class U>
    Ref<U> As() const {
        return Ref<U>(dynamic_cast<U*>(get()));
    }

private:
    std::shared_ptr<LifeToken> tok_;
    T* p_ = nullptr;
};

// A callback calling `method` on `obj` while it lives and doing nothing once
// it is destroyed: how an object subscribes to an event that may outlive it.
//   follower->OnArrived += WeakCall(this, &Train::handleArrived);
template <class T, class... A>
auto WeakCall(T* obj, void (T::*method)(A...)) {
    return [self = Ref<T>(obj), method](A... args) {
        if (T* t = self.get()) (t->*method)(args...);
    };
}

class Component : public Object {
public:
    ~Component() override = default;

    SceneObject& Obj() const { return *owner_; }
    SceneObject* ObjPtr() const { return owner_; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    bool IsActiveAndEnabled() const;
    bool IsAwake() const { return awoken_; }
    bool IsStarted() const { return started_; }
    // Registered type name ("Train"), set when created by the registry or AddComponent.
    const std::string& TypeName() const { return typeName_; }

    template <class T>
    T* GetComponent() const;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // The default marks the component as having no per-frame work, so the
    // scene's frame loop passes it by once it has started.
    virtual void Update() { updateUnheard_ = true; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    // Pointer callbacks on this object's collider (DESIGN: press goes to the
    // collider under the pointer, drag and release to the pressed object).
    virtual void OnPointerDown() {}
    virtual void OnPointerDrag() {}
    virtual void OnPointerUp() {}
    virtual void OnPointerUpAsButton() {}
    virtual void OnPointerEnter() {}
    virtual void OnPointerExit() {}
    virtual void OnPointerOver() {}

    // Trigger callbacks; `other` is the other object's collider.
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    // The default marks the component as not listening, so the physics
    // stops calling it for stays (a frame's worth of calls per touching pair).
    virtual void OnTriggerStay(Collider& /*other*/) { staysUnheard_ = true; }
    bool HearsTriggerStay() const { return !staysUnheard_; }
    // Switches stays for this component on or off (one that overrides
    // OnTriggerStay hears them from the start); the physics finds the pairs
    // that have a listener again from its next delivery on.
    void HearStays(bool on);
    virtual void OnTriggerExit(Collider& /*other*/) {}

    // Reads serialised fields from a template; unknown fields are errors.
    virtual void Serialize(FieldReader& /*r*/) {}

private:
    friend class SceneObject;
    friend class Scene;
    SceneObject* owner_ = nullptr;
    std::string typeName_;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool live_ = false;  // OnEnable delivered and OnDisable not yet
    bool staysUnheard_ = false;
    bool updateUnheard_ = false;
    bool destroyed_ = false;
};

// An object's local placement. Reads as the vector or quaternion it holds;
// assignment and compound assignment note the object as moved for the
// physics, which then syncs only the colliders below moved objects. A write
// to one member (p.x = 1) is not seen: assign the whole value. Not copied
// (a copy would note its owner): take the value, Vec3 v = o.localPosition.
template <class T>
class Placement : public T {
public:
    Placement(SceneObject* owner, const T& v) : T(v), owner_(owner) {}
    Placement(const Placement&) = delete;
    Placement& operator=(const Placement& v) { return *this = static_cast<const T&>(v); }
    // The value it already has (to the bit: -0 is not 0) is no move, so a
    // frame loop may write the same placement every frame.
    Placement& operator=(const T& v);
    template <class U>
    Placement& operator+=(const U& v) {
        return *this = T(static_cast<const T&>(*this) + v);
    }
    template <class U>
    Placement& operator-=(const U& v) {
        return *this = T(static_cast<const T&>(*this) - v);
    }
    template <class U>
    Placement& operator*=(const U& v) {
        return *this = T(static_cast<const T&>(*this) * v);
    }
    template <class U>
    Placement& operator/=(const U& v) {
        return *this = T(static_cast<const T&>(*this) / v);
    }

private:
    SceneObject* owner_;
};

class SceneObject : public Object {
public:
    explicit SceneObject(std::string name = "GameObject") : name(std::move(name)) {}
    ~SceneObject() override;

    std::string name;
    std::string tag = "Untagged";
    bool CompareTag(std::string_view t) const { return tag == t; }

    Scene* GetScene() const { return scene_; }

    // --- hierarchy ---
    SceneObject* Parent() const { return parent_; }
    int ChildCount() const { return static_cast<int>(children_.size()); }
    SceneObject* GetChild(int i) const { return children_.at(static_cast<size_t>(i)).get(); }
    std::vector<SceneObject*> Children() const;
    // Finds by name among direct children, or by "A/B/C" path below this.
    SceneObject* Find(std::string_view path) const;
    // Depth-first search of the whole subtree by name (not this object).
    SceneObject* FindDeep(std::string_view name) const;
    int SiblingIndex() const;
    // Re-parents. With worldPositionStays the world placement is kept.
    void SetParent(SceneObject* parent, bool worldPositionStays = true);
    bool IsChildOf(const SceneObject* other) const;

    // --- activation ---
    bool ActiveSelf() const { return active_; }
    bool ActiveInHierarchy() const;
    void SetActive(bool on);
    bool IsDestroyed() const { return destroyed_ || !Alive(); }
    bool keepAcrossLoads = false;  // survives scene loads when a root

    // --- transform ---
    // Writes are seen by the physics: assign whole values (see Placement).
    Placement<Vec3> localPosition{this, Vec3(0, 0, 0)};
    Placement<Quat> localRotation{this, Quat(1, 0, 0, 0)};
    Placement<Vec3> localScale{this, Vec3(1, 1, 1)};

    Mat4 LocalMatrix() const;
    Mat4 LocalToWorld() const;
    Mat4 WorldToLocal() const { return glm::inverse(LocalToWorld()); }
    Vec3 Position() const;
    void SetPosition(const Vec3& p);
    Quat Rotation() const;
    void SetRotation(const Quat& q);
    Vec3 EulerAngles() const { return QuatToEuler(Rotation()); }
    void SetEulerAngles(const Vec3& deg) { SetRotation(EulerToQuat(deg)); }
    Vec3 LocalEulerAngles() const { return QuatToEuler(localRotation); }
    void SetLocalEulerAngles(const Vec3& deg) { localRotation = EulerToQuat(deg); }
    Vec3 LossyScale() const;
    Vec3 TransformPoint(const Vec3& p) const;
    Vec3 InverseTransformPoint(const Vec3& p) const;
    Vec3 TransformDirection(const Vec3& d) const { return Rotation() * d; }
    Vec3 Right() const { return Rotation() * Vec3(1, 0, 0); }
    Vec3 Up() const { return Rotation() * Vec3(0, 1, 0); }
    Vec3 Forward() const { return Rotation() * Vec3(0, 0, 1); }
    // Rotation about the world axes, applied after the current rotation.
    void RotateWorld(const Vec3& eulerDeg);
    // Rotation about the local axes.
    void RotateLocal(const Vec3& eulerDeg);
    // Turns position and orientation about a world point and axis.
    void RotateAround(const Vec3& point, const Vec3& axis, float deg);

    // --- components ---
    template <class T, class... A>
    T* AddComponent(A&&... args);
    // Adds an already built component (the registry uses this).
    Component* AddComponentRaw(std::unique_ptr<Component> c, std::string typeName);
    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;  // this object first
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;  // this object first
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }
    Component* GetComponentByName(std::string_view typeName) const;

private:
    friend class Scene;
    friend class Component;
    friend class Physics;
    template <class T>
    friend class Placement;
    void Moved();
    std::uint64_t movedRound_ = 0;  // the physics' sync round it was noted in
    void PropagateActivation();
    void PropagateDeactivation();
    void CollectSubtree(std::vector<SceneObject*>& out, bool includeInactive);
    void ActivateComponent(Component& c);

    Scene* scene_ = nullptr;
    SceneObject* parent_ = nullptr;
    std::vector<std::unique_ptr<SceneObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    bool active_ = true;
    bool destroyed_ = false;
    bool pendingDestroy_ = false;
};

// ---- templates ----

template <class T>
Placement<T>& Placement<T>::operator=(const T& v) {
    if (std::memcmp(&v, static_cast<const T*>(this), sizeof(T)) != 0) {
        T::operator=(v);
        owner_->Moved();
    }
    return *this;
}

std::string DemangledName(const std::type_info& ti);

// A final component type has no subtypes: comparing the exact type is a
// cheaper test than a cast (which walks the class tree, comparing names).
template <class T>
T* ComponentAs(Component* c) {
    if constexpr (std::is_final_v<T> && std::is_base_of_v<Component, T>)
        return typeid(*c) == typeid(T) ? static_cast<T*>(c) : nullptr;
    else
        return dynamic_cast<T*>(c);
}

template <class T>
T* Component::GetComponent() const {
    return owner_ ? owner_->GetComponent<T>() : nullptr;
}

template <class T, class... A>
T* SceneObject::AddComponent(A&&... args) {
    auto c = std::make_unique<T>(std::forward<A>(args)...);
    T* raw = c.get();
    AddComponentRaw(std::move(c), DemangledName(typeid(T)));
    return raw;
}

template <class T>
T* SceneObject::GetComponent() const {
    for (auto& c : components_)
        if (!c->destroyed_)
            if (auto* t = ComponentAs<T>(c.get())) return t;
    return nullptr;
}

template <class T>
std::vector<T*> SceneObject::GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
        if (!c->destroyed_)
            if (auto* t = ComponentAs<T>(c.get())) out.push_back(t);
    return out;
}

template <class T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !ActiveInHierarchy()) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (auto& ch : children_) {
        if (ch->destroyed_) continue;
        if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
}

template <class T>
std::vector<T*> SceneObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !ActiveInHierarchy()) return out;
    for (auto* t : GetComponents<T>()) out.push_back(t);
    for (auto& ch : children_) {
        if (ch->destroyed_) continue;
        for (auto* t : ch->GetComponentsInChildren<T>(includeInactive)) out.push_back(t);
    }
    return out;
}

template <class T>
T* SceneObject::GetComponentInParent() const {
    for (const SceneObject* o = this; o; o = o->parent_)
        if (auto* t = o->GetComponent<T>()) return t;
    return nullptr;
}

}  // namespace td
