// The interface part of the scene walk: canvases in sorting order, their graphics in tree order.
#include "engine/core/World.h"
#include "engine/platform/Audio.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UISystem.h"
#include "render/Icons.h"
#include "render/SceneRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace chiefdom {

namespace {

// TextAnchor's values run row by row in threes, so the remainder is the column and VerticalOf's
// quotient is the row. Value 5 gives 5 % 3 = 2, right, and 5 / 3 = 1, middle. Reordering the enum
// would break both functions without a compile error.
gfx::HAlign HorizontalOf(TextAnchor a) {
    switch (static_cast<int>(a) % 3) {
    case 0: return gfx::HAlign::Left;
    case 2: return gfx::HAlign::Right;
    default: return gfx::HAlign::Center;
    }
}

// The row counts down from the top: value 7 gives 7 / 3 = 2, bottom, with column 1, centre. The
// default branch covers the middle row and also whatever falls outside the nine anchors.
gfx::VAlign VerticalOf(TextAnchor a) {
    switch (static_cast<int>(a) / 3) {
    case 0: return gfx::VAlign::Top;
    case 2: return gfx::VAlign::Bottom;
    default: return gfx::VAlign::Middle;
    }
}

// Corners go lower left, upper left, upper right, lower right (as RectTransform gives them);
// quads go lower left, lower right, upper right, upper left.
void QuadOf(const glm::vec2 c[4], glm::vec3 out[4]) {
    // Indices 1 and 3 trade places, which turns the clockwise corners into counter-clockwise ones
    // with y up. PushQuad's texture coordinates rely on this order.
    out[0] = {c[0], 0.0f};
    out[1] = {c[3], 0.0f};
    out[2] = {c[2], 0.0f};
    out[3] = {c[1], 0.0f};
}

// Checks that the left edge is vertical and the bottom edge level, each within half a pixel. A
// mirrored rect passes too, so callers must not assume that c[2] lies above and to the right of
// c[0].
bool AxisAligned(const glm::vec2 c[4]) {
    return std::fabs(c[0].x - c[1].x) < 0.5f && std::fabs(c[0].y - c[3].y) < 0.5f;
}

} // namespace

// The casts run once per class and the answer is kept by class index, since this is asked for each
// graphic drawn. It relies on all components with one class index having the same type.
std::uint32_t SceneRenderer::KindOf(const Component& c) {
    // The marker has all bits set because 0 is a valid answer, a component of no drawable kind,
    // and must be cacheable as well.
    constexpr std::uint32_t kUnknownKind = ~std::uint32_t{0};
    const std::uint32_t index = c.classIndex();
    if (index < kinds_.size() && kinds_[index] != kUnknownKind) return kinds_[index];
    std::uint32_t k = WorldKindOf(c);
    if (dynamic_cast<const Image*>(&c)) k |= kImage;
    if (dynamic_cast<const Text*>(&c)) k |= kText;
    // Growing fills the gap with the marker, not with 0. With 4 slots and index 9, slots 4 to 8
    // stay unknown and those classes are still examined when they first turn up.
    if (kinds_.size() <= index) kinds_.resize(index + 1, kUnknownKind);
    kinds_[index] = k;
    return k;
}

// Uses the camera CollectInterface set for the current element; with none, the world corners
// already are pixels. On false, `out` may be partly written, so the caller has to drop the
// graphic.
bool SceneRenderer::ScreenCorners(const RectTransform& rt, glm::vec2 out[4]) const {
    std::array<Vector3, 4> w = rt.GetWorldCorners();
    if (!uiCamera_) {
        for (int i = 0; i < 4; ++i) out[i] = {w[static_cast<size_t>(i)].x, w[static_cast<size_t>(i)].y};
        return true;
    }
    for (int i = 0; i < 4; ++i) {
        Vector3 s = uiCamera_->WorldToScreenPoint(w[static_cast<size_t>(i)]);
        // One corner at or behind the camera drops the whole element, as its projection would be
        // meaningless and nothing is clipped here.
        if (s.z <= 0.0f) return false; // behind the camera
        out[i] = {s.x, s.y};
    }
    return true;
}

