/*
 * Checks a scene's tween manager by stepping its clock by hand and comparing positions, scales,
 * headings and callback logs with values worked out beforehand. The shared fixture owns one scene
 * and one target object; the tests start tweens on objects of that scene, advance them with Step
 * and read the result from the object or from the TweenRef. Curves, loops and rotations come
 * first, then sequences, kills and delays, and finally paths, callbacks that end or start tweens,
 * and targets destroyed under running tweens. Time moves only through the steps given, so the
 * results do not depend on the speed of the machine.
 */
#include "motion/tween.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/scene.h"

namespace td {
namespace {

// One frame at 60 per second, so frame counts convert to time: 600 frames are 10 seconds.
constexpr double kFrame = 1.0 / 60.0;

// GoogleTest builds a new fixture for each test, so tweens left running at the end of one never
// reach the next. The scene must stay the first member, because tw and obj are initialized from it
// in order of declaration.
class TweenTest : public ::testing::Test {
protected:
    Scene scene;
    TweenManager& tw = scene.tweens();
    SceneObject* obj = scene.CreateObject("Target");

    // Advances the tweens alone. The rest of the scene is not stepped, so a test that needs
    // deferred destruction has to flush it itself.
    void Step(double dt) { tw.Update(dt); }
};

void ExpectVec(const Vec3& got, const Vec3& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-4) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4) << what;
}

// Reference values from the textbook curves, run from 3 to 7.
struct EaseCase {
    Ease ease;
    const char* name;
    float at[3];  // t = 0.25, 0.5, 0.9
};
// Must rise from left to right, because the test steps by the difference between neighbours, and
// must match the order of the values in EaseCase::at.
const float kEaseTimes[3] = {0.25f, 0.5f, 0.9f};
// Each value is 3 + 4 * eased t. OutQuad at 0.25 gives 1 - 0.75 * 0.75 = 0.4375, so 3 + 1.75 =
// 4.75. OutBack goes past 7 on purpose: it overshoots before it settles.
const EaseCase kEaseCases[] = {
    {Ease::Linear, "Linear", {4.00000f, 5.00000f, 6.60000f}},
    {Ease::OutQuad, "OutQuad", {4.75000f, 6.00000f, 6.96000f}},
    {Ease::OutQuint, "OutQuint", {6.05078f, 6.87500f, 6.99996f}},
    {Ease::OutBack, "OutBack", {6.26964f, 7.35079f, 7.05726f}},
    {Ease::InOutBounce, "InOutBounce", {3.46875f, 5.00000f, 6.88000f}},
};

TEST_F(TweenTest, EaseTableFromThreeToSeven) {
    for (const auto& c : kEaseCases) {
        SceneObject* o = scene.CreateObject(c.name);
        o->localPosition = {3, 0, 0};
        auto t = tw.Move(o, {7, 0, 0}, 1.0).SetEase(c.ease);
        double now = 0;
        for (int i = 0; i < 3; ++i) {
            // The curve is checked by itself before the tween that uses it, so a failure shows
            // whether the formula or the tween's use of it is off.
            EXPECT_NEAR(3 + 4 * EaseValue(c.ease, kEaseTimes[i]), c.at[i], 1e-3) << c.name << " t=" << kEaseTimes[i];
            Step(kEaseTimes[i] - now);
            now = kEaseTimes[i];
            EXPECT_NEAR(o->Position().x, c.at[i], 1e-3) << c.name << " tween at t=" << now;
        }
        // Reaches 1.1 s, past the one-second end: the tween must stop at 7 and not run on along
        // the curve.
        Step(0.2);
        EXPECT_FLOAT_EQ(o->Position().x, 7.f) << c.name << " lands on its end";
        EXPECT_FALSE(t.IsActive()) << c.name;
    }
    // Walks the enumerators by number, so it relies on them being consecutive; a curve declared
    // outside Linear to InOutBounce would not be checked. The ends are compared exactly, since a
    // tiny error there would leave objects beside their target.
    for (int e = static_cast<int>(Ease::Linear); e <= static_cast<int>(Ease::InOutBounce); ++e) {
        EXPECT_EQ(EaseValue(static_cast<Ease>(e), 0.f), 0.f) << "ease " << e;
        EXPECT_EQ(EaseValue(static_cast<Ease>(e), 1.f), 1.f) << "ease " << e;
    }
}

