#pragma once
// Base of the interface components that draw in a rectangle (images, texts). A graphic whose
// `raycastTarget` is set takes the clicks that land on its rectangle (and hands them to the nearest
// button at or above it), so it also blocks what lies underneath.
#include "engine/core/Color.h"
#include "engine/core/Component.h"

#include <cstdint>

namespace chiefdom {

class Canvas;
class RectTransform;

class Graphic : public Component {
public:
    Color color = Color::White();
    bool raycastTarget = true;

    template <class V>
    void Reflect(V& v) {
        v("color", color);
        v("raycastTarget", raycastTarget);
    }

    RectTransform* rectTransform() const;
    // The nearest canvas on this object or above it, or null (then nothing draws it).
    Canvas* canvas() const;
    // The colour with the alphas of the canvas groups above multiplied in, as it is drawn.
    Color DrawColor() const;

private:
    void Relink() const;
    mutable std::uint64_t linkStamp_ = 0;
    mutable RectTransform* rect_ = nullptr;
    mutable Canvas* canvas_ = nullptr;
};

} // namespace chiefdom
