#include "engine/ui/Graphic.h"

#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace chiefdom {

RectTransform* Graphic::rectTransform() const { return GetComponent<RectTransform>(); }

Canvas* Graphic::canvas() const { return GetComponentInParent<Canvas>(); }

Color Graphic::DrawColor() const {
    Color c = color;
    c.a *= CanvasGroup::AlphaOf(gameObject());
    return c;
}

} // namespace chiefdom
