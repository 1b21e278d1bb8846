/*
 * Owns a tree of objects and components and runs it frame by frame. Ownership moves with the
 * unique_ptr: Attach puts an object under a parent or among the roots, Detach takes it out, and
 * the graveyard holds destroyed ones until a flush. Destroy only queues, and Step works the queue
 * off late in the frame through DestroyImmediate. Changes to the tree bump shape_, which tells
 * Step and MainCamera when their cached pointer lists must be collected again.
 */
#include "scene/scene.h"

#include <algorithm>

#include "base/log.h"
#include "draw/camera.h"
#include "motion/tween.h"
#include "physics/physics.h"
#include "scene/context.h"
#include "scene/dispatcher.h"
#include "scene/input.h"

namespace td {
namespace {
Scene* g_current = nullptr;
}

Scene::Scene() : Scene(Context::Process()) {}

// The scene becomes current before its systems are built, so Current() already returns it while
// their constructors run.
Scene::Scene(Context& context) : context_(&context) {
    prevCurrent_ = g_current;
    g_current = this;
    physics_ = std::make_unique<Physics>(*this);
    tweens_ = std::make_unique<TweenManager>();
    input_ = std::make_unique<Input>(*this);
}

Scene::~Scene() {
    // Goes first because OnDisable and OnDestroy hooks may still reach for physics, tweens or
    // input through the scene.
    ClearAll();
    deadObjects_.clear();
    deadComponents_.clear();
    tweens_.reset();
    physics_.reset();
    input_.reset();
    if (g_current == this) g_current = prevCurrent_;
}

Scene* Scene::Current() { return g_current; }
Scene& Scene::Get() {
    assert(g_current && "no scene");
    return *g_current;
}

SceneObject* Scene::CreateObject(std::string n, SceneObject* parent) {
    auto obj = std::make_unique<SceneObject>(std::move(n));
    SceneObject* raw = obj.get();
    Attach(std::move(obj), parent);
    return raw;
}

void Scene::Attach(std::unique_ptr<SceneObject> obj, SceneObject* parent) {
    SceneObject* raw = obj.get();
    // The whole subtree belongs to this scene.
    std::vector<SceneObject*> all;
    raw->CollectSubtree(all, true);
    for (auto* o : all) o->scene_ = this;
    raw->parent_ = parent;
    Reshaped();
    if (parent)
        parent->children_.push_back(std::move(obj));
    else
        roots_.push_back(std::move(obj));
}

// Hands ownership to the caller, or returns null when the object is not in its parent's list (or
// the roots); scene_ keeps its value.
std::unique_ptr<SceneObject> Scene::Detach(SceneObject* obj) {
    auto& list = obj->parent_ ? obj->parent_->children_ : roots_;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == obj) {
            auto owned = std::move(*it);
            list.erase(it);
            Reshaped();
            owned->parent_ = nullptr;
            return owned;
        }
    }
    return nullptr;
}

void Scene::Graveyard(std::unique_ptr<SceneObject> obj) { deadObjects_.push_back(std::move(obj)); }
void Scene::Graveyard(std::unique_ptr<Component> c) { deadComponents_.push_back(std::move(c)); }

void Scene::Destroy(SceneObject* obj) {
    if (!obj || obj->IsDestroyed() || obj->pendingDestroy_) return;
    // Keeps an object from being queued twice.
    obj->pendingDestroy_ = true;
    pendingObjects_.emplace_back(obj);
}

void Scene::Destroy(Component* c) {
    if (!c || c->destroyed_) return;
    // Components have no pending flag, so one may be queued twice; the flush then meets a null Ref
    // or the destroyed_ check and skips it.
    pendingComponents_.emplace_back(c);
}

void Scene::DestroyComponentNow(Component* c) {
    if (c->destroyed_) return;
    if (c->live_) {
        c->live_ = false;
        c->OnDisable();
    }
    // Set before OnDestroy, so a hook that destroys its own component again returns at the first
    // check.
    c->destroyed_ = true;
    Reshaped();
    if (c->awoken_) c->OnDestroy();
    c->Kill();
}

