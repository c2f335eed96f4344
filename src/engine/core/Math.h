#pragma once
// Vector and rotation helpers with the conventions the game is written against:
// x right, y up, z forward; Euler angles in degrees, applied z, then x, then y.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace chiefdom {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Quaternion = glm::quat;
using Matrix4 = glm::mat4;

namespace Mathf {
constexpr float PI = 3.14159265358979f;
constexpr float Deg2Rad = PI / 180.0f;
constexpr float Rad2Deg = 180.0f / PI;
constexpr float Epsilon = 1e-6f;
inline float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }
inline int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }
inline float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
inline float InverseLerp(float a, float b, float v) { return a == b ? 0.0f : Clamp01((v - a) / (b - a)); }
inline float MoveTowards(float cur, float target, float maxDelta) {
    if (std::fabs(target - cur) <= maxDelta) return target;
    return cur + (target > cur ? maxDelta : -maxDelta);
}
inline bool Approximately(float a, float b) {
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 1e-6f * 8.0f);
}
// Shortest difference between two angles in degrees, in [-180, 180].
float DeltaAngle(float current, float target);
float Repeat(float t, float length);
float PingPong(float t, float length);
} // namespace Mathf

namespace Vec3 {
inline const Vector3 zero{0, 0, 0};
inline const Vector3 one{1, 1, 1};
inline const Vector3 up{0, 1, 0};
inline const Vector3 down{0, -1, 0};
inline const Vector3 forward{0, 0, 1};
inline const Vector3 back{0, 0, -1};
inline const Vector3 right{1, 0, 0};
inline const Vector3 left{-1, 0, 0};
inline float Distance(const Vector3& a, const Vector3& b) { return glm::length(a - b); }
// Distance in the ground plane (x and z), as characters measure reach.
inline float DistanceXZ(const Vector3& a, const Vector3& b) {
    float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}
inline float Magnitude(const Vector3& v) { return glm::length(v); }
Vector3 Normalized(const Vector3& v); // zero for (near) zero vectors
Vector3 MoveTowards(const Vector3& cur, const Vector3& target, float maxDelta);
Vector3 Lerp(const Vector3& a, const Vector3& b, float t);
Vector3 ClampMagnitude(const Vector3& v, float maxLength);
// Unsigned angle in degrees between two directions.
float Angle(const Vector3& from, const Vector3& to);
} // namespace Vec3

namespace Quat {
inline const Quaternion identity{1, 0, 0, 0};
// A level of a hierarchy that neither turns (zeros of either sign) nor scales: it only moves what it holds.
inline bool OnlyMoves(const Quaternion& r, const Vector3& s) {
    return r.x == 0.0f && r.y == 0.0f && r.z == 0.0f && r.w == 1.0f && s.x == 1.0f && s.y == 1.0f && s.z == 1.0f;
}
// A turn of `radians` about a unit axis, as glm::angleAxis gives it bit for bit. A turn of exactly
// zero (common: most animated joints turn about one axis) has a sine of itself and a cosine of 1, so
// it needs neither computed.
inline Quaternion TurnAbout(float radians, const Vector3& unitAxis) {
    const float half = radians * 0.5f;
    if (half == 0.0f) return Quaternion(1.0f, unitAxis * half);
    return Quaternion(std::cos(half), unitAxis * std::sin(half));
}
// A turn about the one axis `axis` (0 x, 1 y, 2 z) between two turns of +0, as the three multiply out:
// the cosine, the sine on that axis and +0 on the others, while neither the sine nor the cosine is 0 or
// not finite (adding the products of +0 to a finite number other than 0 leaves it, and the signed zeros
// they add up to cancel to +0). False otherwise; the caller then multiplies the turns out.
inline bool LoneTurn(float degrees, int axis, Quaternion& out) {
    const float half = degrees * Mathf::Deg2Rad * 0.5f;
    if (half == 0.0f) return false;
    const float c = std::cos(half);
    const float s = std::sin(half);
    if (c == 0.0f || s == 0.0f || !std::isfinite(c) || !std::isfinite(s)) return false;
    out = Quaternion(c, 0.0f, 0.0f, 0.0f);
    out[axis] = s; // glm keeps x, y, z, w in that order
    return true;
}
// Rotation from Euler angles in degrees (z, then x, then y).
inline Quaternion Euler(float x, float y, float z) {
    // Three turns of +0 (a pose of no turn) multiply out to exactly the identity; a -0 can leave a -0 in
    // the result, so it goes the long way.
    const std::uint32_t bx = std::bit_cast<std::uint32_t>(x);
    const std::uint32_t by = std::bit_cast<std::uint32_t>(y);
    const std::uint32_t bz = std::bit_cast<std::uint32_t>(z);
    if ((bx | by | bz) == 0) return Quaternion(1.0f, 0.0f, 0.0f, 0.0f);
    // Most animated joints turn about one axis.
    Quaternion lone;
    if ((by | bz) == 0 && LoneTurn(x, 0, lone)) return lone;
    if ((bx | bz) == 0 && LoneTurn(y, 1, lone)) return lone;
    if ((bx | by) == 0 && LoneTurn(z, 2, lone)) return lone;
    return TurnAbout(y * Mathf::Deg2Rad, Vec3::up) * TurnAbout(x * Mathf::Deg2Rad, Vec3::right) *
           TurnAbout(z * Mathf::Deg2Rad, Vec3::forward);
}
inline Quaternion Euler(const Vector3& e) { return Euler(e.x, e.y, e.z); }
// Euler angles in degrees, each in [0, 360).
Vector3 EulerAngles(const Quaternion& q);
Quaternion AngleAxis(float degrees, const Vector3& axis);
// Rotation whose forward is `forward` and whose up is as close to `up` as possible.
Quaternion LookRotation(const Vector3& forward, const Vector3& up = Vec3::up);
Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees);
float Angle(const Quaternion& a, const Quaternion& b);
} // namespace Quat

} // namespace chiefdom
