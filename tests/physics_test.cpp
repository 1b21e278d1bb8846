// Trigger contacts and pointer hit tests on the board plane.
#include "physics/physics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "scene/registry.h"
#include "scene/scene.h"

namespace td {
namespace {

using Events = std::vector<std::string>;

// Writes "<label> enter|stay|exit <other object>" for every trigger callback.
class Recorder : public Component {
public:
    // Points at the event list of the test and does not own it. It must be set before the first
    // callback, because Put writes through it unchecked.
    Events* out = nullptr;
    std::string label;
    // Optional hook with which a test can act in the middle of contact delivery, for instance by
    // destroying the other object.
    std::function<void(Collider&)> onEnter;
    void OnTriggerEnter(Collider& o) override {
        // Logged before the hook runs, so the other object's name is read while that object still
        // exists.
        Put("enter", o);
        if (onEnter) onEnter(o);
    }
    void OnTriggerStay(Collider& o) override { Put("stay", o); }
    void OnTriggerExit(Collider& o) override { Put("exit", o); }

private:
    void Put(const char* what, Collider& o) { out->push_back(label + " " + what + " " + o.Obj().name); }
};

enum class Kind { Box, Sphere };

class PhysicsTest : public ::testing::Test {
protected:
    Scene scene;
    Events ev;

