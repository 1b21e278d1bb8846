// Scene objects: lifecycle order, activation, hierarchy, destruction, handles.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/log.h"
#include "draw/camera.h"
#include "files/resources.h"
#include "scene/registry.h"
#include "scene/scene.h"

using namespace td;
namespace fs = std::filesystem;

namespace {
// Checks the scene tree by driving a Scene by hand, one Step per frame, and comparing what it did
// with an exact list of lines. The lines come from Recorder components, which push each lifecycle
// callback through this pointer. SetUp aims it at the running test's own vector and TearDown
// clears it, so one test's callbacks never land in another's log. Later tests build their objects
// from JSON instead of calls, and there the error text and captured log lines are judged as well
// as the tree.
std::vector<std::string>* g_log = nullptr;

// Turns each lifecycle callback into one "tag:Callback" line, so a test can compare the full order
// with a literal list. With no log set, a callback is dropped.
struct Recorder : Component {
    std::string tagName = "r";
    void Rec(const std::string& what) {
        if (g_log) g_log->push_back(tagName + ":" + what);
    }
    void Awake() override { Rec("Awake"); }
    void OnEnable() override { Rec("OnEnable"); }
    void Start() override { Rec("Start"); }
    void Update() override { Rec("Update"); }
    void OnDisable() override { Rec("OnDisable"); }
    void OnDestroy() override { Rec("OnDestroy"); }
    // The JSON key is "label", not the member's name. Objects made by AddComponent keep the
    // default "r" unless the test assigns another tag.
    void Serialize(FieldReader& r) override { r.Field("label", tagName); }
};

// The log is declared before the scene, so it is destroyed after it. Reordering the two would
// leave the scene's last callbacks with a dead vector if the pointer were still set.
struct SceneTest : ::testing::Test {
    std::vector<std::string> log;
    Scene scene;
    void SetUp() override {
        g_log = &log;
        // Templates name component types as text, so without this entry a "Recorder" in the JSON
        // below would be refused as an unknown type.
        ComponentRegistry::AddType<Recorder>("Recorder");
    }
    // The scene is still alive here and goes down with the fixture afterwards; whatever its
    // components report then is dropped.
    void TearDown() override { g_log = nullptr; }
};
}  // namespace

// Awake and OnEnable run inside AddComponent, while Start waits for the first Step and runs just
// before the first Update. Switching off and on again repeats OnEnable but not Start. The last
// Step still updates the object already marked by Destroy, and only then come OnDisable and
// OnDestroy.
TEST_F(SceneTest, LifecycleOrderFromCreationToDestroy) {
    auto* o = scene.CreateObject("A");
    o->AddComponent<Recorder>();
    EXPECT_EQ(log, (std::vector<std::string>{"r:Awake", "r:OnEnable"}));
    scene.Step();
    scene.Step();
    o->SetActive(false);
    o->SetActive(true);
    scene.Destroy(o);
    EXPECT_TRUE(o->Alive()) << "deferred destroy keeps the object readable until frame end";
    scene.Step();
    EXPECT_EQ(log, (std::vector<std::string>{"r:Awake", "r:OnEnable", "r:Start", "r:Update", "r:Update", "r:OnDisable",
                                             "r:OnEnable", "r:Update", "r:OnDisable", "r:OnDestroy"}));
}

// An object under an inactive parent gets no callback at all, not even Awake, however many frames
// pass. Activating the parent wakes the child at once, within SetActive, and Start follows on the
// next Step.
TEST_F(SceneTest, InactiveObjectWakesOnFirstActivation) {
    auto* parent = scene.CreateObject("P");
    parent->SetActive(false);
    auto* child = scene.CreateObject("C", parent);
    child->AddComponent<Recorder>();
    scene.Step();
    EXPECT_TRUE(log.empty());
    parent->SetActive(true);
    EXPECT_EQ(log, (std::vector<std::string>{"r:Awake", "r:OnEnable"}));
    scene.Step();
    EXPECT_EQ(log.back(), "r:Update");
    // A disabled component: no Start, no Update, no OnDisable.
    log.clear();
    // Start has already run by now. The single OnDisable expected covers both the SetEnabled call
    // and the Step after it, so a disabled component gets neither an Update nor a second
    // OnDisable.
    auto* c = child->GetComponent<Recorder>();
    c->SetEnabled(false);
    scene.Step();
    EXPECT_EQ(log, (std::vector<std::string>{"r:OnDisable"}));
}

