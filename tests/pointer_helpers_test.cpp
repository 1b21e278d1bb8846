// Pointer and ray helpers, the event forwarder, and the singleton base.
#include <gtest/gtest.h>

#include "base/log.h"
#include "core/singleton.h"
#include "core/utils.h"
#include "draw/camera.h"
#include "draw/render.h"
#include "files/resources.h"
#include "physics/physics.h"
#include "scene/input.h"
#include "scene/registry.h"
#include "scene/scene.h"

using namespace td;

namespace {
// Drives helpers that take no scene as an argument, by building objects in a scene that belongs to
// the running test and asking the helper for its result. GoogleTest makes a new PointerScene for
// each TEST_F, so objects and pointer state do not pass from one test to the next. Input goes in
// through scene.input().pointer, and scene.Step() turns it into mouse and trigger events. Solo is
// reached through static calls instead, so the tests that use it reset it at both ends.
struct PointerScene : ::testing::Test {
    Context context;  // a 540 x 960 screen of its own
    // Members are initialised in declaration order, so the context has to stand above the scene
    // that is built from it.
    Scene scene{context};
    Camera* cam = nullptr;
    void SetUp() override {
        auto* c = scene.CreateObject("Main Camera");
        c->tag = "MainCamera";
        c->localPosition = {0, 0, -10};
        cam = c->AddComponent<Camera>();
    }
    // Replaces the whole pointer state, which also releases the button. A test that presses must
    // therefore set down after this call, not before it.
    void PointAt(const Vec3& world) { scene.input().pointer = {cam->WorldToScreenPoint(world), false, true}; }
};
}  // namespace

TEST_F(PointerScene, RaycastPointProjectsOntoTheBoard) {
    // Starts away from zero so that the miss below shows the helper overwriting p, not just
    // leaving it alone.
    Vec3 p{9, 9, 9};
    PointAt({1, 2, 0});
    EXPECT_FALSE(Utils::GetRaycastPoint(p)) << "nothing to hit";
    EXPECT_EQ(p, Vec3(0));
    auto* box = scene.CreateObject("Box");
    box->localPosition = {1, 2, 3};  // a hit with z != 0
    box->AddComponent<BoxCollider>()->size = {2, 2, 1};
    scene.Step();
    ASSERT_TRUE(Utils::GetRaycastPoint(p));
    EXPECT_NEAR(p.x, 1, 1e-4);
    EXPECT_NEAR(p.y, 2, 1e-4);
    // The box is centred on z = 3 with depth 1 and spans 2.5 to 3.5, so an exact 0 can only come
    // from flattening the hit onto the board.
    EXPECT_EQ(p.z, 0);
}

TEST(Utils, ConstantsAndUnits) {
    EXPECT_EQ(Utils::GetTouchOffset(), Vec3(0.05f, 1.1f, 0));
    // 100 pixels make one unit and the sign is kept: 250 / 100 = 2.5 and -100 / 100 = -1.
    EXPECT_FLOAT_EQ(Utils::PixelToUnit(250), 2.5f);
    EXPECT_FLOAT_EQ(Utils::PixelToUnit(-100), -1.f);
}

TEST_F(PointerScene, DestroyChildsEmptiesAtOnce) {
    auto* root = scene.CreateObject("Root");
    Utils::DestroyChilds(root);  // no children: nothing happens
    for (int i = 0; i < 3; ++i) scene.CreateObject("c", root);
    Utils::DestroyChilds(root);
    // No Step runs before the count, so the children must be gone when the call returns, not at
    // the end of a frame.
    EXPECT_EQ(root->ChildCount(), 0);
}

TEST_F(PointerScene, EventThrowForwardsOnlyToSubscribers) {
    auto* a = scene.CreateObject("A");
    a->AddComponent<BoxCollider>();
    auto* ev = a->AddComponent<EventThrow>();
    auto* b = scene.CreateObject("B");
    b->localPosition = {5, 0, 0};
    b->AddComponent<BoxCollider>();
    scene.Step();
    // No subscribers: events are ignored.
    PointAt({0, 0, 0});
    // Press and release get a Step each, so the scene sees them in different frames.
    scene.input().pointer.down = true;
    scene.Step();
    scene.input().pointer.down = false;
    scene.Step();
    int downs = 0, ups = 0, enters = 0, exits = 0;
    // Subscribing after a full press and release means the counts of 1 below also show that
    // earlier events are not kept and replayed.
    ev->OnMouseDownThrow += [&] { ++downs; };
    ev->OnMouseUpThrow += [&] { ++ups; };
    ev->OnTriggerEnterThrow += [&](Collider&) { ++enters; };
    ev->OnTriggerExitThrow += [&](Collider&) { ++exits; };
    scene.input().pointer.down = true;
    scene.Step();
    scene.input().pointer.down = false;
    scene.Step();
    // Moving B to x = 0.5 makes it overlap A for one enter, and moving it back to 5 gives one
    // exit.
    b->localPosition = {0.5f, 0, 0};
    scene.Step();
    b->localPosition = {5, 0, 0};
    scene.Step();
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(exits, 1);
}

