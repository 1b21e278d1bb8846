/*
 * Runs trains along paths in a scene stepped frame by frame, and checks when they arrive, where
 * they point, how cabins follow and which sounds play. A test makes a waiting train from its
 * prefab, places stops if it wants cabins, calls Run with a path and steps until the fixture's
 * arrival handler has fired. Expected times are path length over a speed of 3.8 units a second,
 * with a tolerance of a frame or two because time advances in whole frames.
 */
#include "trains/train.h"

#include <gtest/gtest.h>

#include "scene_fixtures.h"

#include <cmath>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "draw/camera.h"
#include "files/resources.h"
#include "scene/scene.h"
#include "sounds/audio_manager.h"
#include "sounds/sound.h"
#include "trains/between_station.h"
#include "trains/train_follower.h"

namespace td {
namespace {

constexpr double kFrame = 1.0 / 60.0;

// Smallest angle between two headings, so that 270 and -90 count as equal: 360 + 540 = 900, which
// leaves 180 after fmod and 0 after the subtraction. The 540 keeps fmod's operand from going
// negative, provided a - b is not below -540.
float AngleDiff(float a, float b) {
    float d = std::fmod(a - b + 540.f, 360.f) - 180.f;
    return std::fabs(d);
}

class TrainTest : public BoardSceneTest {
protected:
    // A waiting Train01 at `start`, facing `towards`, counting arrivals.
    Train* MakeTrain(Vec3 start, Vec3 towards) {
        SceneObject* o = Resources::Instantiate("Prefab/Train01");
        EXPECT_NE(o, nullptr);
        Train* t = o->GetComponent<Train>();
        t->Init(start, towards, nullptr);
        // State is copied at the moment of arrival, because it may change in the frames that
        // follow. With cabins, the front part must already have stopped when the event fires; a
        // train without cabins leaves tailWasLastCabin false, as its tail is its header.
        t->OnArrvived += [this, t](int) {
            ++arrivals;
            arrivedAt = scene.time().time;
            cabinsAtArrival = t->CabinCount();
            tailWasLastCabin = t->tail.get() != t->header.get() && !t->header->isRuning;
        };
        return t;
    }
    // Runs until the train arrives (or `maxSeconds` pass), then a while longer.
    void RunUntilArrived(double maxSeconds = 10) {
        scene.RunUntil([&] { return arrivals > 0; }, static_cast<int>(maxSeconds * 60));
        scene.RunFrames(30);
    }

    int arrivals = 0;
    double arrivedAt = -1;
    int cabinsAtArrival = -1;
    bool tailWasLastCabin = false;
};

TEST(TrainFollowerMileage, PolylineLength) {
    EXPECT_EQ(TrainFollower::mileage({}), 0.f);
    EXPECT_EQ(TrainFollower::mileage({{1, 2, 0}}), 0.f);
    EXPECT_FLOAT_EQ(TrainFollower::mileage({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}}), 7.f);
    EXPECT_FLOAT_EQ(TrainFollower::mileage({{0, 0, 0}, {0, 0, 2}}), 2.f);  // full 3D length
}

TEST_F(TrainTest, RunLastsItsLengthOverTheSpeed) {
    Train* t = MakeTrain({0, 0, 0}, {3, 0, 0});
    t->Run({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}});
    EXPECT_TRUE(t->IsRunning());
    RunUntilArrived();
    ASSERT_EQ(arrivals, 1);
    // Run is called before any frame has passed, so the scene time at arrival is the travel time
    // itself: 7 / 3.8, about 1.84 seconds.
    EXPECT_NEAR(arrivedAt, 7.0 / 3.8, kFrame + 1e-6);
    EXPECT_FALSE(t->IsRunning());
    SceneObject* head = t->Obj().Find("TrainHead");
    EXPECT_NEAR(head->Position().x, 3.f, 1e-4);
    EXPECT_NEAR(head->Position().y, 4.f, 1e-4);
    EXPECT_NEAR(t->header->HeadingDegrees(), 90.f, 1e-3);
    EXPECT_LT(head->localScale.x, 1e-3) << "the arrived part shrinks away";
}

