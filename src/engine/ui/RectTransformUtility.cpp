#include "engine/ui/RectTransformUtility.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

#include <cmath>
#include <cstdint>

namespace chiefdom::RectTransformUtility {

namespace {
// The canvas follows its camera; a conversion made after the camera moved this frame sees it there.
void PlaceCanvasOf(const RectTransform& rect) {
    if (Canvas* c = rect.canvas()) c->rootCanvas()->UpdatePlacement();
}

// What a conversion into one rectangle needs of its transform chain, read once while the chain stays:
// the plane, and each level's local values with its inverse rotation in the order
// Transform::InverseTransformPoint applies them (root first). Health panels convert many points a step
// into the same canvas.
class RectangleFrame {
public:
    bool Holds(const Transform& t) const {
        return transform_ == &t && object_ == t.gameObject().hierarchyStamp() && at_ != 0 && !t.ChangedSince(at_);
    }
    // Takes nothing when the chain is too deep to keep: the transform then answers for itself.
    void Take(const Transform& t) {
        transform_ = nullptr;
        depth_ = 0;
        for (const Transform* level = &t; level; level = level->parent())
            if (++depth_ > kMaxDepth) return;
        int i = depth_;
        for (const Transform* level = &t; level; level = level->parent())
            levels_[--i] = {glm::inverse(level->localRotation()), level->localPosition(), level->localScale()};
        normal_ = t.rotation() * Vec3::back;
        onPlane_ = t.position();
        transform_ = &t;
        object_ = t.gameObject().hierarchyStamp();
        at_ = Transform::PoseClock();
    }
    bool taken() const { return transform_ != nullptr; }
    const Vector3& normal() const { return normal_; }
    const Vector3& onPlane() const { return onPlane_; }
    // As Transform::InverseTransformPoint, operation for operation.
    Vector3 InverseTransformPoint(const Vector3& p) const {
        auto safeDiv = [](float a, float b) { return std::fabs(b) < 1e-9f ? 0.0f : a / b; };
        Vector3 inParent = p;
        for (int i = 0; i < depth_; ++i) {
            const Level& l = levels_[i];
            const Vector3 unrotated = l.inverseRotation * (inParent - l.position);
            inParent = {safeDiv(unrotated.x, l.scale.x), safeDiv(unrotated.y, l.scale.y),
                        safeDiv(unrotated.z, l.scale.z)};
        }
        return inParent;
    }

private:
    static constexpr int kMaxDepth = 8;
    struct Level {
        Quaternion inverseRotation;
        Vector3 position, scale;
    };
    const Transform* transform_ = nullptr;
    std::uint64_t object_ = 0;
    std::uint64_t at_ = 0;
    int depth_ = 0;
    Level levels_[kMaxDepth]{};
    Vector3 normal_{0.0f}, onPlane_{0.0f};
};

// The frame of the rectangle converted into last, refreshed when another one is asked for or its chain changes.
const RectangleFrame* FrameOf(const RectTransform& rect) {
    thread_local RectangleFrame frame;
    const Transform& t = rect.transform();
    if (!frame.Holds(t)) frame.Take(t);
    return frame.taken() ? &frame : nullptr;
}

bool PlanePoint(const Vector3& normal, const Vector3& onPlane, const Ray& ray, Vector3& worldPoint) {
    const float denom = glm::dot(normal, ray.direction);
    if (std::fabs(denom) < 1e-7f) return false;
    const float t = glm::dot(onPlane - ray.origin, normal) / denom;
    if (t < 0.0f) return false;
    worldPoint = ray.GetPoint(t);
    return true;
}
} // namespace

Ray ScreenPointToRay(const Camera* camera, const Vector2& screenPoint) {
    if (camera) return camera->ScreenPointToRay(screenPoint);
    Ray r;
    r.origin = Vector3(screenPoint, -100.0f);
    r.direction = Vec3::forward;
    return r;
}

bool ScreenPointToWorldPointInRectangle(const RectTransform& rect, const Vector2& screenPoint, const Camera* camera,
                                        Vector3& worldPoint) {
    worldPoint = Vector3(0.0f);
    PlaceCanvasOf(rect);
    const Ray ray = ScreenPointToRay(camera, screenPoint);
    if (const RectangleFrame* frame = FrameOf(rect))
        return PlanePoint(frame->normal(), frame->onPlane(), ray, worldPoint);
    return PlanePoint(rect.transform().rotation() * Vec3::back, rect.transform().position(), ray, worldPoint);
}

bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, const Vector2& screenPoint, const Camera* camera,
                                        Vector2& localPoint) {
    localPoint = Vector2(0.0f);
    Vector3 world;
    if (!ScreenPointToWorldPointInRectangle(rect, screenPoint, camera, world)) return false;
    // The frame still holds: nothing moved since the point was found.
    const RectangleFrame* frame = FrameOf(rect);
    localPoint = Vector2(frame ? frame->InverseTransformPoint(world) : rect.transform().InverseTransformPoint(world));
    return true;
}

bool RectangleContainsScreenPoint(const RectTransform& rect, const Vector2& screenPoint, const Camera* camera) {
    Vector2 local;
    if (!ScreenPointToLocalPointInRectangle(rect, screenPoint, camera, local)) return false;
    return rect.rect().Contains(local);
}

Vector2 WorldToScreenPoint(const Camera* camera, const Vector3& worldPoint) {
    if (!camera) return Vector2(worldPoint);
    return Vector2(camera->WorldToScreenPoint(worldPoint));
}

} // namespace chiefdom::RectTransformUtility
