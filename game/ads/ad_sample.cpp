/*
 * Forwards ad test operations to the shared RuxoADManager and draws a read-only log area with Dear
 * ImGui. The load, show and hide calls fetch the manager afresh and do nothing when there is none.
 * Results come back through manager events: Start subscribes handlers that write a debug line, and
 * OnDisable drops them again. The log area is separate from this: it is sized once in Start,
 * subscribes its drawing to the ImGui overlay while enabled, and works out its place anew on each
 * draw.
 */
#include "ads/ad_sample.h"

#include <imgui.h>

#include "ads/ruxo_ad_manager.h"
#include "draw/camera.h"
#include "draw/render_frame.h"
#include "scene/registry.h"
#include "sdk/ad_mediation.h"

namespace td {
namespace {
constexpr const char* kPosition = "AdSample";
constexpr const char* kGameType = "default";
}  // namespace

// ---- AdSample ----

void AdSample::LoadInter() {
    if (auto* m = RuxoADManager::Instance()) m->LoadInter();
}
void AdSample::LoadReward() {
    if (auto* m = RuxoADManager::Instance()) m->LoadReward();
}
void AdSample::ShowBanner() {
    if (auto* m = RuxoADManager::Instance()) m->ShowBanner();
}
void AdSample::HideBanner() {
    if (auto* m = RuxoADManager::Instance()) m->HideBanner();
}
void AdSample::ShowInter() {
    auto* m = RuxoADManager::Instance();
    // Readiness is asked for the same position and game type that is then shown; an ad that is not
    // ready makes the call a silent no-op.
    if (m && m->IsInterReady(kPosition, kGameType)) m->ShowInter(kPosition, kGameType);
}
void AdSample::ShowReward() {
    auto* m = RuxoADManager::Instance();
    if (m && m->IsRewardReady(kPosition, kGameType)) m->ShowReward(kPosition, kGameType);
}

void AdSample::HandleRewardReady(const void*, const EventArgs&) { AdMediation::DebugLog("AdSample-HandleRewardReady"); }
void AdSample::HandleRewardSkip(const void*, const EventArgs&) { AdMediation::DebugLog("AdSample-HandleRewardSkip"); }
void AdSample::HandleRewardClose(const void*, const EventArgs&) { AdMediation::DebugLog("AdSample-HandleRewardClose"); }
void AdSample::HandleAdRewarded(const void*, const EventArgs&) { AdMediation::DebugLog("AdSample-HandleAdRewarded"); }
void AdSample::HandleAdRewardClick(const void*, const EventArgs&) {
    AdMediation::DebugLog("AdSample-HandleAdRewardClick");
}
void AdSample::HandleAdInterClick(const void*, const EventArgs&) {
    AdMediation::DebugLog("AdSample-HandleAdInterClick");
}
void AdSample::HandleAdInterClose(const void*, const EventArgs&) {
    AdMediation::DebugLog("AdSample-HandleAdInterClose");
}
void AdSample::HandleNativeClick(const void*, const EventArgs&) { AdMediation::DebugLog("AdSample-HandleNativeClick"); }

void AdSample::Start() {
    RuxoADManager* m = RuxoADManager::Instance();
    if (!m) return;
    subscribedTo_ = Ref<RuxoADManager>(m);
    // Keeps each event's address with the id Subscribe returned, since OnDisable needs both to
    // unsubscribe.
    auto bind = [&](AdEventHandler& ev, void (AdSample::*h)(const void*, const EventArgs&)) {
        subs_.push_back({&ev, ev.Subscribe(WeakCall(this, h))});
    };
    bind(m->OnInterClose, &AdSample::HandleAdInterClose);
    bind(m->OnRewardComplete, &AdSample::HandleAdRewarded);
    bind(m->OnRewardSkip, &AdSample::HandleRewardSkip);
    bind(m->OnRewardClose, &AdSample::HandleRewardClose);
}

void AdSample::OnDisable() {
    // The stored event pointers lead to the manager's events, so they are followed only while the
    // reference to it still holds. The list is cleared either way.
    if (subscribedTo_)
        for (auto& s : subs_) s.event->Unsubscribe(s.id);
    subs_.clear();
}

// ---- ADGUILogUtils ----

void ADGUILogUtils::FitToScreen(int screenWidth, int screenHeight) {
    // One small side is enough: 720 by 1280 gets the 250 by 300 area, while 1080 by 1920 keeps its
    // configured size.
    if (screenWidth <= 720 || screenHeight <= 960) {
        logWidth = 250;
        logHeight = 300;
    }
}

ADGUILogUtils::Layout ADGUILogUtils::Area(int screenWidth, int screenHeight, Vec4 safeArea) const {
    Layout l;
    l.buttonHeight = (screenWidth >= 720 || screenHeight >= 960) ? 90.f : 40.f;
    // Flush with the right edge: a 400 wide log on a 1080 wide screen starts at x 680.
    l.x = static_cast<float>(screenWidth - logWidth);
    // The safe area is measured from the bottom; its lower y edge on the
    // top-down screen is its top inset.
    l.y = std::max(0.f, static_cast<float>(screenHeight) - (safeArea.y + safeArea.w));
    l.width = static_cast<float>(logWidth);
    l.height = static_cast<float>(logHeight);
    return l;
}

void ADGUILogUtils::Start() { FitToScreen(Screen::width, Screen::height); }

void ADGUILogUtils::OnEnable() {
    // A repeated enable must not subscribe twice, because guiSub_ has room for one id only.
    if (subscribed_) return;
    guiSub_ = ImGuiOverlay().Subscribe(WeakCall(this, &ADGUILogUtils::OnGUI));
    subscribed_ = true;
}

void ADGUILogUtils::OnDisable() {
    if (!subscribed_) return;
    ImGuiOverlay().Unsubscribe(guiSub_);
    subscribed_ = false;
}

void ADGUILogUtils::OnGUI() {
    Layout l = Area(Screen::width, Screen::height, Screen::safeArea);
    // The fallback keeps the divisor of the font scale below above zero.
    const float base = ImGui::GetFontSize() > 0 ? ImGui::GetFontSize() : 13.f;
    ImGui::SetNextWindowPos(ImVec2(l.x, l.y));
    ImGui::SetNextWindowSize(ImVec2(l.width, l.height));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(l.margin, l.margin));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(l.margin, l.margin));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(l.margin, l.margin));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::Begin("ADGUILog", nullptr, flags)) {
        ImGui::SetWindowFontScale(l.labelFont / base);
        std::string text = Render();
        // ImGui takes a writable, zero-terminated buffer even for read-only text, so the string is
        // copied; empty text still gives a one-byte buffer.
        std::vector<char> buf(text.begin(), text.end());
        buf.push_back('\0');
        ImGui::InputTextMultiline("##adlog", buf.data(), buf.size(), ImVec2(-1, -1), ImGuiInputTextFlags_ReadOnly);
    }
    // ImGui requires End even when Begin returned false, and the pop count must match the three
    // style pushes above.
    ImGui::End();
    ImGui::PopStyleVar(3);
}

void ADGUILogUtils::Serialize(FieldReader& r) {
    r.Field("logWidth", logWidth);
    r.Field("logHeight", logHeight);
}

}  // namespace td
