#pragma once
// Conversions between screen points and interface rectangles. `camera` is the camera the rectangle's
// canvas is seen through (Canvas::EventCamera()); null means a screen-space overlay, where world
// units are screen pixels.
#include "engine/core/Math.h"
#include "engine/ui/Camera.h"

namespace chiefdom {

class RectTransform;

namespace RectTransformUtility {

// Through the camera, or straight into the screen (+z) for an overlay.
Ray ScreenPointToRay(const Camera* camera, const Vector2& screenPoint);
// The point of the rectangle's plane under the screen point; false when the plane is edge-on or behind.
bool ScreenPointToWorldPointInRectangle(const RectTransform& rect, const Vector2& screenPoint, const Camera* camera,
                                        Vector3& worldPoint);
// The same point in the rectangle's local units (relative to its pivot).
bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, const Vector2& screenPoint, const Camera* camera,
                                        Vector2& localPoint);
bool RectangleContainsScreenPoint(const RectTransform& rect, const Vector2& screenPoint, const Camera* camera);
// The screen position of a world point (x and y of the camera's projection; the point itself for an overlay).
Vector2 WorldToScreenPoint(const Camera* camera, const Vector3& worldPoint);

} // namespace RectTransformUtility

} // namespace chiefdom
