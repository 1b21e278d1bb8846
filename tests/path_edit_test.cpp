// Path editing driven by real pointer events through the physics ray cast:
// split, nudge, drag, remove, station turning and obstacle contacts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "core/game_state.h"
#include "draw/camera.h"
#include "draw/particles.h"
#include "draw/render.h"
#include "files/resources.h"
#include "paths/draggle_point.h"
#include "paths/path_manager.h"
#include "paths/path_segment.h"
#include "physics/physics.h"
#include "scene/input.h"
#include "scene/scene.h"
#include "sounds/audio_manager.h"
#include "trains/between_station.h"
#include "trains/station_point.h"
#include "trains/train_obstacle.h"

namespace td {
namespace {

// Default tolerance for Near, applied to the distance between two points and not to each
// coordinate. Checks on values that have passed through many steps or a rotation hand in a looser
// one.
constexpr float kEps = 1e-4f;

::testing::AssertionResult Near(const Vec3& a, const Vec3& b, float eps = kEps) {
    // A NaN in either vector makes this comparison false, so a broken position is reported as a
    // mismatch and cannot slip through.
    if (glm::distance(a, b) <= eps) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                         << ", " << b.z << ")";
}

// How far a corner is lifted from where it would otherwise lie when a press creates it or picks up
// its handle. Tests add it to predict a corner, and subtract it from a pointer target to bring the
// corner itself onto a spot.
const Vec3 kTouch{0.05f, 1.1f, 0.f};

class PathEditTest : public ::testing::Test {
protected:
    // Declared before the scene, so it is destroyed after it: members go in reverse order, and
    // components still alive in the scene never outlast the audio system.
    AudioSystem audio{AudioBackend::Silent};
    Scene scene;
    Camera* cam = nullptr;

    // The resource root and the current audio system are set before any component is created. The
    // running flag sits in a singleton that outlives each test, so it is reset here and again in
    // TearDown.
    void SetUp() override {
        Resources::SetRoot(TD_SOURCE_RESOURCES);
        AudioSystem::SetCurrent(&audio);
        GameState::Instance().SetIsRunning(false);
        SceneObject* camObj = scene.CreateObject("Main Camera");
        camObj->tag = "MainCamera";
        camObj->localPosition = {0, 0, -10};
        cam = camObj->AddComponent<Camera>();
        camObj->AddComponent<AudioManager>();
        // Something for the ray to hit everywhere, behind the paths.
        SceneObject* board = scene.CreateObject("Board");
        // The camera looks along +z from z -10 and the paths lie at z 0. At z 1 the board is
        // behind them, so the ray meets a road or handle first and the board only where there is
        // none.
        board->localPosition = {0, 0, 1};
        board->AddComponent<BoxCollider>()->size = {40, 40, 0.1f};
    }
    // The scene is emptied while the audio system is still current; the pointer to it is dropped
    // last, before the fixture destroys the object it refers to.
    void TearDown() override {
        GameState::Instance().SetIsRunning(false);
        scene.ClearAll();
        AudioSystem::SetCurrent(nullptr);
    }

    // Goes through Init, which puts the lower end first in vertexs, builds one straight piece and
    // creates no handles. The path lives in the scene; callers that loop over cases destroy it
    // themselves.
    PathManager* MakePath(Vec3 a, Vec3 b, int no = 1) {
        SceneObject* o = Resources::Instantiate("Prefab/Path");
        EXPECT_NE(o, nullptr);
        auto* pm = o->GetComponent<PathManager>();
        pm->Init(no, a, b);
        return pm;
    }
    // A path already bent into `v` (as if edited before).
    PathManager* MakeShapedPath(const std::vector<Vec3>& v) {
        SceneObject* o = Resources::Instantiate("Prefab/Path");
        auto* pm = o->GetComponent<PathManager>();
        pm->pathNo = 1;
        // Init is bypassed here, so the number, the road template and the vertices must all be in
        // place before Render builds the pieces and handles from them. No vertex is reordered: v
        // should already run from the lower end to the upper.
        pm->Line = Resources::LoadTemplate("Prefab/Road01");
        pm->vertexs = v;
        pm->Render();
        return pm;
    }
    // The "Station" child is created first, so it is already there when the StationPoint component
    // is added.
    StationPoint* MakeStation(Vec3 p) {
        SceneObject* o = scene.CreateObject("StationPoint");
        o->localPosition = p;
        scene.CreateObject("Station", o);
        return o->AddComponent<StationPoint>();
    }
    TrainObstacle* MakeObstacle(const std::string& type, Vec3 p) {
        SceneObject* o = Resources::Instantiate("Prefab/Obstacles/" + type);
        // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and so cannot be
        // used in a function that returns one.
        EXPECT_NE(o, nullptr) << type;
        o->SetPosition(p);
        return o->GetComponent<TrainObstacle>();
    }