// A component added in the middle of a frame wakes at once but must not join the update pass
// already running: the first Step logs only Awake and OnEnable, the second adds Start and Update.
TEST_F(SceneTest, ComponentAddedDuringUpdateStartsNextFrame) {
    struct Spawner : Component {
        void Update() override {
            if (!done) {
                done = true;
                Obj().AddComponent<Recorder>();
            }
        }
        // Without this flag the second Step would add another Recorder, and its Awake and OnEnable
        // would spoil the expected list.
        bool done = false;
    };
    auto* o = scene.CreateObject("S");
    o->AddComponent<Spawner>();
    scene.Step();
    EXPECT_EQ(log, (std::vector<std::string>{"r:Awake", "r:OnEnable"}));
    scene.Step();
    EXPECT_EQ(log, (std::vector<std::string>{"r:Awake", "r:OnEnable", "r:Start", "r:Update"}));
}

// The frame loop and the camera lookup keep what they found between frames;
// every change to the tree must still show on the next frame, in tree order.
TEST_F(SceneTest, FrameLoopAndCameraFollowTreeChanges) {
    auto* a = scene.CreateObject("A");
    a->AddComponent<Component>();  // nothing to do each frame
    a->AddComponent<Recorder>()->tagName = "a";
    auto* b = scene.CreateObject("B");
    b->AddComponent<Recorder>()->tagName = "b";
    // Gets the Start calls out of the way and gives the loop settled frames, so the changes below
    // hit whatever it has kept.
    scene.RunFrames(3);
    // Runs one frame and returns the tags of the components updated, in order: "a:Update" gives
    // "a", and other callbacks are filtered out.
    auto updates = [&] {
        log.clear();
        scene.Step();
        std::vector<std::string> out;
        for (auto& l : log)
            if (l.ends_with(":Update")) out.push_back(l.substr(0, l.find(':')));
        return out;
    };
    EXPECT_EQ(updates(), (std::vector<std::string>{"a", "b"}));
    b->SetParent(nullptr);  // moved to the end of the roots: order unchanged
    // A parent updates before its children, so moving a under b turns the order from a, b into b,
    // a.
    a->SetParent(b);
    EXPECT_EQ(updates(), (std::vector<std::string>{"b", "a"}));
    b->SetActive(false);
    EXPECT_EQ(updates(), (std::vector<std::string>{}));
    b->SetActive(true);
    // Added after a among b's children, so it updates last of the three.
    auto* c = scene.CreateObject("C", b);
    c->AddComponent<Recorder>()->tagName = "c";
    scene.Step();  // c starts
    EXPECT_EQ(updates(), (std::vector<std::string>{"b", "a", "c"}));
    scene.DestroyImmediate(a);
    EXPECT_EQ(updates(), (std::vector<std::string>{"b", "c"}));

    EXPECT_EQ(scene.MainCamera(), nullptr);
    // With no tagged camera, an untagged one serves as the main camera.
    auto* plain = scene.CreateObject("Plain")->AddComponent<Camera>();
    EXPECT_EQ(scene.MainCamera(), plain);
    auto* mainObj = scene.CreateObject("Main");
    auto* main = mainObj->AddComponent<Camera>();
    EXPECT_EQ(scene.MainCamera(), plain);
    // The tag is set by plain assignment, with no call on the scene, so a remembered camera must
    // still be checked against the current tags at each lookup.
    mainObj->tag = "MainCamera";
    EXPECT_EQ(scene.MainCamera(), main);
    // A disabled camera does not count even with the tag, so the lookup falls back to the untagged
    // one. Once that is destroyed, only the disabled camera is left and the answer is null.
    main->SetEnabled(false);
    EXPECT_EQ(scene.MainCamera(), plain);
    scene.DestroyImmediate(&plain->Obj());
    EXPECT_EQ(scene.MainCamera(), nullptr);
}

// Find follows a path of direct children from the object, so "B" alone misses a grandchild that
// FindDeep reaches. GetComponentInParent starts at the object itself and only looks upward.
// GetComponentInChildren skips inactive parts unless passed true.
TEST_F(SceneTest, HierarchyLookups) {
    auto* root = scene.CreateObject("Root");
    auto* a = scene.CreateObject("A", root);
    auto* b = scene.CreateObject("B", a);
    auto* r = b->AddComponent<Recorder>();
    EXPECT_EQ(root->Find("A/B"), b);
    EXPECT_EQ(root->Find("B"), nullptr);
    EXPECT_EQ(root->FindDeep("B"), b);
    EXPECT_EQ(scene.Find("Root/A/B"), b);
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(), r);
    EXPECT_EQ(b->GetComponentInParent<Recorder>(), r);
    EXPECT_EQ(a->GetComponentInParent<Recorder>(), nullptr);
    a->SetActive(false);
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(true), r);
    EXPECT_EQ(b->SiblingIndex(), 0);
}