void Scene::DestroyTree(SceneObject* obj) {
    // Disable everything first (children included), then destroy.
    if (obj->ActiveInHierarchy()) obj->PropagateDeactivation();
    std::vector<SceneObject*> all;
    obj->CollectSubtree(all, true);
    // The whole subtree is marked before its OnDestroy hooks run, so a hook looking at another
    // object of the subtree already finds it destroyed.
    for (auto* o : all) o->destroyed_ = true;
    Reshaped();
    for (auto* o : all)
        for (auto& c : o->components_) DestroyComponentNow(c.get());
    for (auto* o : all) o->Kill();
}

void Scene::DestroyImmediate(SceneObject* obj) {
    if (!obj || obj->destroyed_) return;
    DestroyTree(obj);
    // Freed at the end of the frame: a caller up the stack may still be
    // running inside one of its components.
    if (auto owned = Detach(obj)) Graveyard(std::move(owned));
}

void Scene::DestroyImmediate(Component* c) {
    if (!c || c->destroyed_) return;
    DestroyComponentNow(c);
    auto* o = c->owner_;
    for (auto it = o->components_.begin(); it != o->components_.end(); ++it) {
        if (it->get() == c) {
            Graveyard(std::move(*it));
            o->components_.erase(it);
            break;
        }
    }
}

void Scene::FlushDeferredDestroys() {
    // Destroys requested while flushing run in the same flush.
    while (!pendingObjects_.empty() || !pendingComponents_.empty()) {
        // The queues are moved into locals because hooks may queue more while these loops run. If
        // A's OnDestroy destroys B, the first round handles A, the second B, and the loop ends
        // once a round has queued nothing. Memory is freed only after that.
        auto objs = std::move(pendingObjects_);
        auto comps = std::move(pendingComponents_);
        pendingObjects_.clear();
        pendingComponents_.clear();
        for (auto& r : comps)
            if (auto* c = r.get()) DestroyImmediate(c);
        for (auto& r : objs)
            if (auto* o = r.get()) DestroyImmediate(o);
    }
    deadObjects_.clear();
    deadComponents_.clear();
}

// Returns a snapshot, so callers can destroy roots while walking it, as ClearForLoad and ClearAll
// do.
std::vector<SceneObject*> Scene::Roots() const {
    std::vector<SceneObject*> out;
    for (auto& r : roots_)
        if (!r->destroyed_) out.push_back(r.get());
    return out;
}

SceneObject* Scene::Find(std::string_view path) const {
    auto slash = path.find('/');
    // For "Root/Child/Lamp" the head is "Root" and "Child/Lamp" goes to that root's own Find.
    // Without a slash the head is the whole path. When roots share a name, the next one is tried
    // if the rest is not found under the first.
    std::string_view head = path.substr(0, slash);
    for (auto& r : roots_) {
        if (r->destroyed_ || r->name != head) continue;
        if (slash == std::string_view::npos) return r.get();
        if (auto* f = r->Find(path.substr(slash + 1))) return f;
    }
    return nullptr;
}

SceneObject* Scene::FindWithTag(std::string_view tag) const {
    std::vector<SceneObject*> all;
    for (auto& r : roots_) r->CollectSubtree(all, false);
    for (auto* o : all)
        if (o->tag == tag) return o;
    return nullptr;
}

Camera* Scene::MainCamera() const {
    // The objects carrying a camera, in tree order, found again only when the
    // tree changed shape; tags and enabled flags are read on every call.
    if (cameraShape_ != shape_) {
        std::vector<SceneObject*> all;
        for (auto& r : roots_) r->CollectSubtree(all, false);
        cameras_.clear();
        for (auto* o : all)
            if (auto* c = o->GetComponent<Camera>()) cameras_.push_back({o, c});
        cameraShape_ = shape_;
    }
    // An active camera tagged "MainCamera" wins; otherwise the first active one in tree order is
    // used.
    for (auto& [o, c] : cameras_)
        if (o->tag == "MainCamera" && c->IsActiveAndEnabled()) return c;
    for (auto& [o, c] : cameras_)
        if (c->IsActiveAndEnabled()) return c;
    return nullptr;
}

