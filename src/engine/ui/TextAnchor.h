#pragma once
// Where text sits in its box, and how layout groups align their children.
#include "engine/core/Enum.h"
#include "engine/core/Math.h"

#include <cstdint>

namespace chiefdom {

enum class TextAnchor : std::int32_t {
    UpperLeft = 0, UpperCenter = 1, UpperRight = 2,
    MiddleLeft = 3, MiddleCenter = 4, MiddleRight = 5,
    LowerLeft = 6, LowerCenter = 7, LowerRight = 8,
};
template <>
struct EnumTraits<TextAnchor> {
    using E = TextAnchor;
    static constexpr EnumEntry<E> entries[] = {
        {E::UpperLeft, "UpperLeft"},   {E::UpperCenter, "UpperCenter"},   {E::UpperRight, "UpperRight"},
        {E::MiddleLeft, "MiddleLeft"}, {E::MiddleCenter, "MiddleCenter"}, {E::MiddleRight, "MiddleRight"},
        {E::LowerLeft, "LowerLeft"},   {E::LowerCenter, "LowerCenter"},   {E::LowerRight, "LowerRight"},
    };
};

// The anchor as a point of a box: x 0 = left, 1 = right; y 0 = bottom, 1 = top.
inline Vector2 TextAnchorPoint(TextAnchor a) {
    const int i = static_cast<int>(a);
    const int column = i % 3, row = i / 3;
    return {column * 0.5f, 1.0f - row * 0.5f};
}

} // namespace chiefdom
