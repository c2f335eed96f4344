/*
 * Checks the way from an icon's name to its pixels. ParseIconName splits a "shape:colour:glyph"
 * string into an IconStyle, and RasterizeIcon turns that style into a square RGBA buffer. The
 * raster tests probe single pixels whose value follows from the shape, the colour or the glyph.
 * Glyph coverage comes in through a callback, so a test can supply a plain block instead of a
 * font.
 */
#include "render/Icons.h"

#include <gtest/gtest.h>

using namespace chiefdom;

namespace {

TEST(IconNames, ShapeColourAndGlyphParse) {
    struct Case {
        const char* name;
        IconShape shape;
        Color color;
        const char* glyph;
        bool knownShape, knownColor;
    };
    // A missing or empty colour gives white and still counts as known, while an unreadable one
    // gives white with knownColor false. An unknown shape likewise falls back to Square. In
    // #FFCC00 the green is 204 / 255 = 0.8.
    const Case cases[] = {
        {"coin:#FFCC00:G", IconShape::Coin, {1, 0.8f, 0, 1}, "G", true, true},
        {"star:gold", IconShape::Star, {1, 0.8f, 0.15f, 1}, "", true, true},
        {"heart", IconShape::Heart, Color::White(), "", true, true},
        {"rounded:#00000080", IconShape::Rounded, {0, 0, 0, 128 / 255.0f}, "", true, true},
        {"circle:red:x:y", IconShape::Circle, {0.86f, 0.2f, 0.18f, 1}, "x:y", true, true}, // the glyph keeps its colons
        {"circle::\xEA\xB8\x88", IconShape::Circle, Color::White(), "\xEA\xB8\x88", true, true},
        {"blob:notacolour:1", IconShape::Square, Color::White(), "1", false, false},
    };
    for (const Case& c : cases) {
        IconStyle s = ParseIconName(c.name);
        EXPECT_EQ(s.shape, c.shape) << c.name;
        EXPECT_NEAR(s.color.r, c.color.r, 0.01f) << c.name;
        EXPECT_NEAR(s.color.g, c.color.g, 0.01f) << c.name;
        EXPECT_NEAR(s.color.b, c.color.b, 0.01f) << c.name;
        EXPECT_NEAR(s.color.a, c.color.a, 0.01f) << c.name;
        EXPECT_EQ(s.glyph, c.glyph) << c.name;
        EXPECT_EQ(s.knownShape, c.knownShape) << c.name;
        EXPECT_EQ(s.knownColor, c.knownColor) << c.name;
    }
}

// Alpha is the fourth byte of a pixel: in a picture 4 wide, x 2 and y 1 give (4 + 2) * 4 + 3 = 27.
std::uint8_t AlphaAt(const std::vector<std::uint8_t>& px, int size, int x, int y) {
    return px[(static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)) * 4u + 3u];
}

TEST(IconRaster, ShapesCoverTheirMiddleAndLeaveShapeCornersClear) {
    const int n = 64;
    // Square and Ring are left out because they break the pattern: one fills its corners and the
    // other is open in the middle. They are checked separately below.
    for (IconShape shape : {IconShape::Circle, IconShape::Diamond, IconShape::Star, IconShape::Heart, IconShape::Coin,
                            IconShape::Hexagon, IconShape::Shield, IconShape::Drop, IconShape::Tooth, IconShape::Arrow}) {
        IconStyle icon;
        icon.shape = shape;
        auto px = RasterizeIcon(icon, n);
        ASSERT_EQ(px.size(), static_cast<size_t>(n * n * 4));
        EXPECT_EQ(AlphaAt(px, n, 0, 0), 0) << static_cast<int>(shape);
        EXPECT_EQ(AlphaAt(px, n, n - 1, n - 1), 0) << static_cast<int>(shape);
        EXPECT_EQ(AlphaAt(px, n, n / 2, n / 2 + 2), 255) << static_cast<int>(shape);
    }
    IconStyle square;
    auto px = RasterizeIcon(square, n);
    EXPECT_EQ(AlphaAt(px, n, 4, 4), 255); // squares reach their corners (they are sliced as panels)
    IconStyle ring;
    ring.shape = IconShape::Ring;
    px = RasterizeIcon(ring, n);
    EXPECT_EQ(AlphaAt(px, n, n / 2, n / 2), 0); // the hole
}

TEST(IconRaster, ColourAndAlphaComeFromTheName) {
    const int n = 32;
    auto px = RasterizeIcon(ParseIconName("square:#FF000080"), n);
    size_t mid = (static_cast<size_t>(n / 2) * n + n / 2) * 4;
    EXPECT_EQ(px[mid + 0], 255);
    EXPECT_EQ(px[mid + 1], 0);
    EXPECT_EQ(px[mid + 2], 0);
    // Hex 80 is 128; the tolerance of 1 allows for rounding through floats.
    EXPECT_NEAR(px[mid + 3], 128, 1);
}

TEST(IconRaster, TheGlyphIsDrawnWhiteWithADarkRimOverTheShape) {
    const int n = 32;
    IconStyle icon = ParseIconName("circle:#2040C0:A");
    // A glyph that is a solid block in the middle.
    auto glyph = [n](const std::string& g, int size) {
        EXPECT_EQ(g, "A");
        EXPECT_EQ(size, n);
        // Coverage is one byte per pixel, and the block fills columns and rows 12 to 19.
        std::vector<std::uint8_t> cov(static_cast<size_t>(size * size), 0);
        for (int y = 12; y < 20; ++y)
            for (int x = 12; x < 20; ++x) cov[static_cast<size_t>(y * size + x)] = 255;
        return cov;
    };
    auto px = RasterizeIcon(icon, n, glyph);
    size_t mid = (static_cast<size_t>(16) * n + 16) * 4;
    EXPECT_EQ(px[mid], 255);
    EXPECT_EQ(px[mid + 1], 255);
    EXPECT_EQ(px[mid + 2], 255);
    size_t rim = (static_cast<size_t>(16) * n + 11) * 4; // just outside the block
    // The shape's blue is hex C0, 192, so a value under 100 shows that the rim has darkened it.
    EXPECT_LT(px[rim + 2], 100);
    size_t far = (static_cast<size_t>(16) * n + 5) * 4; // the shape's own colour further out
    // Blue above red identifies the shape's own colour, since white or a grey rim would have equal
    // channels.
    EXPECT_GT(px[far + 2], px[far]);
}

} // namespace