void Scene::ClearForLoad() {
    for (auto* r : Roots())
        if (!r->keepAcrossLoads) DestroyImmediate(r);
    // Also carries out destroys queued earlier, so a kept root that was already queued goes too.
    FlushDeferredDestroys();
}

void Scene::ClearAll() {
    for (auto* r : Roots()) DestroyImmediate(r);
    pendingObjects_.clear();
    pendingComponents_.clear();
    deadObjects_.clear();
    deadComponents_.clear();
    roots_.clear();
    Reshaped();
}

void Scene::Step(double realDt) {
    Scene* prev = g_current;
    g_current = this;
    ++stepping_;
    time_.Advance(realDt);

    // 1. main-thread dispatcher
    Dispatcher::Main().Drain(time_.realtimeSinceStartup);
    // 2. frame hooks, pointer events
    onFrameBegin.Invoke();
    input_->Process();
    // 3. physics and its buffered trigger callbacks
    physics_->Step(time_.deltaTime);
    // 4. Start, then Update. A started component with no Update of its own
    // has nothing to do here and is not held (a reference each per frame).
    auto busy = [](const Component* c) { return !c->started_ || !c->updateUnheard_; };
    std::vector<Component*> ownList;
    std::vector<Ref<Component>> ownRefs;
    // stepping_ was raised above, so 1 means the outermost Step. A Step called from a hook, Start
    // or Update uses local lists, because refilling the shared ones would disturb the loops still
    // running over them.
    const bool outer = stepping_ == 1;
    std::vector<Component*>& list = outer ? frameList_ : ownList;
    std::vector<Ref<Component>>& refs = outer ? frameRefs_ : ownRefs;
    if (!outer || frameShape_ != shape_) {
        std::vector<SceneObject*> objects;
        for (auto& r : roots_) r->CollectSubtree(objects, false);
        list.clear();
        for (auto* o : objects)
            for (auto& c : o->components_) list.push_back(c.get());
        if (outer) frameShape_ = shape_;
    }
    // Every component listed is still in the tree (a removal reshapes it);
    // the ones that have become idle leave the list, in order.
    refs.clear();
    std::erase_if(list, [&](Component* c) { return !busy(c); });
    // Start and Update may destroy components, so the loops below read each Ref again and skip
    // null. Components added during those loops are not in refs and wait for a later frame.
    for (Component* c : list) refs.emplace_back(c);
    for (std::size_t i = 0; i < refs.size(); ++i) {
        Component* c = refs[i].get();
        if (c && !c->started_ && c->awoken_ && c->IsActiveAndEnabled()) {
            // Set before the call so that a nested Step does not start the component again. One
            // that is inactive now stays unstarted, remains in the list and is tried again next
            // frame.
            c->started_ = true;
            c->Start();
        }
    }
    for (std::size_t i = 0; i < refs.size(); ++i) {
        Component* c = refs[i].get();
        // Tested again here because a Start or an earlier Update may have disabled it.
        if (c && c->started_ && c->IsActiveAndEnabled()) c->Update();
    }
    refs.clear();
    onAfterUpdate.Invoke();
    // 5. tweens
    tweens_->Update(time_.deltaTime);
    // 6. deferred destroys
    FlushDeferredDestroys();
    // 7. draw
    if (wantDraw && onDraw) onDraw();

    --stepping_;
    // With no earlier current scene, this one stays current.
    g_current = prev ? prev : this;
}

// Tests pred before each frame and once after the last: maxFrames 3 gives up to three steps and
// four tests, and 0 just returns pred().
bool Scene::RunUntil(const std::function<bool()>& pred, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (pred()) return true;
        Step();
    }
    return pred();
}

}  // namespace td
