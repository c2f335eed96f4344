/*
 * Routes SDL events to the window's own buttons, the world's interface or the main joystick. A
 * press goes to the first of these that takes it, and pressedOwn_, pressedButton_ or pointerStick_
 * remembers which, so the release can finish the same action. Movement keys only set flags in
 * Handle; Update turns them into a direction and so has to follow the frame's events. Pointer
 * mapping and button boxes both depend on the sizes last given to SetScreen.
 */
#include "render/Input.h"

#include "engine/platform/Joystick.h"
#include "render/UiBridge.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace chiefdom {

void WindowInput::SetScreen(int drawableWidth, int drawableHeight, int windowWidth, int windowHeight) {
    // ToScreen divides by the window size, so a size of zero must not get through.
    drawW_ = std::max(1, drawableWidth);
    drawH_ = std::max(1, drawableHeight);
    winW_ = std::max(1, windowWidth);
    winH_ = std::max(1, windowHeight);
    // A full push is about an eighth of the short side, like a thumb's reach on a phone.
    MainJoystick().SetRadius(std::max(24.0f, 0.125f * static_cast<float>(std::min(drawW_, drawH_))));
}

glm::vec2 WindowInput::ToScreen(int sdlX, int sdlY) const {
    // With a 1080x1920 drawable in a 540x960 window, SDL's (270, 240) becomes (540, 1440).
    float sx = static_cast<float>(drawW_) / static_cast<float>(winW_);
    float sy = static_cast<float>(drawH_) / static_cast<float>(winH_);
    return {static_cast<float>(sdlX) * sx, static_cast<float>(drawH_) - static_cast<float>(sdlY) * sy};
}

PauseLayout PauseLayout::For(int width, int height) {
    PauseLayout l;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // The smaller ratio makes the 540x960 layout fit both ways: 1080x1920 gives 2, and 1920x1080
    // gives 1.125.
    l.unit = std::min(w / 540.0f, h / 960.0f);
    const float u = l.unit;
    // Between the gold and teeth counters, level with them.
    l.pause = {{w * 0.5f - 30.0f * u, h - 84.0f * u}, {w * 0.5f + 30.0f * u, h - 24.0f * u}};
    auto row = [&](float centreY) {
        return Box{{w * 0.5f - 150.0f * u, centreY - 36.0f * u}, {w * 0.5f + 150.0f * u, centreY + 36.0f * u}};
    };
    // Rows are 72 units high with centres 100 apart, which leaves 28 units between them.
    l.resume = row(h * 0.5f);
    l.sound = row(h * 0.5f - 100.0f * u);
    l.quit = row(h * 0.5f - 200.0f * u);
    return l;
}

int WindowInput::OwnButtonAt(glm::vec2 p) const {
    const PauseLayout l = PauseLayout::For(drawW_, drawH_);
    // The pause button and the three pause screen buttons are never live together, so their boxes
    // may overlap.
    if (!paused_) return pauseButton_ && l.pause.Contains(p) ? 1 : 0;
    if (l.resume.Contains(p)) return 2;
    if (l.sound.Contains(p)) return 3;
    if (l.quit.Contains(p)) return 4;
    return 0;
}

void WindowInput::Press(glm::vec2 p, World* world) {
    pointerDown_ = true;
    pressPos_ = p;
    pressedOwn_ = OwnButtonAt(p);
    // While paused, a press that misses the buttons is swallowed here and reaches neither the
    // world nor the joystick.
    if (paused_ || pressedOwn_ != 0) return;
    pressedButton_ = {};
    if (world) {
        UiPointerTarget target = UiPointerAt(*world, p);
        if (target.button.index != 0) {
            pressedButton_ = target.button;
            return;
        }
        if (target.blocked) return; // a panel or popup is under the pointer
    }
    // Without a world there is nothing to hit-test, so the press goes straight to the stick.
    pointerStick_ = true;
    MainJoystick().Press(p);
}

void WindowInput::Drag(glm::vec2 p) {
    if (pointerStick_) MainJoystick().Drag(p);
}

