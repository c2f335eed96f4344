/*
 * Converts positions between the world, the screen and the interface canvas, and computes headings
 * and throws. Both WorldToUISpace overloads share one path: a point not in front of the camera is
 * pushed past its plane, projected to the screen, then handed to ScreenToUISpace. The functions
 * keep no state apart from a small per-thread cache of the last canvas's rectangle, and the canvas
 * conversions return (0, 0) when a canvas, camera or rectangle they need is missing.
 */
#include "game/foundation/CommonFunc.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Log.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "game/ui/UIManager.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>

namespace chiefdom {

void CommonFunc::UIChildPopupAttach(GameObject& e) {
    UIManager* ui = UIManager::instance();
    Transform* layer = ui ? ui->TrPopup() : nullptr;
    if (!layer) {
        LogWarning(fmt::format("CommonFunc: no popup layer to attach \"{}\" to", e.name));
        return;
    }
    e.transform().SetParent(layer, false);
    // A zero size delta leaves the size to the anchors alone, so anchors stretched across the
    // layer make the popup fill it.
    if (RectTransform* rt = e.GetComponent<RectTransform>()) rt->SetSizeDelta(Vector2(0.0f));
}

namespace {
// Behind or beside the camera, a point is first moved just past its plane, on the side it lies on: the
// point to project, or null when `p` itself is.
bool PushedPastCamera(const Camera& camera, const Vector3& p, Vector3& pushed) {
    const Camera::Pose& pose = camera.WorldPose();
    const Vector3 f = pose.forward;
    const Vector3 c = pose.position;
    const Vector3 v = p - c;
    const float length = glm::length(v);
    // The length test comes first so that a point exactly at the camera is not divided by zero.
    if (length > 0.0f && glm::dot(f, v / length) > 0.0f) return false;
    // Removes 1.01 times the forward part and keeps the sideways part. A point 10 units behind has
    // dot(f, v) = -10, so it ends 0.1 units in front with its sideways offset unchanged.
    pushed = c + v - f * glm::dot(f, v) * 1.01f;
    return true;
}
} // namespace

Vector2 CommonFunc::WorldToUISpace(const Camera* camera, const Canvas* canvas, const Vector3& p) {
    if (!camera || !canvas) return Vector2(0.0f);
    Vector3 point = p;
    // The result can be ignored because `point` already holds `p` and is overwritten only when a
    // push is needed.
    PushedPastCamera(*camera, p, point);
    const Vector3 screen = camera->WorldToScreenPoint(point);
    return ScreenToUISpace(canvas, Vector2(screen));
}

Vector2 CommonFunc::WorldToUISpace(const Camera& camera, const Canvas* canvas, const Vector3& p,
                                   const Vector3& screenOfP) {
    if (!canvas) return Vector2(0.0f);
    Vector3 pushed;
    const Vector3 screen = PushedPastCamera(camera, p, pushed) ? camera.WorldToScreenPoint(pushed) : screenOfP;
    return ScreenToUISpace(canvas, Vector2(screen));
}

namespace {
// The canvas's own rectangle, looked up again only when the components on its object (or its parents) change.
const RectTransform* RectOf(const Canvas& canvas) {
    // One entry per thread: the address tells canvases apart and the stamp catches component
    // changes on the same one. Switching between two canvases looks the rectangle up again at
    // every switch.
    thread_local const Canvas* of = nullptr;
    thread_local std::uint64_t stamp = 0;
    thread_local const RectTransform* rect = nullptr;
    const std::uint64_t now = canvas.gameObject().hierarchyStamp();
    if (of != &canvas || stamp != now) {
        rect = canvas.GetComponent<RectTransform>();
        of = &canvas;
        stamp = now;
    }
    return rect;
}
} // namespace

Vector2 CommonFunc::ScreenToUISpace(const Canvas* canvas, const Vector2& s) {
    if (!canvas) return Vector2(0.0f);
    const RectTransform* rect = RectOf(*canvas);
    if (!rect) return Vector2(0.0f);
    Vector2 local(0.0f);
    RectTransformUtility::ScreenPointToLocalPointInRectangle(*rect, s, canvas->EventCamera(), local);
    return local;
}

Vector2 CommonFunc::WorldToUIWorldSpace(const Canvas* canvas, const Vector3& p, float offset) {
    if (!canvas) return Vector2(0.0f);
    const Camera* main = Camera::main(canvas->world());
    const RectTransform* rect = canvas->GetComponent<RectTransform>();
    if (!main || !rect) return Vector2(0.0f);
    // The offset is added in world units before projecting, so under a perspective camera its
    // height on screen shrinks with distance.
    const Vector2 screen = Vector2(main->WorldToScreenPoint(p + Vec3::up * offset));
    Vector3 world(0.0f);
    RectTransformUtility::ScreenPointToWorldPointInRectangle(*rect, screen, canvas->EventCamera(), world);
    return Vector2(world.x, world.y);
}

float CommonFunc::GetAngle(const Vector2& from, const Vector2& to) {
    const float denominator = std::sqrt(glm::dot(from, from) * glm::dot(to, to));
    if (denominator < 1e-15f) return 0.0f;
    // Rounding can push the quotient just past 1 for parallel vectors, and acos would then return
    // NaN.
    const float cosine = Mathf::Clamp(glm::dot(from, to) / denominator, -1.0f, 1.0f);
    const float unsignedAngle = std::acos(cosine) * Mathf::Rad2Deg;
    // acos gives only 0 to 180, so the sign of the cross product supplies the direction. From (1,
    // 0) to (0, -1) the cross is -1, the angle -90, and the result 270.
    const float cross = from.x * to.y - from.y * to.x;
    float angle = cross < 0.0f ? -unsignedAngle : unsignedAngle;
    if (angle < 0.0f) angle += 360.0f;
    return angle;
}

Vector3 CommonFunc::CalculatePerfectSpeed(const Vector3& start, const Vector3& apex, const Vector3& dest) {
    const float g = Physics::gravity().y;
    const float dx = dest.x - start.x;
    const float dz = dest.z - start.z;
    // Height of the apex above the midpoint of the two ends: start at 0, destination at 2 and apex
    // at 6 give h = 5.
    float h = apex.y - (start.y + (dest.y - start.y) * 0.5f);
    // An apex at or below the midpoint has no real solution; a hair of height keeps the throw flat
    // instead of producing NaNs.
    constexpr float kMinHeight = 0.01f;
    if (!(h > kMinHeight)) h = kMinHeight;
    const auto sign = [](float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); };
    Vector3 velocity;
    // The flight lasts twice the fall time from h, and this is dx divided by that time; squaring
    // loses the direction, so sign() restores it. With gravity -10, h = 5 and dx = 10, the upward
    // speed is 10, the flight 2 s and the x speed 5.
    velocity.x = sign(dx) * std::sqrt(std::max(0.0f, -dx * dx * g / (8.0f * h)));
    velocity.z = sign(dz) * std::sqrt(std::max(0.0f, -dz * dz * g / (8.0f * h)));
    velocity.y = std::sqrt(std::max(0.0f, -2.0f * g * h));
    return velocity;
}

void CommonFunc::Heuns(float dt, const Vector3& p, const Vector3& v, const Vector3& g, Vector3& newPosition,
                       Vector3& newVelocity) {
    // Must come before the position, which averages the old and new velocities. `newVelocity` must
    // not be the same object as `v`, or the old velocity is lost. From rest with g = -10 and dt =
    // 0.1, the velocity becomes -1 and the position moves by -0.05.
    newVelocity = v + g * dt;
    newPosition = p + (dt * 0.5f) * (v + newVelocity);
}

} // namespace chiefdom
