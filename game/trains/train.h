#pragma once
// A train: waits at its start station, runs along its path with a start
// sound and a looping running sound, gains a cabin at every intermediate
// stop the front part touches, and reports arrival when its last part
// arrives. Template: the train object carries Train; its child "TrainHead"
// is the front part's handle with the front part (a TrainFollower) below.
#include <memory>
#include <string>
#include <vector>

#include "base/event.h"
#include "base/math.h"
#include "scene/object.h"

namespace td {

class Sound;
class StationPoint;
class TrainFollower;

class Train : public Component {
public:
    std::string trainCabin;  // template resource path of the cabin ("Prefab/Cabin01")
    int pathNo = 0;
    Event<int> OnStartClick;  // the waiting train was clicked
    Event<int> OnArrvived;    // the last part arrived
    bool isRunning = false;
    Ref<TrainFollower> tail;
    Ref<TrainFollower> header;
    std::shared_ptr<Sound> sound;  // "start", then "loop"; may be empty
    Ref<StationPoint> startStation;

    bool IsRunning() const { return isRunning; }
    void PathNo(int value) { pathNo = value; }

    void Init(const Vec3& start, const Vec3& end, StationPoint* startstation);
    void Rotate(const Vec3& center, const Vec3& dir, const Vec3& newDir);
    // `path` holds the path's vertices; its first element is overwritten
    // with the front part's position. Ignored while running.
    void Run(std::vector<Vec3>& path);
    void Run(std::vector<Vec3>&& path) { Run(path); }

    void HandleStartClick();
    void HandleArrivedStation();
    void handleArrived();

    // Cabins added so far (parts behind the front part).
    int CabinCount() const { return cabins_; }

    void OnDestroy() override;
    void Serialize(FieldReader& r) override;

private:
    void PlayStartSound();
    void StartSoundEnded(Sound&);  // still running: the loop follows
    int cabins_ = 0;
};

}  // namespace td