void SceneRenderer::CollectInterface(World& world) {
    UISystem* ui = world.FindSystem<UISystem>();
    if (!ui) return;
    // The interface's own drawing order, which is also the order its clicks see.
    for (const UIElement& e : ui->CollectElements(false)) {
        if (!e.graphic || !e.rect || !e.graphic->isActiveAndEnabled()) continue;
        // Without a camera ScreenCorners would take world units for pixels, so a canvas that needs
        // one and has none is left out.
        if (e.rootCanvas && e.rootCanvas->EffectiveRenderMode() != RenderMode::ScreenSpaceOverlay && !e.camera) continue;
        std::uint32_t k = KindOf(*e.graphic);
        if (!(k & (kImage | kText))) continue;
        // Both members describe the element in hand and are read by ScreenCorners, DrawImage and
        // DrawText, so they must be set before either draw call.
        uiCamera_ = e.camera;
        uiPixelScale_ = e.rootCanvas ? e.rootCanvas->scaleFactor() : 1.0f;
        Color color = e.graphic->DrawColor();
        if (color.a <= 0.0f) continue;
        // The static casts hold because KindOf set these bits from a dynamic_cast on the same
        // class.
        if (k & kImage) DrawImage(*e.rect, static_cast<const Image&>(*e.graphic), color);
        else DrawText(*e.rect, static_cast<const Text&>(*e.graphic), color);
    }
    // The pointer is valid for this walk only; clearing it keeps a camera that is destroyed later
    // from being used.
    uiCamera_ = nullptr;
}

