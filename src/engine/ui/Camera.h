#pragma once
// A view onto the world: the projection, the part of the screen it covers and the conversions
// between world, viewport (0..1 over the camera's pixel rectangle) and screen (pixels, origin at
// the lower left) coordinates. View space is left-handed: +x right, +y up, +z forward, so a depth
// (the z of a screen or viewport point) is the distance in front of the camera and is negative
// behind it.
#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Enum.h"
#include "engine/core/Math.h"
#include "engine/ui/Rect.h"

#include <cstdint>
#include <vector>

namespace chiefdom {

struct Ray {
    Vector3 origin{0.0f};
    Vector3 direction{0.0f, 0.0f, 1.0f}; // unit length
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// The volume a camera sees as six planes, a point inside when dot(normal, p) + w >= 0 for each (unit
// normals). A sphere just outside a corner may count as reaching in: the test errs towards seen.
struct ViewFrustum {
    Vector4 planes[6];
    bool Intersects(const Vector3& centre, float radius) const;
    // False only when the whole box lies beyond one plane; a box across a corner of the view may read as
    // meeting it.
    bool IntersectsBox(const Vector3& lo, const Vector3& hi) const;
};

enum class CameraClearFlags : std::int32_t { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };
template <>
struct EnumTraits<CameraClearFlags> {
    using E = CameraClearFlags;
    static constexpr EnumEntry<E> entries[] = {
        {E::Skybox, "Skybox"}, {E::SolidColor, "SolidColor"}, {E::Depth, "Depth"}, {E::Nothing, "Nothing"}};
};

class Camera final : public Component {
public:
    bool orthographic = false;
    float fieldOfView = 60.0f; // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    float orthographicSize = 5.0f; // half the view's height in world units
    float depth = 0.0f;            // cameras draw in increasing depth
    int cullingMask = -1;          // layers drawn (bit n = layer n)
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color clearColor{49 / 255.0f, 77 / 255.0f, 121 / 255.0f, 5 / 255.0f};
    Rect rect{0.0f, 0.0f, 1.0f, 1.0f}; // the part of the screen covered, normalized

    template <class V>
    void Reflect(V& v) {
        v("orthographic", orthographic);
        v("fieldOfView", fieldOfView);
        v("nearClipPlane", nearClipPlane);
        v("farClipPlane", farClipPlane);
        v("orthographicSize", orthographicSize);
        v("depth", depth);
        v("cullingMask", cullingMask);
        v("clearFlags", clearFlags);
        v("clearColor", clearColor);
        v("rect", rect);
    }

    // The camera's rectangle on the screen in pixels (from the device's screen size).
    Rect pixelRect() const;
    float pixelWidth() const { return pixelRect().width; }
    float pixelHeight() const { return pixelRect().height; }
    float aspect() const;

    // World to view space (no scale: the camera's position and rotation only).
    Matrix4 worldToCameraMatrix() const;
    Matrix4 cameraToWorldMatrix() const;
    // View space to clip space, depth mapped to -1..1 (OpenGL's range); +z forward as in view space.
    Matrix4 projectionMatrix() const;
    Matrix4 viewProjectionMatrix() const { return projectionMatrix() * worldToCameraMatrix(); }
    // The volume between the near and far planes, from the projection and pose as they stand.
    ViewFrustum Frustum() const;

    // z of the result: distance in front of the camera along its forward axis (negative behind).
    Vector3 WorldToScreenPoint(const Vector3& world) const;
    // The same with what it was worked out from: the pixel rectangle, the screen stamp and the camera's
    // world pose, asked once.
    struct ScreenPoint {
        Vector3 point;
        Rect pixelRect;
        std::uint64_t screenStamp;
        Quaternion rotation;
        Vector3 position;
    };
    ScreenPoint ProjectToScreen(const Vector3& world) const;
    Vector3 WorldToViewportPoint(const Vector3& world) const;
    // The input's z is the distance in front of the camera at which the point is taken.
    Vector3 ScreenToWorldPoint(const Vector3& screen) const;
    Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
    Vector3 ScreenToViewportPoint(const Vector3& screen) const;
    Vector3 ViewportToScreenPoint(const Vector3& viewport) const;
    // From the near plane through the point on the screen.
    Ray ScreenPointToRay(const Vector2& screen) const;
    Ray ViewportPointToRay(const Vector2& viewport) const;

    // The first enabled camera on an active object tagged "MainCamera" in the current world, or null.
    static Camera* main();
    static Camera* main(World& world);
    // Enabled cameras on active objects, in drawing order (increasing depth, then in order enabled).
    static std::vector<Camera*> allCameras(World& world);

    void OnEnable() override;
    void OnDisable() override;

    // tan(fieldOfView / 2), kept while the field of view stays.
    float TanHalfFieldOfView() const;

    // The transform's world rotation, position and forward axis, kept with the view matrices while it stays.
    struct Pose {
        Quaternion rotation;
        Vector3 position;
        Vector3 forward; // rotation * Vec3::forward, as Transform::forward gives it
    };
    const Pose& WorldPose() const;
    // Moves on (across all cameras) whenever the screen size or a setting the projection, the pixel
    // rectangle or a ray depends on has changed since last asked: what was worked out through this camera
    // at one stamp, with its transform unchanged, holds while the stamp stands.
    std::uint64_t ScreenStamp() const {
        ScreenState();
        return screenStamp_;
    }

private:
    friend class Canvas; // places itself from one look at the screen state
    const Matrix4& CameraToWorld() const;
    const Matrix4& WorldToCamera() const;
    // What depends on the screen size and the camera's settings, kept while they stay: asked for every
    // point projected (the panels over the creatures ask for dozens a step).
    struct ScreenInputs {
        std::int32_t screenWidth, screenHeight;
        Rect rect;
        float orthographic; // 0 or 1: all 4-byte fields, so the struct has no padding and compares bit for bit
        float fieldOfView, nearClipPlane, farClipPlane, orthographicSize;
    };
    struct Screen {
        Rect pixelRect;
        float aspect;
        Matrix4 projection;
    };
    const Screen& ScreenState() const;
    Vector3 ViewportOf(const Vector3& world, const Screen& screen) const;
    Vector3 ScreenToViewport(const Vector3& screen, const Rect& pixels) const;
    Ray RayThrough(const Vector2& viewport, float aspect) const;
    mutable float tan_ = 0.0f;
    mutable float tanOf_ = 0.0f;
    mutable bool hasTan_ = false;
    // The view matrices and the pose as last computed, with the pose clock then.
    mutable std::uint64_t viewStamp_ = 0;
    mutable Pose pose_{};
    mutable Matrix4 cameraToWorld_{1.0f};
    mutable Matrix4 worldToCamera_{1.0f};
    mutable bool hasScreen_ = false;
    mutable ScreenInputs screenInputs_{};
    mutable Screen screen_{};
    mutable std::uint64_t screenStamp_ = 0;
    static inline std::uint64_t s_screenClock = 0;
};

} // namespace chiefdom
