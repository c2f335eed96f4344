#include "engine/ui/RectTransformUtility.h"

#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

#include <cmath>

namespace chiefdom::RectTransformUtility {

namespace {
// The canvas follows its camera; a conversion made after the camera moved this frame sees it there.
void PlaceCanvasOf(const RectTransform& rect) {
    if (Canvas* c = rect.canvas()) c->rootCanvas()->UpdatePlacement();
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
    const Vector3 normal = rect.transform().rotation() * Vec3::back;
    const Vector3 onPlane = rect.transform().position();
    const float denom = glm::dot(normal, ray.direction);
    if (std::fabs(denom) < 1e-7f) return false;
    const float t = glm::dot(onPlane - ray.origin, normal) / denom;
    if (t < 0.0f) return false;
    worldPoint = ray.GetPoint(t);
    return true;
}

bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, const Vector2& screenPoint, const Camera* camera,
                                        Vector2& localPoint) {
    localPoint = Vector2(0.0f);
    Vector3 world;
    if (!ScreenPointToWorldPointInRectangle(rect, screenPoint, camera, world)) return false;
    localPoint = Vector2(rect.transform().InverseTransformPoint(world));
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
