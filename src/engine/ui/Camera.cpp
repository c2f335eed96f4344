/*
 * Converts points and rays between world, viewport and screen space through a camera, and finds
 * the live cameras of a world. ScreenState rebuilds the pixel rectangle, aspect and projection
 * when the screen size or a setting differs, and CameraToWorld rebuilds the pose and both view
 * matrices when the transform has moved. The conversions chain these: world to view to clip to
 * viewport to pixels, and back by way of a view-space point at a given depth. The cached members
 * are current only after the accessor has run, so read them after it. Enabled cameras are listed
 * in the UISystem, where the lookups search.
 */
#include "engine/ui/Camera.h"

#include "engine/assets/Serialize.h"
#include "engine/platform/Device.h"
#include "engine/ui/UISystem.h"

#include <glm/ext/matrix_clip_space.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace chiefdom {

CHIEFDOM_COMPONENT(Camera);

namespace {
// Keeps the sign of a homogeneous w while moving it off zero, so points in the camera's plane
// project far out to the side they lie on instead of dividing by zero.
float SafeW(float w) {
    constexpr float kTiny = 1e-6f;
    if (std::fabs(w) >= kTiny) return w;
    // Zero of either sign counts as positive: 0 becomes 1e-6, while -1e-9 becomes -1e-6.
    return w < 0.0f ? -kTiny : kTiny;
}
} // namespace

// Returns a reference to the cached member, so a later call that finds a changed setting
// overwrites what the caller still holds.
const Camera::Screen& Camera::ScreenState() const {
    const ScreenInputs inputs{Device::ScreenWidth(), Device::ScreenHeight(), rect, orthographic ? 1.0f : 0.0f,
                              fieldOfView, nearClipPlane, farClipPlane, orthographicSize};
    // Bits are compared, not values: a NaN setting matches itself and does not force a rebuild on
    // each call, and 0.0 against -0.0 merely costs one rebuild.
    if (hasScreen_ && std::memcmp(&inputs, &screenInputs_, sizeof(ScreenInputs)) == 0) return screen_;
    const float w = static_cast<float>(inputs.screenWidth);
    const float h = static_cast<float>(inputs.screenHeight);
    // The normalized rectangle is clipped to the screen, as the engine does.
    const float x0 = Mathf::Clamp01(rect.x), y0 = Mathf::Clamp01(rect.y);
    // The far edge is clamped on its own, so only the part on the screen remains: x = -0.25 with
    // width 0.5 covers 0 to 0.25, not 0 to 0.5.
    const float x1 = Mathf::Clamp01(rect.x + rect.width), y1 = Mathf::Clamp01(rect.y + rect.height);
    const Rect r{x0 * w, y0 * h, std::max(0.0f, x1 - x0) * w, std::max(0.0f, y1 - y0) * h};
    const float a = r.height > 0.0f ? r.width / r.height : 1.0f;
    screen_.pixelRect = r;
    screen_.aspect = a;
    if (orthographic) {
        const float size = orthographicSize;
        // orthographicSize is half the height, so size 5 at aspect 2 shows 20 by 10 units.
        screen_.projection = glm::orthoLH_NO(-size * a, size * a, -size, size, nearClipPlane, farClipPlane);
    } else {
        // glm takes the angle in radians. LH fits the +z forward view space, and NO gives the
        // -1..1 depth on which the near and far planes in Frustum rely.
        screen_.projection = glm::perspectiveLH_NO(fieldOfView * Mathf::Deg2Rad, a, nearClipPlane, farClipPlane);
    }
    screenInputs_ = inputs;
    hasScreen_ = true;
    // The clock is shared by all cameras, so no two rebuilds carry the same stamp, even when a
    // caller switches cameras.
    screenStamp_ = ++s_screenClock;
    return screen_;
}

Rect Camera::pixelRect() const { return ScreenState().pixelRect; }

float Camera::aspect() const { return ScreenState().aspect; }