TEST_F(PointerScene, LineSampleDrawsThreePoints) {
    auto* o = scene.CreateObject("L");
    o->AddComponent<LineRenderer>();
    ASSERT_TRUE(ComponentRegistry::Create(*o, "LIneRenderSample"));
    auto* lr = o->GetComponent<LineRenderer>();
    ASSERT_EQ(lr->positionCount(), 3);
    EXPECT_EQ(lr->GetPosition(1), Vec3(-1, 1, 0));
    EXPECT_EQ(lr->GetPosition(2), Vec3(1, 1, 0));
}

namespace {
// Passing itself to the base lets the static Instance() return a Solo*. The counter shows whether
// the awake hook ran more than once.
struct Solo : SingletonComponent<Solo> {
    int awakened = 0;
    void SingletonAwakened() override { ++awakened; }
};
}  // namespace

TEST_F(PointerScene, SingletonFoundCreatedDuplicatedAndDestroyed) {
    Solo::ResetForTests();
    // Created on demand, once.
    Solo* s = Solo::Instance();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Obj().name, "__Solo (Singleton)");
    EXPECT_TRUE(s->Obj().keepAcrossLoads);
    EXPECT_EQ(Solo::Instance(), s);
    EXPECT_EQ(s->awakened, 1);
    // A duplicate loses its component, its object stays.
    auto* other = scene.CreateObject("Other");
    // The component may already be gone when this returns, so dup is not dereferenced and the
    // object is asked again instead.
    Solo* dup = other->AddComponent<Solo>();
    (void)dup;
    EXPECT_EQ(other->GetComponent<Solo>(), nullptr);
    EXPECT_EQ(other->name, "Other");
    // After destruction nothing comes back.
    scene.DestroyImmediate(&s->Obj());
    EXPECT_TRUE(Solo::IsDestroyed());
    EXPECT_EQ(Solo::Instance(), nullptr);
    // Shows that the Instance() call above did not quietly build a new object after the
    // destruction.
    EXPECT_EQ(scene.FindObjectOfType<Solo>(), nullptr);
    Solo::ResetForTests();
}

TEST_F(PointerScene, SingletonTraceOnlyWhenAsked) {
    Solo::ResetForTests();
    {
        LogCapture cap;
        auto* a = scene.CreateObject("A");
        a->AddComponent<Solo>();
        auto* b = scene.CreateObject("B");
        b->AddComponent<Solo>();
        EXPECT_TRUE(cap.Lines().empty()) << "PrintTrace is false by default";
    }
    Solo::ResetForTests();
}

TEST_F(PointerScene, BehaviorHelperFromASceneFileReportsItsObjectDisabled) {
    std::string err;
    SceneObject* o = Resources::InstantiateJson(
        nlohmann::json::parse(
            R"({"name": "Watched", "children": [{"name": "Inner", "components": [{"type": "BehaviorHelper"}]}]})"),
        "fixture", nullptr, &err);
    ASSERT_NE(o, nullptr) << err;
    auto* helper = o->Find("Inner")->GetComponent<BehaviorHelper>();
    ASSERT_NE(helper, nullptr);
    std::vector<SceneObject*> senders;
    helper->OnDisableHandler +=
        [&](SceneObject* sender, const BehaviorHelper::EventArgs&) { senders.push_back(sender); };
    o->SetActive(false);  // through its parent
    EXPECT_EQ(senders, std::vector<SceneObject*>{o->Find("Inner")});
    // Enabling again gives the destruction below an enabled object to disable, which takes the
    // count from 1 to 2.
    o->SetActive(true);
    scene.DestroyImmediate(o);
    // Checks the number of senders alone, because the stored pointers refer to objects that have
    // now been destroyed.
    EXPECT_EQ(senders.size(), 2u) << "destroying disables too";
}

TEST(PointerButtons, AQuickClickStillHoldsForOneFrame) {
    PointerState p;
    PointerButtons b;
    // Press and release within one poll: down this frame, up the next.
    b.BeginPoll(p);
    b.OnButton(p, true);
    b.OnButton(p, false);
    EXPECT_TRUE(p.down);
    b.BeginPoll(p);
    EXPECT_FALSE(p.down);
    // A slow press: the release lands when it arrives.
    b.OnButton(p, true);
    b.BeginPoll(p);
    EXPECT_TRUE(p.down);
    // A BeginPoll has passed since this press, so the release applies at once, unlike the one
    // above that shared a poll with its press.
    b.OnButton(p, false);
    EXPECT_FALSE(p.down);
}
