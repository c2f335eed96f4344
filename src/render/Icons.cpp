/*
 * Turns an icon name into a style, and a style into pixels. ParseIconName splits the text and
 * looks its parts up in the two tables; RasterizeIcon asks IconDistance for the signed distance at
 * each pixel centre and derives coverage, rim and shading from it. The glyph's coverage comes from
 * a callback and is composited last, over the finished shape. No state is kept between calls.
 */
#include "render/Icons.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <utility>

namespace chiefdom {
namespace {

std::string Lower(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // std::tolower is undefined for negative values, which a plain char can hold for UTF-8 bytes,
    // hence the cast to unsigned char.
    for (char c : s) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

struct NamedShape {
    std::string_view name;
    IconShape shape;
};
// Names must be lower case here, since the lookup lowers only the requested text. Several names
// may share a shape.
constexpr std::array kShapes{
    NamedShape{"square", IconShape::Square},     NamedShape{"rect", IconShape::Square},
    NamedShape{"rounded", IconShape::Rounded},   NamedShape{"panel", IconShape::Rounded},
    NamedShape{"circle", IconShape::Circle},     NamedShape{"dot", IconShape::Circle},
    NamedShape{"diamond", IconShape::Diamond},   NamedShape{"star", IconShape::Star},
    NamedShape{"heart", IconShape::Heart},       NamedShape{"coin", IconShape::Coin},
    NamedShape{"gold", IconShape::Coin},         NamedShape{"ring", IconShape::Ring},
    NamedShape{"triangle", IconShape::Triangle}, NamedShape{"hexagon", IconShape::Hexagon},
    NamedShape{"shield", IconShape::Shield},     NamedShape{"drop", IconShape::Drop},
    NamedShape{"meat", IconShape::Drop},         NamedShape{"tooth", IconShape::Tooth},
    NamedShape{"cross", IconShape::Cross},       NamedShape{"plus", IconShape::Cross},
    NamedShape{"arrow", IconShape::Arrow},       NamedShape{"glow", IconShape::Glow},
};

struct NamedColor {
    std::string_view name;
    Color color;
};
// Lower case as well. "gold" and "meat" are in both tables; the position in the icon name decides
// which table is searched.
constexpr std::array kColors{
    NamedColor{"white", {1, 1, 1, 1}},          NamedColor{"black", {0, 0, 0, 1}},
    NamedColor{"red", {0.86f, 0.2f, 0.18f, 1}}, NamedColor{"green", {0.3f, 0.72f, 0.3f, 1}},
    NamedColor{"blue", {0.2f, 0.45f, 0.9f, 1}}, NamedColor{"yellow", {1, 0.88f, 0.2f, 1}},
    NamedColor{"gold", {1, 0.8f, 0.15f, 1}},    NamedColor{"orange", {1, 0.55f, 0.1f, 1}},
    NamedColor{"purple", {0.6f, 0.3f, 0.8f, 1}}, NamedColor{"pink", {1, 0.6f, 0.7f, 1}},
    NamedColor{"brown", {0.5f, 0.3f, 0.15f, 1}}, NamedColor{"grey", {0.55f, 0.55f, 0.55f, 1}},
    NamedColor{"gray", {0.55f, 0.55f, 0.55f, 1}}, NamedColor{"teal", {0.1f, 0.65f, 0.62f, 1}},
    NamedColor{"cyan", {0.3f, 0.85f, 0.95f, 1}}, NamedColor{"ivory", {1, 0.97f, 0.85f, 1}},
    NamedColor{"tan", {0.82f, 0.68f, 0.5f, 1}},  NamedColor{"maroon", {0.5f, 0.1f, 0.15f, 1}},
    NamedColor{"olive", {0.5f, 0.55f, 0.2f, 1}}, NamedColor{"sand", {0.86f, 0.76f, 0.55f, 1}},
    NamedColor{"meat", {0.62f, 0.25f, 0.18f, 1}}, NamedColor{"sky", {0.55f, 0.78f, 0.95f, 1}},
    NamedColor{"clear", {0, 0, 0, 0}},
};

// Eased step from 0 at e0 to 1 at e1, with 0.5 halfway. The two edges must differ, as their
// difference is the divisor.
float Smooth(float e0, float e1, float x) {
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

float Len(float x, float y) { return std::sqrt(x * x + y * y); }

// Signed distance to a rounded box; hx and hy are half sizes that already include the corner
// radius r. For the point (1, 0) with half sizes 0.94 and r = 0.06, qx is 0.12 and qy is -0.88, so
// the result is 0.12 + 0 - 0.06 = 0.06.
float Box(float x, float y, float hx, float hy, float r) {
    float qx = std::fabs(x) - hx + r, qy = std::fabs(y) - hy + r;
    return Len(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
}

float Segment(float px, float py, float ax, float ay, float bx, float by) {
    float pax = px - ax, pay = py - ay, bax = bx - ax, bay = by - ay;
    // h is the place of the nearest point along the segment; the clamp keeps it between the ends,
    // so beyond them the distance is to the end point.
    float h = std::clamp((pax * bax + pay * bay) / (bax * bax + bay * bay), 0.0f, 1.0f);
    return Len(pax - bax * h, pay - bay * h);
}

// Distance to a closed polygon (even-odd inside test).
template <size_t N>
float Polygon(float px, float py, const std::array<std::pair<float, float>, N>& v) {
    float d = 1e9f;
    bool inside = false;
    // j trails i by one and starts at the last corner, so the closing edge is covered too.
    for (size_t i = 0, j = N - 1; i < N; j = i++) {
        auto [xi, yi] = v[i];
        auto [xj, yj] = v[j];
        d = std::min(d, Segment(px, py, xi, yi, xj, yj));
        // Each edge crossed by a ray going right from the point flips the flag. The two strict
        // comparisons count a corner on the ray once, and they also rule out level edges, for
        // which the division would be by zero. The winding order does not matter.
        if (((yi > py) != (yj > py)) && (px < (xj - xi) * (py - yi) / (yj - yi) + xi)) inside = !inside;
    }
    return inside ? -d : d;
}

float Star(float x, float y) {
    std::array<std::pair<float, float>, 10> v{};
    for (int i = 0; i < 10; ++i) {
        // Corners are 36 degrees apart starting straight up; even ones are tips and odd ones
        // notches. The shift of 0.04 puts the top tip at 0.95 - 0.04 = 0.91.
        float a = 3.14159265f * 0.5f + static_cast<float>(i) * 3.14159265f / 5.0f;
        float r = (i % 2 == 0) ? 0.95f : 0.42f;
        v[static_cast<size_t>(i)] = {std::cos(a) * r, std::sin(a) * r - 0.04f};
    }
    return Polygon(x, y, v);
}

float Heart(float x, float y) {
    // Two circles and a point below.
    float c = std::min(Len(x + 0.42f, y - 0.32f), Len(x - 0.42f, y - 0.32f)) - 0.46f;
    std::array<std::pair<float, float>, 4> tri{{{-0.86f, 0.18f}, {0.0f, -0.9f}, {0.86f, 0.18f}, {0.0f, 0.5f}}};
    // The smaller of two signed distances is the union: a point is inside when either part
    // contains it. The kite overlaps the circles, so no gap shows between them.
    return std::min(c, Polygon(x, y, tri));
}

} // namespace

bool ParseColorName(std::string_view text, Color& out) {
    if (text.empty()) return false;
    if (text.front() == '#') return Color::FromHex(text, out);
    std::string lower = Lower(text);
    for (const auto& c : kColors)
        if (c.name == lower) {
            out = c.color;
            return true;
        }
    // Hex without the '#'.
    if (text.size() == 6 || text.size() == 8) return Color::FromHex("#" + std::string(text), out);
    return false;
}

IconStyle ParseIconName(std::string_view name) {
    IconStyle icon;
    std::string_view shape = name, color, glyph;
    // Only the first two colons split, so a glyph may contain colons itself: "star:gold:a:b" gives
    // the glyph "a:b". In "heart::3" the colour is empty and the glyph is "3".
    if (auto c1 = name.find(':'); c1 != std::string_view::npos) {
        shape = name.substr(0, c1);
        std::string_view rest = name.substr(c1 + 1);
        auto c2 = rest.find(':');
        color = rest.substr(0, c2);
        if (c2 != std::string_view::npos) glyph = rest.substr(c2 + 1);
    }
    std::string lower = Lower(shape);
    // The struct starts with this flag set, so it is cleared first and only a match sets it again;
    // the shape stays Square otherwise.
    icon.knownShape = false;
    for (const auto& s : kShapes)
        if (s.name == lower) {
            icon.shape = s.shape;
            icon.knownShape = true;
        }
    // A missing colour is not an error: knownColor stays true and the default white remains.
    if (!color.empty()) icon.knownColor = ParseColorName(color, icon.color);
    // Makes the fallback independent of whatever a failed parse left in the colour.
    if (!icon.knownColor) icon.color = Color::White();
    icon.glyph = std::string(glyph);
    return icon;
}

bool IconIsSliced(IconShape shape) { return shape == IconShape::Square || shape == IconShape::Rounded; }

// The outlines stay within 0.94 of the centre on both axes, which leaves a margin for the soft
// edge before the picture's border. A new shape should keep it as well.
float IconDistance(IconShape shape, float x, float y) {
    switch (shape) {
    case IconShape::Square: return Box(x, y, 0.94f, 0.94f, 0.06f);
    case IconShape::Rounded: return Box(x, y, 0.94f, 0.94f, 0.42f);
    case IconShape::Circle:
    case IconShape::Coin:
    // These three share one disc; RasterizeIcon adds the inner ring of the coin and replaces the
    // glow's coverage with its own falloff.
    case IconShape::Glow: return Len(x, y) - 0.92f;
    // A band 0.2 to either side of radius 0.72, so it is solid from 0.52 to 0.92.
    case IconShape::Ring: return std::fabs(Len(x, y) - 0.72f) - 0.2f;
    // |x| + |y| grows by the square root of 2 for each unit moved straight away from a side; the
    // factor 0.7071 turns it back into a distance.
    case IconShape::Diamond: return (std::fabs(x) + std::fabs(y) - 0.94f) * 0.7071f;
    case IconShape::Star: return Star(x, y);
    case IconShape::Heart: return Heart(x, y);
    case IconShape::Triangle: {
        std::array<std::pair<float, float>, 3> v{{{-0.92f, -0.72f}, {0.92f, -0.72f}, {0.0f, 0.88f}}};
        return Polygon(x, y, v);
    }
    case IconShape::Hexagon: {
        std::array<std::pair<float, float>, 6> v{};
        for (int i = 0; i < 6; ++i) {
            // The first corner is at angle 0, so the hexagon points left and right and is flat at
            // the top and bottom.
            float a = static_cast<float>(i) * 3.14159265f / 3.0f;
            v[static_cast<size_t>(i)] = {std::cos(a) * 0.94f, std::sin(a) * 0.94f};
        }
        return Polygon(x, y, v);
    }
    case IconShape::Shield: {
        std::array<std::pair<float, float>, 6> v{
            {{-0.82f, 0.86f}, {0.82f, 0.86f}, {0.82f, 0.1f}, {0.0f, -0.92f}, {-0.82f, 0.1f}, {-0.82f, 0.86f}}};
        return Polygon(x, y, v);
    }
    case IconShape::Drop: {
        // The disc reaches up to y = 0.34 and the triangle starts at -0.05, so they overlap and
        // merge into one outline with its tip at 0.94.
        float c = Len(x, y + 0.28f) - 0.62f;
        std::array<std::pair<float, float>, 3> v{{{-0.56f, -0.05f}, {0.56f, -0.05f}, {0.0f, 0.94f}}};
        return std::min(c, Polygon(x, y, v));
    }
    case IconShape::Tooth: {
        // A molar: a rounded crown over two tapering roots.
        float crown = Box(x, y - 0.32f, 0.8f, 0.5f, 0.38f);
        // The roots begin at y = 0.1, inside the crown, which reaches down to -0.18; below that a
        // gap around x = 0 separates them.
        std::array<std::pair<float, float>, 4> left{{{-0.8f, 0.1f}, {-0.05f, 0.1f}, {-0.28f, -0.92f}, {-0.62f, -0.92f}}};
        std::array<std::pair<float, float>, 4> right{{{0.05f, 0.1f}, {0.8f, 0.1f}, {0.62f, -0.92f}, {0.28f, -0.92f}}};
        return std::min({crown, Polygon(x, y, left), Polygon(x, y, right)});
    }
    case IconShape::Cross: return std::min(Box(x, y, 0.92f, 0.3f, 0.1f), Box(x, y, 0.3f, 0.92f, 0.1f));
    case IconShape::Arrow: {
        std::array<std::pair<float, float>, 7> v{{{-0.3f, -0.92f},
                                                  {0.3f, -0.92f},
                                                  {0.3f, 0.05f},
                                                  {0.85f, 0.05f},
                                                  {0.0f, 0.92f},
                                                  {-0.85f, 0.05f},
                                                  {-0.3f, 0.05f}}};
        return Polygon(x, y, v);
    }
    }
    // Positive means outside, so a value that is not in the enum draws nothing.
    return 1.0f;
}

std::vector<std::uint8_t> RasterizeIcon(const IconStyle& icon, int size, const GlyphRaster& glyph) {
    std::vector<std::uint8_t> px(static_cast<size_t>(size) * static_cast<size_t>(size) * 4u, 0);
    const float pixel = 2.0f / static_cast<float>(size); // one pixel in icon units
    // The rim is at least 2.5 pixels wide so that it survives at small sizes: at size 64 a pixel
    // is 0.03125 and the rim 0.078, while at 256 the fixed 0.07 wins.
    const float rim = std::max(0.07f, 2.5f * pixel);
    // Sliced shapes get stretched, and a gradient baked into them would stretch along.
    const bool plainFill = IconIsSliced(icon.shape) || icon.shape == IconShape::Glow; // flat colour
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) {
            // Samples are taken at pixel centres and y is flipped, since row 0 is the top: at size
            // 4 the first pixel is at (-0.75, 0.75).
            float x = (static_cast<float>(i) + 0.5f) * pixel - 1.0f;
            float y = 1.0f - (static_cast<float>(j) + 0.5f) * pixel;
            float d = IconDistance(icon.shape, x, y);
            // The edge is a ramp one pixel wide centred on the outline, so a pixel whose centre
            // lies on it is half covered.
            float cover = 1.0f - Smooth(-pixel * 0.5f, pixel * 0.5f, d);
            if (icon.shape == IconShape::Glow) {
                float r = Len(x, y);
                // Fades from 1 at the centre to 0 at radius 1; halfway out it is about 0.35.
                cover = std::pow(std::clamp(1.0f - r, 0.0f, 1.0f), 1.5f);
            }
            // Skipped pixels keep the zeros the buffer was filled with, which is fully
            // transparent.
            if (cover <= 0.0f) continue;
            // Runs from 0.88 at the bottom to 1.06 at the top, so a bright colour can exceed 1 and
            // relies on the clamp in to8.
            float shade = plainFill ? 1.0f : 0.88f + 0.18f * (y * 0.5f + 0.5f);
            // 1 in the band just inside the outline and 0 deeper in, with a one-pixel ramp at
            // depth rim; the tone drops by up to 35 percent there.
            float edge = plainFill ? 0.0f : 1.0f - Smooth(-rim - pixel * 0.5f, -rim + pixel * 0.5f, d);
            float tone = shade * (1.0f - 0.35f * edge);
            if (icon.shape == IconShape::Coin) {
                float inner = std::fabs(Len(x, y) - 0.66f) - 0.05f; // the embossed ring of a coin
                tone *= 1.0f - 0.25f * (1.0f - Smooth(-pixel, pixel, inner));
            }
            size_t o = (static_cast<size_t>(j) * static_cast<size_t>(size) + static_cast<size_t>(i)) * 4u;
            auto to8 = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
            px[o + 0] = to8(icon.color.r * tone);
            px[o + 1] = to8(icon.color.g * tone);
            px[o + 2] = to8(icon.color.b * tone);
            // Coverage goes into alpha alone; the colour is not multiplied by it, as straight
            // alpha requires.
            px[o + 3] = to8(icon.color.a * cover);
        }
    }
    if (!icon.glyph.empty() && glyph) {
        std::vector<std::uint8_t> cov = glyph(icon.glyph, size);
        // A buffer of any other size, an empty one included, leaves the plain shape as the result.
        if (cov.size() == static_cast<size_t>(size) * static_cast<size_t>(size)) {
            // A dark rim first (coverage spread by two pixels), then white on top.
            auto at = [&](int i, int j) -> float {
                // The halo search below steps over the border, where coverage counts as 0.
                if (i < 0 || j < 0 || i >= size || j >= size) return 0.0f;
                return static_cast<float>(cov[static_cast<size_t>(j) * static_cast<size_t>(size) + static_cast<size_t>(i)]) / 255.0f;
            };
            // Integer division: the spread is 1 up to size 95 and becomes 2 at 96.
            const int spread = std::max(1, size / 48);
            for (int j = 0; j < size; ++j)
                for (int i = 0; i < size; ++i) {
                    float c = at(i, j), halo = 0.0f;
                    for (int dj = -spread; dj <= spread; ++dj)
                        for (int di = -spread; di <= spread; ++di) halo = std::max(halo, at(i + di, j + dj));
                    // The window includes the pixel itself, so halo is never below c and no part
                    // of the glyph is lost here.
                    if (halo <= 0.0f) continue;
                    size_t o = (static_cast<size_t>(j) * static_cast<size_t>(size) + static_cast<size_t>(i)) * 4u;
                    float a0 = static_cast<float>(px[o + 3]) / 255.0f;
                    float rgb[3] = {px[o] / 255.0f, px[o + 1] / 255.0f, px[o + 2] / 255.0f};
                    // Over-composite the rim (dark) and the glyph (white), straight alpha.
                    auto over = [&](float r, float g, float b, float a) {
                        // Dividing by outA keeps the colour unmultiplied. Over a transparent pixel
                        // (a0 = 0) the old colour has no weight and the result is exactly the
                        // source colour.
                        float outA = a + a0 * (1.0f - a);
                        if (outA <= 0.0f) return;
                        for (int k = 0; k < 3; ++k) {
                            float src = k == 0 ? r : (k == 1 ? g : b);
                            rgb[k] = (src * a + rgb[k] * a0 * (1.0f - a)) / outA;
                        }
                        a0 = outA;
                    };
                    // The order matters: over updates rgb and a0 in place, so the white lands on
                    // top of the rim. Neither uses the icon's alpha, so a glyph shows even on a
                    // "clear" shape.
                    over(0.12f, 0.08f, 0.05f, halo * 0.85f);
                    over(1.0f, 1.0f, 1.0f, c);
                    for (int k = 0; k < 3; ++k) px[o + static_cast<size_t>(k)] = static_cast<std::uint8_t>(std::clamp(rgb[k], 0.0f, 1.0f) * 255.0f + 0.5f);
                    px[o + 3] = static_cast<std::uint8_t>(std::clamp(a0, 0.0f, 1.0f) * 255.0f + 0.5f);
                }
        }
    }
    return px;
}

} // namespace chiefdom
