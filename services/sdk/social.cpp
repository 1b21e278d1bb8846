/*
 * Stands in for a social SDK: events become JSON lines in a log, while start-up and app links
 * answer through callbacks queued on the main dispatcher. Init alone goes through a worker first,
 * and its result is a flag shared with that worker.
 */
#include "sdk/social.h"

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "files/settings.h"
#include "platform/worker.h"
#include "scene/dispatcher.h"

namespace td {

void DesktopSocialSdk::Init(InitCallback onInit, HideCallback onHide) {
    onHide_ = std::move(onHide);
    const bool fail = Settings::Current().GetInt(kSocialInitFailKey, 0) == 1;
    auto flag = initialized_;
    // Counted before the worker starts and ended after it has queued the continuation, so WaitIdle
    // cannot miss either.
    Services::BeginWork();
    // The worker stands for the SDK's own start-up; the flag and the
    // callback change on the main thread, where the game reads them.
    Worker::Detach([onInit = std::move(onInit), fail, flag]() mutable {
        if (!Services::ShuttingDown()) {
            Dispatcher::Main().Enqueue([onInit = std::move(onInit), fail, flag] {
                flag->store(!fail);
                if (onInit) onInit();
            });
        }
        Services::EndWork();
    });
}

void DesktopSocialSdk::Write(const std::string& line) {
    try {
        out_.Append(line);
    } catch (const std::exception& e) {
        Log::Error(std::string("social events: ") + e.what());
    }
}

void DesktopSocialSdk::ActivateApp() {
    nlohmann::ordered_json j;
    j["ts"] = UnixTimeSeconds();
    j["activate"] = true;
    Write(j.dump());
}

void DesktopSocialSdk::LogAppEvent(const std::string& name) {
    nlohmann::ordered_json j;
    j["ts"] = UnixTimeSeconds();
    j["name"] = name;
    // Invalid UTF-8 in a name would make a default dump throw; replace writes a substitute
    // character instead, so the event is still logged.
    Write(j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

void DesktopSocialSdk::GetAppLink(LinkCallback cb) {
    // The link is read now, so a later SetOpenUrl does not change this answer.
    AppLinkResult r{Services::OpenUrl(), {}};
    Dispatcher::Main().Enqueue([cb = std::move(cb), r] {
        if (cb) cb(r);
    });
}

void DesktopSocialSdk::FetchDeferredAppLinkData(LinkCallback cb) {
    AppLinkResult r{Services::DeferredUrl(), {}};
    Dispatcher::Main().Enqueue([cb = std::move(cb), r] {
        if (cb) cb(r);
    });
}

}  // namespace td