// The matrices are kept while the camera's transform stays: many points are projected each frame
// through one camera.
const Matrix4& Camera::CameraToWorld() const {
    const Transform& t = transform();
    // A stamp of 0 means nothing has been computed yet.
    if (viewStamp_ != 0 && !t.ChangedSince(viewStamp_)) return cameraToWorld_;
    pose_.rotation = t.rotation();
    pose_.position = t.position();
    pose_.forward = pose_.rotation * Vec3::forward;
    // Built from rotation and position alone. The transform's scale is left out, so a scaled
    // parent does not stretch the view or its depths.
    Matrix4 m = glm::mat4_cast(pose_.rotation);
    m[3] = Vector4(pose_.position, 1.0f);
    viewStamp_ = Transform::PoseClock();
    cameraToWorld_ = m;
    worldToCamera_ = glm::inverse(m);
    return cameraToWorld_;
}

const Camera::Pose& Camera::WorldPose() const {
    // Called for its effect: it brings pose_ up to date along with the matrices.
    CameraToWorld();
    return pose_;
}

const Matrix4& Camera::WorldToCamera() const {
    CameraToWorld();
    return worldToCamera_;
}

Matrix4 Camera::cameraToWorldMatrix() const { return CameraToWorld(); }
Matrix4 Camera::worldToCameraMatrix() const { return WorldToCamera(); }

Matrix4 Camera::projectionMatrix() const { return ScreenState().projection; }

