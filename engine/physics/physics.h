#pragma once
// Trigger volumes on the board plane.
//
// Every enabled collider on an active object is a sensor body in a 2D world
// (the x-y shadow of its 3D shape). Scene::Step calls Physics::Step once per
// frame: transforms are synced, the world steps with contact callbacks only
// buffered, then enter/stay/exit go to the components of both objects.
// Destroyed or disabled colliders leave silently: no exit on either side.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/math.h"
#include "base/placed.h"
#include "scene/object.h"

class b2Body;
class b2Fixture;

namespace td {

class Physics;
class Scene;

class Collider : public Component {
public:
    Placed<Vec3> center{Vec3(0, 0, 0)};
    bool isTrigger = true;  // every collider is a trigger volume; kept for templates

    ~Collider() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Serialize(FieldReader& r) override;

    // Registered with the scene's physics (enabled on an active object).
    bool InWorld() const { return physics_ != nullptr; }
    // Has a footprint with area in the world (as of the last sync).
    bool HasShape() const { return fixture_ != nullptr; }
    // Fresh on every registration, 0 when out of the world.
    std::uint64_t RegistrationId() const { return id_; }

protected:
    // The collider's 3D shape seen from above, in world units.
    struct Footprint {
        Vec3 centre{0, 0, 0};  // transformed centre
        bool circle = false;
        float radius = 0;  // circle
        int count = 0;     // polygon: corners about centre.xy (hull not yet taken)
        Vec2 corners[8];
    };
    virtual Footprint ComputeFootprint(const Mat4& world) const = 0;
    // Everything besides the transform that the footprint depends on.
    virtual Vec4 ShapeParams() const = 0;

private:
    friend class Physics;
    Physics* physics_ = nullptr;
    b2Body* body_ = nullptr;
    b2Fixture* fixture_ = nullptr;
    std::uint64_t id_ = 0;  // fresh on every registration
    std::size_t slot_ = 0;  // index in Physics::colliders_
    // Inputs of the last sync: when unchanged there is nothing to redo.
    bool synced_ = false;
    struct ChainLink {
        const SceneObject* obj = nullptr;
        Vec3 position{0, 0, 0};
        Quat rotation{1, 0, 0, 0};
        Vec3 scale{1, 1, 1};
    };
    static constexpr int kChainDepth = 8;
    std::array<ChainLink, kChainDepth> chain_{};
    int chainLen_ = -1;  // -1: not kept
    bool ChainUnchanged() const;
    void KeepChain();
    Mat4 syncedWorld_{1};
    Vec3 syncedCenter_{0, 0, 0};
    Vec4 syncedParams_{0, 0, 0, 0};
    // What the body was last built from, in Box2D units.
    float bx_ = 0, by_ = 0, bz_ = 0;
    float bradius_ = 0;
    int bcount_ = 0;
    float bhull_[16] = {};  // x0 y0 x1 y1 ... counter-clockwise
};

class BoxCollider : public Collider {
public:
    Placed<Vec3> size{Vec3(1, 1, 1)};
    void Serialize(FieldReader& r) override;

protected:
    Footprint ComputeFootprint(const Mat4& world) const override;
    Vec4 ShapeParams() const override { return Vec4(size, 0); }
};

class SphereCollider : public Collider {
public:
    PlacedFloat radius = 0.5f;
    void Serialize(FieldReader& r) override;

protected:
    Footprint ComputeFootprint(const Mat4& world) const override;
    Vec4 ShapeParams() const override { return Vec4(float(radius), 0, 0, 0); }
};

struct RaycastHit {
    Collider* collider = nullptr;
    Vec3 point{};
};

class Physics {
public:
    explicit Physics(Scene& scene);
    ~Physics();
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;

    // Syncs registered colliders, steps the world (locked), then delivers the
    // buffered enter/exit in the order they happened, then a stay for every
    // pair that touched before this step and still does.
    void Step(double dt);

    // The ray from a camera looking along +z through world point (x, y): the
    // collider under it nearest the camera (smallest world z);
    // hit.point = (x, y, collider z). A tilted ray is taken where it crosses
    // z = 0; a ray that does not look along +z hits nothing.
    bool Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit);
    bool HitTest(const Vec2& worldXY, RaycastHit& hit);

    std::size_t ColliderCount() const { return colliders_.size(); }
    Scene& GetScene() const { return scene_; }
    bool Stepping() const { return locked_; }
    // Steps taken so far; enter, exit and stay callbacks run with the count
    // of the step that found them.
    std::uint64_t StepCount() const;

    // World units to Box2D units: keeps Box2D's contact margin under a pixel.
    static constexpr float kScale = 100.0f;

    // Internal, called by Collider.
    void Register(Collider& c);
    void Unregister(Collider& c);
    // Internal, called by a placement write: the colliders at and below the
    // object are synced at the next step or query.
    void NoteMoved(SceneObject& o);

    struct Impl;

private:
    void Sync(Collider& c);
    void SyncAll();
    void Dispatch();

    Scene& scene_;
    std::unique_ptr<Impl> impl_;
    std::vector<Collider*> colliders_;
    bool locked_ = false;
    void SyncBelow(SceneObject& o);
    // What the last full sync saw: collider shape writes and the scene's
    // shape. While both hold, only the objects moved since are looked at.
    std::uint64_t syncedWrites_ = ~std::uint64_t{0};
    std::uint64_t syncedShape_ = 0;
    std::vector<Ref<SceneObject>> moved_;
    std::uint64_t round_ = 1;  // sync round, stamped on the objects noted
};

}  // namespace td