    // One call is one frame. The world point is turned into screen coordinates and the scene is
    // stepped, so the edit comes from the game's own ray cast and not from a direct call on the
    // path.
    void Pointer(Vec3 world, bool down) {
        scene.input().pointer = {cam->WorldToScreenPoint(world), down, true};
        scene.Step();
    }
    void Press(Vec3 w) { Pointer(w, true); }
    void Release(Vec3 w) { Pointer(w, false); }
    // Held pointer moving from `from` to `to` in `steps` frames.
    void DragTo(Vec3 from, Vec3 to, int steps) {
        // Counts from 1 because the pointer is already at the starting point after the press; the
        // last frame lands on the target. Smaller steps give the physics a contact update at each
        // place on the way.
        for (int i = 1; i <= steps; ++i) Pointer(from + (to - from) * (float(i) / float(steps)), true);
    }

    // Piece i joins vertex i to vertex i + 1. The bounds-checked access throws on a bad index, so
    // a wrong piece count ends the test with an error.
    static PathSegment* Seg(PathManager* pm, size_t i) { return pm->lines.at(i)->GetComponent<PathSegment>(); }
    // Handle k sits on vertex k + 1, since the two end vertices belong to the stations and have no
    // handle.
    static DragglePoint* Handle(PathManager* pm, size_t k) {
        return pm->draggingList.at(k)->GetComponent<DragglePoint>();
    }