TEST_F(TweenTest, LoopTypes) {
    struct Sample {
        double time;
        float x;
    };
    struct Case {
        const char* name;
        LoopType type;
        int loops;
        std::vector<Sample> samples;
        float end;
    };
    // One loop takes one second. Yoyo runs its second loop backwards: 1.25 s is a quarter into the
    // way back, so x = 10 - 2.5 = 7.5, and two loops end at the start, 0. Restart begins each loop
    // at 0 again: 2.5 s is half way through the third, so x = 5, and the end is 10.
    const Case cases[] = {
        {"yoyo", LoopType::Yoyo, 2, {{0.25, 2.5f}, {1.0, 10}, {1.25, 7.5f}, {1.75, 2.5f}}, 0},
        {"restart", LoopType::Restart, 3, {{0.25, 2.5f}, {1.25, 2.5f}, {2.5, 5}}, 10},
    };
    for (const auto& c : cases) {
        obj->localPosition = {0, 0, 0};
        int completes = 0;
        auto t = tw.Move(obj, {10, 0, 0}, 1.0).SetEase(Ease::Linear).SetLoops(c.loops, c.type).OnComplete([&] {
            ++completes;
        });
        double now = 0;
        for (const auto& s : c.samples) {
            Step(s.time - now);
            now = s.time;
            EXPECT_NEAR(obj->Position().x, s.x, 1e-4) << c.name << " at " << s.time;
            EXPECT_TRUE(t.IsActive()) << c.name;
        }
        // With loops of one second the loop count is also the total length in seconds, so this
        // step lands exactly on the end.
        Step(c.loops - now);
        EXPECT_NEAR(obj->Position().x, c.end, 1e-4) << c.name;
        EXPECT_EQ(completes, 1) << c.name;
        EXPECT_FALSE(t.IsActive()) << c.name;
        Step(1);
        EXPECT_EQ(completes, 1) << c.name << " completes once";
    }
}

// The banner's rocking: +5 to -5 degrees about z, yo-yo for ever.
TEST_F(TweenTest, EndlessYoyoRotationRocksAndStopsWhenKilled) {
    obj->SetEulerAngles({0, 0, 5});
    bool completed = false, killed = false;
    auto t = tw.Rotate(obj, {0, 0, -5}, 0.2)
                 .SetEase(Ease::Linear)
                 .SetLoops(-1, LoopType::Yoyo)
                 .OnComplete([&] { completed = true; })
                 .OnKill([&] { killed = true; });
    // Ten degrees in 0.2 s are five degrees per step of 0.1 s, turning round at -5 and at 5.
    const float heading[] = {0, -5, 0, 5, 0, -5};
    for (int i = 0; i < 6; ++i) {
        Step(0.1);
        EXPECT_NEAR(HeadingDeg(obj->Right()), heading[i], 1e-3) << "at " << (i + 1) * 0.1;
    }
    // Ten more seconds are 50 further swings; a loop count of -1 must not run out.
    for (int i = 0; i < 600; ++i) Step(kFrame);
    EXPECT_TRUE(t.IsActive());
    EXPECT_EQ(tw.KillTarget(obj, true), 1);
    EXPECT_FALSE(completed) << "an endless tween has no end to jump to";
    EXPECT_TRUE(killed);
    EXPECT_FALSE(t.IsActive());
    EXPECT_FALSE(tw.IsTweening(obj));
}

// Interpolating the plain numbers 350 and 10 would pass through 180. The short way is 20 degrees,
// so half a second covers 10 of them and arrives at 360, which is heading 0.
TEST_F(TweenTest, RotationTakesTheShortestArc) {
    obj->SetEulerAngles({0, 0, 350});
    tw.Rotate(obj, {0, 0, 10}, 1.0).SetEase(Ease::Linear);
    Step(0.5);
    EXPECT_NEAR(HeadingDeg(obj->Right()), 0.f, 1e-3) << "half way from 350 to 10 is 0, not 180";
    Step(0.5);
    EXPECT_NEAR(HeadingDeg(obj->Right()), 10.f, 1e-3);
}