struct CornerCase {
    const char* name;
    std::vector<Vec3> path;
    float finalHeading;
};

class CornerJump : public TrainTest, public ::testing::WithParamInterface<CornerCase> {};

// Legs far shorter than one frame of travel (3.8 / 60 = 0.063 units).
TEST_P(CornerJump, EveryTurnIsAppliedInOrder) {
    const auto& c = GetParam();
    Train* t = MakeTrain(c.path[0], c.path[1]);
    auto path = c.path;
    t->Run(path);
    // The short legs of each path add up to at most 0.06 units, less than one frame's 0.063, so
    // several turns fall within a single frame and the train is already on the last leg.
    scene.Step();
    scene.Step();
    EXPECT_LT(AngleDiff(t->header->HeadingDegrees(), c.finalHeading), 1e-3f)
        << "heading " << t->header->HeadingDegrees();
    // For the five points of ZigZagThenDown this asks for index 3 or more, and point 3 is where
    // the last leg begins.
    EXPECT_GE(t->header->_wayPointIndex, static_cast<int>(c.path.size()) - 2);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CornerJump,
    ::testing::Values(
        CornerCase{"ZigZagThenDown", {{0, 0, 0}, {0.02f, 0, 0}, {0.02f, 0.02f, 0}, {0, 0.02f, 0}, {0, -2, 0}}, -90},
        CornerCase{
            "SpiralThenBack",
            {{0, 0, 0}, {0.01f, 0, 0}, {0.01f, 0.01f, 0}, {-0.01f, 0.01f, 0}, {-0.01f, -0.01f, 0}, {-2, -0.01f, 0}},
            180},
        CornerCase{"UTurnThenDiagonal", {{0, 0, 0}, {0.02f, 0, 0}, {0, 0, 0}, {1, 1, 0}}, 45}),
    [](const ::testing::TestParamInfo<CornerCase>& i) { return std::string(i.param.name); });

TEST_F(TrainTest, TwoStopsGiveTwoCabinsAndOneArrivalWithTheLastCabin) {
    for (float x : {2.f, 4.f}) {
        SceneObject* stop = Resources::Instantiate("Prefab/BetweenPoint");
        ASSERT_NE(stop, nullptr);
        stop->SetPosition({x, 0, 0});
    }
    Train* t = MakeTrain({0, 0, 0}, {1, 0, 0});
    scene.RunFrames(30);  // the appearance animation is over, as in play
    const double runAt = scene.time().time;
    t->Run({{0, 0, 0}, {6, 0, 0}, {6, 3, 0}});
    RunUntilArrived();
    ASSERT_EQ(arrivals, 1);
    EXPECT_EQ(cabinsAtArrival, 2);
    EXPECT_TRUE(tailWasLastCabin);
    // Each cabin keeps its predecessor's half diagonal plus 0.35 behind it,
    // so the last one arrives that much later than the front part.
    auto gap = [](TrainFollower& f) { return glm::length(f.Bounds()) * 0.5f + f.headerOffset; };
    std::vector<TrainFollower*> parts = t->Obj().GetComponentsInChildren<TrainFollower>(true);
    ASSERT_EQ(parts.size(), 3u);
    // The last cabin has nothing behind it, so its own gap does not count: three parts make two
    // gaps.
    double lag = (gap(*parts[0]) + gap(*parts[1])) / 3.8;
    EXPECT_NEAR(arrivedAt - runAt, 9.0 / 3.8 + lag, 2 * kFrame);
    for (auto* p : parts) EXPECT_FALSE(p->isRuning);
    scene.RunFrames(60);
    EXPECT_EQ(arrivals, 1);
}