// The ways of drawing are tried in order: cut fill, radial fill, square fit, nine slices, plain
// quad. A linear or partial radial fill returns early, so it gets neither the square fit nor the
// slices.
void SceneRenderer::DrawImage(const RectTransform& rt, const Image& image, const Color& color) {
    glm::vec2 c[4];
    if (!ScreenCorners(rt, c)) return;
    gfx::Atlas& atlas = backend_.atlas();
    gfx::Atlas::Region r;
    bool sliced = false;
    // All four texture coordinates sit on the atlas's white spot, so an image without a sprite
    // comes out as a flat area of its colour.
    if (image.sprite.empty()) {
        r.u0 = r.u1 = atlas.whiteU();
        r.v0 = r.v1 = atlas.whiteV();
    } else {
        r = Icon(image.sprite);
        sliced = icons_[image.sprite].sliced;
    }
    glm::vec3 q[4];
    if (image.type == ImageType::Filled) {
        float amount = image.fillAmount();
        if (amount <= 0.0f) return;
        if (image.fillMethod == FillMethod::Horizontal || image.fillMethod == FillMethod::Vertical) {
            // Cut the quad (and its texture) at the fill's edge.
            bool horizontal = image.fillMethod == FillMethod::Horizontal;
            bool fromEnd = image.fillOrigin == 1;
            auto lerp2 = [](glm::vec2 a, glm::vec2 b, float t) { return a + (b - a) * t; };
            // c: LL, UL, UR, LR.
            glm::vec2 ll = c[0], ul = c[1], ur = c[2], lr = c[3];
            float u0 = r.u0, u1 = r.u1, v0 = r.v0, v1 = r.v1;
            if (horizontal) {
                if (!fromEnd) {
                    // Position and texture are cut by the same share, so the picture is cropped
                    // and not squeezed. From x 100 to 300 with amount 0.25, the right edge moves
                    // to 150 and u1 to a quarter of the region.
                    lr = lerp2(ll, lr, amount);
                    ur = lerp2(ul, ur, amount);
                    u1 = r.u0 + (r.u1 - r.u0) * amount;
                } else {
                    // The right edge stays and the left one moves: the same rect at 0.25 now runs
                    // from 250 to 300 and shows the last quarter of the texture.
                    ll = lerp2(lr, ll, amount);
                    ul = lerp2(ur, ul, amount);
                    u0 = r.u1 - (r.u1 - r.u0) * amount;
                }
            } else {
                if (!fromEnd) {
                    // v grows downwards, so filling up from the bottom keeps v1 and moves v0. With
                    // v0 0.2, v1 0.6 and amount 0.5, v0 becomes 0.4.
                    ul = lerp2(ll, ul, amount);
                    ur = lerp2(lr, ur, amount);
                    v0 = r.v1 - (r.v1 - r.v0) * amount;
                } else {
                    ll = lerp2(ul, ll, amount);
                    lr = lerp2(ur, lr, amount);
                    v1 = r.v0 + (r.v1 - r.v0) * amount;
                }
            }
            const glm::vec3 cut[4] = {{ll, 0}, {lr, 0}, {ur, 0}, {ul, 0}};
            gfx::PushQuad(lists_.ui, cut, u0, v0, u1, v1, color);
            return;
        }
        // The quad keeps its full size and the arc, in radians, says which part shows. A full
        // circle needs no arc and goes on to the ordinary drawing below.
        if (amount < 1.0f) {
            Image::Arc arc = image.RadialArc();
            gfx::QuadFill fill;
            fill.radial = true;
            fill.start = glm::radians(arc.startDegrees);
            fill.sweep = glm::radians(arc.sweepDegrees);
            QuadOf(c, q);
            gfx::PushQuad(lists_.ui, q, r.u0, r.v0, r.u1, r.v1, color, fill);
            return;
        }
    }
    // The square is rebuilt from a centre and a half size, which would lose a rotation, so turned
    // images keep their own corners.
    if (image.preserveAspect && !image.sprite.empty() && AxisAligned(c)) {
        // Icons are square: fit one in the middle.
        glm::vec2 mid = (c[0] + c[2]) * 0.5f;
        // The shorter side decides: a rect of 200 by 80 gives half 40, an 80 by 80 square in its
        // middle.
        float half = 0.5f * std::min(std::fabs(c[2].x - c[0].x), std::fabs(c[2].y - c[0].y));
        c[0] = mid + glm::vec2(-half, -half);
        c[1] = mid + glm::vec2(-half, half);
        c[2] = mid + glm::vec2(half, half);
        c[3] = mid + glm::vec2(half, -half);
    }
    // An icon marked as sliced is sliced even on a Simple image. Rotated rects fall through to the
    // plain quad, because the grid below treats x and y separately.
    if ((image.type == ImageType::Sliced || (sliced && image.type == ImageType::Simple)) && !image.sprite.empty() &&
        AxisAligned(c)) {
        // Nine slices: the corners keep their size, edges and middle stretch.
        float x0 = c[0].x, y0 = c[0].y, x3 = c[2].x, y3 = c[2].y;
        float w = std::fabs(x3 - x0), h = std::fabs(y3 - y0);
        // The border stops at half the rect so that opposite corners cannot overlap. A rect 50
        // wide and 200 high at scale 1 gets 25 instead of 36, and its middle column shrinks to
        // nothing.
        float border = std::min({36.0f * uiPixelScale_, 0.5f * w, 0.5f * h});
        // The signs make the borders run inwards on a mirrored rect too, where x3 is less than x0.
        float sx = x3 >= x0 ? 1.0f : -1.0f, sy = y3 >= y0 ? 1.0f : -1.0f;
        const float xs[4] = {x0, x0 + sx * border, x3 - sx * border, x3};
        const float ys[4] = {y0, y0 + sy * border, y3 - sy * border, y3};
        const float du = (r.u1 - r.u0) / 3.0f, dv = (r.v1 - r.v0) / 3.0f;
        const float us[4] = {r.u0, r.u0 + du, r.u1 - du, r.u1};
        const float vs[4] = {r.v1, r.v1 - dv, r.v0 + dv, r.v0}; // bottom to top
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                // A middle row or column squeezed to zero size adds no quads.
                if (xs[i] == xs[i + 1] || ys[j] == ys[j + 1]) continue;
                const glm::vec3 cell[4] = {{xs[i], ys[j], 0}, {xs[i + 1], ys[j], 0}, {xs[i + 1], ys[j + 1], 0}, {xs[i], ys[j + 1], 0}};
                // The upper edge's v goes first, since PushQuad takes the top of the texture
                // before the bottom.
                gfx::PushQuad(lists_.ui, cell, us[i], vs[j + 1], us[i + 1], vs[j], color);
            }
        return;
    }
    QuadOf(c, q);
    gfx::PushQuad(lists_.ui, q, r.u0, r.v0, r.u1, r.v1, color);
}