// A: x 0->1 (0..1), B: x 1->3 (1..2), C: y 0->2 (2..2.5). Callbacks come in
// time order after the frame's advance, whatever the frame's length.
TEST_F(TweenTest, SequenceOrderIsTimeOrderWhateverTheFrameLength) {
    // The short step spreads the 2.5 s sequence over ten updates; the long one runs through all of
    // it in a single update, where the order of callbacks is easiest to lose.
    for (double dt : {0.25, 10.0}) {
        obj->localPosition = {0, 0, 0};
        std::vector<std::string> log;
        // Makes a callback that appends its label. It holds a reference to log, so the sequence
        // has to finish before this round of the loop ends.
        auto note = [&log](const char* s) { return [&log, s] { log.push_back(s); }; };
        auto seq = tw.Sequence();
        seq.Append(tw.Move(obj, {1, 0, 0}, 1).SetEase(Ease::Linear).OnComplete(note("A")))
            .Append(tw.Move(obj, {3, 0, 0}, 1).SetEase(Ease::Linear).OnComplete(note("B")))
            .Append(tw.Move(obj, {3, 2, 0}, 0.5).SetEase(Ease::Linear).OnComplete(note("C")));
        seq.OnComplete(note("seq"));
        // Six steps of 0.25 s make 1.5 s: A is over and B is half way from 1 to 3, so x = 2 and
        // only A has reported.
        if (dt < 1) {
            for (int i = 0; i < 6; ++i) Step(dt);
            ExpectVec(obj->Position(), {2, 0, 0}, "half way through B");
            EXPECT_EQ(log, std::vector<std::string>{"A"});
        }
        // The limit of 20 keeps a sequence that never ends from hanging the test.
        for (int i = 0; i < 20 && seq.IsActive(); ++i) Step(dt);
        EXPECT_EQ(log, (std::vector<std::string>{"A", "B", "C", "seq"})) << "dt " << dt;
        ExpectVec(obj->Position(), {3, 2, 0}, "end");
        EXPECT_FALSE(seq.IsActive());
    }
}

// The hopping guest: down, up, hold; a delay, then restarting for ever.
TEST_F(TweenTest, RestartingSequenceRewindsAndKillActionLandsIt) {
    auto seq = tw.Sequence();
    seq.Append(tw.MoveZ(obj, -0.4f, 0.15).SetEase(Ease::Linear))
        .Append(tw.MoveZ(obj, 0, 0.15).SetEase(Ease::Linear))
        .Append(tw.MoveZ(obj, 0, 1.6));
    seq.SetLoops(-1, LoopType::Restart).SetDelay(0.5);
    struct Sample {
        double time, z;
    };
    // The delay counts once, before the first loop. A loop lasts 0.15 + 0.15 + 1.6 = 1.9 s, so the
    // first runs from 0.5 to 2.4. The last sample is three loops later plus 0.15 s, at the bottom
    // of the hop, and its single step crosses three loop ends.
    const Sample samples[] = {{0.5, 0},
                              {0.575, -0.2},
                              {0.65, -0.4},
                              {0.725, -0.2},
                              {2.0, 0},
                              {2.4 + 0.075, -0.2},
                              {2.4 + 1.9 * 3 + 0.15, -0.4}};
    double now = 0;
    for (const auto& s : samples) {
        Step(s.time - now);
        now = s.time;
        EXPECT_NEAR(obj->localPosition.z, s.z, 1e-4) << "at " << s.time;
    }
    int kills = 0;
    // The kill happens with z at -0.4, so reading 0 afterwards shows that the callback ran and
    // that nothing wrote the tween's own value over it.
    seq.OnKill([&] {
        obj->localPosition = Vec3(obj->localPosition.x, obj->localPosition.y, 0);
        ++kills;
    });
    seq.Kill(false);
    EXPECT_EQ(kills, 1);
    EXPECT_EQ(obj->localPosition.z, 0.f);
    EXPECT_FALSE(seq.IsActive());
    Step(1);
    EXPECT_EQ(obj->localPosition.z, 0.f);
}

