// Window events reach the scene's pointer through a frontend; the headless
// frontend takes the events a test pushes, through the same translation.
#include <gtest/gtest.h>

#include <SDL.h>

#include "draw/camera.h"
#include "physics/physics.h"
#include "platform/frontend.h"
#include "scene/input.h"
#include "scene/scene.h"

using namespace td;

namespace {
// Each callback adds one word and a space to a single string, so a test compares both the order
// and the number of calls in one go.
struct PointerLog : Component {
    std::string log;
    void OnPointerEnter() override { log += "enter "; }
    void OnPointerExit() override { log += "exit "; }
    void OnPointerDown() override { log += "down "; }
    void OnPointerUp() override { log += "up "; }
};

struct FrontendScene : ::testing::Test {
    Scene scene;
    HeadlessFrontend frontend;
    PointerLog* target = nullptr;
    Vec2 onTarget{0, 0};
    void SetUp() override {
        frontend.Open(540, 960, false);
        auto* c = scene.CreateObject("Main Camera");
        c->tag = "MainCamera";
        c->localPosition = {0, 0, -10};
        Camera* cam = c->AddComponent<Camera>();
        auto* box = scene.CreateObject("Box");
        box->AddComponent<BoxCollider>()->size = {2, 2, 1};
        target = box->AddComponent<PointerLog>();
        // The screen point of the world origin, found through the camera itself, so that events
        // aimed here hit the box whatever the size of the view.
        onTarget = cam->WorldToScreenPoint({0, 0, 0});
        scene.Step();
    }
    void Frame(std::initializer_list<SDL_Event> events) {
        for (const SDL_Event& e : events) frontend.Push(e);
        // An ASSERT in a helper returns from the helper and not from the test, so on failure the
        // step is skipped and the test goes on.
        ASSERT_TRUE(frontend.Poll(scene.input()));
        scene.Step();
    }
    SDL_Event Motion(Vec2 p) const {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = static_cast<int>(p.x);
        e.motion.y = static_cast<int>(p.y);
        return e;
    }
    SDL_Event Button(bool down) const {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = static_cast<int>(onTarget.x);
        e.button.y = static_cast<int>(onTarget.y);
        return e;
    }
    static SDL_Event Window(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        return e;
    }
};
}  // namespace

TEST_F(FrontendScene, HoverClearsWhenThePointerLeavesTheWindow) {
    Frame({Motion(onTarget)});
    EXPECT_EQ(target->log, "enter ");
    Frame({Window(SDL_WINDOWEVENT_LEAVE)});
    EXPECT_EQ(target->log, "enter exit ");
    EXPECT_FALSE(scene.input().pointer.present);
    Frame({Motion(onTarget)});
    EXPECT_EQ(target->log, "enter exit enter ");
}

TEST_F(FrontendScene, AQuickClickBetweenTwoFramesStillPressesForOneFrame) {
    // Press and release arrive in one poll, so the button is already up when it ends. The press
    // still has to show for this frame, and the release comes in the next one, which pushes
    // nothing.
    Frame({Button(true), Button(false)});
    EXPECT_EQ(target->log, "enter down ");
    Frame({});
    EXPECT_EQ(target->log, "enter down up ");
}

TEST_F(FrontendScene, QuitAndEscapeAskToStop) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_Event esc{};
    esc.type = SDL_KEYDOWN;
    esc.key.keysym.sym = SDLK_ESCAPE;
    // One event per poll, so each must ask to stop on its own. The last poll, with nothing queued,
    // must say go on: the request does not stick.
    for (const SDL_Event& e : {quit, esc}) {
        frontend.Push(e);
        EXPECT_FALSE(frontend.Poll(scene.input()));
    }
    EXPECT_TRUE(frontend.Poll(scene.input())) << "nothing queued";
}

TEST_F(FrontendScene, KeysBecomeThisFramesPressesAndTheMouseIsToldApartFromAFinger) {
    SDL_Event tab{};
    tab.type = SDL_KEYDOWN;
    tab.key.keysym.sym = SDLK_TAB;
    tab.key.keysym.mod = KMOD_LSHIFT;
    SDL_Event f{};
    f.type = SDL_KEYDOWN;
    f.key.keysym.sym = SDLK_f;
    Frame({tab, f});
    // The left Shift in Tab's modifiers becomes the first flag; F, sent without modifiers, has
    // both flags false.
    const std::vector<KeyPress> want{{"Tab", true, false}, {"F", false, false}};
    EXPECT_EQ(scene.input().KeysPressed(), want);
    EXPECT_TRUE(scene.input().KeyHeld("F"));
    f.type = SDL_KEYUP;
    Frame({f});
    EXPECT_TRUE(scene.input().KeysPressed().empty());  // one frame each
    EXPECT_FALSE(scene.input().KeyHeld("F"));

    Frame({Motion(onTarget)});
    EXPECT_EQ(scene.input().pointer.kind, PointerKind::Mouse);
    // The same press as the mouse sends except for the device id, so that id alone must turn the
    // kind from Mouse to Touch.
    SDL_Event touch = Button(true);
    touch.button.which = SDL_TOUCH_MOUSEID;  // made by SDL from a finger
    Frame({touch});
    EXPECT_EQ(scene.input().pointer.kind, PointerKind::Touch);
}
