/*
 * Checks how stations turn, how they pass clicks on, and how stops along a line react to drag
 * handles and trains, using prefabs instantiated in a test scene. One fixture builds a station
 * pair with its train; a second adds stops whose cover notifications are collected in a shared
 * list. The tests then move time forward frame by frame and look at headings, positions,
 * notifications and guest animation. Order matters throughout: a station gets its train before it
 * is initialised, and a train takes guests only after it is told to run. The last test draws a
 * whole board and samples one pixel of it.
 */
#include "trains/station_point.h"

#include <gtest/gtest.h>

#include "scene_fixtures.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "draw/camera.h"
#include "draw/render.h"
#include "draw/render_frame.h"
#include "files/resources.h"
#include "platform/gfx.h"
#include "scene/input.h"
#include "scene/scene.h"
#include "sounds/audio_manager.h"
#include "trains/between_station.h"
#include "trains/guest.h"
#include "trains/train.h"
#include "trains/train_follower.h"

namespace td {
namespace {

// Smallest angle between two headings in degrees, from 0 to 180, so that headings a full turn
// apart count as equal. For 180 and -180: 360 + 540 = 900, the remainder by 360 is 180, minus 180
// gives 0. The 540 also keeps the dividend from going negative for differences down to -540, which
// matters because fmod keeps the sign of its dividend.
float AngleDiff(float a, float b) { return std::fabs(std::fmod(a - b + 540.f, 360.f) - 180.f); }

class StationTest : public BoardSceneTest {
protected:
    // Plain pointers into scene objects; the tests do not delete them.
    struct Pair {
        StationPoint* start;
        StationPoint* end;
        Train* train;
    };
    // A path-1 station pair with its train, laid out as the level root does.
    // `markerOffset` moves the start station's TrainMarker first.
    Pair MakePair(Vec3 a, Vec3 b, Vec3 markerOffset = {0, 0, 0}) {
        Pair p{};
        SceneObject* t = Resources::Instantiate("Prefab/Train01");
        SceneObject* s = Resources::Instantiate("Prefab/StartPoint01");
        SceneObject* e = Resources::Instantiate("Prefab/EndPoint01");
        EXPECT_TRUE(t && s && e);
        p.train = t->GetComponent<Train>();
        p.start = s->GetComponent<StationPoint>();
        p.end = e->GetComponent<StationPoint>();
        // The marker is moved before Init, so the turn made there carries it round the station.
        // With an offset of 0.8 along x and a partner straight above, it ends up 0.8 above the
        // station.
        s->Find("TrainMarker")->localPosition += markerOffset;
        // The train is handed over before Init, which has to place it on the marker and turn it to
        // face the end station.
        p.start->Train(p.train);
        p.start->Init(StationType::START, a, b);
        p.end->Init(StationType::END, a, b);
        return p;
    }
    // Presses at the pixel where the main camera shows the world point, then lets go, with one
    // scene step for each. Without the second step the pressed flag would still be set when the
    // next Tap begins, and that Tap would bring no new press.
    void Tap(const Vec3& world) {
        Vec2 px = Camera::Main()->WorldToScreenPoint(world);
        scene.input().pointer = {px, true, true};
        scene.Step();
        scene.input().pointer = {px, false, true};
        scene.Step();
    }
};

// Headings are in degrees, counterclockwise from +x: a partner straight above gives 90. The two
// stations face each other, so their headings differ by 180.
struct HeadingCase {
    Vec3 start, end;
    float startHeading, endHeading;
};

class StationHeadings : public StationTest, public ::testing::WithParamInterface<HeadingCase> {};

TEST_P(StationHeadings, FacePartnerAfterInit) {
    const auto& c = GetParam();
    Pair p = MakePair(c.start, c.end, {0.8f, 0, 0});
    EXPECT_LT(AngleDiff(p.start->HeadingDegrees(), c.startHeading), 1e-3f);
    EXPECT_LT(AngleDiff(p.end->HeadingDegrees(), c.endHeading), 1e-3f);
    EXPECT_EQ(p.start->Obj().Position(), c.start);
    EXPECT_EQ(p.end->Obj().Position(), c.end);
    // The waiting train stands on the turned marker and faces the end station.
    Vec3 marker = p.start->Obj().Find("TrainMarker")->Position();
    Vec3 head = p.train->Obj().Find("TrainHead")->Position();
    EXPECT_LT(glm::length(head - marker), 1e-4f);
    // The marker must lie on the line to the partner, 0.8 from the station. For the pair (1, 1)
    // and (-2, -2) that is about (0.434, 0.434).
    EXPECT_LT(glm::length(marker - (c.start + glm::normalize(c.end - c.start) * 0.8f)), 1e-4f);
    EXPECT_LT(AngleDiff(p.train->header->HeadingDegrees(), HeadingDeg(c.end - marker)), 1e-2f);
}

INSTANTIATE_TEST_SUITE_P(Pairs, StationHeadings,
                         ::testing::Values(HeadingCase{{0, 0, 0}, {0, 2, 0}, 90, -90},
                                           HeadingCase{{0, 0, 0}, {3, 0, 0}, 0, 180},
                                           HeadingCase{{1, 1, 0}, {-2, -2, 0}, -135, 45}));

struct TurnCase {
    const char* name;
    Vec3 from, to;  // UpdateTorward arguments for the start station
    float heading;  // the station's and the train's heading afterwards
};

class StartStationTurn : public StationTest, public ::testing::WithParamInterface<TurnCase> {};

// The marker sits one unit from a station at the origin, so after the turn the train's head must
// be at (cos, sin) of the new heading: (0, 1) for 90 degrees. The end station is compared exactly,
// since turning the start station may not touch its partner at all.
TEST_P(StartStationTurn, SwingsTheWaitingTrainAroundTheStation) {
    const auto& c = GetParam();
    Pair p = MakePair({0, 0, 0}, {3, 0, 0}, {1, 0, 0});
    Vec3 endBefore = p.end->Obj().Position();
    float endHeadingBefore = p.end->HeadingDegrees();
    p.start->UpdateTorward(c.from, c.to);
    EXPECT_LT(AngleDiff(p.start->HeadingDegrees(), c.heading), 1e-3f);
    EXPECT_LT(AngleDiff(p.train->header->HeadingDegrees(), c.heading), 1e-3f);
    float rad = c.heading / kRad2Deg;
    Vec3 head = p.train->Obj().Find("TrainHead")->Position();
    EXPECT_LT(glm::length(head - Vec3(std::cos(rad), std::sin(rad), 0)), 1e-4f) << "swung around (0,0,0)";
    // The direction is kept at full length, not normalised. For two equal points it is the zero
    // vector, and the heading then falls back to 0.
    EXPECT_EQ(p.start->direction, c.to - c.from);
    EXPECT_EQ(p.end->Obj().Position(), endBefore);
    EXPECT_EQ(p.end->HeadingDegrees(), endHeadingBefore);
}

// Only the difference between the two points counts: the degenerate case uses (2, 2), which is not
// where the station stands.
INSTANTIATE_TEST_SUITE_P(Turns, StartStationTurn,
                         ::testing::Values(TurnCase{"QuarterLeft", {0, 0, 0}, {0, 3, 0}, 90},
                                           TurnCase{"Unchanged", {0, 0, 0}, {5, 0, 0}, 0},
                                           TurnCase{"Backwards", {0, 0, 0}, {-1, -1, 0}, -135},
                                           TurnCase{"DegenerateFacesPlusX", {2, 2, 0}, {2, 2, 0}, 0}),
                         [](const ::testing::TestParamInfo<TurnCase>& i) { return std::string(i.param.name); });

// Each turn sets an absolute heading, here 90 and then 180. Were the second one added on top of
// the first, station and train would end at 270.
TEST_F(StationTest, TwoTurnsAddUpAndEndStationsNeverTouchTheTrain) {
    Pair p = MakePair({0, 0, 0}, {3, 0, 0}, {1, 0, 0});
    p.start->UpdateTorward({0, 0, 0}, {0, 1, 0});
    p.start->UpdateTorward({0, 0, 0}, {-1, 0, 0});
    EXPECT_LT(AngleDiff(p.start->HeadingDegrees(), 180), 1e-3f);
    Vec3 head = p.train->Obj().Find("TrainHead")->Position();
    p.end->UpdateTorward({3, 0, 0}, {3, 5, 0});
    EXPECT_LT(AngleDiff(p.end->HeadingDegrees(), 90), 1e-3f);
    EXPECT_EQ(p.train->Obj().Find("TrainHead")->Position(), head);
    EXPECT_LT(AngleDiff(p.train->header->HeadingDegrees(), 180), 1e-3f);
}

TEST_F(StationTest, PressesOnStationOrTrainClickOnlyWhileWaiting) {
    // The pair's heading is 90, so the marker offset of 1.2 along x becomes 1.2 upwards. That
    // leaves room to tap the station without hitting the train.
    Pair p = MakePair({0, 0, 0}, {0, 4, 0}, {1.2f, 0, 0});
    int startClicks = 0, endClicks = 0;
    p.start->OnClick += [&] { ++startClicks; };
    p.end->OnClick += [&] { ++endClicks; };
    scene.Step();
    Tap({0.5f, -0.5f, 0});                              // the start station, beside the train
    Tap(p.train->Obj().Find("TrainHead")->Position());  // the waiting train
    Tap({0, 4, 0});                                     // the end station: no train, nothing
    EXPECT_EQ(startClicks, 2);
    EXPECT_EQ(endClicks, 0);
    // Once the train runs, the same tap on the station that counted before must leave the total at
    // 2.
    p.train->Run({{0, 0, 0}, {0, 4, 0}});
    Tap({0.5f, -0.5f, 0});
    EXPECT_EQ(startClicks, 2);
}

class StopTest : public StationTest {
protected:
    // Builds a stop with all its guests visible and records its cover changes. Stops made in one
    // test write to the same list and share one handle, which is created with the first stop.
    BetweenStation* MakeStop(Vec3 at) {
        SceneObject* o = Resources::Instantiate("Prefab/BetweenPoint");
        EXPECT_NE(o, nullptr);
        o->SetPosition(at);
        auto* b = o->GetComponent<BetweenStation>();
        // Only a draw above 0.8 hides a guest, so a constant 0 hides none.
        b->HideRandomGuests([] { return 0.f; });  // every guest shown
        b->OnCheckStatChange += [this](bool v) { notes.push_back(v); };
        if (!hand) hand = scene.CreateObject("Handle");
        return b;
    }
    // A guest counts as jumping while it holds an animation sequence; hidden guests are not looked
    // at.
    static bool AnyGuestJumping(BetweenStation* b) {
        for (Guest* g : b->ShownGuests())
            if (g->sequence) return true;
        return false;
    }
    std::vector<bool> notes;
    SceneObject* hand = nullptr;  // stands for a drag handle
};

TEST_F(StopTest, CoveredTwiceNotifiesOnceAndGuestsJumpAfterTheHop) {
    BetweenStation* b = MakeStop({1, 1, 0});
    SceneObject* point = b->Obj().Find("Point");
    b->OnPositionChecked(*hand);
    b->OnPositionChecked(*hand);
    EXPECT_EQ(notes, std::vector<bool>{true});
    EXPECT_TRUE(b->Checked());
    EXPECT_FALSE(point->ActiveSelf());
    // At 60 frames a second, 20 frames are about 0.33 s, still inside the hop; 20 more reach about
    // 0.67 s, past its end.
    scene.RunFrames(20);
    EXPECT_FALSE(AnyGuestJumping(b)) << "the group hop (0.5 s) runs first";
    scene.RunFrames(20);
    EXPECT_TRUE(AnyGuestJumping(b));
    b->OnPositionOut(*hand);
    b->OnPositionOut(*hand);
    EXPECT_EQ(notes, (std::vector<bool>{true, false}));
    EXPECT_TRUE(point->ActiveSelf());
    EXPECT_FALSE(AnyGuestJumping(b));
    for (Guest* g : b->ShownGuests()) EXPECT_EQ(g->Obj().Position().z, 0.f) << "landed at once";
}

TEST_F(StopTest, CoveredWhileAnyHandleRestsAndUncoveredWhenTheLastLeaves) {
    BetweenStation* b = MakeStop({0, 0, 0});
    SceneObject* second = scene.CreateObject("Handle2");
    b->OnPositionChecked(*hand);
    b->OnPositionChecked(*second);
    EXPECT_EQ(b->RestingHandles(), 2);
    b->OnPositionOut(*hand);
    EXPECT_TRUE(b->Checked()) << "the second handle still rests there";
    // The same handle leaves a second time. The stop has to know which handles rest on it: a bare
    // count would drop from 2 to 0 here and report the stop uncovered too early.
    b->OnPositionOut(*hand);
    EXPECT_EQ(notes, std::vector<bool>{true});
    // A handle destroyed without a word still stops covering by the next frame.
    scene.Destroy(second);
    scene.RunFrames(2);
    EXPECT_EQ(notes, (std::vector<bool>{true, false}));
    EXPECT_FALSE(b->Checked());
    EXPECT_TRUE(b->Obj().Find("Point")->ActiveSelf());
}

TEST_F(StopTest, HandleRemovedDuringTheHopStartsNoJumping) {
    BetweenStation* b = MakeStop({0, 0, 0});
    b->OnPositionChecked(*hand);
    // Ten frames end in the middle of the 0.5 s hop. The 60 frames after the handle leaves run
    // well past the hop's planned end, so a jump still scheduled for that moment would show up.
    scene.RunFrames(10);
    b->OnPositionOut(*hand);
    scene.RunFrames(60);
    EXPECT_FALSE(AnyGuestJumping(b));
    EXPECT_EQ(notes, (std::vector<bool>{true, false}));
}

TEST_F(StopTest, GuestsOfAStopInAFreshSceneDoTheSameWhateverRanBeforeInTheProcess) {
    // Two stops of one level, covered, for 3 s: which guests are shown and
    // every guest's height in every frame. Nothing random may carry over
    // from one scene to the next.
    auto story = [] {
        // The scene is local to the lambda, so each call starts from a new one and destroys it on
        // return. The guests are not forced visible here, because the choice of who is hidden is
        // part of what must repeat.
        Scene fresh;
        SceneObject* level = fresh.CreateObject("BetweenPoints");
        std::vector<BetweenStation*> stops;
        for (int i = 0; i < 2; ++i) {
            SceneObject* o = Resources::Instantiate("Prefab/BetweenPoint", level);
            EXPECT_NE(o, nullptr);
            if (!o) return std::vector<float>{};
            stops.push_back(o->GetComponent<BetweenStation>());
        }
        SceneObject* hand = fresh.CreateObject("Handle");
        for (BetweenStation* b : stops) b->OnPositionChecked(*hand);
        std::vector<float> seen;
        for (int frame = 0; frame < 180; ++frame) {
            fresh.Step();
            for (BetweenStation* b : stops)
                for (SceneObject* g : b->Obj().Find("Guests")->Children())
                    seen.push_back(g->ActiveSelf() ? g->Position().z : 1.f);
        }
        return seen;
    };
    const std::vector<float> first = story();
    // An empty or motionless story would equal itself on each run and prove nothing, so both are
    // ruled out before the comparison.
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](float z) { return z < -0.05f; })) << "guests hop";
    for (int again = 0; again < 2; ++again) EXPECT_EQ(story(), first) << "run " << again + 2;
}