TEST_F(TweenTest, KillWithAndWithoutCompletion) {
    struct Case {
        const char* name;
        bool complete, byTarget;
        float x;
    };
    // Half a second into the linear move x is 5. A plain kill leaves it there; a kill with
    // completion jumps to 10 first.
    const Case cases[] = {
        {"kill", false, false, 5},
        {"complete", true, false, 10},
        {"kill target", false, true, 5},
        {"complete target", true, true, 10},
    };
    for (const auto& c : cases) {
        obj->localPosition = {0, 0, 0};
        std::vector<std::string> log;
        auto t = tw.Move(obj, {10, 0, 0}, 1)
                     .SetEase(Ease::Linear)
                     .OnComplete([&] { log.push_back("complete"); })
                     .OnKill([&] { log.push_back("kill"); });
        Step(0.5);
        if (c.byTarget)
            EXPECT_EQ(tw.KillTarget(obj, c.complete), 1) << c.name;
        else
            t.Kill(c.complete);
        EXPECT_NEAR(obj->Position().x, c.x, 1e-4) << c.name;
        // Completion is reported before the kill, and a plain kill never reports completion.
        auto want = c.complete ? std::vector<std::string>{"complete", "kill"} : std::vector<std::string>{"kill"};
        EXPECT_EQ(log, want) << c.name;
        EXPECT_FALSE(t.IsActive()) << c.name;
        Step(1);
        EXPECT_NEAR(obj->Position().x, c.x, 1e-4) << c.name << " stays put";
        EXPECT_EQ(log, want) << c.name;
    }
}

TEST_F(TweenTest, CompletingJumpsOverDelayAndRunsTheRestInOrder) {
    std::vector<std::string> log;
    auto seq = tw.Sequence();
    seq.Append(tw.Move(obj, {2, 0, 0}, 1).OnComplete([&] { log.push_back("x"); }))
        .Append(tw.Scale(obj, 3, 1).OnComplete([&] { log.push_back("scale"); }));
    seq.SetDelay(5).OnComplete([&] { log.push_back("seq"); });
    // Still inside the five-second delay, so neither child has started when the sequence is
    // completed.
    Step(0.5);
    seq.Kill(true);
    EXPECT_EQ(log, (std::vector<std::string>{"x", "scale", "seq"}));
    ExpectVec(obj->Position(), {2, 0, 0}, "position");
    ExpectVec(obj->localScale, {3, 3, 3}, "scale");
    EXPECT_FALSE(seq.IsActive());
}

TEST_F(TweenTest, StartValuesAreReadWhenTheDelayEnds) {
    obj->localPosition = {0, 0, 0};
    tw.Move(obj, {10, 0, 0}, 1).SetEase(Ease::Linear).SetDelay(0.5);
    Step(0.25);
    obj->localPosition = Vec3(4, obj->localPosition.y, obj->localPosition.z);  // moved by someone else during the delay
    // This one step uses up the last 0.25 s of the delay and spends the other 0.5 s moving: 4 +
    // (10 - 4) * 0.5 = 7. A start value read at creation would give 5.
    Step(0.25 + 0.5);
    EXPECT_NEAR(obj->Position().x, 7, 1e-4) << "half way from 4, not from 0";
}

