/*
 * Feeds hand-made SDL events to WindowInput and checks what comes out: the shared joystick, clicks
 * on a UI button, and the pause, quit, sound and screenshot requests. The fixture builds a small
 * canvas, and Send passes each event on together with that world. Key tests also call Update
 * before they read the stick. SDL counts y downwards and the game's screen upwards, so most
 * expected positions are flipped. The joystick and the screen size are global state, which the
 * fixture resets around each test.
 */
#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/platform/Joystick.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"
#include "render/Input.h"

#include <SDL.h>
#include <gtest/gtest.h>

using namespace chiefdom;

namespace {

// Motion and button events use different members of the SDL_Event union, so the coordinates must
// go into the one that the type selects.
SDL_Event Mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
    }
    return e;
}

// Sets the scancode, the physical key, and leaves the symbol and the repeat flag at zero.
SDL_Event Key(Uint32 type, SDL_Scancode code) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = code;
    return e;
}

// 540 x 960 screen; an overlay canvas (1080 x 1920 units at scale 0.5) with a button of 200 x 200
// units in the top-left corner (screen x 0..100, y 860..960), a visible panel in the top-right
// corner and an invisible full-screen touch area under everything.
class WindowInputTest : public testing::Test {
protected:
    void SetUp() override {
        // Kept so that TearDown can give the global size back to whatever test runs next.
        oldW_ = Device::ScreenWidth();
        oldH_ = Device::ScreenHeight();
        Device::SetScreenSize(540, 960);
        MainJoystick().SetTouched(false);
        // Window and drawable have the same size here, so one SDL point is one pixel.
        input.SetScreen(540, 960, 540, 960);

        GameObject& c = world.CreateGameObject("Canvas", nullptr, false);
        c.AddComponent<Canvas>().renderMode = RenderMode::ScreenSpaceOverlay;
        c.AddComponent<CanvasScaler>();
        // The canvas is switched on only after its components and render mode are in place.
        c.SetActive(true);
        Place(c.transform(), "TouchArea", {0, 0}, {1, 1}, {0, 0}).color = Color::Clear();
        Image& b = Place(c.transform(), "Button", {0, 1}, {0, 1}, {200, 200});
        button = &b.gameObject().AddComponent<Button>();
        button->onClick.AddListener([this] { ++clicks; });
        Place(c.transform(), "Panel", {1, 1}, {1, 1}, {200, 200}).color = {0, 0, 0, 0.6f};
        RefreshUI(world);
    }
    void TearDown() override {
        MainJoystick().SetTouched(false);
        Device::SetScreenSize(oldW_, oldH_);
    }
    // Equal anchors give a box of the fixed size; different ones stretch it over the anchor span,
    // and the size is ignored. Using the anchor as pivot makes a corner box grow inwards: 200
    // units at {1, 1} cover x 440 to 540 and y 860 to 960 on screen.
    Image& Place(Transform& parent, const std::string& name, Vector2 aMin, Vector2 aMax, Vector2 size) {
        GameObject& g = world.CreateGameObject(name, &parent);
        auto& rt = g.AddComponent<RectTransform>();
        rt.SetAnchors(aMin, aMax);
        rt.SetPivot(aMin);
        rt.SetSizeDelta(aMin == aMax ? size : Vector2(0.0f));
        rt.SetAnchoredPosition({0, 0});
        return g.AddComponent<Image>();
    }
    void Send(const SDL_Event& e) { input.Handle(e, &world); }

    World world;
    WindowInput input;
    Button* button = nullptr;
    int clicks = 0;
    int oldW_ = 0, oldH_ = 0;
};

TEST_F(WindowInputTest, APressOnThePlayAreaFloatsTheStickWithYUp) {
    const float r = MainJoystick().Radius();
    Send(Mouse(SDL_MOUSEBUTTONDOWN, 270, 700)); // screen (270, 260)
    EXPECT_TRUE(MainJoystick().IsTouched());
    // SDL's y of 700 becomes 960 - 700 = 260.
    EXPECT_EQ(MainJoystick().PressPosition(), glm::vec2(270, 260));
    Send(Mouse(SDL_MOUSEMOTION, 270, 700 - static_cast<int>(2 * r))); // up the screen, past a full push
    EXPECT_NEAR(MainJoystick().Direction().x, 0.0f, 1e-4f);
    EXPECT_NEAR(MainJoystick().Direction().y, 1.0f, 1e-4f);
    WindowInput::Stick s = input.stick();
    EXPECT_TRUE(s.visible);
    EXPECT_EQ(s.centre, glm::vec2(270, 260));
    // The pointer went 2r up, but the knob stops one radius from the centre, just as the direction
    // stops at length 1.
    EXPECT_NEAR(s.knob.y, 260 + r, 1e-3f);
    Send(Mouse(SDL_MOUSEBUTTONUP, 270, 700 - static_cast<int>(2 * r)));
    EXPECT_FALSE(MainJoystick().IsTouched());
    EXPECT_EQ(MainJoystick().Direction(), glm::vec2(0.0f));
    EXPECT_FALSE(input.stick().visible);
    EXPECT_EQ(clicks, 0);
}

