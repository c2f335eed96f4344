/*
 * Looks up a graphic's rectangle and canvas again only when the hierarchy stamp changes, and fades
 * its colour for drawing.
 */
#include "engine/ui/Graphic.h"

#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace chiefdom {

// Null results are cached too, so a missing canvas costs no repeated search.
void Graphic::Relink() const {
    const std::uint64_t stamp = gameObject().hierarchyStamp();
    if (linkStamp_ == stamp) return;
    rect_ = GetComponent<RectTransform>();
    canvas_ = GetComponentInParent<Canvas>();
    linkStamp_ = stamp;
}

RectTransform* Graphic::rectTransform() const {
    Relink();
    return rect_;
}

Canvas* Graphic::canvas() const {
    Relink();
    return canvas_;
}

Color Graphic::DrawColor() const {
    Color c = color;
    c.a *= CanvasGroup::AlphaOf(gameObject());
    return c;
}

} // namespace chiefdom
