/*
 * Places a group's children by writing their rectangles one axis at a time. A pass gathers the
 * children that take part, measures the space inside the padding, works out sizes and a starting
 * offset, then sets each child from the left or top edge. Offsets therefore grow rightwards and
 * downwards, although rectangles are measured y up. The pass reads the group's own rectangle, so
 * that has to be settled first.
 */
#include "engine/ui/LayoutGroup.h"

#include "engine/assets/Serialize.h"
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

namespace chiefdom {

CHIEFDOM_COMPONENT(LayoutElement);
CHIEFDOM_COMPONENT(HorizontalLayoutGroup);
CHIEFDOM_COMPONENT(VerticalLayoutGroup);
CHIEFDOM_COMPONENT(GridLayoutGroup);

// The order of the transform's children becomes the layout order. A disabled LayoutElement has no
// say, so its `ignoreLayout` does not leave the child out.
std::vector<RectTransform*> LayoutGroup::LayoutChildren() const {
    std::vector<RectTransform*> out;
    for (Transform* child : transform().children()) {
        GameObject& g = child->gameObject();
        if (!g.activeInHierarchy()) continue;
        RectTransform* rt = g.GetComponent<RectTransform>();
        if (!rt) continue;
        if (const LayoutElement* e = g.GetComponent<LayoutElement>(); e && e->enabled() && e->ignoreLayout) continue;
        out.push_back(rt);
    }
    return out;
}

float LayoutGroup::ChildSize(const RectTransform& child, int axis) {
    if (const LayoutElement* e = child.GetComponent<LayoutElement>(); e && e->enabled()) {
        const float preferred = axis == 0 ? e->preferredWidth : e->preferredHeight;
        // Zero is a real wish here and gives the child no extent.
        if (preferred >= 0.0f) return preferred;
    }
    return child.rect().size()[axis];
}

void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float pos, float size) {
    // Read before the call below pulls both anchors to one edge: with stretched anchors, part of
    // this size comes from the parent.
    if (size < 0.0f) size = child.rect().size()[axis];
    child.SetInsetAndSizeFromParentEdge(axis == 0 ? RectTransform::Edge::Left : RectTransform::Edge::Top, pos, size);
}

float LayoutGroup::AlignmentOnAxis(int axis) const {
    const Vector2 p = TextAnchorPoint(childAlignment);
    return axis == 0 ? p.x : 1.0f - p.y;
}

void HorizontalOrVerticalLayoutGroup::Layout(bool vertical) {
    const RectTransform* self = GetComponent<RectTransform>();
    if (!self) return;
    std::vector<RectTransform*> children = LayoutChildren();
    if (reverseArrangement) std::reverse(children.begin(), children.end());
    const size_t n = children.size();
    // Also guards `n - 1` below, which would wrap around for an unsigned zero.
    if (n == 0) return;

    const Vector2 size = self->rect().size();
    // Index 0 is horizontal and 1 vertical in these arrays, so one loop serves rows and columns.
    const float padStart[2] = {static_cast<float>(padding.left), static_cast<float>(padding.top)};
    const float inner[2] = {size.x - padding.horizontal(), size.y - padding.vertical()};
    const int main = vertical ? 1 : 0;
    const int cross = 1 - main;
    const bool expand[2] = {childForceExpandWidth, childForceExpandHeight};
    const bool control[2] = {childControlWidth, childControlHeight};

    std::vector<float> mainSizes(n), crossSizes(n);
    float total = spacing * static_cast<float>(n - 1);
    for (size_t i = 0; i < n; ++i) {
        mainSizes[i] = ChildSize(*children[i], main);
        crossSizes[i] = ChildSize(*children[i], cross);
        total += mainSizes[i];
    }

    // Children that overflow are not shrunk. With 300 inside, three children of 80 and spacing 10,
    // the total is 260, and expansion adds 40 / 3 to each slot.
    const float extra = std::max(0.0f, inner[main] - total);
    float pos = padStart[main];
    // Without expansion the whole block is aligned. The leftover may be negative: 300 inside and a
    // total of 340, centred, starts 20 before the padding edge.
    if (!expand[main]) pos += (inner[main] - total) * AlignmentOnAxis(main);
    const float alignMain = AlignmentOnAxis(main);
    const float alignCross = AlignmentOnAxis(cross);
    for (size_t i = 0; i < n; ++i) {
        RectTransform& c = *children[i];
        const float slot = expand[main] ? mainSizes[i] + extra / static_cast<float>(n) : mainSizes[i];
        if (control[main]) {
            SetChildAlongAxis(c, main, pos, slot);
        } else {
            // The child keeps its size and is aligned within its slot: 80 in a slot of 100,
            // centred, moves in by 10.
            SetChildAlongAxis(c, main, pos + (slot - mainSizes[i]) * alignMain, mainSizes[i]);
        }
        float crossSize = crossSizes[i];
        // Stretching across needs both flags; otherwise the child's preferred or current size
        // stands.
        if (control[cross] && expand[cross]) crossSize = inner[cross];
        SetChildAlongAxis(c, cross, padStart[cross] + (inner[cross] - crossSize) * alignCross, crossSize);
        pos += slot + spacing;
    }
}