TEST_F(WindowInputTest, ButtonsClickOnReleaseOverThemAndNeverMoveTheStick) {
    Send(Mouse(SDL_MOUSEBUTTONDOWN, 50, 50));
    EXPECT_FALSE(MainJoystick().IsTouched());
    Send(Mouse(SDL_MOUSEMOTION, 60, 40));
    // Screen (60, 920) is still inside the button, so a small movement between press and release
    // does not spoil the click.
    Send(Mouse(SDL_MOUSEBUTTONUP, 60, 40));
    EXPECT_EQ(clicks, 1);

    // Sliding off the button before letting go cancels the click.
    Send(Mouse(SDL_MOUSEBUTTONDOWN, 50, 50));
    Send(Mouse(SDL_MOUSEBUTTONUP, 300, 500));
    EXPECT_EQ(clicks, 1);

    // A button that became inert since the press is not clicked.
    Send(Mouse(SDL_MOUSEBUTTONDOWN, 50, 50));
    // The press was valid, so this shows that the button's state counts at the release too.
    button->interactable = false;
    Send(Mouse(SDL_MOUSEBUTTONUP, 50, 50));
    EXPECT_EQ(clicks, 1);
}

TEST_F(WindowInputTest, VisiblePanelsKeepThePressButInvisibleTouchAreasDoNot) {
    // Screen (500, 930) lies in the panel's corner. The panel has no button; being visible is
    // enough to keep the press from the stick.
    Send(Mouse(SDL_MOUSEBUTTONDOWN, 500, 30)); // on the dark panel
    EXPECT_FALSE(MainJoystick().IsTouched());
    Send(Mouse(SDL_MOUSEBUTTONUP, 500, 30));
    Send(Mouse(SDL_MOUSEBUTTONDOWN, 270, 480)); // only the clear touch area here
    EXPECT_TRUE(MainJoystick().IsTouched());
    Send(Mouse(SDL_MOUSEBUTTONUP, 270, 480));
}

TEST_F(WindowInputTest, KeysPushTheSameStickAndLetGoWhenReleased) {
    struct Case {
        std::vector<SDL_Scancode> keys;
        glm::vec2 direction;
    };
    // One over the square root of two: a diagonal push has length 1, the same as a straight one.
    const float d = 0.70710678f;
    const Case cases[] = {
        {{SDL_SCANCODE_W}, {0, 1}},
        {{SDL_SCANCODE_DOWN}, {0, -1}},
        {{SDL_SCANCODE_A}, {-1, 0}},
        {{SDL_SCANCODE_W, SDL_SCANCODE_D}, {d, d}},
        {{SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT}, {0, 0}}, // they cancel: the stick is let go
    };
    for (const Case& c : cases) {
        for (SDL_Scancode k : c.keys) Send(Key(SDL_KEYDOWN, k));
        // Update comes after all keys of the case are down, so a pair is judged as one combined
        // push.
        input.Update();
        bool moving = c.direction != glm::vec2(0.0f);
        EXPECT_EQ(MainJoystick().IsTouched(), moving);
        EXPECT_NEAR(MainJoystick().Direction().x, c.direction.x, 1e-4f);
        EXPECT_NEAR(MainJoystick().Direction().y, c.direction.y, 1e-4f);
        for (SDL_Scancode k : c.keys) Send(Key(SDL_KEYUP, k));
        input.Update();
        EXPECT_FALSE(MainJoystick().IsTouched());
    }
}

