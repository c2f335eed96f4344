#pragma once
// Window input for the play screen: the mouse or a finger drives the main joystick as a floating
// stick that appears where the press lands (unless the press lands on a button, which is clicked
// when released over it); WASD and the arrow keys push the same joystick; Esc or the pause button at
// the top pauses, and the pause screen's buttons resume, switch the sound or quit (a second Esc quits,
// Space or P resumes); M switches the sound; F12 asks for a screenshot.
//
// Positions given to the joystick are in drawable pixels with y up (SDL counts y down; it is
// flipped here).
#include "engine/core/Ref.h"

#include <glm/glm.hpp>

union SDL_Event;

namespace chiefdom {

class World;

// Where the window's own buttons sit, in drawable pixels with y up (the renderer draws them here and
// the input hit-tests the same boxes).
struct PauseLayout {
    struct Box {
        glm::vec2 min{0.0f}, max{0.0f};
        bool Contains(glm::vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    };
    Box pause;  // the small pause button at the top, between the counters
    Box resume, sound, quit;
    float unit = 1.0f; // pixels per unit of the 540-wide layout
    static PauseLayout For(int width, int height);
};

class WindowInput {
public:
    // Drawable size in pixels and the window's size in SDL coordinates (they differ on HiDPI screens).
    void SetScreen(int drawableWidth, int drawableHeight, int windowWidth, int windowHeight);

    // Feeds one SDL event. `world` is used to hit-test the interface; may be null.
    void Handle(const SDL_Event& event, World* world);
    // Once per frame after the events: applies the keyboard stick.
    void Update();

    // The floating stick to draw: centre and knob in drawable pixels (y up), ring radius.
    struct Stick {
        bool visible = false;
        glm::vec2 centre{0.0f};
        glm::vec2 knob{0.0f};
        float radius = 0.0f;
    };
    Stick stick() const;

    bool paused() const { return paused_; }
    // Whether the pause button at the top takes presses (it does where the window draws it).
    void SetPauseButton(bool shown) { pauseButton_ = shown; }
    void SetPaused(bool p) { paused_ = p; }
    bool quitRequested() const { return quit_; }
    void RequestQuit() { quit_ = true; }
    // True once per F12 press.
    bool TakeScreenshotRequest();
    // True once per press of M or of the pause screen's sound button.
    bool TakeMuteToggle();

    // The pointer in drawable pixels, y up.
    glm::vec2 ToScreen(int sdlX, int sdlY) const;

private:
    void Press(glm::vec2 p, World* world);
    void Drag(glm::vec2 p);
    void Release(glm::vec2 p, World* world);

    int drawW_ = 540, drawH_ = 960, winW_ = 540, winH_ = 960;
    bool pointerStick_ = false;  // the stick follows the pointer
    bool pointerDown_ = false;
    bool keyStick_ = false;      // the keyboard pushed the stick last frame
    bool up_ = false, down_ = false, left_ = false, right_ = false;
    bool paused_ = false, quit_ = false, screenshot_ = false, muteToggle_ = false;
    // The window's own button the press landed on: 0 none, 1 pause, 2 resume, 3 sound, 4 quit.
    int pressedOwn_ = 0;
    bool pauseButton_ = false;
    int OwnButtonAt(glm::vec2 p) const;
    void Pause();
    // The button the press landed on (none: index 0).
    ObjectId pressedButton_;
    glm::vec2 pressPos_{0.0f};
};

} // namespace chiefdom
