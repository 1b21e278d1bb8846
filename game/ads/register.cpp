/*
 * Enters the ad components in ComponentRegistry under string names, some with a list of actions
 * that can also be found by name. Each action is a lambda that calls one method on the component
 * it is handed.
 */
#include "ads/register.h"

#include "ads/ad_sample.h"
#include "ads/applovin_callback.h"
#include "ads/ruxo_ad_manager.h"
#include "scene/registry.h"

namespace td {

void RegisterAdComponents() {
    using R = ComponentRegistry;
    // An action receives nothing but the component, so the methods listed take no arguments. The
    // manager's ShowInter and ShowReward need a position and a game type and cannot be bound in
    // this form.
    R::AddType<RuxoADManager>("RuxoADManager", {{"LoadInter", [](RuxoADManager& m) { m.LoadInter(); }},
                                                {"LoadReward", [](RuxoADManager& m) { m.LoadReward(); }},
                                                {"LoadNative", [](RuxoADManager& m) { m.LoadNative(); }},
                                                {"ShowBanner", [](RuxoADManager& m) { m.ShowBanner(); }},
                                                {"HideBanner", [](RuxoADManager& m) { m.HideBanner(); }}});
    R::AddType<ApplovinCallback>("ApplovinCallback");
    R::AddType<AdSample>("AdSample", {{"LoadInter", [](AdSample& a) { a.LoadInter(); }},
                                      {"LoadReward", [](AdSample& a) { a.LoadReward(); }},
                                      {"ShowBanner", [](AdSample& a) { a.ShowBanner(); }},
                                      {"HideBanner", [](AdSample& a) { a.HideBanner(); }},
                                      {"ShowInter", [](AdSample& a) { a.ShowInter(); }},
                                      {"ShowReward", [](AdSample& a) { a.ShowReward(); }}});
    R::AddType<ADGUILogUtils>("ADGUILogUtils");
}

}  // namespace td