// The train run: 7 units at 3.8 units per second on the 1/60 clock.
TEST_F(TweenTest, PathRunsAtConstantSpeedAndReportsCorners) {
    const std::vector<Vec3> pts = {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}};
    int frame = 0;
    bool done = false;
    std::vector<std::pair<int, int>> hits;  // (index, frame)
    tw.Path(obj, pts, 7 / 3.8)
        .OnWaypointChange([&](int i) {
            hits.push_back({i, frame});
            // The object stands exactly on the waypoint during the callback, even when the frame
            // went past it. At frame 48 the path has covered 0.8 * 3.8 = 3.04 units, yet the
            // callback sees (3, 0, 0); after the step the object is at (3, 0.04, 0).
            ExpectVec(obj->Position(), pts[static_cast<size_t>(i)], "standing on the waypoint");
        })
        .OnComplete([&] { done = true; });
    for (frame = 1; frame <= 110; ++frame) {
        Step(kFrame);
        if (frame == 30) ExpectVec(obj->Position(), {1.9f, 0, 0}, "0.5 s");
        if (frame == 48) ExpectVec(obj->Position(), {3, 0.04f, 0}, "past the corner once it is reported");
        if (frame == 90) ExpectVec(obj->Position(), {3, 2.7f, 0}, "1.5 s");
    }
    EXPECT_FALSE(done) << "110 frames are 1.833 s";
    frame = 111;
    Step(kFrame);
    EXPECT_TRUE(done) << "111 frames are 1.85 s";
    ExpectVec(obj->Position(), {3, 4, 0}, "end");
    // 3 units take 0.789 s: frame 48 is the first at or past it.
    EXPECT_EQ(hits, (std::vector<std::pair<int, int>>{{0, 1}, {1, 48}, {2, 111}}));
}

TEST_F(TweenTest, PathReportsEveryCornerALongFramePasses) {
    const std::vector<Vec3> pts = {{0, 0, 0}, {1, 0, 0}, {1.1f, 0, 0}, {1.2f, 0, 0}, {5, 0, 0}};
    std::vector<int> got;
    bool done = false;
    tw.Path(obj, pts, 5.0).OnWaypointChange([&](int i) { got.push_back(i); }).OnComplete([&] {
        // A marker in the same list as the waypoints, so the order of the last corner and the
        // completion is checked too.
        got.push_back(-1);
        done = true;
    });
    struct Frame {
        double dt;
        std::vector<int> reported;
    };
    // Five units in five seconds are one unit per second. The second frame goes from 1 to 1.5 and
    // passes the corners at 1.1 and 1.2, so both must be reported; the third passes none.
    const Frame frames[] = {{1.0, {0, 1}}, {0.5, {2, 3}}, {0.5, {}}, {10.0, {4, -1}}};
    for (const auto& f : frames) {
        got.clear();
        Step(f.dt);
        EXPECT_EQ(got, f.reported) << "after a frame of " << f.dt;
    }
    EXPECT_TRUE(done);
    ExpectVec(obj->Position(), {5, 0, 0}, "end");
}

// Callbacks run after the frame's advance; one that ends its tween (or its
// target) stops every callback queued after it, and the tween leaves the
// object where the callback left it.
TEST_F(TweenTest, ACallbackThatEndsItsTweenStopsTheRest) {
    struct Case {
        const char* name;
        int at;  // waypoint whose callback acts
        enum { Nothing, Kill, Destroy } act;
        std::vector<std::string> log;
        float x;  // where the object stands afterwards (not read once destroyed)
    };
    // Log entries read index@x. A tween that ends by itself also reports its kill. Killing at the
    // last waypoint still suppresses the completion queued behind it, and destroying the target
    // silences even the kill callback.
    const Case cases[] = {
        {"nothing", 1, Case::Nothing, {"0@0", "1@1", "2@2", "3@3", "complete", "kill"}, 3},
        {"kill at 1", 1, Case::Kill, {"0@0", "1@1", "kill"}, 1},
        {"kill at the last", 3, Case::Kill, {"0@0", "1@1", "2@2", "3@3", "kill"}, 3},
        {"destroy at 1", 1, Case::Destroy, {"0@0", "1@1"}, 0},
    };
    for (const auto& c : cases) {
        SceneObject* o = scene.CreateObject(c.name);
        std::vector<std::string> log;
        // Declared before it is assigned so that the waypoint callback can capture it by
        // reference; by the time Step runs the callback, it refers to the tween.
        TweenRef path;
        path = tw.Path(o, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, 3)
                   .OnWaypointChange([&, o](int i) {
                       // Read before acting, since the object may be gone afterwards. The cast
                       // drops the fraction, so an object slightly short of its waypoint would log
                       // the number below.
                       log.push_back(std::to_string(i) + "@" + std::to_string(static_cast<int>(o->Position().x)));
                       if (i != c.at) return;
                       if (c.act == Case::Kill) path.Kill();
                       if (c.act == Case::Destroy) scene.DestroyImmediate(o);
                   })
                   .OnComplete([&] { log.push_back("complete"); })
                   .OnKill([&] { log.push_back("kill"); });
        Step(10);  // one frame past every waypoint and the end
        EXPECT_EQ(log, c.log) << c.name;
        EXPECT_FALSE(path.IsActive()) << c.name;
        if (c.act != Case::Destroy) ExpectVec(o->Position(), {c.x, 0, 0}, c.name);
        Step(1);
        EXPECT_EQ(log, c.log) << c.name << ": nothing more";
    }
}

