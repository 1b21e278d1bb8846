#pragma once
// The social SDK the statistics controller talks to (initialise, activate,
// app events, app links), and its desktop stand-in.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "sdk/services.h"

namespace td {

struct AppLinkResult {
    std::string targetUrl;  // empty when there is no link
    std::string error;      // empty on success
};

class SocialSdk {
public:
    using InitCallback = std::function<void()>;
    using HideCallback = std::function<void(bool isGameShown)>;
    using LinkCallback = std::function<void(const AppLinkResult&)>;

    virtual ~SocialSdk() = default;
    virtual bool IsInitialized() const = 0;
    // Completes later on the main thread: `onInit` runs whether or not the
    // initialisation worked (ask IsInitialized()).
    virtual void Init(InitCallback onInit, HideCallback onHide) = 0;
    virtual void ActivateApp() = 0;
    virtual void LogAppEvent(const std::string& name) = 0;
    // Results are delivered on the main thread.
    virtual void GetAppLink(LinkCallback cb) = 0;
    virtual void FetchDeferredAppLinkData(LinkCallback cb) = 0;
};

// Settings::Current() key: an integer 1 makes the initialisation fail.
inline constexpr const char* kSocialInitFailKey = "social_init_fail";

// Writes {"ts":...,"activate":true} and {"ts":...,"name":<event>} lines to
// <data dir>/social/events.jsonl. The app link is Services::OpenUrl(), the
// deferred one Services::DeferredUrl().
class DesktopSocialSdk : public SocialSdk {
public:
    bool IsInitialized() const override { return initialized_->load(); }
    void Init(InitCallback onInit, HideCallback onHide) override;
    void ActivateApp() override;
    void LogAppEvent(const std::string& name) override;
    void GetAppLink(LinkCallback cb) override;
    void FetchDeferredAppLinkData(LinkCallback cb) override;

private:
    void Write(const std::string& line);
    // Shared with the init continuation, which may outlive this object.
    std::shared_ptr<std::atomic<bool>> initialized_ = std::make_shared<std::atomic<bool>>(false);
    HideCallback onHide_;  // kept: a desktop never hides the game
    JsonLinesWriter out_{"social/events.jsonl"};
};

}  // namespace td
