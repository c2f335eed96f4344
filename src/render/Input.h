#pragma once
// Window input for the play screen: the mouse or a finger drives the main joystick as a floating
// stick that appears where the press lands (unless the press lands on a button, which is clicked
// when released over it); WASD and the arrow keys push the same joystick; Esc pauses, a second Esc
// asks to quit (Space or P resumes); F12 asks for a screenshot.
//
// Positions given to the joystick are in drawable pixels with y up (SDL counts y down; it is
// flipped here).
#include "engine/core/Ref.h"

#include <glm/glm.hpp>

union SDL_Event;

namespace chiefdom {

class World;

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
    void SetPaused(bool p) { paused_ = p; }
    bool quitRequested() const { return quit_; }
    void RequestQuit() { quit_ = true; }
    // True once per F12 press.
    bool TakeScreenshotRequest();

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
    bool paused_ = false, quit_ = false, screenshot_ = false;
    // The button the press landed on (none: index 0).
    ObjectId pressedButton_;
    glm::vec2 pressPos_{0.0f};
};

} // namespace chiefdom
