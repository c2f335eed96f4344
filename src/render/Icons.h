#pragma once
// Named procedural icons that stand in for sprite art: "shape:colour:glyph", e.g. "coin:#FFD23F:G",
// "star:gold", "rounded:#000000A0", "heart". The colour is "#RRGGBB[AA]" or a name (white, black,
// red, green, blue, yellow, gold, orange, purple, pink, brown, grey, teal, cyan, ivory, tan, maroon,
// olive, sand, meat, sky); the glyph is any UTF-8 text drawn in the middle in white with a dark rim.
// "glow" is a soft spot for particles. A name without a known shape draws as a square (logged once
// by the caller).
#include "engine/core/Color.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace chiefdom {

enum class IconShape {
    Square, Rounded, Circle, Diamond, Star, Heart, Coin, Ring, Triangle, Hexagon, Shield, Drop, Tooth, Cross, Arrow,
    Glow, // a soft round spot that fades to its edge (particles)
};

struct IconStyle {
    IconShape shape = IconShape::Square;
    Color color = Color::White();
    std::string glyph;
    bool knownShape = true;
    bool knownColor = true;
};

// Parses the name; unknown parts fall back (square, white) and clear the `known...` flags.
IconStyle ParseIconName(std::string_view name);
bool ParseColorName(std::string_view text, Color& out);

// Shapes with a flat middle that stretch as nine slices rather than as a whole picture.
bool IconIsSliced(IconShape shape);

// Signed distance to the shape's edge in icon units ([-1, 1] across, y up): negative inside.
float IconDistance(IconShape shape, float x, float y);

// Draws the glyph's coverage (0..255, `size` x `size`, rows top first) for the icon; may be empty.
using GlyphRaster = std::function<std::vector<std::uint8_t>(const std::string& glyph, int size)>;

// RGBA pixels, `size` x `size`, rows top first, straight alpha: the shape shaded from light at the
// top to darker at the bottom with a darker rim, then the glyph over it.
std::vector<std::uint8_t> RasterizeIcon(const IconStyle& icon, int size, const GlyphRaster& glyph = {});

} // namespace chiefdom
