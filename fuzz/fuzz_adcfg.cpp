// The house-ads configuration: any text either parses into positions within
// their limits or is rejected with a one-line reason; deploying it never
// crashes and a rejected text leaves no ads.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/log.h"
#include "sdk/house_ads.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        td::Log::SetSink([](td::LogLevel, const std::string&) {});
        return true;
    }();
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    td::AdConfig cfg;
    std::string error;
    const bool ok = td::HouseAds::ParseConfig(text, cfg, error);
    if (ok) {
        for (const auto& p : cfg.positions) {
            if (!(p.fillRate >= 0 && p.fillRate <= 1)) std::abort();
            if (!(p.loadSeconds >= 0 && p.loadSeconds <= 600)) std::abort();
            if (p.unit.empty() || p.channel < 0 || p.channel > 9) std::abort();
        }
    } else if (error.empty() || error.find('\n') != std::string::npos) {
        std::abort();
    }
    td::HouseAds ads;
    ads.Deploy(text);
    if (ads.Deployed() != ok) std::abort();
    for (const char* p : {"main_inter", "main_reward", "native", "banner"}) {
        ads.Load(p);
        ads.Tick(1000);
        if (!ok && ads.IsAvailable(p)) std::abort();
        (void)ads.SceneState(p);
    }
    return 0;
}
