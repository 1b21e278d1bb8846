/*
 * Plays sounds from the resources folder through an AudioManager in a headless scene and checks
 * which of them play, pause or end, and when. The silent back end moves when the fixture's frame
 * handler updates it, so a number of steps stands for a known stretch of time. PlayNewSound is not
 * told which audio system to use, so the fixture makes its own one current before the camera and
 * manager are created. Each scenario is a lambda that drives the fixture and records snapshots of
 * named sounds, which one shared test body compares with the expected list.
 */
#include "sounds/audio_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "base/log.h"
#include "draw/camera.h"
#include "files/resources.h"
#include "scene/scene.h"
#include "sounds/sound.h"

namespace td {
namespace {

// "playing", "paused" (has a source, not playing) or "finished" (no source).
std::string StateOf(const std::shared_ptr<Sound>& s) {
    // Whether the sound still has a source is what separates finished from paused, so this is
    // asked before playing().
    if (!s->source) return "finished";
    return s->playing() ? "playing" : "paused";
}

// A headless scene whose main camera carries the manager; the silent audio
// back end advances with the frame clock, before the manager's Update.
class AudioManagerTest : public ::testing::Test {
public:
    void SetUp() override {
        Resources::SetRoot(TD_SOURCE_RESOURCES);
        AudioSystem::SetCurrent(&audio);
        SceneObject* cam = scene.CreateObject("Main Camera");
        cam->tag = "MainCamera";
        cam->AddComponent<Camera>();
        manager = cam->AddComponent<AudioManager>();
        // The handler reads deltaTime when the event fires, so the audio moves by exactly the step
        // the scene is taking.
        scene.onFrameBegin += [this] { audio.Update(scene.time().deltaTime); };
    }
    // Runs before the members are destroyed, so the current pointer is cleared while the system it
    // names still exists.
    void TearDown() override { AudioSystem::SetCurrent(nullptr); }

