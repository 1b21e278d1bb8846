#pragma once
// The world: scene objects, the frame loop and the per-scene systems.
//
// Frame order (Scene::Step):
//   1. drain the main-thread dispatcher
//   2. frame-begin hooks (the program has none: App::Main updates the sound
//      before the step; test fixtures hook theirs here), then pointer events
//   3. physics step, then the buffered trigger callbacks
//   4. Start of components new since last frame, then Update
//   5. tweens
//   6. deferred destroys
//   7. draw (the draw hook; only when a picture is wanted)
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/event.h"
#include "scene/object.h"
#include "scene/time.h"

namespace td {

class Physics;
class TweenManager;
class Input;
class Camera;
class Context;

class Scene {
public:
    // Uses the process's context.
    Scene();
    // Uses `context`, which must outlive the scene.
    explicit Scene(Context& context);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The scene the game code talks to (the last constructed one still alive).
    static Scene* Current();
    static Scene& Get();

    std::string name = "Untitled";

    SceneObject* CreateObject(std::string name, SceneObject* parent = nullptr);
    // Destroy at the end of the frame (the object stays readable until then).
    void Destroy(SceneObject* obj);
    void Destroy(Component* c);
    // Destroy at once: removed from its parent before returning.
    void DestroyImmediate(SceneObject* obj);
    void DestroyImmediate(Component* c);

    std::vector<SceneObject*> Roots() const;
    // "Root/Child/Grandchild" from the roots.
    SceneObject* Find(std::string_view path) const;
    SceneObject* FindWithTag(std::string_view tag) const;
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (auto& r : roots_) {
            if (r->IsDestroyed()) continue;
            if (auto* t = r->GetComponentInChildren<T>(includeInactive)) return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (auto& r : roots_) {
            if (r->IsDestroyed()) continue;
            for (auto* t : r->GetComponentsInChildren<T>(includeInactive)) out.push_back(t);
        }
        return out;
    }
    // Removes every root not marked keepAcrossLoads (a scene load).
    void ClearForLoad();
    void ClearAll();

    // Runs one frame. `realDt` is used only when the clock is not virtual.
    void Step(double realDt = Time::kVirtualStep);
    // Runs until `pred` holds or `maxFrames` pass; returns whether it held.
    bool RunUntil(const std::function<bool()>& pred, int maxFrames);
    void RunFrames(int n) {
        for (int i = 0; i < n; ++i) Step();
    }

    Time& time() { return time_; }
    Physics& physics() { return *physics_; }
    TweenManager& tweens() { return *tweens_; }
    Input& input() { return *input_; }
    Context& context() const { return *context_; }
    Camera* MainCamera() const;

    Event<> onFrameBegin;   // phase 2, before pointer events
    Event<> onAfterUpdate;  // after Update, before tweens
    std::function<void()> onDraw;
    bool wantDraw = false;  // step 7 runs only when set

    // Internal: objects register with their scene.
    void Attach(std::unique_ptr<SceneObject> obj, SceneObject* parent);
    std::unique_ptr<SceneObject> Detach(SceneObject* obj);
    void Graveyard(std::unique_ptr<SceneObject> obj);
    void Graveyard(std::unique_ptr<Component> c);
    void FlushDeferredDestroys();

private:
    void DestroyTree(SceneObject* obj);
    void DestroyComponentNow(Component* c);

    std::vector<std::unique_ptr<SceneObject>> roots_;
    std::vector<Ref<SceneObject>> pendingObjects_;
    std::vector<Ref<Component>> pendingComponents_;
    std::vector<std::unique_ptr<SceneObject>> deadObjects_;
    std::vector<std::unique_ptr<Component>> deadComponents_;
    Time time_;
    std::unique_ptr<Physics> physics_;
    std::unique_ptr<TweenManager> tweens_;
    std::unique_ptr<Input> input_;
    Context* context_;
    Scene* prevCurrent_ = nullptr;
    int stepping_ = 0;
    // Counts changes to the tree's shape: objects or components coming,
    // going or (de)activated. The frame loop's list of components with work
    // (not started, or with an Update) is collected again only after one; a
    // nested Step collects lists of its own.
    friend class SceneObject;
    friend class Component;
    friend class Physics;
    void Reshaped() { ++shape_; }
    std::uint64_t shape_ = 1;
    std::uint64_t frameShape_ = 0;
    std::vector<Component*> frameList_;
    mutable std::uint64_t cameraShape_ = 0;
    mutable std::vector<std::pair<SceneObject*, Camera*>> cameras_;
    std::vector<Ref<Component>> frameRefs_;
};

// Convenience for game code.
inline SceneObject* CreateObject(std::string name, SceneObject* parent = nullptr) {
    return Scene::Get().CreateObject(std::move(name), parent);
}
inline void Destroy(SceneObject* o) { Scene::Get().Destroy(o); }
inline void DestroyImmediate(SceneObject* o) { Scene::Get().DestroyImmediate(o); }

}  // namespace td