TEST_F(SceneTest, DestroyImmediateRemovesAtOnceAndHandlesGoEmpty) {
    auto* root = scene.CreateObject("Root");
    auto* a = scene.CreateObject("A", root);
    auto* b = scene.CreateObject("B", a);
    // Handles are taken to the object, its child and the child's component, because destroying the
    // top one must empty all three before the next frame.
    Ref<SceneObject> ra(a), rb(b);
    Ref<Recorder> rc(b->AddComponent<Recorder>());
    scene.DestroyImmediate(a);
    EXPECT_EQ(root->ChildCount(), 0);
    EXPECT_FALSE(ra);
    EXPECT_FALSE(rb);
    EXPECT_FALSE(rc);
    EXPECT_EQ(log.back(), "r:OnDestroy");
    scene.Step();  // frees the graveyard; handles stay empty
    EXPECT_EQ(rc.get(), nullptr);
}

TEST_F(SceneTest, DestroyingFromInsideOwnUpdateIsSafe) {
    struct SelfDestroy : Component {
        void Update() override {
            // The object is destroyed while its own Update is still on the stack, so its memory
            // has to last until the frame ends.
            Scene::Get().DestroyImmediate(&Obj());
            touched = Obj().name.size();  // still readable until the frame ends
        }
        // The read that fills this is the test; the value itself is not compared.
        size_t touched = 0;
    };
    auto* o = scene.CreateObject("Boom");
    o->AddComponent<SelfDestroy>();
    Ref<SceneObject> ref(o);
    scene.Step();
    EXPECT_FALSE(ref);
    EXPECT_TRUE(scene.Roots().empty());
}

// ClearForLoad takes effect without a Step: the roots are counted straight after it, and only the
// flagged one remains.
TEST_F(SceneTest, KeptAcrossLoads) {
    auto* keep = scene.CreateObject("Keep");
    keep->keepAcrossLoads = true;
    scene.CreateObject("Drop");
    scene.ClearForLoad();
    ASSERT_EQ(scene.Roots().size(), 1u);
    EXPECT_EQ(scene.Roots()[0]->name, "Keep");
}

// A child's position is scaled, then turned, then moved by its parent: (1, 0) doubles to (2, 0),
// turns 90 degrees to (0, 2), and shifted by (1, 2) lands on (1, 4).
TEST_F(SceneTest, TransformsCompose) {
    auto* p = scene.CreateObject("P");
    p->localPosition = {1, 2, 0};
    p->SetEulerAngles({0, 0, 90});
    p->localScale = {2, 2, 2};
    auto* c = scene.CreateObject("C", p);
    c->localPosition = {1, 0, 0};
    Vec3 w = c->Position();
    EXPECT_NEAR(w.x, 1, 1e-5);
    EXPECT_NEAR(w.y, 4, 1e-5);
    // Takes a world position, so the parent's transform must be undone to store it: here the local
    // position becomes (-1, 0.5).
    c->SetPosition({0, 0, 0});
    EXPECT_NEAR(c->Position().x, 0, 1e-5);
    EXPECT_NEAR(c->Position().y, 0, 1e-5);
    // Positive turns about +z take +x toward +y.
    auto* r = scene.CreateObject("R");
    r->RotateWorld({0, 0, 30});
    r->RotateWorld({0, 0, 60});
    Vec3 right = r->Right();
    EXPECT_NEAR(right.x, 0, 1e-5);
    EXPECT_NEAR(right.y, 1, 1e-5);
    EXPECT_NEAR(r->EulerAngles().z, 90, 1e-3);
    auto* o = scene.CreateObject("O");
    o->localPosition = {2, 0, 0};
    // A turn about -z runs clockwise, taking (2, 0) to (0, -2). The object's own rotation turns
    // too, and -90 degrees is reported as 270.
    o->RotateAround({0, 0, 0}, {0, 0, -1}, 90);
    EXPECT_NEAR(o->Position().x, 0, 1e-5);
    EXPECT_NEAR(o->Position().y, -2, 1e-5);
    EXPECT_NEAR(o->EulerAngles().z, 270, 1e-3);
}