// Keeps the view-space depth as z instead of the clip depth, so the result can be handed back to
// ViewportToWorldPoint. Going through WorldToCamera also refreshes pose_, which ProjectToScreen
// reads afterwards.
Vector3 Camera::ViewportOf(const Vector3& world, const Screen& screen) const {
    const Vector4 view = WorldToCamera() * Vector4(world, 1.0f);
    const Vector4 clip = screen.projection * view;
    const float w = orthographic ? 1.0f : SafeW(clip.w);
    return {(clip.x / w + 1.0f) * 0.5f, (clip.y / w + 1.0f) * 0.5f, view.z};
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const { return ViewportOf(world, ScreenState()); }

Vector3 Camera::ViewportToScreenPoint(const Vector3& viewport) const {
    const Rect r = pixelRect();
    return {r.x + viewport.x * r.width, r.y + viewport.y * r.height, viewport.z};
}

Vector3 Camera::ScreenToViewport(const Vector3& screen, const Rect& r) const {
    // A rectangle without width or height gives 0 on that axis instead of a division by zero.
    return {r.width > 0.0f ? (screen.x - r.x) / r.width : 0.0f, r.height > 0.0f ? (screen.y - r.y) / r.height : 0.0f,
            screen.z};
}

Vector3 Camera::ScreenToViewportPoint(const Vector3& screen) const { return ScreenToViewport(screen, pixelRect()); }

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const { return ProjectToScreen(world).point; }

Camera::ScreenPoint Camera::ProjectToScreen(const Vector3& world) const {
    const Screen& screen = ScreenState();
    const Vector3 viewport = ViewportOf(world, screen);
    const Rect& r = screen.pixelRect;
    // screenStamp_ and pose_ are current here only because ScreenState and ViewportOf ran above.
    return {{r.x + viewport.x * r.width, r.y + viewport.y * r.height, viewport.z}, r, screenStamp_, pose_.rotation,
            pose_.position};
}

namespace {
// The view-space point under a viewport point at depth z.
Vector3 ViewPoint(const Camera& cam, const Vector3& viewport, float aspect) {
    const float nx = viewport.x * 2.0f - 1.0f;
    const float ny = viewport.y * 2.0f - 1.0f;
    const float z = viewport.z;
    // In perspective the half height grows with depth: at 60 degrees and z = 10 it is about 5.77,
    // so viewport (0.75, 0.5) at aspect 2 gives x of about 5.77 and y = 0.
    const float halfH = cam.orthographic ? cam.orthographicSize : cam.TanHalfFieldOfView() * z;
    return {nx * halfH * aspect, ny * halfH, z};
}
} // namespace

float Camera::TanHalfFieldOfView() const {
    // Bitwise as in ScreenState, but keyed to the field of view alone, so a resized screen does
    // not cost a new tangent.
    if (std::memcmp(&tanOf_, &fieldOfView, sizeof(float)) != 0 || !hasTan_) {
        tan_ = std::tan(fieldOfView * Mathf::Deg2Rad * 0.5f);
        tanOf_ = fieldOfView;
        hasTan_ = true;
    }
    return tan_;
}

Vector3 Camera::ViewportToWorldPoint(const Vector3& viewport) const {
    return Vector3(CameraToWorld() * Vector4(ViewPoint(*this, viewport, aspect()), 1.0f));
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
    return ViewportToWorldPoint(ScreenToViewportPoint(screen));
}

Ray Camera::RayThrough(const Vector2& viewport, float aspect) const {
    // Directions are turned from view space rather than taken as differences of world points,
    // which would lose precision far from the origin.
    const Vector3 view = ViewPoint(*this, Vector3(viewport, nearClipPlane), aspect);
    const Pose& pose = WorldPose();
    const Quaternion rot = pose.rotation;
    Ray ray;
    ray.origin = pose.position + rot * view;
    // Orthographic rays run parallel. Perspective rays fan out from the camera's position through
    // the near-plane point, which needs nearClipPlane above zero: at 0 that point has no
    // direction.
    ray.direction = orthographic ? pose.forward : rot * Vec3::Normalized(view);
    return ray;
}

Ray Camera::ViewportPointToRay(const Vector2& viewport) const { return RayThrough(viewport, aspect()); }

Ray Camera::ScreenPointToRay(const Vector2& screen) const {
    const Screen& state = ScreenState();
    const Vector3 v = ScreenToViewport(Vector3(screen, 0.0f), state.pixelRect);
    return RayThrough(Vector2(v), state.aspect);
}

std::vector<Camera*> Camera::allCameras(World& world) {
    std::vector<Camera*> out;
    if (UISystem* ui = world.FindSystem<UISystem>())
        for (Camera* c : ui->cameras())
            if (c->isActiveAndEnabled()) out.push_back(c);
    // Stable, so cameras of equal depth keep their order in the UISystem's list.
    std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    return out;
}

// Compares signed distances with the radius, which holds only for unit normals, as Frustum
// delivers them. A centre 2 outside a plane is rejected at radius 1 but kept at radius 3.
bool ViewFrustum::Intersects(const Vector3& centre, float radius) const {
    for (const Vector4& p : planes)
        if (p.x * centre.x + p.y * centre.y + p.z * centre.z + p.w < -radius) return false;
    return true;
}

// Expects lo to be no greater than hi on each axis, since the corner is picked by the sign of the
// normal.
bool ViewFrustum::IntersectsBox(const Vector3& lo, const Vector3& hi) const {
    for (const Vector4& p : planes) {
        // The corner farthest along the plane's normal is the last to leave it.
        const Vector3 far(p.x >= 0.0f ? hi.x : lo.x, p.y >= 0.0f ? hi.y : lo.y, p.z >= 0.0f ? hi.z : lo.z);
        if (p.x * far.x + p.y * far.y + p.z * far.z + p.w < 0.0f) return false;
    }
    return true;
}

ViewFrustum Camera::Frustum() const {
    // Rows of the view-projection matrix added and subtracted give the clip planes.
    const Matrix4 m = glm::transpose(viewProjectionMatrix());
    // Inside means -w <= x <= w in clip space, so w + x >= 0 is the left plane and w - x >= 0 the
    // right. Then follow bottom, top, near and far.
    ViewFrustum f{{m[3] + m[0], m[3] - m[0], m[3] + m[1], m[3] - m[1], m[3] + m[2], m[3] - m[2]}};
    for (Vector4& p : f.planes) {
        const float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        // The division covers p.w too, which turns plane results into world distances. The floor
        // keeps a degenerate plane from dividing by zero.
        p /= std::max(length, 1e-6f);
    }
    return f;
}

Camera* Camera::main(World& world) {
    UISystem* ui = UISystem::Of(world);
    if (!ui) return nullptr;
    Camera* found = nullptr;
    ui->ForEachCamera([&found](Camera& c) {
        if (!c.isActiveAndEnabled() || !c.gameObject().CompareTag("MainCamera")) return true;
        found = &c;
        return false;
    });
    return found;
}

Camera* Camera::main() {
    World* w = World::current();
    return w ? main(*w) : nullptr;
}

void Camera::OnEnable() { world().GetSystem<UISystem>().Add(*this); }
void Camera::OnDisable() {
    // Looked up rather than required, so disabling works in a world that has no UISystem.
    if (UISystem* ui = world().FindSystem<UISystem>()) ui->Remove(*this);
}

} // namespace chiefdom
