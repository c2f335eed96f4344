/*
 * Builds simple curves and samples them at a given time. Evaluate brings a time outside the keys
 * back into their range with Wrap, finds the two keys around it by binary search and blends them
 * with Hermite. Both searches need the keys sorted by time: AddKey keeps that order, while a list
 * given to the constructor is taken as it stands.
 */
#include "engine/core/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace chiefdom {

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    // Equal times would divide by zero, so the slope becomes 0. From (0, 2) to (4, 10) it is 8 / 4
    // = 2.
    float slope = t1 == t0 ? 0.0f : (v1 - v0) / (t1 - t0);
    return AnimationCurve({{t0, v0, 0.0f, slope}, {t1, v1, slope, 0.0f}});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    return AnimationCurve({{t0, v0, 0.0f, 0.0f}, {t1, v1, 0.0f, 0.0f}});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float value) {
    return AnimationCurve({{t0, value, 0.0f, 0.0f}, {t1, value, 0.0f, 0.0f}});
}

void AnimationCurve::AddKey(float time, float value) {
    Keyframe k{time, value, 0.0f, 0.0f};
    // A key at an existing time goes in before the older one; neither is replaced.
    auto it = std::lower_bound(keys.begin(), keys.end(), time, [](const Keyframe& a, float t) { return a.time < t; });
    keys.insert(it, k);
}

namespace {

float Wrap(float t, float start, float end, WrapMode mode) {
    const float len = end - start;
    if (len <= 0.0f) return start;
    switch (mode) {
    case WrapMode::Loop: {
        float r = std::fmod(t - start, len);
        // fmod keeps the sign of its first argument: over 0..2, t = -0.5 leaves -0.5, which
        // becomes 1.5.
        if (r < 0) r += len;
        return start + r;
    }
    case WrapMode::PingPong: {
        float r = std::fmod(t - start, 2.0f * len);
        if (r < 0) r += 2.0f * len;
        // The second half of the doubled period runs backwards: over 0..2, t = 3 gives 4 - 3 = 1.
        return start + (r <= len ? r : 2.0f * len - r);
    }
    default:
        return std::clamp(t, start, end);
    }
}

float Hermite(const Keyframe& a, const Keyframe& b, float t) {
    const float dt = b.time - a.time;
    if (dt <= 0.0f) return a.value;
    if (!std::isfinite(a.outTangent) || !std::isfinite(b.inTangent)) return a.value; // stepped key
    const float s = (t - a.time) / dt;
    const float s2 = s * s, s3 = s2 * s;
    const float h00 = 2 * s3 - 3 * s2 + 1;
    const float h10 = s3 - 2 * s2 + s;
    const float h01 = -2 * s3 + 3 * s2;
    const float h11 = s3 - s2;
    // Tangents are per unit of time, so dt scales them to the 0..1 range of s.
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

} // namespace

float AnimationCurve::Evaluate(float time) const {
    if (keys.empty()) return 0.0f;
    if (keys.size() == 1) return keys.front().value;
    const float start = keys.front().time, end = keys.back().time;
    if (time < start) time = Wrap(time, start, end, preWrapMode);
    else if (time > end) time = Wrap(time, start, end, postWrapMode);
    auto it = std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Keyframe& k) { return t < k.time; });
    if (it == keys.begin()) return keys.front().value;
    // Reached when time equals the last key's time, since upper_bound looks for a strictly later
    // key.
    if (it == keys.end()) return keys.back().value;
    return Hermite(*(it - 1), *it, time);
}

} // namespace chiefdom