// The holder sits on the root and refers by name to a child listed after it, so references can be
// resolved only once the whole tree is built. The same name "Child" yields the object or its
// Recorder, depending on the handle's type.
TEST_F(SceneTest, TemplateFromJsonWithReferences) {
    struct Holder : Component {
        Ref<SceneObject> target;
        Ref<Recorder> rec;
        float speed = 0;
        void Serialize(FieldReader& r) override {
            r.Field("target", target);
            r.Field("rec", rec);
            r.Field("speed", speed);
        }
    };
    ComponentRegistry::AddType<Holder>("TestHolder");
    auto j = nlohmann::json::parse(R"({"name":"T","components":[{"type":"TestHolder","speed":3.5,
        "target":{"ref":"Child"},"rec":{"ref":"Child"}}],
        "children":[{"name":"Child","position":[1,2,3],"components":[{"type":"Recorder","label":"kid"}]}]})");
    auto* parent = scene.CreateObject("Parent");
    parent->localPosition = {10, 0, 0};
    auto* o = Resources::InstantiateJson(j, "test.json", parent);
    ASSERT_NE(o, nullptr);
    auto* h = o->GetComponent<Holder>();
    ASSERT_NE(h, nullptr);
    EXPECT_FLOAT_EQ(h->speed, 3.5f);
    EXPECT_EQ(h->target.get(), o->Find("Child"));
    EXPECT_EQ(h->rec->tagName, "kid");
    EXPECT_NEAR(o->Find("Child")->Position().x, 11, 1e-5) << "local placement kept under the parent";
    // Awake ran after the fields were read.
    EXPECT_EQ(log, (std::vector<std::string>{"kid:Awake", "kid:OnEnable"}));
}

