#include "ui/tutorial_manager.h"

#include "base/log.h"
#include "draw/camera.h"
#include "files/resources.h"
#include "level/stage_manager.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace td {

void TutorialManager::SetActiveTutorial(bool /*value*/) {
    const StageManager& sm = StageManager::Instance();
    if (!sm.IsTutorialFinish() && sm.LevelNumber() == firstStepLevel) {
        step = 0;
        ShowTips(0);
    } else if (step == 0) {
        RemoveTip();
        step = 1;
    }
}

void TutorialManager::RemoveTip() {
    if (SceneObject* t = tips.get()) Scene::Get().DestroyImmediate(t);
    tips.reset();
}

SceneObject* TutorialManager::MakeTip(size_t index) {
    if (index >= StepTips.size()) {
        Log::Error("tutorial: no hint template " + std::to_string(index));
        return nullptr;
    }
    SceneObject* t = Resources::Instantiate(StepTips[index], &Obj());
    tips = Ref<SceneObject>(t);
    return t;
}

void TutorialManager::ShowTips(int stepIndex) {
    RemoveTip();
    if (stepIndex < 0) return;
    MakeTip(static_cast<size_t>(stepIndex));
}

void TutorialManager::ShowTips(const Vec3& p) {
    RemoveTip();
    ++step;
    SceneObject* t = MakeTip(1);
    Camera* cam = Camera::Main();
    if (!t || !cam) return;
    // The overlay's world space is screen pixels with y up.
    Vec2 s = cam->WorldToScreenPoint({p.x, p.y - 0.7f, p.z});
    Vec3 cur = t->Position();
    t->SetPosition({s.x, static_cast<float>(Screen::height) - s.y, cur.z});
}

void TutorialManager::HideTips() {
    if (step <= 0) return;
    RemoveTip();
}

void TutorialManager::Serialize(FieldReader& r) {
    r.Field("StepTips", StepTips);
    r.Field("step", step);
    r.Field("firstStepLevel", firstStepLevel);
}

void ScreenAdaptor::Fit() {
    Camera* cam = Camera::Main();
    if (!cam) return;
    if (authoredSize_ < 0) authoredSize_ = cam->orthographicSize;
    float aspect = static_cast<float>(Screen::width) / static_cast<float>(Screen::height);
    cam->orthographicSize = authoredSize_;
    if (cam->orthographicSize * aspect < minWith) cam->orthographicSize = minWith / aspect;
    lastW_ = Screen::width;
    lastH_ = Screen::height;
}

void ScreenAdaptor::Start() { Fit(); }

void ScreenAdaptor::Update() {
    if (Screen::width != lastW_ || Screen::height != lastH_) Fit();
}

void ScreenAdaptor::Serialize(FieldReader& r) { r.Field("minWith", minWith); }

}  // namespace td
