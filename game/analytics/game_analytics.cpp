#include "analytics/game_analytics.h"

#include "analytics/firebase_manager.h"
#include "analytics/statistics_controller.h"
#include "sdk/services.h"

namespace td {
namespace {

float Now() { return static_cast<float>(Services::RealtimeSinceStartup()); }

// Without a controller (scenes built by hand) the event still goes to the
// pipeline, which holds it until someone starts it.
void Report(const std::string& eventId, Attributes attributes) {
    if (auto* c = StatisticsController::Instance())
        c->LogEventWithParam(eventId, std::move(attributes));
    else
        FirebaseManager::LogEvent(eventId, std::move(attributes));
}

}  // namespace

float GameAnalytics::start_time = 0.0f;

void GameAnalytics::GameStart(std::int32_t stage) {
    Report("game_start", Attributes{{"stage", stage}});
    start_time = Now();
}

void GameAnalytics::GameFinish(std::int32_t stage) {
    const float now = Now();
    Report("game_finish", Attributes{{"stage", stage}, {"time", now - start_time}});
    start_time = now;
}

}  // namespace td