    // Every piece spans its vertices and is scaled and turned onto them;
    // every handle sits on its corner.
    static void ExpectConsistent(PathManager* pm) {
        // Called after each kind of edit, to prove that the vertices, pieces and handles still
        // agree. An ASSERT in here leaves only this helper, and the calling test goes on.
        const size_t n = pm->vertexs.size();
        ASSERT_GE(n, 2u);
        // Five vertices, for example, need four pieces and three handles; a straight path has one
        // piece and none.
        ASSERT_EQ(pm->lines.size(), n - 1);
        ASSERT_EQ(pm->draggingList.size(), n - 2);
        for (size_t i = 0; i + 1 < n; ++i) {
            SCOPED_TRACE("segment " + std::to_string(i));
            // The list holds references that turn false once their object is destroyed, so this
            // catches a dead piece left behind by a removal.
            ASSERT_TRUE(pm->lines[i]);
            PathSegment* s = Seg(pm, i);
            const Vec3 a = pm->vertexs[i], b = pm->vertexs[i + 1];
            EXPECT_TRUE(Near(s->StartPoint(), a));
            EXPECT_TRUE(Near(s->EndPoint(), b));
            SceneObject& o = s->Obj();
            EXPECT_TRUE(Near(o.Position(), (a + b) * 0.5f, 1e-3f));
            // Length goes into the z scale at a tenth: a piece from (0, -4) to (0, 4) is 8 long
            // and has scale 0.8. The x scale depends on the path's width alone, so stretching a
            // piece must not widen it.
            EXPECT_NEAR(o.localScale.z, glm::distance(a, b) * 0.1f, 1e-4f);
            EXPECT_NEAR(o.localScale.x, pm->width * 0.1f, 1e-6f);
            // Direction matters as well as alignment: a piece turned end for end would fail, since
            // its forward axis must run from the lower-numbered vertex to the higher.
            EXPECT_TRUE(Near(o.Forward(), glm::normalize(b - a), 1e-3f));
        }
        for (size_t k = 0; k + 2 < n; ++k) {
            SCOPED_TRACE("handle " + std::to_string(k));
            ASSERT_TRUE(pm->draggingList[k]);
            EXPECT_TRUE(Near(pm->draggingList[k]->Position(), pm->vertexs[k + 1]));
        }
    }
};

TEST_F(PathEditTest, InitOrdersVerticesFromTheLowerStation) {
    struct Case {
        Vec3 start, end;
        bool reverse;
    } cases[] = {
        {{0, -4, 0}, {1, 4, 0}, false},
        {{1, 4, 0}, {0, -4, 0}, true},
        {{-2, 3, 0}, {2, 3, 0}, true},  // equal height counts as reversed
    };
    for (const auto& c : cases) {
        // Built anew for each case with path number 2, so that the piece's name below shows the
        // number really being used.
        PathManager* pm = MakePath(c.start, c.end, 2);
        EXPECT_EQ(pm->reverse, c.reverse);
        EXPECT_LE(pm->vertexs.front().y, pm->vertexs.back().y);
        // Path() gives the points from start to end even when vertexs is stored the other way
        // round. Exact equality is right here, since the points are only reordered and not
        // computed.
        EXPECT_EQ(pm->Path(), (std::vector<Vec3>{c.start, c.end}));
        EXPECT_TRUE(Near(pm->GetStart(), c.start));
        ASSERT_EQ(pm->lines.size(), 1u);
        EXPECT_EQ(pm->lines[0]->name, "Road-2-0");
        EXPECT_TRUE(pm->lines[0]->CompareTag("Road"));
        EXPECT_TRUE(pm->draggingList.empty());
        ExpectConsistent(pm);
        // Destroyed at once so that the next case has the scene to itself.
        scene.DestroyImmediate(&pm->Obj());
    }
}

TEST_F(PathEditTest, BlockedCountRaisesOnlyOnTurningBlockedOrClear) {
    PathManager* pm = MakePath({0, -4, 0}, {0, 4, 0});
    std::vector<bool> events;
    pm->OnBlockStateChange += [&](bool b) { events.push_back(b); };
    // From the initial 0, setting 2 raises true, 1 raises nothing, the first 0 raises false, the
    // second 0 raises nothing and 3 raises true. Listeners therefore hear changes between zero and
    // non-zero, not each count.
    for (int v : {2, 1, 0, 0, 3}) pm->blockedCount(v);
    EXPECT_EQ(events, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(pm->Blocked());
}

TEST_F(PathEditTest, PressOnFreshPathSplitsAtTheTouchOffset) {
    PathManager* pm = MakePath({0, -4, 0}, {0, 4, 0});
    int drags = 0;
    pm->OnSegmentDrag += [&] { ++drags; };
    scene.Step();
    // The press is 3 along the piece from (0, -4). Adding 0.4 gives y -0.6, and the touch offset
    // then puts the new corner at (0.05, 0.5).
    Press({0, -1, 0});
    // The proposed corner lies 0.4 beyond the pointer along the segment.
    const Vec3 P = Vec3(0, -0.6f, 0) + kTouch;
    ASSERT_EQ(pm->vertexs.size(), 3u);
    EXPECT_TRUE(Near(pm->vertexs[1], P));
    // Both pieces carry names that follow their index after the split, while the handle is named
    // after its vertex, so handle 0 is "dragPoint:1".
    EXPECT_EQ(pm->lines[0]->name, "Road-1-0");
    EXPECT_EQ(pm->lines[1]->name, "Road-1-1");
    EXPECT_EQ(pm->draggingList[0]->name, "dragPoint:1");
    // Creating a corner does not raise the drag event, although the road changes shape; a later
    // pointer move does.
    EXPECT_EQ(drags, 0);
    ExpectConsistent(pm);
    Release({0, -1, 0});
    ExpectConsistent(pm);
    EXPECT_FALSE(Handle(pm, 0)->IsDraging);
}

TEST_F(PathEditTest, PressNearTheEndOfAMiddleSegmentNudgesItsCorner) {
    const std::vector<Vec3> shape{{0, -6, 0}, {2, -2, 0}, {2, 2, 0}, {0, 6, 0}};
    // Unit directions of the first and last pieces, used to place a press at a known distance from
    // their upper ends.
    const Vec3 d0 = glm::normalize(shape[1] - shape[0]);
    const Vec3 d2 = glm::normalize(shape[3] - shape[2]);
    struct Case {
        const char* name;
        // Index of the piece that is pressed; 1 is the middle one and the only one with a handle
        // at each end.
        int segment;
        Vec3 press;
        bool split;
    } cases[] = {
        {"middle, corner 0.5 from end", 1, {2, 1.1f, 0}, false},
        {"middle, corner 0.1 from end", 1, {2, 1.5f, 0}, false},
        {"middle, corner beyond the end", 1, {2, 1.61f, 0}, false},
        {"middle, corner 0.62 from end", 1, {2, 0.98f, 0}, true},
        {"first, corner 0.2 from end", 0, shape[1] - d0 * 0.6f, true},
        {"last, corner 0.2 from end", 2, shape[3] - d2 * 0.6f, true},
    };
    // The middle piece runs from y -2 to y 2. A press at 1.1 proposes a corner at 1.5, which is
    // 0.5 from the end, and nudges; a press at 0.98 proposes 1.38, which is 0.62 away, and splits.
    // The first and last pieces split even at 0.2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PathManager* pm = MakeShapedPath(shape);
        int drags = 0;
        pm->OnSegmentDrag += [&] { ++drags; };
        scene.Step();
        Press(c.press);
        if (c.split) {
            ASSERT_EQ(pm->vertexs.size(), 5u);
            const Vec3 a = shape[size_t(c.segment)], b = shape[size_t(c.segment) + 1];
            // The same proposal the path makes: distance of the press from the piece's start, plus
            // 0.4, measured along the piece. The touch offset is added only after that.
            const Vec3 proposed = a + glm::normalize(b - a) * (glm::distance(c.press, a) + 0.4f);
            EXPECT_TRUE(Near(pm->vertexs[size_t(c.segment) + 1], proposed + kTouch, 1e-3f));
        } else {
            ASSERT_EQ(pm->vertexs.size(), 4u);
            // A nudge moves the existing corner by the touch offset less 1 in y, so (2, 2) becomes
            // (2.05, 2.1) however near the press was to the end. No vertex is added.
            EXPECT_TRUE(Near(pm->vertexs[2], shape[2] + Vec3(0.05f, 0.1f, 0)));
        }
        EXPECT_EQ(drags, 0);
        ExpectConsistent(pm);
        Release(c.press);
        scene.DestroyImmediate(&pm->Obj());
    }
}

TEST_F(PathEditTest, DragStepMovesCornerSegmentsAndHandleTogether) {
    // A corner can be moved by the piece that was pressed to create it or by picking up its handle
    // later. Both must give the same result for the same pointer movement.
    for (bool viaHandle : {false, true}) {
        SCOPED_TRACE(viaHandle ? "handle drag" : "segment drag");
        PathManager* pm = MakePath({0, -4, 0}, {0, 4, 0});
        scene.Step();
        const Vec3 press{0, -1, 0};
        Press(press);
        Vec3 corner = pm->vertexs[1];
        Vec3 grip = press;
        // Letting go first ends the segment drag, so the second press lands on the handle. It
        // lifts the corner a second time, from (0.05, 0.5) to (0.1, 1.6), and that lifted place is
        // the base for the move below.
        if (viaHandle) {
            Release(press);
            grip = corner;
            Press(grip);  // picking the handle up lifts the corner clear of the finger
            EXPECT_TRUE(Handle(pm, 0)->IsDraging);
            EXPECT_TRUE(Near(pm->vertexs[1], corner + kTouch));
            corner = pm->vertexs[1];
        }
        // Attached after the presses, so the count covers the single pointer move alone.
        int drags = 0;
        pm->OnSegmentDrag += [&] { ++drags; };
        // The corner follows the pointer's change of position and does not jump to the pointer, so
        // moving the grip by 1 in x moves the corner by exactly that.
        Pointer(grip + Vec3(1, 0, 0), true);
        EXPECT_EQ(drags, 1);
        EXPECT_TRUE(Near(pm->vertexs[1], corner + Vec3(1, 0, 0)));
        EXPECT_TRUE(Handle(pm, 0)->IsDraging);
        ExpectConsistent(pm);
        Release(grip + Vec3(1, 0, 0));
        scene.DestroyImmediate(&pm->Obj());
    }
}

TEST_F(PathEditTest, DroppingAMiddleHandleOnAnotherRemovesItsCorner) {
    const std::vector<Vec3> shape{{0, -8, 0}, {-2, -4, 0}, {2, 0, 0}, {-2, 4, 0}, {0, 8, 0}};
    PathManager* pm = MakeShapedPath(shape);
    int drags = 0;
    pm->OnSegmentDrag += [&] { ++drags; };
    scene.Step();
    // Handle 1 stands on vertex 2, and piece 2 joins that vertex to the next. Both are held by
    // reference to show that dropping the handle destroys these very objects and not their
    // neighbours.
    Ref<SceneObject> moved = pm->draggingList[1];
    Ref<SceneObject> merged = pm->lines[2];
    Press(shape[2]);
    // Bring the lifted corner onto the next handle.
    const Vec3 target = shape[3] - kTouch;
    DragTo(shape[2], target, 12);
    DragglePoint* h = Handle(pm, 1);
    EXPECT_TRUE(h->IsCanel());
    // The mark is a swap of two child objects: "Point" is hidden while "XSymbol" is shown.
    EXPECT_FALSE(moved->Find("Point")->ActiveSelf());
    EXPECT_TRUE(moved->Find("XSymbol")->ActiveSelf());
    EXPECT_FALSE(Handle(pm, 2)->IsCanel()) << "a resting handle never shows the cancel marker";
    // Cleared so that only the release is counted. The removal raises the event once, though it
    // takes away both a handle and a piece.
    drags = 0;
    Release(target);
    scene.Step();
    EXPECT_FALSE(moved);
    EXPECT_FALSE(merged);
    EXPECT_EQ(drags, 1);
    // Only the dragged corner goes; the one it was dropped on keeps its exact position.
    EXPECT_EQ(pm->vertexs, (std::vector<Vec3>{shape[0], shape[1], shape[3], shape[4]}));
    ExpectConsistent(pm);
}

// A corner dragged over one of two overlapping obstacles (or handles) and
// on over the other, slowly or in one frame from the first alone to the
// second alone: the cancel mark stays up while it is over either, and a
// drop at once removes the corner.
TEST_F(PathEditTest, LeavingOneOfTwoOverlappingThingsKeepsTheCancelMark) {
    struct Case {
        const char* name;
        bool handles;   // the two things are resting handles at (3, 0.5) and (3.5, 0.5), else rocks
        float secondX;  // the second rock (the first is at (3, 2))
        Vec3 from, to;  // where the held handle goes, then where it ends
        int steps;
    } cases[] = {
        {"rocks, over both then the second", false, 4.f, {3.5f, 2, 0}, {4.6f, 2, 0}, 3},
        {"rocks, from the first to the second in one frame", false, 4.4f, {3.2f, 2, 0}, {4.25f, 2, 0}, 1},
        {"handles, over both then the second", true, 0, {3.25f, 0.5f, 0}, {3.85f, 0.5f, 0}, 3},
        {"handles, from the first to the second in one frame", true, 0, {2.7f, 0.5f, 0}, {3.9f, 0.5f, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec3 a{0, -6, 0}, b{0, 6, 0};
        PathManager* pm = nullptr;
        std::vector<SceneObject*> rocks;
        if (c.handles) {
            // This road already has two corners and the press adds a third. The rock cases start
            // from a straight road, where the pressed corner is the only one.
            pm = MakeShapedPath({a, {3, 0.5f, 0}, {3.5f, 0.5f, 0}, b});
        } else {
            pm = MakePath(a, b);
            for (float x : {3.f, c.secondX}) rocks.push_back(&MakeObstacle("Rock", {x, 2, 0})->Obj());
        }
        const size_t corners = pm->draggingList.size();
        scene.RunFrames(2);
        // A new corner from the first piece of the road.
        const Vec3 press = c.handles ? a + (Vec3(3, 0.5f, 0) - a) * 0.3f : Vec3(0, -4, 0);
        Press(press);
        ASSERT_EQ(pm->draggingList.size(), corners + 1) << "the press split the road";
        // The new handle shifts the indices of those after it, so the held one is found by its
        // drag flag and not by an assumed index.
        size_t held = 0;
        for (size_t k = 0; k < pm->draggingList.size(); ++k)
            if (Handle(pm, k)->IsDraging) held = k;
        const Vec3 grip = pm->draggingList[held]->Position();
        // Handle and pointer move by equal amounts but do not coincide. The wanted handle position
        // is turned into a pointer position by adding the handle's required movement to the press
        // point.
        const Vec3 from = press + (c.from - grip), to = press + (c.to - grip);
        DragTo(press, from, 12);
        scene.RunFrames(1);
        DragglePoint* h = Handle(pm, held);
        EXPECT_TRUE(h->IsCanel()) << "over the first";
        // With one step, the handle leaves the first thing and reaches the second in the same
        // frame. Both contact changes arrive together, and neither order of handling may clear the
        // mark.
        for (int i = 1; i <= c.steps; ++i) {
            Pointer(from + (to - from) * (float(i) / float(c.steps)), true);
            EXPECT_TRUE(h->IsCanel()) << "step " << i << ", the handle at x " << h->Obj().Position().x;
        }
        // Confirms that the handle really ended over the second thing alone; the looser tolerance
        // allows for rounding over the many small moves.
        EXPECT_TRUE(Near(h->Obj().Position(), c.to, 0.01f));
        // No settling frame comes before the drop, so the mark has to be right already in the
        // frame in which the first thing was left.
        Release(to);
        scene.RunFrames(2);
        EXPECT_EQ(pm->draggingList.size(), corners) << "the drop on the second one removes the corner";
        scene.DestroyImmediate(&pm->Obj());
        // The rocks are separate objects that do not go with the path; left in place, they would
        // mark handles in the next case.
        for (SceneObject* r : rocks) scene.DestroyImmediate(r);
        scene.RunFrames(1);
    }
}

TEST_F(PathEditTest, RemovingTheLastHandleStraightensThePathAndTurnsBothStations) {
    const Vec3 a{0, -4, 0}, b{0, 4, 0};
    PathManager* pm = MakePath(a, b);
    StationPoint* start = MakeStation(a);
    StationPoint* end = MakeStation(b);
    pm->SetStation(start, end);
    TrainObstacle* rock = MakeObstacle("Rock", {3, 2, 0});
    scene.Step();
    // This press and release leave a resting corner at (0.05, 0.5), so the next press takes hold
    // of a handle and not of the road.
    Press({0, -1, 0});
    Release({0, -1, 0});
    const Vec3 P = pm->vertexs[1];
    Press(P);
    // Less the touch offset, so the lifted corner comes to rest on the rock's centre.
    const Vec3 target = Vec3(3, 2, 0) - kTouch;
    DragTo(P, target, 10);
    EXPECT_TRUE(Handle(pm, 0)->IsCanel());
    EXPECT_TRUE(pm->Blocked());
    EXPECT_GT(rock->blockCount, 0);
    Release(target);
    scene.RunFrames(2);
    EXPECT_EQ(pm->vertexs, (std::vector<Vec3>{a, b}));
    EXPECT_TRUE(pm->draggingList.empty());
    ExpectConsistent(pm);
    // Each station faces along the road away from itself, so the upper one points down. Normalised
    // first, because the stored direction carries the length of the piece beside it.
    EXPECT_TRUE(Near(glm::normalize(start->direction), {0, 1, 0}));
    EXPECT_TRUE(Near(glm::normalize(end->direction), {0, -1, 0}));
    // The destroyed piece and the straightened one both let go of the rock.
    EXPECT_FALSE(pm->Blocked());
    EXPECT_EQ(rock->blockCount, 0);
    EXPECT_EQ(rock->GetComponent<MeshRenderer>()->materials[1].color, rock->DefaultColor);
}

TEST_F(PathEditTest, DraggingACornerTurnsOnlyTheStationsBesideIt) {
    const std::vector<Vec3> shape{{0, -8, 0}, {-2, -4, 0}, {2, 0, 0}, {-2, 4, 0}, {0, 8, 0}};
    struct Case {
        int handle;
        bool startTurns, endTurns;
    } cases[] = {{0, true, false}, {1, false, false}, {2, false, true}};
    // With five vertices, handle 0 moves vertex 1 beside the start, handle 2 moves vertex 3 beside
    // the end, and handle 1 moves vertex 2, which borders neither station.
    for (const auto& c : cases) {
        SCOPED_TRACE("handle " + std::to_string(c.handle));
        PathManager* pm = MakeShapedPath(shape);
        StationPoint* start = MakeStation(shape.front());
        StationPoint* end = MakeStation(shape.back());
        pm->SetStation(start, end);
        // Copied before the press, since the press itself already moves the corner.
        const Vec3 startDir = start->direction, endDir = end->direction;
        scene.Step();
        const Vec3 grip = shape[size_t(c.handle) + 1];
        Press(grip);
        Pointer(grip + Vec3(1, 0, 0), true);
        // A reference to the live list, read after the drag, so the expected directions use the
        // corner's final place. At the upper end the direction runs from vertex 4 back to vertex
        // 3.
        const auto& v = pm->vertexs;
        if (c.startTurns)
            EXPECT_TRUE(Near(start->direction, v[1] - v[0]));
        else
            EXPECT_EQ(start->direction, startDir);
        if (c.endTurns)
            EXPECT_TRUE(Near(end->direction, v[3] - v[4]));
        else
            EXPECT_EQ(end->direction, endDir);
        Release(grip + Vec3(1, 0, 0));
        scene.DestroyImmediate(&pm->Obj());
        scene.DestroyImmediate(&start->Obj());
        scene.DestroyImmediate(&end->Obj());
    }
}

TEST_F(PathEditTest, TwoPiecesOverAnObstacleBlockOnceAndClearOnce) {
    PathManager* pm = MakePath({0, -6, 0}, {0, 6, 0});
    TrainObstacle* pond = MakeObstacle("Pond", {3, 0, 0});
    const Color normal = pond->DefaultColor;
    std::vector<bool> events;
    pm->OnBlockStateChange += [&](bool b) { events.push_back(b); };
    scene.Step();
    const Vec3 press{0, -3, 0};
    Press(press);
    const Vec3 corner = pm->vertexs[1];
    // The press leaves the corner at (0.05, -1.5). Moving it to (3, 0) takes a change of (2.95,
    // 1.5), so the pointer ends at (2.95, -1.5).
    const Vec3 over = press + (Vec3(3, 0, 0) - corner);  // corner onto the pond's centre
    DragTo(press, over, 10);
    scene.Step();
    // The two pieces meet on the pond and each counts as a contact, on the path and on the pond
    // alike. The path's event still fires only once for blocked and once for clear.
    EXPECT_EQ(pm->blockedCount(), 2);
    EXPECT_EQ(pond->blockCount, 2);
    EXPECT_EQ(pond->GetComponent<MeshRenderer>()->materials[1].color, TrainObstacle::kWarningColor);
    DragTo(over, press, 10);
    Release(press);
    scene.Step();
    EXPECT_EQ(events, (std::vector<bool>{true, false}));
    EXPECT_EQ(pm->blockedCount(), 0);
    EXPECT_EQ(pond->blockCount, 0);
    EXPECT_EQ(pond->GetComponent<MeshRenderer>()->materials[1].color, normal);
}

TEST_F(PathEditTest, DestroyedPieceReleasesEveryObstacleVolume) {
    // One piece over a house (two "base" volumes) and a rock: three contacts.
    PathManager* pm = MakePath({0, -6, 0}, {0, 6, 0});
    TrainObstacle* house = MakeObstacle("House", {0, -2, 0});
    TrainObstacle* rock = MakeObstacle("Rock", {0, 3, 0});
    scene.Step();
    PathSegment* seg = Seg(pm, 0);
    // One entry for each volume touched and not for each obstacle: two for the house and one for
    // the rock.
    ASSERT_EQ(seg->obstacles.size(), 3u);
    EXPECT_EQ(house->blockCount, 2);
    EXPECT_EQ(rock->blockCount, 1);
    std::vector<bool> pieceEvents, pathEvents;
    seg->OnBlockStateChange += [&](bool b) { pieceEvents.push_back(b); };
    pm->OnBlockStateChange += [&](bool b) { pathEvents.push_back(b); };
    // The physics sends no exit for a destroyed collider, so the piece has to give back its own
    // contacts as it goes. Without that, both obstacles would keep their warning colour.
    scene.DestroyImmediate(pm->lines[0].get());
    // The piece reports each of its three contacts ending. The path counts these down from 3 and
    // raises its own event once, on reaching 0.
    EXPECT_EQ(pieceEvents, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(pathEvents, (std::vector<bool>{false}));
    EXPECT_EQ(house->blockCount, 0);
    EXPECT_EQ(rock->blockCount, 0);
    EXPECT_EQ(house->GetComponent<MeshRenderer>()->materials[1].color, house->DefaultColor);
    EXPECT_EQ(rock->GetComponent<MeshRenderer>()->materials[1].color, rock->DefaultColor);
    // A late exit would be counted a second time and push the house below zero.
    scene.Step();
    EXPECT_EQ(house->blockCount, 0) << "no exit arrives later for the destroyed piece";
}

// A handle at rest stops hearing stays once they change nothing; its mark
// must still follow obstacles leaving it and arriving under it.
TEST_F(PathEditTest, RestingHandleKeepsItsMarkWhileAnyObstacleIsUnderIt) {
    const Vec3 corner{2, 0, 0};
    PathManager* pm = MakeShapedPath({{0, -6, 0}, corner, {0, 6, 0}});
    TrainObstacle* left = MakeObstacle("Rock", corner - Vec3(0.4f, 0, 0));
    TrainObstacle* right = MakeObstacle("Rock", corner + Vec3(0.4f, 0, 0));
    // Long enough for the handle to settle and switch off its own stay callbacks, as the check
    // below requires.
    scene.RunFrames(10);
    DragglePoint* h = Handle(pm, 0);
    ASSERT_TRUE(h->IsCanel());
    EXPECT_FALSE(h->HearsTriggerStay()) << "nothing left to re-derive at rest";
    // Only one of the two rocks leaves. The exit must make the handle look at what is still under
    // it, and not simply clear the mark.
    left->Obj().SetPosition({-8, 0, 0});
    scene.Step();
    EXPECT_TRUE(h->IsCanel()) << "the other rock is still under the handle";
    scene.RunFrames(10);
    EXPECT_TRUE(h->IsCanel());
    right->Obj().SetPosition({8, 0, 0});
    scene.Step();
    EXPECT_FALSE(h->IsCanel());
    scene.RunFrames(5);
    EXPECT_FALSE(h->IsCanel());
    // Contact begins again on a handle that no longer hears stays, so the enter alone has to bring
    // the mark back.
    right->Obj().SetPosition(corner);
    scene.Step();
    EXPECT_TRUE(h->IsCanel()) << "an obstacle put onto a resting handle";
}

TEST_F(PathEditTest, HandleDroppedInsideAStopSnapsOntoItAndPlaysTheEffect) {
    SceneObject* stopObj = scene.CreateObject("Stop");
    stopObj->tag = "BetweenPoint";
    stopObj->localPosition = {2, 1, 0};
    // With this radius, the drop 0.3 from the centre lies inside the volume, while the lift by the
    // touch offset takes the corner out of it.
    stopObj->AddComponent<SphereCollider>()->radius = 0.6f;
    scene.CreateObject("Guests", stopObj);
    scene.CreateObject("Point", stopObj);
    auto* stop = stopObj->AddComponent<BetweenStation>();
    std::vector<bool> covered;
    stop->OnCheckStatChange += [&](bool c) { covered.push_back(c); };

    PathManager* pm = MakePath({0, -4, 0}, {0, 4, 0});
    scene.Step();
    Press({0, -1, 0});
    // Drop the corner 0.3 off the stop's centre, inside its volume.
    const Vec3 off = Vec3(2.3f, 1, 0) - pm->vertexs[1];
    DragTo({0, -1, 0}, Vec3(0, -1, 0) + off, 8);
    Release(Vec3(0, -1, 0) + off);
    // The release replaces the dropped position with the stop's own centre, and pieces and handle
    // must follow that correction too.
    EXPECT_TRUE(Near(pm->vertexs[1], stopObj->Position()));
    ExpectConsistent(pm);
    DragglePoint* h = Handle(pm, 0);
    EXPECT_TRUE(h->IsInStation);
    EXPECT_TRUE(stop->Checked());
    EXPECT_FALSE(stopObj->Find("Point")->ActiveSelf());
    ASSERT_TRUE(h->correctEffect);
    EXPECT_GT(h->correctEffect->GetComponentInChildren<ParticleSystem>()->ParticleCount(), 0);

    // Picking the handle up again uncovers the stop before lifting the corner.
    Press(pm->vertexs[1]);
    EXPECT_FALSE(stop->Checked());
    EXPECT_FALSE(h->IsInStation);
    EXPECT_TRUE(Near(pm->vertexs[1], stopObj->Position() + kTouch));
    EXPECT_EQ(covered, (std::vector<bool>{true, false}));
    // The pointer has not moved since the pick-up, so the corner stays lifted, outside the stop,
    // and the drop does not cover it again.
    Release(pm->vertexs[1] - kTouch);
    scene.Step();
    // A segment drag brings the corner back and ends on the stop.
    pm->DragPathSeqment(-kTouch, 0);
    scene.Step();
    h->DragFinish();
    ASSERT_TRUE(stop->Checked());

    // Moved off by its path (a segment drag), not lifted: leaving the
    // stop's volume uncovers it.
    pm->DragPathSeqment({2, 0, 0}, 0);
    EXPECT_TRUE(stop->Checked()) << "no contact has changed yet";
    scene.Step();
    EXPECT_FALSE(stop->Checked());
    EXPECT_FALSE(h->IsInStation);
    EXPECT_EQ(covered, (std::vector<bool>{true, false, true, false}));
}

TEST_F(PathEditTest, EditsAreRefusedWhileTrainsRun) {
    PathManager* pm = MakePath({0, -4, 0}, {0, 4, 0});
    scene.Step();
    // Set after the path has been built, so that only the edit is under test. Press, movement and
    // release must all leave the vertices exactly as they were.
    GameState::Instance().SetIsRunning(true);
    Press({0, -1, 0});
    Pointer({1, -1, 0}, true);
    Release({1, -1, 0});
    EXPECT_EQ(pm->vertexs, (std::vector<Vec3>{{0, -4, 0}, {0, 4, 0}}));
    ExpectConsistent(pm);
}

}  // namespace
}  // namespace td
