/*
 * A plain RGBA colour in floats, opaque white by default, with named constants, blending and hex
 * conversion.
 */
#pragma once
#include <string>
#include <string_view>

namespace chiefdom {

struct Color {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
    // Compares the floats exactly, so a colour rebuilt from its hex text may differ from the
    // original.
    bool operator==(const Color&) const = default;

    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
    static constexpr Color Red() { return {1, 0, 0, 1}; }
    static constexpr Color Green() { return {0, 1, 0, 1}; }
    static constexpr Color Yellow() { return {1, 0.92f, 0.016f, 1}; }
    // t is clamped to 0..1, so results stay between a and b.
    static Color Lerp(const Color& a, const Color& b, float t);
    // "#RRGGBB" or "#RRGGBBAA"; false for anything else.
    static bool FromHex(std::string_view text, Color& out);
    std::string ToHex() const;
};

} // namespace chiefdom
