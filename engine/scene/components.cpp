// The engine's component types, registered by name for templates and scenes.
#include "draw/camera.h"
#include "draw/canvas.h"
#include "draw/particles.h"
#include "draw/render.h"
#include "motion/animator.h"
#include "physics/physics.h"
#include "scene/registry.h"

namespace td {

// The strings, not the C++ class names, are what content refers to, so a class can be renamed
// freely while its string must stay.
void RegisterEngineComponents() {
    using R = ComponentRegistry;
    R::AddType<Camera>("Camera");
    R::AddType<BoxCollider>("BoxCollider");
    R::AddType<SphereCollider>("SphereCollider");
    R::AddType<MeshRenderer>("MeshRenderer");
    R::AddType<LineRenderer>("LineRenderer");
    R::AddType<Animator>("Animator");
    // Each pair ties a method name to a lambda that receives the component instance, which lets
    // the method be invoked by name. Types added without such a list expose none here.
    R::AddType<ParticleSystem>("ParticleSystem", {{"Play", [](ParticleSystem& p) { p.Play(); }},
                                                  {"Stop", [](ParticleSystem& p) { p.Stop(); }},
                                                  {"Clear", [](ParticleSystem& p) { p.Clear(); }}});
    R::AddType<Canvas>("Canvas");
    R::AddType<RectTransform>("RectTransform");
    R::AddType<Image>("Image");
    R::AddType<Text>("Text");
    R::AddType<Button>("Button", {{"Click", [](Button& b) { b.Click(); }}});
    R::AddType<SafeArea>("SafeArea");
}

}  // namespace td
