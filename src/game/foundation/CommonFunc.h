#pragma once
// Geometry helpers shared by the game: world and screen positions to interface positions, screen
// headings, and the ballistic throw.
#include "engine/core/Math.h"

namespace chiefdom {

class Camera;
class Canvas;
class GameObject;

class CommonFunc {
public:
    // Puts a popup under the interface's popup layer, stretched to fill it.
    static void UIChildPopupAttach(GameObject& e);
    static void UIChildPopupAttach(GameObject* e) {
        if (e) UIChildPopupAttach(*e);
    }

    // The point of the canvas's own rectangle (local units, from its pivot) that shows the world
    // position `p` as `camera` sees it. A point behind or beside the camera is first pushed just past
    // the camera's plane so that it lands on the side of the screen it lies on. (0, 0) without a
    // camera or canvas.
    static Vector2 WorldToUISpace(const Camera* camera, const Canvas* canvas, const Vector3& p);
    // The same, with `camera`'s screen point of `p` known already (`camera` is not null).
    static Vector2 WorldToUISpace(const Camera& camera, const Canvas* canvas, const Vector3& p, const Vector3& screenOfP);
    // The canvas-local point under a screen point, as seen through the canvas's camera.
    static Vector2 ScreenToUISpace(const Canvas* canvas, const Vector2& s);
    // The x and y of the world point on the canvas's plane that shows `p` raised by `offset`, as the
    // main camera sees it.
    static Vector2 WorldToUIWorldSpace(const Canvas* canvas, const Vector3& p, float offset);

    // Signed angle from `from` to `to` in degrees (counter-clockwise positive), brought into [0, 360).
    static float GetAngle(const Vector2& from, const Vector2& to);

    // The launch velocity of a throw that peaks half-way at `apex`'s height and comes down on `dest`
    // (exactly when both ends are at the same height), under the physics gravity.
    static Vector3 CalculatePerfectSpeed(const Vector3& start, const Vector3& apex, const Vector3& dest);
    // One Heun step under constant acceleration `g`.
    static void Heuns(float dt, const Vector3& p, const Vector3& v, const Vector3& g, Vector3& newPosition,
                      Vector3& newVelocity);
};

} // namespace chiefdom