// Layout works in upright pixel boxes, so the text is set in the box around the four corners and
// stays level even if the rect is turned.
void SceneRenderer::DrawText(const RectTransform& rt, const Text& text, const Color& color) {
    if (text.text.empty()) return;
    glm::vec2 c[4];
    if (!ScreenCorners(rt, c)) return;
    Rect local = rt.rect();
    float edge = glm::length(c[3] - c[0]);
    // Pixels per local unit, measured along the bottom edge: 200 units covering 300 pixels give
    // 1.5, so font size 24 is laid out at 36 pixels.
    float scale = local.width > 0.0f ? edge / local.width : uiPixelScale_;
    // Written as a negation so that NaN is rejected along with zero.
    if (!(scale > 0.0f)) return;
    float x = std::min({c[0].x, c[1].x, c[2].x, c[3].x}), y = std::min({c[0].y, c[1].y, c[2].y, c[3].y});
    float w = std::max({c[0].x, c[1].x, c[2].x, c[3].x}) - x, h = std::max({c[0].y, c[1].y, c[2].y, c[3].y}) - y;
    gfx::TextStyle style;
    style.size = static_cast<float>(text.fontSize) * scale;
    style.color = color;
    style.hAlign = HorizontalOf(text.alignment);
    style.vAlign = VerticalOf(text.alignment);
    style.wrap = text.horizontalOverflow == HorizontalWrapMode::Wrap;
    style.truncate = text.verticalOverflow == VerticalWrapMode::Truncate;
    style.lineSpacing = text.lineSpacing;
    style.bestFit = text.bestFit;
    style.minSize = static_cast<float>(text.resizeTextMinSize) * scale;
    // A maximum of 0 stays 0 after scaling, which Layout takes as "use the font size".
    style.maxSize = static_cast<float>(text.resizeTextMaxSize) * scale;
    style.rich = text.richText;
    // Light labels float over the world; a dark rim keeps them readable on grass and sky alike.
    style.outline = 0.299f * color.r + 0.587f * color.g + 0.114f * color.b > 0.62f;
    // Layout appends, and this buffer is shared with DrawOverlay, so text from an earlier call
    // would be drawn again without the clear.
    glyphs_.clear();
    if (const auto* rich = detail::ComponentCast<const RichText>(&text))
        text_->Layout(rich->DisplayText(), style, x, y, w, h, glyphs_);
    else
        text_->Layout(text.text, style, x, y, w, h, glyphs_);
    for (const gfx::GlyphQuad& g : glyphs_) {
        const glm::vec3 q[4] = {{g.x0, g.y0, 0}, {g.x1, g.y0, 0}, {g.x1, g.y1, 0}, {g.x0, g.y1, 0}};
        gfx::PushQuad(lists_.ui, q, g.u0, g.v0, g.u1, g.v1, g.color);
    }
}