void GridLayoutGroup::ApplyLayout() {
    const RectTransform* self = GetComponent<RectTransform>();
    if (!self) return;
    const std::vector<RectTransform*> children = LayoutChildren();
    const int n = static_cast<int>(children.size());
    if (n == 0) return;

    const Vector2 size = self->rect().size();
    const Vector2 inner(size.x - padding.horizontal(), size.y - padding.vertical());
    // k cells have only k - 1 gaps, so one gap is added to the space before dividing: 320 with
    // cells of 100 and gaps of 10 gives 330 / 110 = 3. The small addition keeps rounding from
    // losing a cell that just fits.
    const auto fits = [](float space, float cell, float gap) {
        const float step = cell + gap;
        return step > 0.0f ? std::max(1, static_cast<int>(std::floor((space + gap + 0.001f) / step))) : 1;
    };
    const auto ceilDiv = [](int a, int b) { return (a + b - 1) / b; };

    int countX, countY;
    if (constraint == GridConstraint::FixedColumnCount) {
        countX = std::max(1, constraintCount);
        countY = ceilDiv(n, countX);
    } else if (constraint == GridConstraint::FixedRowCount) {
        countY = std::max(1, constraintCount);
        countX = ceilDiv(n, countY);
    } else {
        countX = fits(inner.x, cellSize.x, spacing.x);
        countY = fits(inner.y, cellSize.y, spacing.y);
    }

    // The used counts are capped by what n children can occupy, so alignment works on the filled
    // block: two children where five columns fit use two columns and one row.
    int perMain, usedX, usedY;
    if (startAxis == GridAxis::Horizontal) {
        perMain = countX;
        usedX = std::clamp(countX, 1, n);
        usedY = std::clamp(countY, 1, ceilDiv(n, perMain));
    } else {
        perMain = countY;
        usedY = std::clamp(countY, 1, n);
        usedX = std::clamp(countX, 1, ceilDiv(n, perMain));
    }

    const Vector2 required(usedX * cellSize.x + (usedX - 1) * spacing.x, usedY * cellSize.y + (usedY - 1) * spacing.y);
    const float startX = padding.left + (inner.x - required.x) * AlignmentOnAxis(0);
    const float startY = padding.top + (inner.y - required.y) * AlignmentOnAxis(1);
    // The enum's numbers are read as two bits, odd for right and 2 or more for lower, so they
    // cannot be renumbered freely. LowerRight, 3, mirrors both axes.
    const int corner = static_cast<int>(startCorner);
    for (int i = 0; i < n; ++i) {
        int x, y;
        if (startAxis == GridAxis::Horizontal) {
            x = i % perMain;
            y = i / perMain;
        } else {
            x = i / perMain;
            y = i % perMain;
        }
        if (corner % 2 == 1) x = usedX - 1 - x;
        if (corner / 2 == 1) y = usedY - 1 - y;
        SetChildAlongAxis(*children[static_cast<size_t>(i)], 0, startX + (cellSize.x + spacing.x) * x, cellSize.x);
        SetChildAlongAxis(*children[static_cast<size_t>(i)], 1, startY + (cellSize.y + spacing.y) * y, cellSize.y);
    }
}

} // namespace chiefdom
