/*
 * Keeps one static reference and three flags per type T, shared by every component of that type.
 * The reference is filled by the first Instance() call or by a component's Awake, whichever comes
 * first. The flags let the awakened and started hooks run once per process, and OnDestroy ends
 * further creation. Subclasses put their code in the hooks, since overriding Awake, Start or
 * OnDestroy without calling the base skips this bookkeeping. A separate helper component relays
 * its object's disabling as an event.
 */
#pragma once
// Scene components of which the game wants exactly one, reachable through
// T::Instance(): taken from the scene, or created on demand and kept across
// scene loads; duplicates remove themselves.
#include <cctype>
#include <string>

#include "base/event.h"
#include "base/log.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace td {

// T is the deriving class itself; the cast in OnDestroy relies on that.
template <class T>
class SingletonComponent : public Component {
public:
    bool PrintTrace = false;

    static bool IsAwakened() { return awakened_; }
    static bool IsStarted() { return started_; }
    static bool IsDestroyed() { return destroyed_; }

    static T* Instance() {
        if (T* t = instance_.get()) return t;
        // After the instance is destroyed no replacement is searched for or created, so a late
        // call during teardown gets null and callers must check.
        if (destroyed_) return nullptr;
        T* found = FindExistingInstance();
        if (!found) found = CreateNewInstance();
        // Without a scene this stores null, so a later call searches again.
        instance_ = Ref<T>(found);
        return found;
    }
    static T* FindExistingInstance() {
        Scene* s = Scene::Current();
        return s ? s->FindObjectOfType<T>() : nullptr;
    }
    static T* CreateNewInstance() {
        Scene* s = Scene::Current();
        if (!s) return nullptr;
        auto* o = s->CreateObject("__" + TypeNameOf() + " (Singleton)");
        return o->template AddComponent<T>();
    }
    // Tests only: the flags otherwise live as long as the process.
    static void ResetForTests() {
        awakened_ = started_ = destroyed_ = false;
        instance_.reset();
    }

    void PrintLog(const std::string& s) { Print(PrintTrace, s); }
    void PrintWarn(const std::string& s) { Print(PrintTrace, s); }
    void PrintError(const std::string& s) { Print(PrintTrace, s); }
    void Print(bool doPrint, const std::string& s) {
        if (!doPrint) return;
        std::string cls = TypeNameOf();
        // toupper is undefined for negative values, which a plain char can hold, hence the cast.
        for (auto& ch : cls) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        Log::Info("<b>[" + std::to_string(GameTime().frameCount) + "][" + cls + "] " + s + " </b>");
    }

    void Awake() override {
        T* c = Obj().template GetComponent<T>();
        if (!instance_.get()) {
            instance_ = Ref<T>(c);
            Obj().keepAcrossLoads = true;
        } else if (instance_.get() != c) {
            PrintLog("Found a duplicated instance of a Singleton with type " + TypeNameOf() + " in the GameObject " +
                     Obj().name);
            // The default handler destroys this component immediately, so nothing after the call
            // may touch its members; the return also keeps a duplicate from running the awake
            // hook.
            NotifyInstanceRepeated();
            return;
        }
        if (awakened_) return;
        PrintLog("Awake Singleton with type " + TypeNameOf() + " in the GameObject " + Obj().name);
        SingletonAwakened();
        awakened_ = true;
    }
    void Start() override {
        if (started_) return;
        PrintLog("Start Singleton with type " + TypeNameOf() + " in the GameObject " + Obj().name);
        SingletonStarted();
        started_ = true;
    }
    void OnDestroy() override {
        // A duplicate being removed stops here, so its end neither sets destroyed_ nor runs the
        // hook while the real instance lives on.
        if (static_cast<SingletonComponent*>(instance_.get()) != this) return;
        destroyed_ = true;
        PrintLog("Destroy Singleton with type " + TypeNameOf() + " in the GameObject " + Obj().name);
        SingletonDestroyed();
    }

protected:
    virtual void SingletonAwakened() {}
    virtual void SingletonStarted() {}
    virtual void SingletonDestroyed() {}
    virtual void NotifyInstanceRepeated() {
        if (auto* s = Scene::Current()) s->DestroyImmediate(static_cast<Component*>(this));
    }

    static std::string TypeNameOf() { return DemangledName(typeid(T)); }

private:
    static inline Ref<T> instance_;
    static inline bool awakened_ = false;
    static inline bool started_ = false;
    static inline bool destroyed_ = false;
};

// Raises OnDisableHandler(sender object) when its object is disabled.
class BehaviorHelper : public Component {
public:
    struct EventArgs {};
    AtomicEvent<SceneObject*, const EventArgs&> OnDisableHandler;
    void OnDisable() override {
        // The sender is the object, not this helper, and the arguments carry no data.
        if (OnDisableHandler.HasSubscribers()) OnDisableHandler(&Obj(), EventArgs{});
    }
};

}  // namespace td