    // EXPECT is used because a fatal ASSERT returns without a value and would not compile in a
    // function that returns one.
    std::shared_ptr<Sound> Play(const std::string& name, bool loop, bool interrupts) {
        auto s = manager->PlayNewSound(name, loop, interrupts);
        EXPECT_TRUE(s) << name;
        return s;
    }
    // Declared before scene and so destroyed after it; the frame handler and the scene's sounds
    // never outlive the system they use.
    AudioSystem audio{AudioBackend::Silent};
    Scene scene;
    AudioManager* manager = nullptr;
};

TEST_F(AudioManagerTest, ShortSoundIsFinishedByTheFirstFrameAtItsEnd) {
    int calls = 0;
    auto s = manager->PlayNewSound("PathSelected", false, false, [&](Sound&) { ++calls; });
    ASSERT_TRUE(s);
    const double length = s->clip->Length();
    // The first frame n with n / 60 >= length: a clip of 0.21 s gives 12.6 and so frame 13. The
    // small subtraction absorbs rounding noise, since a product of 6.0000000001 would otherwise
    // round up to 7.
    const int endFrame = static_cast<int>(std::ceil(length * 60.0 - 1e-9));
    for (int frame = 1; frame < endFrame; ++frame) {
        scene.Step();
        ASSERT_TRUE(manager->IsRegistered(s.get())) << "frame " << frame;
        ASSERT_LT(s->progress(), 1.f);
    }
    scene.Step();  // the frame in which the source reaches its end
    EXPECT_FALSE(manager->IsRegistered(s.get()));
    EXPECT_EQ(s->source, nullptr);
    EXPECT_EQ(s->progress(), 0.f);
    EXPECT_EQ(calls, 1);
    // Half a second more shows that the finish callback does not fire a second time.
    scene.RunFrames(30);
    EXPECT_EQ(calls, 1);
}

// Each row drives the manager through a scenario and lists the expected
// state of every sound after each step.
struct Scenario {
    // Becomes the test's name suffix through the generator at the end of the suite, so it must be
    // unique and made of letters and digits.
    const char* name;
    // Receives the fixture itself. The lambdas are not members of it, which is why the fixture's
    // helpers and fields have to be public.
    std::function<void(AudioManagerTest&, std::map<std::string, std::shared_ptr<Sound>>&,
                       std::vector<std::string>& observed)>
        run;
    std::vector<std::string> expected;
};

class AudioScenarios : public AudioManagerTest, public ::testing::WithParamInterface<Scenario> {};

// The map iterates in key order, so the text does not depend on the order in which sounds were
// started: B played before A still gives "A:playing B:paused".
std::string Snapshot(const std::map<std::string, std::shared_ptr<Sound>>& s,
                     const std::function<std::string(const std::shared_ptr<Sound>&)>& state) {
    std::string out;
    for (auto& [k, v] : s) out += (out.empty() ? "" : " ") + k + ":" + state(v);
    return out;
}

TEST_P(AudioScenarios, Run) {
    std::map<std::string, std::shared_ptr<Sound>> sounds;
    std::vector<std::string> observed;
    GetParam().run(*this, sounds, observed);
    // Comparing whole vectors also fails when a scenario records too few or too many snapshots.
    EXPECT_EQ(observed, GetParam().expected);
}

// Relies on the lambda parameters being called s and observed, so a new scenario must keep those
// names.
#define SNAP observed.push_back(Snapshot(s, StateOf))

INSTANTIATE_TEST_SUITE_P(
    Interruptions, AudioScenarios,
    ::testing::Values(Scenario{"NestedInterruptions",
                               [](AudioManagerTest& t, auto& s, auto& observed) {
                                   s["B"] = t.Play("loop", true, false);
                                   s["A"] = t.Play("finish", false, true);
                                   SNAP;
                                   // C interrupts while A is itself an interrupter, so B is now
                                   // held back through A and A through C.
                                   s["C"] = t.Play("PlaceChecked", false, true);
                                   SNAP;
                                   // Sixty frames are one second, enough for C to end while A,
                                   // resumed for about 0.4 s, is still playing. B has to stay
                                   // paused, because its own interrupter A has not ended.
                                   t.scene.RunFrames(60);  // C (0.6 s) ends by itself
                                   SNAP;
                                   s["A"]->Finish();
                                   SNAP;
                               },
                               {"A:playing B:paused", "A:paused B:paused C:playing", "A:playing B:paused C:finished",
                                "A:finished B:playing C:finished"}},
                      Scenario{"FinishedRememberedSoundStaysSilent",
                               [](AudioManagerTest& t, auto& s, auto& observed) {
                                   s["B"] = t.Play("loop", true, false);
                                   s["A"] = t.Play("finish", false, true);
                                   // B ends while A still remembers it as a sound to resume.
                                   // Finishing A must then skip B rather than bring it back.
                                   s["B"]->Finish();
                                   SNAP;
                                   s["A"]->Finish();
                                   SNAP;
                                   observed.push_back(t.manager->sounds.empty() ? "registry empty"
                                                                                : "registry holds sounds");
                               },
                               {"A:playing B:finished", "A:finished B:finished", "registry empty"}},
                      Scenario{"PausingAnInterrupterResumesTheOthers",
                               [](AudioManagerTest& t, auto& s, auto& observed) {
                                   s["B"] = t.Play("loop", true, false);
                                   // D does not interrupt, so it joins B instead of pausing it,
                                   // and A later has two sounds to pause and resume.
                                   s["D"] = t.Play("finish", false, false);
                                   s["A"] = t.Play("start", false, true);
                                   SNAP;
                                   s["A"]->playing(false);
                                   SNAP;
                                   s["A"]->playing(true);  // pauses them again
                                   SNAP;
                               },
                               {"A:playing B:paused D:paused", "A:paused B:playing D:playing",
                                "A:playing B:paused D:paused"}},
                      Scenario{"PlayingAgainAfterFinishStartsOverWithAFreshSource",
                               [](AudioManagerTest& t, auto& s, auto& observed) {
                                   s["A"] = t.Play("finish", false, false);
                                   // Half a second of play moves the progress away from 0, so the
                                   // 0 expected after the restart cannot be left over from a sound
                                   // that never moved.
                                   t.scene.RunFrames(30);
                                   s["A"]->Finish();
                                   SNAP;
                                   s["A"]->playing(true);
                                   SNAP;
                                   observed.push_back(t.manager->IsRegistered(s["A"].get()) && s["A"]->progress() == 0.f
                                                          ? "registered at 0"
                                                          : "not restarted");
                               },
                               {"A:finished", "A:playing", "registered at 0"}}),
    [](const ::testing::TestParamInfo<Scenario>& i) { return std::string(i.param.name); });

#undef SNAP

// A finish callback may start a sound while StopAll is still working through the registry. That
// new sound must keep playing and be the one entry left, while the two sounds present at the call
// both finish, in the order they were started.
TEST_F(AudioManagerTest, StopAllLeavesSoundsStartedInsideItsCallbacks) {
    std::vector<std::string> finished;
    std::shared_ptr<Sound> late;
    auto loop = manager->PlayNewSound("loop", true, false, [&](Sound& s) {
        finished.push_back(s.name);
        late = manager->PlayNewSound("finish");
    });
    auto start = manager->PlayNewSound("start", false, false, [&](Sound& s) { finished.push_back(s.name); });
    ASSERT_TRUE(loop && start);
    manager->StopAll();
    // The sounds were requested as "loop" and "start", but their names carry the "Sound/" folder
    // prefix.
    EXPECT_EQ(finished, (std::vector<std::string>{"Sound/loop", "Sound/start"}));
    ASSERT_TRUE(late);
    EXPECT_TRUE(late->playing());
    ASSERT_EQ(manager->sounds.size(), 1u);
    EXPECT_EQ(manager->sounds[0], late);
}

// A failed load gives back null, leaves the registry empty and logs a single line holding both the
// path and a mention of the resources folder.
TEST_F(AudioManagerTest, MissingClipNamesThePathAndRegistersNothing) {
    LogCapture log;
    EXPECT_EQ(manager->PlayNewSound("no_such_sound"), nullptr);
    EXPECT_TRUE(manager->sounds.empty());
    EXPECT_TRUE(log.Contains("Sound/no_such_sound"));
    EXPECT_TRUE(log.Contains("resources folder"));
    EXPECT_EQ(log.Lines().size(), 1u);
}

}  // namespace
}  // namespace td
