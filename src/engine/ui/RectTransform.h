#pragma once
// The rectangle of an interface object, laid out against its parent's rectangle. It sits beside the
// object's Transform and drives that Transform's local x and y: the anchors pick two points of the
// parent's rectangle (normalized), the size delta adds to the distance between them, the pivot is the
// point of the own rectangle (normalized) that the anchored position places, measured from the
// reference point between the anchors. Moving the Transform from code moves the anchored position
// with it; when the parent's rectangle changes, the object keeps its anchored position.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/Rect.h"

#include <array>
#include <cstdint>

namespace chiefdom {

class Canvas;

class RectTransform final : public Component {
public:
    enum class Axis { Horizontal = 0, Vertical = 1 };
    enum class Edge { Left = 0, Right = 1, Top = 2, Bottom = 3 };

    Vector2 anchorMin() const { return anchorMin_; }
    Vector2 anchorMax() const { return anchorMax_; }
    Vector2 pivot() const { return pivot_; }
    Vector2 sizeDelta() const { return sizeDelta_; }
    Vector2 anchoredPosition() const;
    // The edges of the rectangle relative to the anchors' corners.
    Vector2 offsetMin() const { return anchoredPosition() - sizeDelta_ * pivot_; }
    Vector2 offsetMax() const { return anchoredPosition() + sizeDelta_ * (Vector2(1.0f) - pivot_); }

    // Each setter keeps the other values (changing the anchors or the pivot moves the rectangle).
    void SetAnchorMin(const Vector2& v);
    void SetAnchorMax(const Vector2& v);
    void SetAnchors(const Vector2& min, const Vector2& max);
    void SetPivot(const Vector2& v);
    void SetSizeDelta(const Vector2& v) {
        if (sizeDelta_ != v) ++s_layoutClock;
        sizeDelta_ = v;
    }
    void SetAnchoredPosition(const Vector2& v);
    void SetOffsetMin(const Vector2& v);
    void SetOffsetMax(const Vector2& v);
    // Makes the rectangle `size` long on one axis with the anchors it has.
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    // Anchors the rectangle to one edge of the parent, `inset` in from it and `size` long across it.
    void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);

    // The own rectangle in local units, relative to the pivot.
    Rect rect() const;
    // The own rectangle when the parent's rectangle is `parent`.
    Rect RectIn(const Rect& parent) const;
    // The parent's rectangle in the parent's local units (empty when the parent has none).
    Rect parentRect() const;
    RectTransform* parentRectTransform() const;
    // Corners in the order lower left, upper left, upper right, lower right.
    std::array<Vector3, 4> GetLocalCorners() const;
    std::array<Vector3, 4> GetWorldCorners() const;
    // The nearest canvas on this object or above it, or null.
    Canvas* canvas() const;

    // Brings the Transform's local position in line with the anchored position, after the parent's
    // rectangle, the parent or the anchors changed. The interface pass runs it each frame for the active
    // interface objects that any such change or a move of their Transform may have reached; SyncTree also
    // does the children.
    void Sync();
    void SyncTree();
    // Sync, with the parent's rectangle as it stands now.
    void SyncIn(const Rect& parent);
    // The canvas on this object, if any.
    Canvas* canvasOnObject() const { return Links().own; }
    // Whether a layout group or a slider sits on this object (the interface pass runs them).
    bool HasLayoutParts() const { return Links().parts; }

    // Counts every change of an authored value of any rectangle: a rectangle measured while it stays
    // the same still holds.
    static std::uint64_t LayoutClock() { return s_layoutClock; }

    void Awake() override;
    void OnAfterLoad() override;

    template <class V>
    void Reflect(V& v) {
        ++s_layoutClock;
        if (bound_) anchoredPosition_ = anchoredPosition(); // a copy takes the position as it is now
        v("anchorMin", anchorMin_);
        v("anchorMax", anchorMax_);
        v("pivot", pivot_);
        v("anchoredPosition", anchoredPosition_);
        v("sizeDelta", sizeDelta_);
    }

private:
    Vector2 AnchorReference() const;
    Vector2 AnchorReference(const Rect& parent) const;
    // Places the Transform so that the anchored position is `anchored`.
    void Place(const Vector2& anchored);
    void PlaceIn(const Vector2& anchored, const Rect& parent);
    Vector2 AnchoredPositionIn(const Rect& parent) const;
    bool DrivenByCanvas() const;
    ObjectId ParentId() const;

    // What this rectangle needs of its object and its parent, kept while the hierarchy stays.
    struct LinkCache {
        std::uint64_t stamp = 0;
        RectTransform* parent = nullptr; // on the parent object
        Canvas* own = nullptr;           // on this object
        Canvas* above = nullptr;         // the nearest on this object or a parent
        bool parts = false;              // a layout group or a slider on this object
    };
    const LinkCache& Links() const;
    mutable LinkCache links_;
    static inline std::uint64_t s_layoutClock = 1;

    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
    Vector2 anchoredPosition_{0.0f}; // authored value; live value derives from the Transform once bound
    Vector2 sizeDelta_{100.0f, 100.0f};

    bool bound_ = false;
    Vector2 lastReference_{0.0f};
    Vector2 lastLocal_{0.0f};
    ObjectId lastParent_;
};

} // namespace chiefdom
