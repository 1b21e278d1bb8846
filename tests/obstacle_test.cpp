// Obstacles turn red while roads lie over them, each on its own material.
#include <gtest/gtest.h>

#include <string>

#include "base/log.h"
#include "draw/render.h"
#include "files/resources.h"
#include "physics/physics.h"
#include "scene/scene.h"
#include "trains/train_obstacle.h"

namespace td {
namespace {

// Index 1 is the material that gets recoloured, so the renderer must have at least two.
Color Tint(TrainObstacle* o) { return o->GetComponent<MeshRenderer>()->materials[1].color; }

class ObstacleTest : public ::testing::Test {
protected:
    Scene scene;
    // Must be set before Make, which loads prefabs relative to this root.
    void SetUp() override { Resources::SetRoot(TD_SOURCE_RESOURCES); }

    // A missing prefab records a failure and returns null without ending the test, so the caller
    // has to check the pointer.
    TrainObstacle* Make(const std::string& type, Vec3 at) {
        SceneObject* o = Resources::Instantiate("Prefab/Obstacles/" + type);
        EXPECT_NE(o, nullptr) << type;
        if (!o) return nullptr;
        EXPECT_TRUE(o->CompareTag("Obstacle"));
        o->SetPosition(at);
        return o->GetComponent<TrainObstacle>();
    }
    // The tag decides whether an obstacle reacts to the probe; the small box keeps it to the
    // obstacle it is placed on.
    SceneObject* Probe(const std::string& tag, Vec3 at) {
        SceneObject* p = scene.CreateObject("Probe-" + tag);
        p->tag = tag;
        p->localPosition = at;
        p->AddComponent<BoxCollider>()->size = {0.4f, 0.4f, 1};
        return p;
    }
};

TEST_F(ObstacleTest, RoadOverOneCopyRecoloursOnlyThatCopy) {
    struct Case {
        const char* type;
        // Each touched volume counts separately, so one road over the House raises blockCount to
        // 2.
        int volumes;  // contact volumes a probe at the centre touches
    } cases[] = {{"Rock", 1}, {"Tree", 1}, {"House", 2}, {"Pond", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        TrainObstacle* a = Make(c.type, {0, 0, 0});
        TrainObstacle* b = Make(c.type, {8, 0, 0});
        ASSERT_TRUE(a && b);
        const Color normal = a->DefaultColor;
        EXPECT_EQ(normal, Tint(a)) << "the default is read from the second material";
        EXPECT_EQ(b->DefaultColor, normal);

        SceneObject* train = Probe("Train", {0, 0, 0});
        scene.Step();
        EXPECT_EQ(a->blockCount, 0) << "only roads count";
        // Removed first, so the contacts counted next come from the road alone.
        scene.DestroyImmediate(train);

        SceneObject* road = Probe("Road", {0, 0, 0});
        scene.Step();
        EXPECT_EQ(a->blockCount, c.volumes);
        EXPECT_EQ(Tint(a), TrainObstacle::kWarningColor);
        EXPECT_EQ(Tint(b), normal);
        EXPECT_EQ(b->blockCount, 0);

        // Moved away rather than destroyed, so the release comes from contacts ending during a
        // step. For the House that takes the count from 2 through 1 to 0.
        road->localPosition = {0, 20, 0};
        scene.Step();
        EXPECT_EQ(a->blockCount, 0);
        EXPECT_EQ(Tint(a), normal);
        scene.DestroyImmediate(road);
        scene.DestroyImmediate(&a->Obj());
        scene.DestroyImmediate(&b->Obj());
    }
}

// The count goes 1, 2, 1 and stays red, then 0 restores the colour. The unmatched release gives
// -1, after which Warning paints red at 0 and SetNormal returns to -1, leaving it red.
TEST_F(ObstacleTest, ColourReturnsOnlyOnTheStepFromOneToZero) {
    TrainObstacle* o = Make("Rock", {0, 0, 0});
    const Color normal = o->DefaultColor;
    o->Warning();
    o->Warning();
    o->SetNormal();
    EXPECT_EQ(Tint(o), TrainObstacle::kWarningColor);
    o->SetNormal();
    EXPECT_EQ(Tint(o), normal);
    o->SetNormal();  // an unmatched release: not clamped
    EXPECT_EQ(o->blockCount, -1);
    o->Warning();
    o->SetNormal();
    EXPECT_EQ(Tint(o), TrainObstacle::kWarningColor) << "-1 -> 0 -> -1 is no step from 1 to 0";
}

TEST_F(ObstacleTest, RendererWithOneMaterialIsReportedAndNeverRecoloured) {
    // Opened before the component is added, because the complaint is logged while TrainObstacle is
    // being attached.
    LogCapture log;
    SceneObject* o = scene.CreateObject("Flat");
    o->tag = "Obstacle";
    auto* mesh = o->AddComponent<MeshRenderer>();
    scene.CreateObject("base", o)->AddComponent<BoxCollider>();
    auto* obstacle = o->AddComponent<TrainObstacle>();
    EXPECT_TRUE(log.Contains("Flat"));
    obstacle->Warning();
    EXPECT_EQ(obstacle->blockCount, 1);
    EXPECT_EQ(mesh->materials.size(), 1u);
    EXPECT_EQ(mesh->materials[0].color, Color{});
    // The one component is the BoxCollider added above.
    EXPECT_EQ(o->Find("base")->GetComponents<Component>().size(), 1u) << "base left unwired";
}

}  // namespace
}  // namespace td
