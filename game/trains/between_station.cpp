/*
 * Runs an intermediate stop from covered to served. Cover comes either from the handles resting on
 * it or, once `judged` is set, from outside calls to ShowCovered; both ways meet in ShowCovered,
 * which starts or stops the hopping. The stop hops first, and its completion sets the guests
 * hopping. A running train touching the trigger ends it all: TakeGuests sets IsFinished, lands the
 * guests and sends them off, and later cover changes are ignored.
 */
#include "trains/between_station.h"

#include <chrono>
#include <cstdint>
#include <random>

#include "base/log.h"
#include "motion/tween.h"
#include "physics/physics.h"
#include "scene/registry.h"
#include "scene/time.h"
#include "trains/guest.h"
#include "trains/train.h"

namespace td {

namespace {
constexpr int kMaxHidden = 4;

// Seeded from the scene's clock (virtual in headless runs, so those repeat)
// and the stop's place among its siblings, which keeps the stops of one
// level from matching. Nothing of it outlives the scene, so a run does not
// depend on what ran before it in the process.
std::uint32_t ClockSeed(const SceneObject& stop) {
    auto ms = static_cast<std::uint64_t>(GameTime().realtimeSinceStartup * 1000.0);
    // The +1 keeps sibling 0 from multiplying to zero. The factor is odd, so different sibling
    // indices give different products in 32 bits, and so different seeds at the same clock
    // reading.
    return static_cast<std::uint32_t>(ms) ^ (static_cast<std::uint32_t>(stop.SiblingIndex() + 1) * 0x9E3779B9u);
}
}  // namespace

void BetweenStation::Awake() {
    rng_.seed(ClockSeed(Obj()));
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    HideRandomGuests([&] { return unit(rng_); });
}

// With draws 0.9, 0.5, 0.85, 0.95, 0.81, 0.99 the guests 1, 3, 4 and 5 are hidden; the sixth stays
// shown because the limit is reached.
void BetweenStation::HideRandomGuests(const std::function<float()>& draw) {
    SceneObject* guests = Obj().Find("Guests");
    if (!guests) {
        Log::Error("BetweenStation \"" + Obj().name + "\": template has no child \"Guests\"");
        return;
    }
    int hidden = 0;
    for (SceneObject* g : guests->Children()) {
        float r = draw();  // drawn for every guest, also past the limit
        if (hidden < kMaxHidden && r > 0.8f) {
            g->SetActive(false);
            ++hidden;
        } else {
            // Shows again a guest that an earlier draw hid.
            g->SetActive(true);
        }
    }
}

std::vector<Guest*> BetweenStation::ShownGuests() const {
    std::vector<Guest*> out;
    SceneObject* guests = Obj().Find("Guests");
    if (!guests) return out;
    for (SceneObject* g : guests->Children())
        if (g->ActiveSelf())
            if (auto* guest = g->GetComponent<Guest>()) out.push_back(guest);
    return out;
}

void BetweenStation::IsJumping(bool value) {
    // Subscribers run before the value is stored, so one that reads Checked() during the call
    // still sees the old state.
    if (OnCheckStatChange.HasSubscribers() && value != _isJumping && !IsFinished) OnCheckStatChange(value);
    _isJumping = value;
}

void BetweenStation::OnPositionChecked(SceneObject& handle) {
    std::erase_if(resting_, [](const Ref<SceneObject>& h) { return !h; });
    bool known = false;
    for (const auto& h : resting_) known = known || h.get() == &handle;
    if (!known) resting_.emplace_back(&handle);
    SyncCover();
}

void BetweenStation::OnPositionOut(const SceneObject& handle) {
    std::erase_if(resting_, [&](const Ref<SceneObject>& h) { return !h || h.get() == &handle; });
    SyncCover();
}

int BetweenStation::RestingHandles() const {
    int n = 0;
    for (const auto& h : resting_) n += h ? 1 : 0;
    return n;
}

void BetweenStation::SyncCover() {
    // The resting list is kept up to date even while `judged` is set; it just decides nothing
    // then.
    if (!judged) ShowCovered(!resting_.empty());
}

void BetweenStation::ShowCovered(bool covered) {
    if (IsFinished) return;  // the guests are gone; nothing is reported again
    if (covered == _isJumping) return;
    if (covered) {
        DoJump();
        if (SceneObject* p = Obj().Find("Point")) p->SetActive(false);
    } else {
        StopJump();
        if (SceneObject* p = Obj().Find("Point")) p->SetActive(true);
    }
}

void BetweenStation::DoJump() {
    if (_isJumping) return;
    IsJumping(true);
    // Lets GuestsJump through when the hop below completes.
    IsStop = false;
    SceneObject* guests = Obj().Find("Guests");
    if (!guests) return;
    // Two yoyo loops of 0.25 s: out to z -0.5 and back, so the guests start their own hops after
    // 0.5 s.
    Tweens()
        .MoveZ(guests, -0.5f, 0.25)
        .SetLoops(2, LoopType::Yoyo)
        .LinkTo(this)
        .OnComplete(WeakCall(this, &BetweenStation::GuestsJump));
}

void BetweenStation::GuestsJump() {
    // StopJump does not kill the stop's hop, so its completion can still arrive after the cover is
    // gone.
    if (IsStop) return;
    std::uniform_real_distribution<float> delay(0.f, Guest::kMaxJumpDelay);
    for (Guest* g : ShownGuests()) g->Jump(delay(rng_));
}

void BetweenStation::StopJump() {
    IsStop = true;
    IsJumping(false);
    for (Guest* g : ShownGuests()) g->StopJump();
    Vec3 p = Obj().Position();
    Obj().SetPosition({p.x, p.y, 0.f});
}

void BetweenStation::FadeIn() {
    // TakeGuests calls StopJump first, which puts the stop at z 0, so the guests fly to z -1.2
    // above it.
    Vec3 target = Obj().Position() + Vec3(0, 0, -1.2f);
    for (Guest* g : ShownGuests()) g->FadeIn(target);
}

// Expects the tagged collider two levels below the object that carries Train. A waiting train does
// not count.
bool BetweenStation::IsRunningTrainPart(Collider& other) const {
    SceneObject& part = other.Obj();
    if (!part.CompareTag("Train")) return false;
    SceneObject* handle = part.Parent();
    SceneObject* trainObj = handle ? handle->Parent() : nullptr;
    auto* train = trainObj ? trainObj->GetComponent<Train>() : nullptr;
    return train && train->IsRunning();
}

void BetweenStation::TakeGuests() {
    IsFinished = true;  // first, so StopJump reports nothing
    StopJump();
    FadeIn();
}

void BetweenStation::OnTriggerEnter(Collider& other) {
    // Further parts of the same train call TakeGuests again; Guest::FadeIn ignores the repeat.
    if (IsRunningTrainPart(other)) TakeGuests();
}

void BetweenStation::OnTriggerStay(Collider& other) {
    // Catches a train that was already inside the trigger when it started to run, since its enter
    // event came too early to count.
    if (!IsFinished && IsRunningTrainPart(other)) TakeGuests();
}

void BetweenStation::OnDisable() { OnCheckStatChange.Clear(); }

void BetweenStation::Update() {
    // A handle gone without telling the stop (destroyed with its object)
    // stops covering it.
    if (std::erase_if(resting_, [](const Ref<SceneObject>& h) { return !h; }) > 0) SyncCover();
}

}  // namespace td