// The train's end: its completion starts a shrink, which advances from the
// next frame on, after the tweens already running.
TEST_F(TweenTest, ATweenStartedFromACallbackAdvancesFromTheNextFrame) {
    SceneObject* other = scene.CreateObject("Other");
    bool shrinking = false;
    tw.Move(obj, {1, 0, 0}, 0.5).OnComplete([&] {
        tw.Scale(obj, 0.f, 0.5).SetEase(Ease::Linear);
        shrinking = true;
    });
    tw.Move(other, {1, 0, 0}, 1).SetEase(Ease::Linear);
    Step(0.5);
    // Fatal, because the checks below look at the tween that this callback starts.
    ASSERT_TRUE(shrinking);
    ExpectVec(obj->localScale, {1, 1, 1}, "not started in the frame that made it");
    // The move has ended, so only the new scale tween can make this true.
    EXPECT_TRUE(tw.IsTweening(obj));
    Step(0.25);
    ExpectVec(obj->localScale, {0.5f, 0.5f, 0.5f}, "a quarter second later");
    ExpectVec(other->Position(), {0.75f, 0, 0}, "the other tween goes on");
}

// Targets freed under running tweens: nothing runs again, nothing is
// touched (ASan watches the freed objects).
TEST_F(TweenTest, DestroyedTargetsTakeTheirTweensWithThem) {
    SceneObject* parent = scene.CreateObject("Parent");
    SceneObject* a = scene.CreateObject("A", parent);
    SceneObject* b = scene.CreateObject("B", parent);
    int calls = 0;
    auto count = [&calls] { ++calls; };
    float value = 0;
    auto move = tw.Move(a, {5, 0, 0}, 1).OnComplete(count).OnKill(count);
    auto path =
        tw.Path(a, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 1).OnWaypointChange([&calls](int) { ++calls; }).OnKill(count);
    // Mixes a doomed target with one that survives: losing A must end the whole sequence, not only
    // its first part.
    auto seq = tw.Sequence();
    seq.Append(tw.Scale(a, 2, 0.5).OnComplete(count)).Append(tw.MoveZ(obj, 1, 0.5));
    seq.OnComplete(count).OnKill(count);
    // This tween drives a plain float and has no object as target; LinkTo is what ties its life to
    // B.
    auto linked =
        tw.To([&value] { return value; }, [&value](float v) { value = v; }, 1.f, 1).LinkTo(b).OnComplete(count);
    Step(0.1);
    // The first step has already reported waypoint 0, so the count starts again here. Kill
    // callbacks are counted too, and destruction must not run them either.
    calls = 0;
    float valueBefore = value;
    scene.Destroy(parent);
    scene.FlushDeferredDestroys();  // A and B are freed here
    Step(0.1);
    Step(5);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(value, valueBefore);
    for (const TweenRef& r : std::vector<TweenRef>{move, path, seq, linked}) EXPECT_FALSE(r.IsActive());
    EXPECT_EQ(tw.KillTarget(a, true), 0);
}

}  // namespace
}  // namespace td
