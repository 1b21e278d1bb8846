/*
 * Registers the train, station and guest components by name; Train and StationPoint also each
 * expose one action callable by name.
 */
#include "trains/register.h"

#include "scene/registry.h"
#include "trains/between_station.h"
#include "trains/guest.h"
#include "trains/station_point.h"
#include "trains/train.h"
#include "trains/train_follower.h"
#include "trains/train_obstacle.h"

namespace td {

void RegisterTrainComponents() {
    using R = ComponentRegistry;
    // Goes through the same check as a click: a running train ignores it.
    R::AddType<Train>("Train", {{"HandleStartClick", [](Train& t) { t.HandleStartClick(); }}});
    R::AddType<TrainFollower>("TrainFollower");
    R::AddType<TrainObstacle>("TrainObstacle");
    R::AddType<StationPoint>("StationPoint", {{"Expansion", [](StationPoint& s) { s.Expansion(); }}});
    R::AddType<BetweenStation>("BetweenStation");
    R::AddType<Guest>("Guest");
}

}  // namespace td
