#pragma once
// What a renderer needs to draw the world: procedural shapes with a material colour, sprites and
// text placed in the world. These hold no drawing code.
#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Enum.h"
#include "engine/core/Math.h"
#include "engine/ui/TextAnchor.h"

#include <cstdint>
#include <string>

namespace chiefdom {

// A material as the game uses one: a colour, and an emission colour added on top (black = none).
struct Material {
    Color color = Color::White();
    Color emission = Color::Black();
    bool operator==(const Material&) const = default;
};

class Renderer : public Component {
public:
    Material material;
    bool castShadows = true;
    bool receiveShadows = true;
    int sortingOrder = 0; // among transparent things: higher draws later

    template <class V>
    void Reflect(V& v) {
        v("color", material.color);
        v("emission", material.emission);
        v("castShadows", castShadows);
        v("receiveShadows", receiveShadows);
        v("sortingOrder", sortingOrder);
    }

    void SetColor(const Color& c) { material.color = c; }
    Color GetColor() const { return material.color; }
    void SetEmission(const Color& c) { material.emission = c; }
    Color GetEmission() const { return material.emission; }
    // Drawn when enabled and its object is active.
    bool isVisible() const { return isActiveAndEnabled(); }
};

// Sizes at `size` 1: the box 1 on each side, the sphere 1 across, capsule and cylinder 1 across and
// 2 tall, the cone 1 across and 1 tall, the plane 10 x 10 facing up, the quad 1 x 1 facing -z.
enum class PrimitiveShape : std::int32_t {
    Box = 0, Sphere = 1, Cylinder = 2, Capsule = 3, Cone = 4, Plane = 5, Quad = 6,
};
template <>
struct EnumTraits<PrimitiveShape> {
    using E = PrimitiveShape;
    static constexpr EnumEntry<E> entries[] = {
        {E::Box, "Box"},   {E::Sphere, "Sphere"}, {E::Cylinder, "Cylinder"}, {E::Capsule, "Capsule"},
        {E::Cone, "Cone"}, {E::Plane, "Plane"},   {E::Quad, "Quad"},
    };
};

// A procedural shape scaled by `size` and moved by `center` in the object's local space.
class ShapeRenderer : public Renderer {
public:
    PrimitiveShape shape = PrimitiveShape::Box;
    Vector3 size{1.0f};
    Vector3 center{0.0f};
    Vector3 rotation{0.0f}; // local Euler angles of the shape, degrees

    template <class V>
    void Reflect(V& v) {
        Renderer::Reflect(v);
        v("shape", shape);
        v("size", size);
        v("center", center);
        v("rotation", rotation);
    }

    // The shape's own placement in world space (object transform, then center, rotation and size).
    Matrix4 ShapeToWorldMatrix() const;
};

class MeshRenderer final : public ShapeRenderer {};

// The body of a character; the same fields as a mesh renderer.
class SkinnedMeshRenderer final : public ShapeRenderer {};

// A sprite (a named procedural icon, "shape:colour:glyph") of `size` world units, tinted by the
// material colour; a billboard turns to face the camera.
class SpriteRenderer final : public Renderer {
public:
    std::string sprite;
    Vector2 size{1.0f, 1.0f};
    bool billboard = false;
    bool flipX = false;
    bool flipY = false;
    float fillAmount = 1.0f; // 0..1: only this share is drawn, from the left edge (bars that fill)

    template <class V>
    void Reflect(V& v) {
        Renderer::Reflect(v);
        v("sprite", sprite);
        v("fillAmount", fillAmount);
        v("size", size);
        v("billboard", billboard);
        v("flipX", flipX);
        v("flipY", flipY);
    }
};

// Text in the world, in the material colour: a line is fontSize x characterSize world units tall,
// placed by `anchor` around the object's position; it faces the camera unless `billboard` is off.
class WorldText final : public Renderer {
public:
    std::string text;
    int fontSize = 32;
    float characterSize = 0.03f; // world height of one unit of font size
    TextAnchor anchor = TextAnchor::MiddleCenter;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool bold = false;
    bool billboard = true;

    template <class V>
    void Reflect(V& v) {
        Renderer::Reflect(v);
        v("text", text);
        v("fontSize", fontSize);
        v("characterSize", characterSize);
        v("anchor", anchor);
        v("alignment", alignment);
        v("bold", bold);
        v("billboard", billboard);
    }

    // World height of one line.
    float LineHeight() const { return static_cast<float>(fontSize) * characterSize; }
};

} // namespace chiefdom
