#include "trains/train.h"

#include "base/log.h"
#include "files/resources.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "sounds/audio_manager.h"
#include "trains/station_point.h"
#include "trains/train_follower.h"

namespace td {

void Train::Init(const Vec3& start, const Vec3& end, StationPoint* startstation) {
    startStation = Ref<StationPoint>(startstation);
    header = Ref<TrainFollower>(Obj().GetComponentInChildren<TrainFollower>(true));
    TrainFollower* h = header.get();
    if (!h) {
        Log::Error("Train \"" + Obj().name + "\": no TrainFollower in the train's hierarchy");
        return;
    }
    h->OnStationArrived += WeakCall(this, &Train::HandleArrivedStation);
    h->OnStartClick += WeakCall(this, &Train::HandleStartClick);
    h->OnArrived += WeakCall(this, &Train::handleArrived);
    h->Init(start, end);
    tail = header;
}

void Train::Rotate(const Vec3& center, const Vec3& dir, const Vec3& newDir) {
    if (auto* h = header.get()) h->Rotate(center, dir, newDir);
}

void Train::HandleStartClick() {
    if (!isRunning) OnStartClick(pathNo);
}

void Train::PlayStartSound() {
    AudioManager* audio = AudioManager::Main();
    if (!audio) {
        Log::Warn("Train \"" + Obj().name + "\": no AudioManager on the main camera; running without sound");
        return;
    }
    sound = audio->PlayNewSound("start", false, false, WeakCall(this, &Train::StartSoundEnded));
}

void Train::StartSoundEnded(Sound&) {
    if (!isRunning) return;
    if (AudioManager* m = AudioManager::Main()) sound = m->PlayNewSound("loop", true, false);
}

void Train::Run(std::vector<Vec3>& path) {
    if (isRunning) return;
    isRunning = true;
    // A missing sound file is logged by the audio code; the run goes on silent.
    PlayStartSound();
    if (auto* st = startStation.get()) st->Expansion();
    SceneObject* head = Obj().Find("TrainHead");
    if (!head) {
        Log::Error("Train \"" + Obj().name + "\": template has no child \"TrainHead\"; cannot run");
        return;
    }
    if (path.empty())
        path.push_back(head->Position());
    else
        path[0] = head->Position();
    for (auto* f : Obj().GetComponentsInChildren<TrainFollower>(true)) f->Run(path);
}

void Train::HandleArrivedStation() {
    TrainFollower* last = tail.get();
    if (!last) return;
    std::vector<Vec3> points = last->WayPoint();
    if (points.size() < 2) return;  // the last part is already on its final point
    // The last part keeps reporting arrival until a new cabin exists, so a
    // cabin that cannot be made never leaves the level without an end.
    TrainFollower* follower = Resources::InstantiateWith<TrainFollower>(trainCabin, &Obj(), *this, Look::Subtree).comp;
    if (!follower) return;  // logged by Resources
    last->OnArrived.Clear();
    tail = Ref<TrainFollower>(follower);
    ++cabins_;
    follower->Init(points[0], points[1]);
    follower->Run(points);
    follower->OnArrived += WeakCall(this, &Train::handleArrived);
}

void Train::handleArrived() {
    isRunning = false;
    if (sound) sound->Finish();
    OnArrvived(pathNo);
}

void Train::OnDestroy() {
    // A train cleared with its level mid-run must not leave its sound looping.
    isRunning = false;
    if (sound && sound->source) sound->Finish();
    sound.reset();
}

void Train::Serialize(FieldReader& r) {
    r.Field("trainCabin", trainCabin);
    r.Field("pathNo", pathNo);
}

}  // namespace td
