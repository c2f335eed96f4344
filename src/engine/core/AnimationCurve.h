/*
 * Holds a curve as a list of keys plus one wrap mode for each side of their range. The static
 * builders and AddKey fill the list, Evaluate reads it, and the Reflect templates hand the fields
 * by name to a visitor.
 */
#pragma once
// A curve of keys with tangents, evaluated by cubic Hermite segments, as tweens and clips author them.
#include "engine/core/Enum.h"

#include <vector>

namespace chiefdom {

// Once and Clamp are the same value. Evaluate treats everything except Loop and PingPong as
// clamping, Default included.
enum class WrapMode : std::int32_t { Default = 0, Once = 1, Clamp = 1, Loop = 2, PingPong = 4, ClampForever = 8 };
template <>
struct EnumTraits<WrapMode> {
    // Order matters for equal values: EnumName returns the first match, so the value 1 is named
    // "Once", while both names parse.
    static constexpr EnumEntry<WrapMode> entries[] = {{WrapMode::Default, "Default"},
                                                      {WrapMode::Once, "Once"},
                                                      {WrapMode::Clamp, "Clamp"},
                                                      {WrapMode::Loop, "Loop"},
                                                      {WrapMode::PingPong, "PingPong"},
                                                      {WrapMode::ClampForever, "ClampForever"}};
};

// inTangent shapes the segment that ends at this key, outTangent the one that starts here. If
// either tangent of a segment is not finite, the segment holds its first key's value.
struct Keyframe {
    float time = 0.0f;
    float value = 0.0f;
    float inTangent = 0.0f;
    float outTangent = 0.0f;
    template <class V>
    void Reflect(V& v) {
        v("time", time);
        v("value", value);
        v("inTangent", inTangent);
        v("outTangent", outTangent);
    }
};

class AnimationCurve {
public:
    // Must stay sorted by time, also when edited directly, because Evaluate searches it and takes
    // front and back as the range.
    std::vector<Keyframe> keys;
    WrapMode preWrapMode = WrapMode::Default;
    WrapMode postWrapMode = WrapMode::Default;

    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> k) : keys(std::move(k)) {}

    // A straight ramp between two points (tangents along the slope).
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    // Flat at both ends; halfway in time it gives the mean of v0 and v1.
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
    static AnimationCurve Constant(float t0, float t1, float value);

    // 0 for an empty curve, the key's value for a single key.
    float Evaluate(float time) const;
    int length() const { return static_cast<int>(keys.size()); }
    float lastKeyTime() const { return keys.empty() ? 0.0f : keys.back().time; }
    float firstKeyTime() const { return keys.empty() ? 0.0f : keys.front().time; }
    void AddKey(float time, float value);

    template <class V>
    void Reflect(V& v) {
        v("keys", keys);
        v("preWrapMode", preWrapMode);
        v("postWrapMode", postWrapMode);
    }
};

} // namespace chiefdom