TEST_F(WindowInputTest, EscPausesThenQuitsSpaceResumesAndF12AsksForOneShot) {
    // Starts with the stick held, so that pausing has something to let go of.
    Send(Mouse(SDL_MOUSEBUTTONDOWN, 270, 480));
    ASSERT_TRUE(MainJoystick().IsTouched());
    Send(Key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE));
    EXPECT_TRUE(input.paused());
    EXPECT_FALSE(input.quitRequested());
    EXPECT_FALSE(MainJoystick().IsTouched()); // pausing lets go of the stick
    Send(Key(SDL_KEYDOWN, SDL_SCANCODE_W));
    input.Update();
    EXPECT_FALSE(MainJoystick().IsTouched()); // nor do keys move it while paused
    // Released during the pause, so no key is still held when Space resumes play.
    Send(Key(SDL_KEYUP, SDL_SCANCODE_W));
    Send(Key(SDL_KEYDOWN, SDL_SCANCODE_SPACE));
    EXPECT_FALSE(input.paused());
    // Resuming starts the sequence afresh: the earlier Esc does not count, and it takes one to
    // pause and another to quit.
    Send(Key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE));
    Send(Key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE));
    EXPECT_TRUE(input.quitRequested());

    EXPECT_FALSE(input.TakeScreenshotRequest());
    Send(Key(SDL_KEYDOWN, SDL_SCANCODE_F12));
    EXPECT_TRUE(input.TakeScreenshotRequest());
    // Taking the request clears it, so one key press yields one picture.
    EXPECT_FALSE(input.TakeScreenshotRequest());
}

TEST(WindowInputScreen, HighDensityWindowsMapPointsToDrawablePixels) {
    WindowInput input;
    input.SetScreen(1080, 1920, 540, 960);
    // The scale is 1080 / 540 = 2, so the point becomes (200, 200) from the top, and 1920 - 200 =
    // 1720 from the bottom.
    EXPECT_EQ(input.ToScreen(100, 100), glm::vec2(200, 1720));
    EXPECT_EQ(input.ToScreen(0, 960), glm::vec2(0, 0));
}

} // namespace

namespace {

// SDL coordinates (y down) of a box's middle on the 540 x 960 screen.
std::pair<int, int> Middle(const PauseLayout::Box& b) {
    // Layout boxes have y upwards, so the middle is flipped back for SDL; a middle at y 890 is
    // sent as 70. Dropping the fraction moves the point by less than a pixel.
    const glm::vec2 m = (b.min + b.max) * 0.5f;
    return {static_cast<int>(m.x), 960 - static_cast<int>(m.y)};
}

TEST_F(WindowInputTest, ThePauseScreenIsWorkedByTouch) {
    const PauseLayout l = PauseLayout::For(540, 960);
    auto tap = [&](const PauseLayout::Box& b) {
        auto [x, y] = Middle(b);
        Send(Mouse(SDL_MOUSEBUTTONDOWN, x, y));
        Send(Mouse(SDL_MOUSEBUTTONUP, x, y));
    };
    // Where the window shows no pause button, its place is play area like any other.
    tap(l.pause);
    EXPECT_FALSE(input.paused());
    // From here on the same tap pauses, so the button's place is only special while the window
    // says that it is shown.
    input.SetPauseButton(true);
    tap(l.pause);
    EXPECT_TRUE(input.paused());
    EXPECT_FALSE(MainJoystick().IsTouched()) << "the button press moved the stick";
    // Sound switches without leaving the pause; a press that slides off a button does nothing.
    tap(l.sound);
    EXPECT_TRUE(input.TakeMuteToggle());
    EXPECT_FALSE(input.TakeMuteToggle());
    auto [rx, ry] = Middle(l.resume);
    Send(Mouse(SDL_MOUSEBUTTONDOWN, rx, ry));
    // SDL's y of 900 is 60 above the bottom edge, away from the resume button, so the game must
    // stay paused.
    Send(Mouse(SDL_MOUSEBUTTONUP, rx, 900));
    EXPECT_TRUE(input.paused());
    tap(l.resume);
    EXPECT_FALSE(input.paused());
    // Resume has closed the pause screen, so it is opened again to reach its quit button.
    tap(l.pause);
    tap(l.quit);
    EXPECT_TRUE(input.quitRequested());
    // The three buttons are a thumb's size and do not overlap.
    for (const PauseLayout::Box* b : {&l.resume, &l.sound, &l.quit}) EXPECT_GE(b->max.y - b->min.y, 60.0f);
    // With y upwards this puts resume on top, then sound, then quit; the strict comparison demands
    // a gap between them.
    EXPECT_LT(l.sound.max.y, l.resume.min.y);
    EXPECT_LT(l.quit.max.y, l.sound.min.y);
}

TEST_F(WindowInputTest, MSwitchesTheSound) {
    Send(Key(SDL_KEYDOWN, SDL_SCANCODE_M));
    Send(Key(SDL_KEYUP, SDL_SCANCODE_M));
    // The toggle is a request that reading consumes, not the sound's current state.
    EXPECT_TRUE(input.TakeMuteToggle());
    EXPECT_FALSE(input.TakeMuteToggle());
}

} // namespace