void WindowInput::Release(glm::vec2 p, World* world) {
    pointerDown_ = false;
    if (pressedOwn_ != 0) {
        // Like any button: it acts when the finger lifts over it.
        const int own = pressedOwn_;
        pressedOwn_ = 0;
        // The test uses the present pause state. If Esc changed it while the finger was down, the
        // codes differ and nothing happens, just as when the finger slid off.
        if (OwnButtonAt(p) == own) {
            if (own == 1) Pause();
            else if (own == 2) paused_ = false;
            else if (own == 3) muteToggle_ = true;
            else if (own == 4) quit_ = true;
        }
        return;
    }
    if (pointerStick_) {
        pointerStick_ = false;
        MainJoystick().Release();
    }
    if (pressedButton_.index != 0 && world) {
        // The interface may have changed since the press, so the button is looked up again and
        // clicked only if it is the same one.
        UiPointerTarget target = UiPointerAt(*world, p);
        if (target.button == pressedButton_) UiClick(*world, target.button);
    }
    pressedButton_ = {};
}

void WindowInput::Handle(const SDL_Event& e, World* world) {
    switch (e.type) {
    case SDL_QUIT: quit_ = true; break;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) Press(ToScreen(e.button.x, e.button.y), world);
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT) Release(ToScreen(e.button.x, e.button.y), world);
        break;
    case SDL_MOUSEMOTION:
        if (pointerDown_) Drag(ToScreen(e.motion.x, e.motion.y));
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        bool down = e.type == SDL_KEYDOWN;
        switch (e.key.keysym.scancode) {
        case SDL_SCANCODE_W:
        case SDL_SCANCODE_UP: up_ = down; break;
        case SDL_SCANCODE_S:
        case SDL_SCANCODE_DOWN: down_ = down; break;
        case SDL_SCANCODE_A:
        case SDL_SCANCODE_LEFT: left_ = down; break;
        case SDL_SCANCODE_D:
        case SDL_SCANCODE_RIGHT: right_ = down; break;
        case SDL_SCANCODE_ESCAPE:
            // Without the repeat test, holding Esc would pause and then quit at once.
            if (down && !e.key.repeat) {
                if (paused_)
                    quit_ = true;
                else
                    Pause();
            }
            break;
        case SDL_SCANCODE_M:
            if (down && !e.key.repeat) muteToggle_ = true;
            break;
        case SDL_SCANCODE_SPACE:
        case SDL_SCANCODE_P:
            if (down && !e.key.repeat && paused_) paused_ = false;
            break;
        case SDL_SCANCODE_F12:
            if (down && !e.key.repeat) screenshot_ = true;
            break;
        default: break;
        }
        break;
    }
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // Keys released while another window had the focus never arrive.
            up_ = down_ = left_ = right_ = false;
        }
        break;
    default: break;
    }
}

void WindowInput::Update() {
    if (pointerStick_) return; // the finger has the stick
    glm::vec2 d{(right_ ? 1.0f : 0.0f) - (left_ ? 1.0f : 0.0f), (up_ ? 1.0f : 0.0f) - (down_ ? 1.0f : 0.0f)};
    // Opposite keys cancel to zero. Pausing also counts as no input, so a stick held by the keys
    // is let go below.
    bool any = (d.x != 0.0f || d.y != 0.0f) && !paused_;
    Joystick& j = MainJoystick();
    if (any) {
        j.SetTouched(true);
        // Up and right together give (1, 1), which is cut to about (0.71, 0.71) so that diagonals
        // are not faster.
        j.SetDirection(glm::length(d) > 1.0f ? glm::normalize(d) : d);
        keyStick_ = true;
    } else if (keyStick_) {
        // Runs once after the keys let go; without keyStick_ the joystick would be reset on every
        // idle frame.
        j.SetTouched(false);
        keyStick_ = false;
    }
}

WindowInput::Stick WindowInput::stick() const {
    Stick s;
    if (!pointerStick_) return s;
    const Joystick& j = MainJoystick();
    s.visible = true;
    s.centre = j.PressPosition();
    s.radius = j.Radius();
    // A direction of length 1 puts the knob on the ring.
    s.knob = s.centre + j.Direction() * s.radius;
    return s;
}

void WindowInput::Pause() {
    paused_ = true;
    // The stick is let go at once instead of pushing on until the finger lifts, and clearing the
    // pressed button below keeps that later release from clicking it.
    if (pointerStick_) {
        pointerStick_ = false;
        MainJoystick().Release();
    }
    pressedButton_ = {};
}

// Reading clears the flag, so several presses between two calls count as one.
bool WindowInput::TakeMuteToggle() {
    bool r = muteToggle_;
    muteToggle_ = false;
    return r;
}

bool WindowInput::TakeScreenshotRequest() {
    bool r = screenshot_;
    screenshot_ = false;
    return r;
}

} // namespace chiefdom
