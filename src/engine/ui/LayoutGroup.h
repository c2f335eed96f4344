#pragma once
// Layout groups place their active children (those with a RectTransform and no LayoutElement that
// ignores layout) in a row, a column or a grid inside the own rectangle less the padding. The
// interface system lays them out every frame; ApplyLayout does it at once. Children are anchored to
// the upper-left corner, as the engine's groups do.
#include "engine/core/Component.h"
#include "engine/core/Enum.h"
#include "engine/core/Math.h"
#include "engine/ui/TextAnchor.h"

#include <cstdint>
#include <vector>

namespace chiefdom {

class RectTransform;

struct RectOffset {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    int horizontal() const { return left + right; }
    int vertical() const { return top + bottom; }

    template <class V>
    void Reflect(V& v) {
        v("left", left);
        v("right", right);
        v("top", top);
        v("bottom", bottom);
    }
};

// Per-child wishes: leave the child out, or the size it wants (negative = its current size).
class LayoutElement final : public Component {
public:
    bool ignoreLayout = false;
    float preferredWidth = -1.0f;
    float preferredHeight = -1.0f;

    template <class V>
    void Reflect(V& v) {
        v("ignoreLayout", ignoreLayout);
        v("preferredWidth", preferredWidth);
        v("preferredHeight", preferredHeight);
    }
};

class LayoutGroup : public Component {
public:
    RectOffset padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;

    template <class V>
    void Reflect(V& v) {
        v("padding", padding);
        v("childAlignment", childAlignment);
    }

    virtual void ApplyLayout() = 0;

protected:
    std::vector<RectTransform*> LayoutChildren() const;
    // The size a child brings to the layout on one axis.
    static float ChildSize(const RectTransform& child, int axis);
    // Places a child `pos` in from the left (axis 0) or top (axis 1) edge; a negative size keeps its size.
    static void SetChildAlongAxis(RectTransform& child, int axis, float pos, float size);
    // The alignment on an axis as a fraction: 0 left/top, 0.5 centre, 1 right/bottom.
    float AlignmentOnAxis(int axis) const;
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    float spacing = 0.0f;
    bool childForceExpandWidth = true;
    bool childForceExpandHeight = true;
    bool childControlWidth = false;
    bool childControlHeight = false;
    bool reverseArrangement = false;

    template <class V>
    void Reflect(V& v) {
        LayoutGroup::Reflect(v);
        v("spacing", spacing);
        v("childForceExpandWidth", childForceExpandWidth);
        v("childForceExpandHeight", childForceExpandHeight);
        v("childControlWidth", childControlWidth);
        v("childControlHeight", childControlHeight);
        v("reverseArrangement", reverseArrangement);
    }

protected:
    void Layout(bool vertical);
};

class HorizontalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
public:
    void ApplyLayout() override { Layout(false); }
};

class VerticalLayoutGroup final : public HorizontalOrVerticalLayoutGroup {
public:
    void ApplyLayout() override { Layout(true); }
};

enum class GridCorner : std::int32_t { UpperLeft = 0, UpperRight = 1, LowerLeft = 2, LowerRight = 3 };
template <>
struct EnumTraits<GridCorner> {
    using E = GridCorner;
    static constexpr EnumEntry<E> entries[] = {
        {E::UpperLeft, "UpperLeft"}, {E::UpperRight, "UpperRight"},
        {E::LowerLeft, "LowerLeft"}, {E::LowerRight, "LowerRight"}};
};

enum class GridAxis : std::int32_t { Horizontal = 0, Vertical = 1 };
template <>
struct EnumTraits<GridAxis> {
    using E = GridAxis;
    static constexpr EnumEntry<E> entries[] = {{E::Horizontal, "Horizontal"}, {E::Vertical, "Vertical"}};
};

enum class GridConstraint : std::int32_t { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };
template <>
struct EnumTraits<GridConstraint> {
    using E = GridConstraint;
    static constexpr EnumEntry<E> entries[] = {
        {E::Flexible, "Flexible"}, {E::FixedColumnCount, "FixedColumnCount"}, {E::FixedRowCount, "FixedRowCount"}};
};

// Cells of `cellSize` filled along `startAxis` from `startCorner`; the block of used cells is
// aligned inside the padded rectangle.
class GridLayoutGroup final : public LayoutGroup {
public:
    Vector2 cellSize{100.0f, 100.0f};
    Vector2 spacing{0.0f};
    GridCorner startCorner = GridCorner::UpperLeft;
    GridAxis startAxis = GridAxis::Horizontal;
    GridConstraint constraint = GridConstraint::Flexible;
    int constraintCount = 2;

    template <class V>
    void Reflect(V& v) {
        LayoutGroup::Reflect(v);
        v("cellSize", cellSize);
        v("spacing", spacing);
        v("startCorner", startCorner);
        v("startAxis", startAxis);
        v("constraint", constraint);
        v("constraintCount", constraintCount);
    }

    void ApplyLayout() override;
};

} // namespace chiefdom
