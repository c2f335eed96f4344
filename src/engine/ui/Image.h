#pragma once
// A sprite drawn in the rectangle. Sprites are named procedural icons ("shape:colour:glyph") until
// art exists; an empty name draws a plain rectangle in the colour. A filled image shows only the
// `fillAmount` part of itself, swept as `fillMethod` says from `fillOrigin`.
#include "engine/core/Enum.h"
#include "engine/ui/Graphic.h"

#include <cstdint>
#include <string>

namespace chiefdom {

enum class ImageType : std::int32_t { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
template <>
struct EnumTraits<ImageType> {
    using E = ImageType;
    static constexpr EnumEntry<E> entries[] = {
        {E::Simple, "Simple"}, {E::Sliced, "Sliced"}, {E::Tiled, "Tiled"}, {E::Filled, "Filled"}};
};

// `fillOrigin` by method: Horizontal 0 left, 1 right; Vertical 0 bottom, 1 top; Radial90 0 lower left,
// 1 upper left, 2 upper right, 3 lower right; Radial180 0 bottom, 1 left, 2 top, 3 right;
// Radial360 0 bottom, 1 right, 2 top, 3 left.
enum class FillMethod : std::int32_t { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };
template <>
struct EnumTraits<FillMethod> {
    using E = FillMethod;
    static constexpr EnumEntry<E> entries[] = {{E::Horizontal, "Horizontal"}, {E::Vertical, "Vertical"},
                                                {E::Radial90, "Radial90"},     {E::Radial180, "Radial180"},
                                                {E::Radial360, "Radial360"}};
};

class Image : public Graphic {
public:
    std::string sprite;
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    bool fillClockwise = true;
    bool preserveAspect = false;

    template <class V>
    void Reflect(V& v) {
        Graphic::Reflect(v);
        v("sprite", sprite);
        v("imageType", type); // "type" names the component in a template
        v("fillMethod", fillMethod);
        v("fillAmount", fillAmount_);
        v("fillOrigin", fillOrigin);
        v("fillClockwise", fillClockwise);
        v("preserveAspect", preserveAspect);
    }

    float fillAmount() const { return fillAmount_; }
    // Clamped to 0..1.
    void SetFillAmount(float amount);

    // The shown part of a Radial360 fill as an arc: start angle (degrees counter-clockwise from +x,
    // the origin's direction from the centre) and the signed sweep (negative = clockwise).
    struct Arc {
        float startDegrees = 0.0f;
        float sweepDegrees = 0.0f;
    };
    Arc RadialArc() const;

    void OnAfterLoad() override;

private:
    float fillAmount_ = 1.0f;
};

} // namespace chiefdom