// Works in window pixels without any canvas or camera. Quads are pushed back to front: the stick,
// then either the pause button or the dimmed pause screen.
void SceneRenderer::DrawOverlay(const WindowInput::Stick& stick, bool paused) {
    if (stick.visible) {
        auto disc = [&](glm::vec2 centre, float radius, const std::string& icon) {
            const gfx::Atlas::Region& r = Icon(icon);
            const glm::vec3 q[4] = {{centre.x - radius, centre.y - radius, 0}, {centre.x + radius, centre.y - radius, 0},
                                    {centre.x + radius, centre.y + radius, 0}, {centre.x - radius, centre.y + radius, 0}};
            gfx::PushQuad(lists_.ui, q, r.u0, r.v0, r.u1, r.v1, Color::White());
        };
        // For a stick radius of 100 the ring is 230 pixels across and the knob 100; the knob is
        // pushed second to lie on top.
        disc(stick.centre, stick.radius * 1.15f, "ring:#FFFFFF70");
        disc(stick.knob, stick.radius * 0.5f, "circle:#FFFFFFC0");
    }
    const PauseLayout layout = PauseLayout::For(width_, height_);
    const float u = layout.unit;
    // Slices as DrawImage does, but without its handling of mirrored rects, so a box's min must
    // lie below and left of its max.
    auto panel = [&](const PauseLayout::Box& b, const std::string& icon, const Color& tint) {
        const gfx::Atlas::Region& r = Icon(icon);
        const float x0 = b.min.x, y0 = b.min.y, x3 = b.max.x, y3 = b.max.y;
        // Nine slices, so round corners keep their size on a wide button.
        const float border = std::min({18.0f * u, 0.5f * (x3 - x0), 0.5f * (y3 - y0)});
        const float xs[4] = {x0, x0 + border, x3 - border, x3}, ys[4] = {y0, y0 + border, y3 - border, y3};
        const float du = (r.u1 - r.u0) / 3.0f, dv = (r.v1 - r.v0) / 3.0f;
        const float us[4] = {r.u0, r.u0 + du, r.u1 - du, r.u1}, vs[4] = {r.v1, r.v1 - dv, r.v0 + dv, r.v0};
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                const glm::vec3 cell[4] = {{xs[i], ys[j], 0}, {xs[i + 1], ys[j], 0}, {xs[i + 1], ys[j + 1], 0}, {xs[i], ys[j + 1], 0}};
                gfx::PushQuad(lists_.ui, cell, us[i], vs[j + 1], us[i + 1], vs[j], tint);
            }
    };
    // Alignment and colour are left at the TextStyle defaults, which centre white text in the box.
    auto label = [&](const PauseLayout::Box& b, const std::string& text, float size) {
        gfx::TextStyle style;
        style.size = size * u;
        style.outline = true;
        glyphs_.clear();
        text_->Layout(text, style, b.min.x, b.min.y, b.max.x - b.min.x, b.max.y - b.min.y, glyphs_);
        for (const gfx::GlyphQuad& g : glyphs_) {
            const glm::vec3 gq[4] = {{g.x0, g.y0, 0}, {g.x1, g.y0, 0}, {g.x1, g.y1, 0}, {g.x0, g.y1, 0}};
            gfx::PushQuad(lists_.ui, gq, g.u0, g.v0, g.u1, g.v1, g.color);
        }
    };
    if (!paused) {
        if (!pauseButton_) return;
        panel(layout.pause, "rounded:#00000070", Color::White());
        label(layout.pause, "II", 30.0f);
        return;
    }
    gfx::Atlas& atlas = backend_.atlas();
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    const glm::vec3 q[4] = {{0, 0, 0}, {w, 0, 0}, {w, h, 0}, {0, h, 0}};
    // Comes before the title and buttons so that it darkens the game and its interface but not
    // them.
    gfx::PushQuad(lists_.ui, q, atlas.whiteU(), atlas.whiteV(), atlas.whiteU(), atlas.whiteV(), {0, 0, 0, 0.6f});
    // The title's box is 100 units high and starts 40 above the resume button; with a unit of 2
    // pixels it spans 80 to 280 pixels above it.
    PauseLayout::Box title{{0, layout.resume.max.y + 40.0f * u}, {w, layout.resume.max.y + 140.0f * u}};
    label(title, "Paused", 60.0f);
    panel(layout.resume, "rounded:#4CAF50", Color::White());
    label(layout.resume, "Resume", 34.0f);
    panel(layout.sound, "rounded:#3D6FB0", Color::White());
    label(layout.sound, Audio().Muted() ? "Sound: off" : "Sound: on", 30.0f);
    panel(layout.quit, "rounded:#B0453D", Color::White());
    label(layout.quit, "Quit", 34.0f);
    // Set by hand and not through label, because the hint has its own faint colour and no rim. Its
    // box ends 30 units below the quit button.
    gfx::TextStyle hint;
    hint.size = 18.0f * u;
    hint.color = {1, 1, 1, 0.75f};
    glyphs_.clear();
    text_->Layout("Esc: quit   Space: resume   M: sound", hint, 0, layout.quit.min.y - 70.0f * u, w, 40.0f * u, glyphs_);
    for (const gfx::GlyphQuad& g : glyphs_) {
        const glm::vec3 gq[4] = {{g.x0, g.y0, 0}, {g.x1, g.y0, 0}, {g.x1, g.y1, 0}, {g.x0, g.y1, 0}};
        gfx::PushQuad(lists_.ui, gq, g.u0, g.v0, g.u1, g.v1, g.color);
    }
}

} // namespace chiefdom