TEST_F(TrainTest, ATrainWhoseCabinCannotBeMadeStillArrives) {
    // A cabin template that is missing, or that has no moving part.
    for (const char* cabin : {"Prefab/NoSuchCabin", "Prefab/BetweenPoint"}) {
        SCOPED_TRACE(cabin);
        // RunUntilArrived stops at once while this is above zero, so it has to be cleared for each
        // template.
        arrivals = 0;
        SceneObject* stop = Resources::Instantiate("Prefab/BetweenPoint");
        ASSERT_NE(stop, nullptr);
        stop->SetPosition({2, 0, 0});
        Train* t = MakeTrain({0, 0, 0}, {1, 0, 0});
        t->trainCabin = cabin;
        scene.RunFrames(30);
        t->Run({{0, 0, 0}, {4, 0, 0}});
        RunUntilArrived();
        EXPECT_EQ(arrivals, 1);
        EXPECT_FALSE(t->IsRunning());
        EXPECT_EQ(t->Obj().GetComponentsInChildren<TrainFollower>(true).size(), 1u) << "no half-made cabin is left";
        scene.Destroy(&t->Obj());
        // The stop must go too, or the next round's train would meet two of them.
        scene.Destroy(stop);
        scene.Step();
    }
}

struct SoundCase {
    const char* name;
    float pathLength;
    std::vector<std::string> heard;  // distinct sounds in the order they played
};

class TrainSounds : public TrainTest, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(TrainSounds, StartThenLoopUntilArrival) {
    Train* t = MakeTrain({0, 0, 0}, {1, 0, 0});
    t->Run({{0, 0, 0}, {GetParam().pathLength, 0, 0}});
    std::vector<std::string> heard;
    // A sound is noted when it differs from the last one noted, so many frames of the same sound
    // make one entry. The limit of 600 frames is ten seconds; the long run needs about 2.6 and the
    // short one about 0.26.
    for (int frame = 0; frame < 600 && arrivals == 0; ++frame) {
        for (auto& s : sounds->sounds)
            if (s->playing() && (heard.empty() || heard.back() != s->name)) heard.push_back(s->name);
        scene.Step();
    }
    ASSERT_EQ(arrivals, 1);
    scene.RunFrames(120);  // longer than the start sound
    EXPECT_EQ(heard, GetParam().heard);
    EXPECT_TRUE(sounds->sounds.empty()) << "nothing plays after arrival";
    ASSERT_TRUE(t->sound);
    EXPECT_EQ(t->sound->name, GetParam().heard.back());
    // The train still holds its last sound after the manager has dropped it, but that sound no
    // longer has a source.
    EXPECT_EQ(t->sound->source, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Lengths, TrainSounds,
                         ::testing::Values(SoundCase{"LongRun", 10.f, {"Sound/start", "Sound/loop"}},
                                           SoundCase{"ArrivesDuringStart", 1.f, {"Sound/start"}}),
                         [](const ::testing::TestParamInfo<SoundCase>& i) { return std::string(i.param.name); });

TEST_F(TrainTest, SecondRunChangesNothing) {
    Train* t = MakeTrain({0, 0, 0}, {1, 0, 0});
    t->Run({{0, 0, 0}, {3.8f, 0, 0}});
    scene.RunFrames(10);
    auto firstSound = t->sound;
    // This path is over 8 units long and ends at x = 5. Arriving after 1.0 second at x = 3.8
    // therefore shows that the first path was kept.
    t->Run({{0, 0, 0}, {0, -8, 0}, {5, 5, 0}});
    EXPECT_EQ(t->sound, firstSound);
    EXPECT_EQ(sounds->sounds.size(), 1u);
    RunUntilArrived();
    EXPECT_EQ(arrivals, 1);
    EXPECT_NEAR(arrivedAt, 1.0, kFrame + 1e-6);
    EXPECT_NEAR(t->Obj().Find("TrainHead")->Position().x, 3.8f, 1e-4);
}

// The click goes from the front part to the train, which passes it on while waiting. The handler
// refers to a local counter, so the train must not be clicked after this test ends.
TEST_F(TrainTest, ClickRaisesStartClickOnlyWhileWaiting) {
    Train* t = MakeTrain({0, 0, 0}, {1, 0, 0});
    int clicks = 0;
    t->OnStartClick += [&](int) { ++clicks; };
    TrainFollower* head = t->header.get();
    head->OnPointerUp();
    EXPECT_EQ(clicks, 1);
    t->Run({{0, 0, 0}, {4, 0, 0}});
    head->OnPointerUp();  // the part still reports it; the train ignores it
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace td