// A running train finishes the stop and takes its guests; only a cover
// placed before the run is ever reported (finishing reports nothing).
class TrainAtStop : public StopTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TrainAtStop, FinishesTheStopWithoutNotifying) {
    const bool coveredFirst = GetParam();
    BetweenStation* b = MakeStop({2, 0, 0});
    ASSERT_FALSE(b->ShownGuests().empty());
    Pair p = MakePair({0, 0, 0}, {5, 0, 0});
    if (coveredFirst) b->OnPositionChecked(*hand);
    scene.RunFrames(30);
    EXPECT_FALSE(b->IsFinished) << "a waiting train takes nobody";
    p.train->Run({{0, 0, 0}, {5, 0, 0}});
    // The stop lies at x = 2 on the straight route from 0 to 5, so the train passes it on the way.
    // The frame limit keeps a stop that never finishes from hanging the test; the next check then
    // fails.
    scene.RunUntil([&] { return b->IsFinished; }, 120);
    EXPECT_TRUE(b->IsFinished);
    EXPECT_EQ(p.train->CabinCount(), 1);
    scene.RunFrames(60);
    // Guests end 1.2 in front of the stop on the z axis, shrunk to almost nothing; the 60 frames
    // before this give the flight time to end.
    Vec3 target = b->Obj().Position() + Vec3(0, 0, -1.2f);
    for (Guest* g : b->ShownGuests()) {
        EXPECT_LT(glm::length(g->Obj().Position() - target), 1e-3f) << "flew into the train";
        EXPECT_LT(g->Obj().localScale.x, 1e-3f);
    }
    b->OnPositionChecked(*hand);  // nothing is reported once finished
    b->OnPositionOut(*hand);
    scene.RunFrames(120);
    // The list stays at a single true even though the stop is no longer covered: no false is sent
    // when the train finishes it.
    EXPECT_EQ(notes, coveredFirst ? std::vector<bool>{true} : std::vector<bool>{});
    EXPECT_FALSE(b->Checked());
    EXPECT_EQ(p.train->CabinCount(), 1) << "cabins do not add cabins";
}