    // A unit box or a sphere of diameter 1, with a recorder labelled by name.
    SceneObject* Make(const std::string& name, Kind kind, Vec3 pos = {0, 0, 0}, SceneObject* parent = nullptr) {
        SceneObject* o = scene.CreateObject(name, parent);
        o->localPosition = pos;
        if (kind == Kind::Box)
            o->AddComponent<BoxCollider>();
        else
            o->AddComponent<SphereCollider>();
        Listen(o, name);
        return o;
    }
    // May be called more than once for the same object; the label then tells its recorders apart
    // in the log.
    Recorder* Listen(SceneObject* o, const std::string& label) {
        auto* r = o->AddComponent<Recorder>();
        r->out = &ev;
        r->label = label;
        return r;
    }
    // Clears the log, steps once and returns a copy, so each result holds the events of exactly
    // one frame and stays valid after the next.
    Events Frame() {
        ev.clear();
        scene.Step();
        return ev;
    }
};

const Events kNone{};
// Whole lists are compared, so these also fix the order in which the two sides are told: A first,
// then B.
const Events kEnter{"A enter B", "B enter A"};
const Events kStay{"A stay B", "B stay A"};
const Events kExit{"A exit B", "B exit A"};

// ---------------------------------------------------------------- enter / stay / exit

class PairKinds : public PhysicsTest, public ::testing::WithParamInterface<std::pair<Kind, Kind>> {};

TEST_P(PairKinds, EnterStayExitAsTheyMove) {
    Make("A", GetParam().first);
    SceneObject* b = Make("B", GetParam().second, {3, 0, 0});
    // Both shapes reach 0.5 from their centre: they touch below a distance of 1.
    struct Beat {
        float bx;
        Events want;
    };
    // Only the x of B changes. At 0.9 the shapes overlap and enter; going on to -0.8 passes over
    // the centre without an exit; -1.1 is apart again. The jump from -1.1 to 1.1 crosses A between
    // frames and must report nothing.
    const std::vector<Beat> script = {
        {3.0f, kNone},  {0.9f, kEnter}, {0.5f, kStay},  {-0.8f, kStay},
        {-1.1f, kExit}, {1.1f, kNone},  {0.0f, kEnter}, {0.0f, kStay},
    };
    for (std::size_t i = 0; i < script.size(); ++i) {
        b->localPosition = Vec3(script[i].bx, 0, 0);
        EXPECT_EQ(Frame(), script[i].want) << "frame " << i << " at x=" << script[i].bx;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, PairKinds,
                         ::testing::Values(std::pair{Kind::Box, Kind::Box}, std::pair{Kind::Box, Kind::Sphere},
                                           std::pair{Kind::Sphere, Kind::Sphere}),
                         [](const auto& info) {
                             // Builds names such as BoxSphere. A gtest parameter name may hold
                             // only letters, digits and underscores, and must be unique within its
                             // suite.
                             auto n = [](Kind k) { return k == Kind::Box ? "Box" : "Sphere"; };
                             return std::string(n(info.param.first)) + n(info.param.second);
                         });

TEST_F(PhysicsTest, DeliversToEveryEnabledComponentOfBothObjects) {
    SceneObject* a = Make("A", Kind::Box);
    Listen(a, "A2");
    // A disabled component on the same object hears nothing, while the two enabled ones are called
    // in the order they were added.
    Listen(a, "A3")->SetEnabled(false);
    SceneObject* b = Make("B", Kind::Box, {0.5f, 0, 0});
    EXPECT_EQ(Frame(), (Events{"A enter B", "A2 enter B", "B enter A"}));
    // A second collider on B makes a second pair with A, but none with B's own box.
    b->AddComponent<SphereCollider>();
    // The new pair's enters come before the stays of the pair that was already touching, within
    // the same frame.
    EXPECT_EQ(Frame(), (Events{"A enter B", "A2 enter B", "B enter A", "A stay B", "A2 stay B", "B stay A"}));
}

// At rest the pairs stays go to are kept between frames: listeners that come,
// are switched off or go must still be heard (or not) from the next frame on.
TEST_F(PhysicsTest, StaysFollowListenersThatComeAndGoAtRest) {
    SceneObject* a = scene.CreateObject("A");
    a->AddComponent<BoxCollider>();
    SceneObject* b = scene.CreateObject("B");
    b->localPosition = {0.5f, 0, 0};
    b->AddComponent<BoxCollider>();
    // The pair starts touching while nobody listens, so its enter passes unheard and the contact
    // is at rest when the first recorder arrives.
    scene.RunFrames(3);
    EXPECT_EQ(Frame(), kNone);
    Recorder* ra = Listen(a, "A");
    // A stay and not an enter: the pair is old, even though the listener is new.
    EXPECT_EQ(Frame(), (Events{"A stay B"}));
    EXPECT_EQ(Frame(), (Events{"A stay B"}));
    Listen(b, "B");
    EXPECT_EQ(Frame(), kStay);
    ra->SetEnabled(false);
    EXPECT_EQ(Frame(), (Events{"B stay A"}));
    ra->SetEnabled(true);
    EXPECT_EQ(Frame(), kStay);
    // Removes the recorder alone. The colliders are still touching, so B goes on hearing stays.
    // The pointer ra must not be used from here on.
    scene.DestroyImmediate(ra);
    EXPECT_EQ(Frame(), (Events{"B stay A"}));
    // At a distance of 3 the unit boxes are apart. B is the only listener left, so it alone hears
    // the exit.
    b->localPosition = {3, 0, 0};
    EXPECT_EQ(Frame(), (Events{"B exit A"}));
    EXPECT_EQ(Frame(), kNone);
}

// A listener that stopped hearing stays and is woken by an enter hears that
// same step's stays of the pairs touching since before, as if it had
// listened all along.
TEST_F(PhysicsTest, ListenerWokenByAnEnterHearsThatStepsStays) {
    SceneObject* a = Make("A", Kind::Box);
    Recorder* ra = a->GetComponent<Recorder>();
    SceneObject* b = scene.CreateObject("B");  // no listener of its own
    b->localPosition = {0.5f, 0, 0};
    b->AddComponent<BoxCollider>();
    scene.RunFrames(2);
    // Switches off stay callbacks only; enters still reach the recorder, and the hook below
    // depends on that.
    ra->HearStays(false);
    EXPECT_EQ(Frame(), kNone);
    ra->onEnter = [&](Collider&) { ra->HearStays(true); };
    SceneObject* c = scene.CreateObject("C");
    // C overlaps A by 0.2 but is 1.3 away from B, so it makes just one new pair.
    c->localPosition = {-0.8f, 0, 0};
    c->AddComponent<BoxCollider>();
    // The hook turns stays on during the enter, and the stay with B follows in the same step. This
    // holds because enters are delivered before the stays, and the listeners for stays must not be
    // fixed before then.
    EXPECT_EQ(Frame(), (Events{"A enter C", "A stay B"}));
    ra->onEnter = nullptr;
    ra->HearStays(false);
    EXPECT_EQ(Frame(), kNone);
}

// ---------------------------------------------------------------- leaving silently

struct Removal {
    const char* name;
    // Gets both B and its parent, and each way of removal uses the one it needs.
    std::function<void(Scene&, SceneObject* b, SceneObject* holder)> apply;
};

class RemovalTest : public PhysicsTest, public ::testing::WithParamInterface<Removal> {};

TEST_P(RemovalTest, NoExitOnEitherSide) {
    Make("A", Kind::Box);
    SceneObject* holder = scene.CreateObject("Holder");
    // B hangs under a holder, so it can also be removed through its parent.
    SceneObject* b = Make("B", Kind::Box, {0.3f, 0, 0}, holder);
    // The pair has to be touching and settled first; otherwise a missing exit would prove nothing.
    ASSERT_EQ(Frame(), kEnter);
    ASSERT_EQ(Frame(), kStay);
    GetParam().apply(scene, b, holder);
    Events all;
    for (int i = 0; i < 3; ++i)
        for (auto& e : Frame()) all.push_back(e);
    // Over the three frames after the removal, only an exit counts as a failure; the fourth must
    // be wholly silent. The exit is looked for in the text of each event.
    for (auto& e : all) EXPECT_EQ(e.find("exit"), std::string::npos) << e;
    EXPECT_EQ(Frame(), kNone);
    // Only A's collider may remain registered, whichever way B was taken out.
    EXPECT_EQ(scene.physics().ColliderCount(), 1u);
}

// The ways differ in when and where the collider goes: destroyed at once or through Destroy, by
// itself or with its object or parent, or kept but switched off. Contacts have to be dropped
// silently in all of them.
INSTANTIATE_TEST_SUITE_P(
    Ways, RemovalTest,
    ::testing::Values(
        Removal{"Destroy", [](Scene& s, SceneObject* b, SceneObject*) { s.Destroy(b); }},
        Removal{"DestroyImmediate", [](Scene& s, SceneObject* b, SceneObject*) { s.DestroyImmediate(b); }},
        Removal{"DestroyParent", [](Scene& s, SceneObject*, SceneObject* h) { s.Destroy(h); }},
        Removal{"DestroyCollider",
                [](Scene& s, SceneObject* b, SceneObject*) { s.Destroy(b->GetComponent<BoxCollider>()); }},
        Removal{"DestroyColliderImmediate",
                [](Scene& s, SceneObject* b, SceneObject*) { s.DestroyImmediate(b->GetComponent<BoxCollider>()); }},
        Removal{"Deactivate", [](Scene&, SceneObject* b, SceneObject*) { b->SetActive(false); }},
        Removal{"DeactivateParent", [](Scene&, SceneObject*, SceneObject* h) { h->SetActive(false); }},
        Removal{"DisableCollider",
                [](Scene&, SceneObject* b, SceneObject*) { b->GetComponent<BoxCollider>()->SetEnabled(false); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, ReenabledWhileOverlappingEntersAfresh) {
    Make("A", Kind::Box);
    SceneObject* b = Make("B", Kind::Box, {0.3f, 0, 0});
    ASSERT_EQ(Frame(), kEnter);
    // Deactivation forgets the pair without an exit, which is why coming back to the same place is
    // reported as an enter and not as a stay.
    b->SetActive(false);
    EXPECT_EQ(Frame(), kNone);
    b->SetActive(true);
    EXPECT_EQ(Frame(), kEnter);
    auto* box = b->GetComponent<BoxCollider>();
    box->SetEnabled(false);
    box->SetEnabled(true);  // within one frame: a new registration, so a new enter
    // The old contact ends unannounced here too: the frame holds the new enter and no exit before
    // it.
    EXPECT_EQ(Frame(), kEnter);
    EXPECT_EQ(Frame(), kStay);
}

TEST_F(PhysicsTest, ObjectDestroyedByACallbackHearsNothingMore) {
    SceneObject* a = Make("A", Kind::Box);
    // Destroys B while the enter of this very pair is still being delivered, so the physics must
    // check that the objects are alive between one callback and the next.
    a->GetComponent<Recorder>()->onEnter = [this](Collider& other) { scene.DestroyImmediate(other.ObjPtr()); };
    Listen(a, "A2");
    Make("B", Kind::Box, {0.3f, 0, 0});
    // A's first component kills B: nobody hears of B again, not even A's second component.
    EXPECT_EQ(Frame(), (Events{"A enter B"}));
    EXPECT_EQ(Frame(), kNone);
    EXPECT_EQ(scene.physics().ColliderCount(), 1u);
}

// ---------------------------------------------------------------- changing shape

struct Reshape {
    const char* name;
    Kind kind;
    // Applied in order to the same object and not undone in between, so each one builds on the
    // shape left by the last.
    std::vector<std::function<void(SceneObject*)>> steps;
};

class ReshapeTest : public PhysicsTest, public ::testing::WithParamInterface<Reshape> {};

TEST_P(ReshapeTest, StaysInContactWithoutExitOrEnter) {
    Make("A", Kind::Box);
    SceneObject* b = Make("B", GetParam().kind, {0.3f, 0, 0});
    ASSERT_EQ(Frame(), kEnter);
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        GetParam().steps[i](b);
        // A change of shape may replace the fixture inside, but the listeners must see one
        // unbroken contact.
        EXPECT_EQ(Frame(), kStay) << "step " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, ReshapeTest,
                         ::testing::Values(Reshape{"BoxScale",
                                                   Kind::Box,
                                                   {[](SceneObject* b) {
                                                        b->localScale = {1.5f, 1.5f, 1};
                                                    },
                                                    [](SceneObject* b) {
                                                        b->localScale = {0.6f, 0.6f, 1};
                                                    },
                                                    [](SceneObject* b) {
                                                        // Now 3 wide and 0.2 high. From its centre at x 0.3
                                                        // it still reaches well into A.
                                                        b->localScale = {3, 0.2f, 1};
                                                    },
                                                    [](SceneObject* b) {
                                                        // The collider's size is multiplied by the scale
                                                        // left from the step before, so this box is 6 by 0.4
                                                        // on the board.
                                                        b->GetComponent<BoxCollider>()->size = {2, 2, 2};
                                                    }}},
                                           Reshape{"BoxTurn",
                                                   Kind::Box,
                                                   {[](SceneObject* b) {
                                                        b->SetEulerAngles({0, 0, 30});
                                                    },
                                                    [](SceneObject* b) {
                                                        // Tilted about more than one axis, the box casts an
                                                        // outline with six corners in place of four, so the
                                                        // number of corners changes during contact and not
                                                        // just their places.
                                                        b->SetEulerAngles({40, 20, 30});
                                                    },  // 6-sided shadow
                                                    [](SceneObject* b) {
                                                        b->SetEulerAngles({90, 0, 0});
                                                    }}},  // back to 4
                                           Reshape{"SphereScale",
                                                   Kind::Sphere,
                                                   {[](SceneObject* b) {
                                                        b->localScale = {2, 2, 2};
                                                    },
                                                    [](SceneObject* b) {
                                                        // The z scale of 3 decides, giving a radius of 1.5,
                                                        // although z points away from the board.
                                                        b->localScale = {0.5f, 0.5f, 3};
                                                    },  // the largest axis counts
                                                    [](SceneObject* b) {
                                                        // Multiplied by the scale of 3 that is still set,
                                                        // this gives a radius of 0.9.
                                                        b->GetComponent<SphereCollider>()->radius = 0.3f;
                                                    }}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, GrowingAndShrinkingChangesContacts) {
    Make("A", Kind::Box);
    SceneObject* b = Make("B", Kind::Sphere, {3, 0, 0});
    EXPECT_EQ(Frame(), kNone);
    // Reaches from x 3 back to x 0 and so overlaps A, whose edge is at 0.5. Nothing has moved;
    // growth alone makes the contact.
    b->localScale = {6, 6, 6};  // radius 3
    EXPECT_EQ(Frame(), kEnter);
    b->localScale = {1, 1, 1};
    EXPECT_EQ(Frame(), kExit);
    // The offset puts the sphere's centre at x 0.5 while its object stays at x 3, so the contact
    // comes from the offset alone.
    b->GetComponent<SphereCollider>()->center = {-2.5f, 0, 0};
    EXPECT_EQ(Frame(), kEnter);
}

struct Degenerate {
    const char* name;
    Kind kind;
    std::function<void(SceneObject*)> flatten;
};

class ZeroAreaTest : public PhysicsTest, public ::testing::WithParamInterface<Degenerate> {};

TEST_P(ZeroAreaTest, NoFixtureUntilItHasArea) {
    Make("A", Kind::Box);
    SceneObject* b = Make("B", GetParam().kind);
    auto* col = b->GetComponent<Collider>();
    // Sets back every property that one of the flatten functions may change. Each lookup gives
    // null for the kind of collider that B does not have, so one function serves boxes and
    // spheres.
    auto restore = [&] {
        b->localScale = {1, 1, 1};
        b->localRotation = Quat(1, 0, 0, 0);
        if (auto* box = b->GetComponent<BoxCollider>()) box->size = {1, 1, 1};
        if (auto* sph = b->GetComponent<SphereCollider>()) sph->radius = 0.5f;
    };
    GetParam().flatten(b);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Frame(), kNone) << "frame " << i;
    // A collider without area stays registered but has no shape, and that is how it can come back
    // by itself when it grows.
    EXPECT_TRUE(col->InWorld());
    EXPECT_FALSE(col->HasShape());
    RaycastHit hit;
    ASSERT_TRUE(scene.physics().HitTest({0, 0}, hit));
    // B lies at the same spot as A but must not be picked while it has no area.
    EXPECT_EQ(hit.collider->ObjPtr()->name, "A");

    restore();
    EXPECT_EQ(Frame(), kEnter);
    EXPECT_TRUE(col->HasShape());
    // Shrinking away from the contact is a real exit, on both sides.
    GetParam().flatten(b);
    EXPECT_EQ(Frame(), kExit);
    EXPECT_EQ(Frame(), kNone);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ZeroAreaTest,
    ::testing::Values(Degenerate{"ScaleXZero", Kind::Box,
                                 [](SceneObject* b) {
                                     b->localScale = {0, 1, 1};
                                 }},
                      Degenerate{"ScaleAllZero", Kind::Box,
                                 [](SceneObject* b) {
                                     b->localScale = {0, 0, 0};
                                 }},
                      Degenerate{"Tiny", Kind::Box,
                                 [](SceneObject* b) {
                                     b->localScale = {1e-7f, 1e-7f, 1e-7f};
                                 }},
                      Degenerate{"Sliver", Kind::Box,
                                 [](SceneObject* b) {
                                     // One side is normal and the other nearly nothing, so a check
                                     // on the longest side alone would let this through.
                                     b->localScale = {1, 1e-8f, 1};
                                 }},
                      // A road piece of length 0 laid in x-z and turned upright: a line seen from above.
                      Degenerate{"UprightLengthZero", Kind::Box,
                                 [](SceneObject* b) {
                                     // The quarter turn about x brings the collider's z size onto
                                     // the board's y axis. With z at 0 the footprint has width but
                                     // no height.
                                     b->GetComponent<BoxCollider>()->size = {1, 1, 0};
                                     b->SetEulerAngles({90, 0, 0});
                                 }},
                      // Edge on to the board and tipped a hair: corners almost (not quite) on one line.
                      Degenerate{"EdgeOnNearlyFlat", Kind::Box,
                                 [](SceneObject* b) {
                                     // With no thickness the box is a flat sheet seen from its
                                     // edge. The tiny tilt gives it a sliver of area, so a test
                                     // for exactly zero would miss it.
                                     b->GetComponent<BoxCollider>()->size = {1, 0, 1};
                                     b->SetEulerAngles({1e-4f, 37, 0});
                                 }},
                      Degenerate{"NotANumber", Kind::Box,
                                 [](SceneObject* b) {
                                     // Comparisons with NaN are false, so a guard written as
                                     // "smaller than the limit" would not catch this case.
                                     b->localScale = {std::numeric_limits<float>::quiet_NaN(), 1, 1};
                                 }},
                      Degenerate{"SphereRadiusZero", Kind::Sphere,
                                 [](SceneObject* b) { b->GetComponent<SphereCollider>()->radius = 0; }},
                      Degenerate{"SphereScaleZero", Kind::Sphere,
                                 [](SceneObject* b) {
                                     b->localScale = {0, 0, 0};
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, ThinTiltedBoxesNeverBreakTheWorld) {
    // Box2D aborts on a degenerate hull; sweep the shapes most likely to make one.
    const float sizes[] = {0, 1e-7f, 1e-5f, 4e-5f, 1e-4f, 1e-3f, 1};
    // Also used twice, about x and about y, so every box is stepped in 49 poses. Values just off 0
    // and 90 degrees give nearly flat outlines; the fixed 30 about z keeps them off the board's
    // axes.
    const float angles[] = {0, 1e-4f, 0.01f, 45, 89.999f, 90, 180};
    SceneObject* probe = Make("A", Kind::Box);
    // Twenty times the unit box, so it covers all the test boxes at the origin and meets each one
    // that has a shape.
    probe->localScale = {20, 20, 20};
    std::vector<BoxCollider*> boxes;
    for (float sx : sizes)
        for (float sz : sizes) {
            SceneObject* o = scene.CreateObject("T");
            auto* box = o->AddComponent<BoxCollider>();
            box->size = {sx, 1, sz};
            boxes.push_back(box);
        }
    int shaped = 0;
    for (float ax : angles)
        for (float ay : angles) {
            for (auto* b : boxes) b->Obj().SetEulerAngles({ax, ay, 30});
            scene.Step();
            for (auto* b : boxes) shaped += b->HasShape();
        }
    // Guards against passing by never building a shape at all.
    EXPECT_GT(shaped, 0);
    for (auto* b : boxes) {
        b->size = {1, 1, 1};
        b->Obj().SetEulerAngles({0, 0, 0});
    }
    scene.Step();
    for (auto* b : boxes) EXPECT_TRUE(b->HasShape());
    // The step before this may still bring enters for boxes that have just regained a shape. A
    // second frame turns them all into stays, one for each box.
    Events last = Frame();
    EXPECT_EQ(std::count(last.begin(), last.end(), "A stay T"), static_cast<long>(boxes.size()));
}

// ---------------------------------------------------------------- picking

struct Probe {
    const char* name;
    Vec3 size;
    // Local angles, combined with those of the parent. The footprint has to follow the whole chain
    // and not just the object's own rotation.
    Vec3 euler;        // of the collider's object
    Vec3 parentEuler;  // of its parent
    Vec2 point;
    bool hit;
};

class HitTestTable : public PhysicsTest, public ::testing::WithParamInterface<Probe> {};

TEST_P(HitTestTable, ExactFootprint) {
    const Probe& p = GetParam();
    SceneObject* parent = scene.CreateObject("P");
    parent->SetEulerAngles(p.parentEuler);
    SceneObject* o = scene.CreateObject("O", parent);
    o->SetLocalEulerAngles(p.euler);
    o->AddComponent<BoxCollider>()->size = p.size;
    RaycastHit hit;
    // Asked without any step beforehand, so the query itself must bring the new collider up to
    // date.
    EXPECT_EQ(scene.physics().HitTest(p.point, hit), p.hit);
    if (p.hit) {
        EXPECT_EQ(hit.collider->ObjPtr(), o);
        EXPECT_EQ(hit.point, Vec3(p.point, 0));
    }
}

// The bar reaches 2 along the diagonal and 0.5 to each side. (1, 1) is 1.41 along it and hits,
// (-1.3, -1.3) at 1.84 still hits, (1.6, 1.6) at 2.26 is past the end, and (1, -1) is 1.41 off to
// the side. The upright piece likewise holds 1.8 along its length but not 0.6 across.
INSTANTIATE_TEST_SUITE_P(Boxes, HitTestTable,
                         ::testing::Values(
                             // A 4x1 bar on the diagonal: inside its bounding box is not enough.
                             Probe{"DiagonalOnBar", {4, 1, 1}, {0, 0, 45}, {}, {1, 1}, true},
                             Probe{"DiagonalNearEnd", {4, 1, 1}, {0, 0, 45}, {}, {-1.3f, -1.3f}, true},
                             Probe{"DiagonalBeside", {4, 1, 1}, {0, 0, 45}, {}, {1, -1}, false},
                             Probe{"DiagonalPastEnd", {4, 1, 1}, {0, 0, 45}, {}, {1.6f, 1.6f}, false},
                             // A flat piece in local x-z stood up by a quarter turn about x: long on y.
                             Probe{"UprightAlongY", {1, 0, 4}, {90, 0, 0}, {}, {0, 1.8f}, true},
                             Probe{"UprightBeside", {1, 0, 4}, {90, 0, 0}, {}, {0.6f, 0}, false},
                             // ... and pointed along x by its parent's quarter turn about the board normal.
                             Probe{"TurnedAlongX", {1, 0, 4}, {90, 0, 0}, {0, 0, 90}, {1.8f, 0}, true},
                             Probe{"TurnedNotAlongY", {1, 0, 4}, {90, 0, 0}, {0, 0, 90}, {0, 1.8f}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, RaycastPicksTheColliderNearestTheCamera) {
    SceneObject* mid = Make("Mid", Kind::Box, {0, 0, 0});
    // Closest to the ray's origin at z -10, so it must win over Mid and Far, which lie on the same
    // line, whatever the order in which they were made.
    SceneObject* near = Make("Near", Kind::Sphere, {0, 0, -2});
    Make("Far", Kind::Box, {0, 0, 3});
    RaycastHit hit;
    const Vec3 down(0, 0, 1);
    ASSERT_TRUE(scene.physics().Raycast({0.2f, 0.1f, -10}, down, hit));
    EXPECT_EQ(hit.collider->ObjPtr(), near);
    // The z of the hit is that of the sphere's centre and not of its front surface; x and y come
    // straight from the ray.
    EXPECT_EQ(hit.point, Vec3(0.2f, 0.1f, -2));

    // No step follows, so the query must leave out a collider as soon as it is switched off.
    near->SetActive(false);
    ASSERT_TRUE(scene.physics().Raycast({0.2f, 0.1f, -10}, down, hit));
    EXPECT_EQ(hit.collider->ObjPtr(), mid);

    // Nothing is here yet; the same ray has to hit once Mid has been moved under it.
    EXPECT_FALSE(scene.physics().Raycast({5, 5, -10}, down, hit));
    // Moved since the last step: the query sees where it is now.
    mid->localPosition = {5, 5, 0};
    ASSERT_TRUE(scene.physics().Raycast({5, 5, -10}, down, hit));
    EXPECT_EQ(hit.collider->ObjPtr(), mid);
}

// At rest the colliders are not looked at again until something placed is
// written or the tree changes shape: every way of moving a collider must be
// seen by the next query, before any step.
TEST_F(PhysicsTest, QueriesSeeEveryWayOfMovingACollider) {
    struct Move {
        const char* name;
        // Gets every object that a way of moving may need. Each one must bring the box over the
        // point (5, 0).
        std::function<void(SceneObject& parent, SceneObject& child, BoxCollider& box, SceneObject& dock)> apply;
    };
    const std::vector<Move> moves{
        {"assign",
         [](SceneObject&, SceneObject& c, BoxCollider&, SceneObject&) {
             c.localPosition = {5, 0, 0};
         }},
        {"add", [](SceneObject&, SceneObject& c, BoxCollider&, SceneObject&) { c.localPosition += Vec3(5, 0, 0); }},
        {"parent",
         [](SceneObject& p, SceneObject&, BoxCollider&, SceneObject&) {
             p.localPosition = {5, 0, 0};
         }},
        {"SetPosition",
         [](SceneObject&, SceneObject& c, BoxCollider&, SceneObject&) {
             c.SetPosition({5, 0, 0});
         }},
        {"RotateAround",
         [](SceneObject& p, SceneObject&, BoxCollider&, SceneObject&) {
             // Half a turn about (2.5, 0) carries the origin to (5, 0).
             p.RotateAround({2.5f, 0, 0}, {0, 0, 1}, 180);
         }},
        {"parent scale",
         [](SceneObject& p, SceneObject&, BoxCollider&, SceneObject&) {
             // The box itself stays centred at 0 but now reaches 6 to each side, which covers x 5.
             // The size case further down does the same through the collider.
             p.localScale = {12, 1, 1};
         }},
        {"center",
         [](SceneObject&, SceneObject&, BoxCollider& b, SceneObject&) {
             b.center = {5, 0, 0};
         }},
        {"size",
         [](SceneObject&, SceneObject&, BoxCollider& b, SceneObject&) {
             b.size = {12, 1, 1};
         }},
        {"template",
         [](SceneObject&, SceneObject& c, BoxCollider& b, SceneObject&) {
             // Changes the centre the way a loaded template does, through Serialize, and that path
             // must be noticed just like a plain assignment.
             std::vector<FieldReader::Fixup> fixups;
             auto j = nlohmann::json::parse(R"({"center": [5, 0, 0]})");
             FieldReader r(j, "t.box", &c, &fixups);
             b.Serialize(r);
         }},
        // The local placement stays as it was: only the chain changed.
        {"reparent", [](SceneObject&, SceneObject& c, BoxCollider&, SceneObject& d) { c.SetParent(&d, false); }},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.name);
        scene.ClearAll();
        SceneObject* parent = scene.CreateObject("P");
        SceneObject* child = scene.CreateObject("C", parent);
        auto* box = child->AddComponent<BoxCollider>();
        SceneObject* dock = scene.CreateObject("Dock");
        dock->localPosition = {5, 0, 0};
        // Lets everything come to rest, so the query cannot succeed just because the colliders are
        // new.
        scene.RunFrames(3);
        RaycastHit hit;
        // Shows that the point is free beforehand; without this, the later hit could come from the
        // starting layout.
        ASSERT_FALSE(scene.physics().HitTest({5, 0}, hit));
        m.apply(*parent, *child, *box, *dock);
        // Still no step since the move, so the change has to be found by the query alone.
        ASSERT_TRUE(scene.physics().HitTest({5, 0}, hit));
        EXPECT_EQ(hit.collider, box);
    }
}

// ---------------------------------------------------------------- templates

TEST(PhysicsRegistry, CollidersReadTheirTemplateFields) {
    Scene scene;
    SceneObject* o = scene.CreateObject("O");
    std::vector<FieldReader::Fixup> fixups;
    // Created by name as a loader would do it. The cast gives null both for an unknown name and
    // for a wrong type.
    auto* box = dynamic_cast<BoxCollider*>(ComponentRegistry::Create(*o, "BoxCollider"));
    ASSERT_NE(box, nullptr);
    auto bj = nlohmann::json::parse(R"({"center": [1, 2, 3], "size": [4, 5, 6], "isTrigger": false})");
    FieldReader br(bj, "t.box", o, &fixups);
    box->Serialize(br);
    // Reading the fields is not enough: the reader must also be satisfied that no key in the
    // template was left over.
    EXPECT_NO_THROW(br.CheckAllConsumed());
    EXPECT_EQ(box->center, Vec3(1, 2, 3));
    EXPECT_EQ(box->size, Vec3(4, 5, 6));
    EXPECT_FALSE(box->isTrigger);

    auto* sph = dynamic_cast<SphereCollider*>(ComponentRegistry::Create(*o, "SphereCollider"));
    ASSERT_NE(sph, nullptr);
    auto sj = nlohmann::json::parse(R"({"radius": 2.5, "center": [0, 1, 0]})");
    FieldReader sr(sj, "t.sphere", o, &fixups);
    sph->Serialize(sr);
    EXPECT_NO_THROW(sr.CheckAllConsumed());
    EXPECT_EQ(sph->radius, 2.5f);
    EXPECT_EQ(sph->center, Vec3(0, 1, 0));
}

// ---------------------------------------------------------------- determinism

// Simulates a crowd of colliders wandering, turning, growing and blinking,
// and hashes every callback with its frame.
std::uint64_t RunCrowd(int frames, int* enters) {
    Scene scene;
    Events ev;
    // A fixed seed makes each call play the same scene, so differences can only come from the
    // simulation.
    std::uint32_t seed = 12345;
    auto rnd = [&seed] {
        // Unsigned arithmetic wraps by definition, so the sequence does not depend on the
        // platform. The upper 24 bits divided by 2 to the 24th give a value from 0 up to but not
        // including 1, which a float holds exactly.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    std::vector<SceneObject*> objs;
    for (int i = 0; i < 24; ++i) {
        SceneObject* o = scene.CreateObject("C" + std::to_string(i));
        o->localPosition = {rnd() * 10 - 5, rnd() * 10 - 5, rnd()};
        // Indices 0, 3, 6 and so on become spheres: 8 of the 24, the rest being boxes with sides
        // between 0.5 and 1.5.
        if (i % 3 == 0)
            o->AddComponent<SphereCollider>();
        else
            o->AddComponent<BoxCollider>()->size = {0.5f + rnd(), 0.5f + rnd(), 1};
        auto* r = o->AddComponent<Recorder>();
        r->out = &ev;
        r->label = o->name;
        objs.push_back(o);
    }
    std::uint64_t h = 1469598103934665603ull;
    *enters = 0;
    for (int f = 0; f < frames; ++f) {
        for (auto* o : objs) {
            // Moves by at most 0.2 on each axis, small enough for contacts to last over several
            // frames and bring stays as well as enters.
            o->localPosition += Vec3(rnd() - 0.5f, rnd() - 0.5f, 0) * 0.4f;
            // Keeps the crowd on a 10 by 10 area, so it goes on meeting and does not drift apart.
            o->localPosition = glm::clamp(o->localPosition, Vec3(-5, -5, -1), Vec3(5, 5, 1));
            o->RotateWorld({0, 0, rnd() * 10});
            if (rnd() < 0.02f) o->localScale = Vec3(0.5f + rnd());
            // About one chance in a hundred per frame, so objects also vanish and return in the
            // middle of contacts. Inactive ones go on moving.
            if (rnd() < 0.01f) o->SetActive(!o->ActiveSelf());
        }
        ev.clear();
        scene.Step();
        for (auto& e : ev) {
            // Counts callbacks and not pairs: two objects that meet add two, as each carries a
            // recorder.
            if (e.find(" enter ") != std::string::npos) ++*enters;
            // Mixes in one byte at a time by xor and multiplication, as FNV-1a does, so order
            // matters. With the frame number in the text, the same event a frame later changes the
            // hash. The cast keeps a negative char from spreading its sign over the upper bits.
            for (char c : std::to_string(f) + ":" + e + ";") h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        }
    }
    return h;
}

TEST(PhysicsDeterminism, SameInputSameContacts) {
    int enters1 = 0, enters2 = 0;
    const std::uint64_t h1 = RunCrowd(300, &enters1);
    const std::uint64_t h2 = RunCrowd(300, &enters2);
    // Both runs share a process but use separate scenes. A difference points to something outside
    // the input, such as memory addresses or state left over from the first run.
    EXPECT_EQ(h1, h2);
    EXPECT_GT(enters1, 50);  // the crowd really meets
    // Pins the stream itself, which two equal runs cannot do. A change in contact rules, callback
    // order, names or the random draws above alters the value, so it should be replaced only when
    // such a change is intended.
    EXPECT_EQ(h1, 16296359284474788541ull) << "contact stream changed";
}

}  // namespace
}  // namespace td