// With Look::Root the component must be on the copy's root; with Look::Subtree it may be anywhere
// below, inactive parts included. If it isn't found, the copy is removed again and both results
// are null.
TEST_F(SceneTest, InstantiateWithGivesTheCopyAndItsComponentOrRefusesTheCopy) {
    struct Case {
        const char* name;
        const char* json;
        Look look;
        const char* holder;  // name of the object carrying the Recorder found, "" for none
        const char* logged;  // a line that must be logged, "" for none
    } cases[] = {
        {"on the root", R"({"name":"T","components":[{"type":"Recorder"}]})", Look::Root, "T(Clone)", ""},
        {"only below, root asked", R"({"name":"T","children":[{"name":"C","components":[{"type":"Recorder"}]}]})",
         Look::Root, "", R"(Recorder "Owner": template "Prefab/Test" has no Recorder)"},
        {"below, in an inactive part",
         R"({"name":"T","children":[{"name":"C","active":false,"components":[{"type":"Recorder"}]}]})", Look::Subtree,
         "C", ""},
        {"none anywhere", R"({"name":"T","children":[{"name":"C"}]})", Look::Subtree, "", "has no Recorder"},
        {"broken template", R"({"name":"T","bogus":1})", Look::Root, "", "bogus: unknown key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject* owner = scene.CreateObject("Owner");
        // This component is the one asking, and the refusal line names it and its object. It sits
        // on the parent, outside the copy, so it must not be mistaken for the Recorder wanted.
        const Component& by = *owner->AddComponent<Recorder>();
        Template t{"Prefab/Test", "Test.json", nlohmann::json::parse(c.json)};
        LogCapture cap;
        auto [obj, rec] = Resources::InstantiateWith<Recorder>(t, owner, by, c.look);
        if (*c.holder) {
            ASSERT_NE(rec, nullptr);
            EXPECT_EQ(obj, owner->GetChild(0)) << "the copy's root, under the parent";
            EXPECT_EQ(rec->Obj().name, c.holder);
            EXPECT_EQ(obj->name, "T(Clone)");
        } else {
            EXPECT_EQ(obj, nullptr);
            EXPECT_EQ(rec, nullptr);
            EXPECT_EQ(owner->ChildCount(), 0) << "no copy without its component is left";
        }
        if (*c.logged)
            EXPECT_TRUE(cap.Contains(c.logged)) << (cap.Lines().empty() ? "" : cap.Lines().back());
        else
            EXPECT_TRUE(cap.Lines().empty());
        // Leaves the next case a fresh scene, with the copy going down along with its parent.
        scene.DestroyImmediate(owner);
    }
}

// Each broken template must return null with an error holding both the file name and the needle.
// No parent is passed, so any leftover object would show up among the scene's roots.
TEST_F(SceneTest, MalformedTemplatesNameFileAndField) {
    struct Case {
        const char* json;
        const char* needle;
    } cases[] = {
        {R"({"components":[{"type":"NoSuchThing"}]})", "unknown component type"},
        {R"({"components":[{"type":"Recorder","label":3}]})", "label: expected a string"},
        {R"({"components":[{"type":"Recorder","bogus":1}]})", "bogus: unknown field"},
        {R"({"position":"x"})", "position: expected"},
        {R"({"children":[{"wat":1}]})", "wat: unknown key"},
        // A button binding is looked up at load, not when first pressed.
        {R"({"components":[{"type":"Button","onClick":"Recorder.Go"}]})",
         "(Button).onClick: \"Recorder.Go\": Recorder has no method \"Go\""},
        {R"({"components":[{"type":"Button","onClick":"Recordr.Go"}]})", "no component type \"Recordr\""},
        {R"({"components":[{"type":"Button","onClick":"Go"}]})", "expected \"Component.Method\""},
    };
    for (auto& c : cases) {
        std::string err;
        auto* o = Resources::InstantiateJson(nlohmann::json::parse(c.json), "bad.json", nullptr, &err);
        EXPECT_EQ(o, nullptr) << c.json;
        EXPECT_NE(err.find("bad.json"), std::string::npos) << err;
        EXPECT_NE(err.find(c.needle), std::string::npos) << err;
    }
    EXPECT_TRUE(log.empty()) << "nothing of a broken template wakes";
    EXPECT_TRUE(scene.Roots().empty()) << "no half-built objects left";
}

// Small files that would make a tree too deep to copy, or a million objects.
TEST_F(SceneTest, TemplatesTooDeepOrTooManyAreRefusedInOneLine) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // files.
    const fs::path root = fs::temp_directory_path() / ("td_templates_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Prefab");
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(root / "Prefab" / (name + ".json"), std::ios::binary) << text;
    };
    const size_t deep = 150000;
    write("Deep", R"({"components": [{"type": "Recorder", "label": )" + std::string(deep, '[') +
                      std::string(deep, ']') + "}]}");
    // Each file holds two copies of the next, so the count doubles per level: Twice20 would appear
    // 2^19 = 524288 times, and the whole tree would have 2^20 - 1 = 1048575 objects from twenty
    // tiny files.
    for (int i = 1; i < 20; ++i) {
        const std::string next = "{\"template\": \"Prefab/Twice" + std::to_string(i + 1) + "\"}";
        write("Twice" + std::to_string(i), "{\"children\": [" + next + ", " + next + "]}");
    }
    write("Twice20", R"({"name": "Leaf"})");
    Resources::SetRoot(root);
    struct Case {
        const char* path;
        const char* line;
    } cases[] = {
        {"Prefab/Deep", "Prefab/Deep.json: nested deeper than 128 at line 1, column "},
        {"Prefab/Twice1", "more than 20000 objects in one copy"},
    };
    for (const Case& c : cases) {
        LogCapture cap;
        EXPECT_EQ(Resources::Instantiate(c.path), nullptr) << c.path;
        // Exactly one line is allowed: a refusal repeated at each level on the way out would flood
        // the log. It must also hold before the first line is read.
        ASSERT_EQ(cap.Lines().size(), 1u) << c.path;
        EXPECT_NE(cap.Lines()[0].find(c.line), std::string::npos) << cap.Lines()[0];
        EXPECT_TRUE(scene.Roots().empty()) << "no half-built objects left";
    }
    // The root is shared by the whole process, so later tests need the real resources back.
    Resources::SetRoot(TD_SOURCE_RESOURCES);
    fs::remove_all(root);
}

TEST_F(SceneTest, OneCopyMakesAtMostTwentyThousandObjects) {
    // The two sizes straddle the limit: 19999 children plus the parent make exactly 20000 and
    // pass, while 20000 children make 20001 and are refused.
    for (const size_t children : {size_t{19999}, size_t{20000}}) {
        nlohmann::json j = {{"name", "Crowd"}, {"children", nlohmann::json::array()}};
        for (size_t i = 0; i < children; ++i) j["children"].push_back(nlohmann::json::object());
        std::string err;
        SceneObject* o = Resources::InstantiateJson(j, "crowd.json", nullptr, &err);
        if (children + 1 <= 20000) {  // the crowd's own object counts too
            ASSERT_NE(o, nullptr) << err;
            EXPECT_EQ(o->Children().size(), children);
            scene.DestroyImmediate(o);
        } else {
            EXPECT_EQ(o, nullptr);
            EXPECT_NE(err.find("crowd.json"), std::string::npos) << err;
            EXPECT_NE(err.find("more than 20000 objects"), std::string::npos) << err;
        }
    }
    EXPECT_TRUE(scene.Roots().empty());
}