INSTANTIATE_TEST_SUITE_P(Cover, TrainAtStop, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Covered" : "Uncovered"; });

struct HideCase {
    const char* name;
    std::vector<float> draws;  // one per guest, in child order
    std::vector<bool> shown;
};

class GuestHiding : public StationTest, public ::testing::WithParamInterface<HideCase> {};

TEST_P(GuestHiding, AtMostFourAreHidden) {
    SceneObject* o = Resources::Instantiate("Prefab/BetweenPoint");
    auto* b = o->GetComponent<BetweenStation>();
    const auto& c = GetParam();
    size_t next = 0;
    // Draws are handed out in order, and at() throws if more are requested than the case lists.
    b->HideRandomGuests([&] { return c.draws.at(next++); });
    std::vector<bool> shown;
    for (SceneObject* g : o->Find("Guests")->Children()) shown.push_back(g->ActiveSelf());
    EXPECT_EQ(shown, c.shown);
}

// In the last case 0.95, 0.81, 0.99 and 0.9 hide four guests, so the sixth stays visible although
// 0.85 is above the threshold. A draw of exactly 0.8 hides nobody.
INSTANTIATE_TEST_SUITE_P(
    Draws, GuestHiding,
    ::testing::Values(HideCase{"AllHigh", {0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f}, {0, 0, 0, 0, 1, 1}},
                      HideCase{"NoneAboveThreshold", {0.8f, 0.1f, 0.5f, 0.8f, 0.f, 0.3f}, {1, 1, 1, 1, 1, 1}},
                      HideCase{"LimitReachedMidway", {0.95f, 0.2f, 0.81f, 0.99f, 0.9f, 0.85f}, {0, 1, 0, 0, 0, 1}}),
    [](const ::testing::TestParamInfo<HideCase>& i) { return std::string(i.param.name); });

// Three station pairs with their trains, a covered stop with hopping guests
// and a running train that has just taken a stop's guests. Written to
// <build>/screens/ for people to look at; the checks only catch a blank frame.
TEST_F(StopTest, Screenshot) {
    Gfx gfx;
    ASSERT_TRUE(gfx.OpenHeadless(540, 960));
    // Kept equal to the size of the headless surface, so that the pixel computed from a world
    // point at the end matches the image read back.
    Screen::Set(540, 960);
    Camera::Main()->orthographicSize = 9.4f;
    Camera::Main()->background = Color(0.933f, 0.949f, 0.902f, 1);
    // The points are taken by value, so setting their z to -0.2 leaves the caller's list alone.
    auto road = [&](std::vector<Vec3> pts, Color c) {
        auto* l = scene.CreateObject("Road")->AddComponent<LineRenderer>();
        for (auto& q : pts) q.z = -0.2f;
        l->positions = pts;
        l->width = 0.5f;
        l->color = c;
    };
    const Color blue(0.231f, 0.510f, 0.965f, 1), orange(0.961f, 0.620f, 0.043f, 1), green(0.063f, 0.725f, 0.506f, 1);
    Pair waiting = MakePair({-3, 6, 0}, {3, 6, 0});
    road({{-3, 6, 0}, {0, 7.5f, 0}, {3, 6, 0}}, blue);
    // The road bends at the stop, so the start station is turned to the first leg instead of the
    // end station, about 27 degrees up from +x.
    waiting.start->UpdateTorward({-3, 6, 0}, {0, 7.5f, 0});
    MakeStop({0, 7.5f, 0})->OnPositionChecked(*hand);

    // Same order as in MakePair, for the prefabs of another path number: the train first, then
    // Init on both stations.
    auto other = [&](int n, Vec3 a, Vec3 b) {
        SceneObject* t = Resources::Instantiate("Prefab/Train0" + std::to_string(n));
        auto* s = Resources::Instantiate("Prefab/StartPoint0" + std::to_string(n))->GetComponent<StationPoint>();
        auto* e = Resources::Instantiate("Prefab/EndPoint0" + std::to_string(n))->GetComponent<StationPoint>();
        s->Train(t->GetComponent<Train>());
        s->Init(StationType::START, a, b);
        e->Init(StationType::END, a, b);
        return t->GetComponent<Train>();
    };
    Train* runner = other(2, {-3.5f, 0, 0}, {3.5f, -1, 0});
    road({{-3.5f, 0, 0}, {0, 0, 0}, {3.5f, -1, 0}}, orange);
    MakeStop({0, 0, 0});
    other(3, {3.5f, -5, 0}, {-3.5f, -7, 0});
    road({{3.5f, -5, 0}, {-3.5f, -7, 0}}, green);
    MakeStop({0, -6, 0});

    scene.RunFrames(40);  // the hop is over; the guests of the covered stop jump
    runner->Run({{-3.5f, 0, 0}, {0, 0, 0}, {3.5f, -1, 0}});
    scene.RunUntil([&] { return runner->CabinCount() == 1; }, 120);
    scene.RunFrames(22);

    DrawScene(scene, gfx);
    auto dir = std::filesystem::path(TD_BIN_DIR) / "screens";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(gfx.SaveScreenshot(dir / "trains_stations.png"));
    auto img = gfx.ReadPixels();
    ASSERT_TRUE(img.has_value());
    Vec2 px = Camera::Main()->WorldToScreenPoint({-3, 6, 0});
    auto c = img->At(static_cast<int>(px.x), static_cast<int>(px.y) + 30);  // the platform below the train
    // The background has less blue (0.902) than red (0.933), so a frame showing nothing but
    // background fails here.
    EXPECT_GT(c[2], c[0]) << "start station 1 is drawn in blue";
}

}  // namespace
}  // namespace td
