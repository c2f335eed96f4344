/*
 * Derives a rectangle from its parent's rectangle, anchors, pivot and size delta, and keeps the
 * anchored position in step with the transform. Once bound, the anchored position is read back
 * from the local position less the last anchor reference, so moves made through the transform
 * count. Setters that change anchors or pivot read it first, then place again; syncing does
 * likewise when the parent or the anchor reference changes. Size and anchor changes advance a
 * shared layout clock. A root canvas in screen space is left out of this placement.
 */
#include "engine/ui/RectTransform.h"

#include "engine/assets/Serialize.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UISystem.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(RectTransform);

ObjectId RectTransform::ParentId() const {
    const Transform* p = transform().parent();
    return p ? p->id() : ObjectId{};
}

const RectTransform::LinkCache& RectTransform::Links() const {
    const std::uint64_t stamp = gameObject().hierarchyStamp();
    if (links_.stamp != stamp) {
        const Transform* p = transform().parent();
        // Only the direct parent counts: a plain Transform in between yields null, and so an empty
        // parent rectangle.
        links_.parent = p ? p->gameObject().GetComponent<RectTransform>() : nullptr;
        links_.own = GetComponent<Canvas>();
        links_.above = GetComponentInParent<Canvas>();
        links_.parts = GetComponent<LayoutGroup>() || GetComponent<Slider>();
        links_.stamp = stamp;
    }
    return links_;
}

bool RectTransform::DrivenByCanvas() const {
    // The mode is asked afresh because it can change while the hierarchy stamp stays.
    const Canvas* c = Links().own;
    return c && c->isRootCanvas() && c->EffectiveRenderMode() != RenderMode::WorldSpace;
}

RectTransform* RectTransform::parentRectTransform() const { return Links().parent; }

Rect RectTransform::parentRect() const {
    const RectTransform* p = parentRectTransform();
    return p ? p->rect() : Rect{};
}

// The origin is the pivot. With a parent 400 wide, anchors at 0.25 and 0.75, a size delta of -20
// and pivot 0.5, the width is 180 and x is -90.
Rect RectTransform::rect() const {
    Vector2 size = sizeDelta_;
    if (!DrivenByCanvas()) size += parentRect().size() * (anchorMax_ - anchorMin_);
    return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

// Spares a caller that already has the parent's rectangle the climb through the ancestors.
Rect RectTransform::RectIn(const Rect& parent) const {
    Vector2 size = sizeDelta_;
    if (!DrivenByCanvas()) size += parent.size() * (anchorMax_ - anchorMin_);
    return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

Vector2 RectTransform::AnchorReference(const Rect& parent) const {
    const Vector2 a = parent.PointAt(anchorMin_);
    const Vector2 b = parent.PointAt(anchorMax_);
    return a + (b - a) * pivot_;
}

Vector2 RectTransform::AnchorReference() const { return AnchorReference(parentRect()); }

Vector2 RectTransform::anchoredPosition() const {
    if (!bound_ || DrivenByCanvas()) return anchoredPosition_;
    const Vector2 local(transform().localPosition());
    // Re-parented with the world pose kept (the local position changed): measure from the new parent.
    if (ParentId() != lastParent_ && local != lastLocal_) return local - AnchorReference();
    // The last reference is used, not the current one, so a parent resized since then does not
    // distort the reading before the next sync.
    return local - lastReference_;
}

Vector2 RectTransform::AnchoredPositionIn(const Rect& parent) const {
    if (!bound_ || DrivenByCanvas()) return anchoredPosition_;
    const Vector2 local(transform().localPosition());
    if (ParentId() != lastParent_ && local != lastLocal_) return local - AnchorReference(parent);
    return local - lastReference_;
}

void RectTransform::Place(const Vector2& anchored) {
    anchoredPosition_ = anchored;
    if (DrivenByCanvas()) return;
    PlaceIn(anchored, parentRect());
}

void RectTransform::PlaceIn(const Vector2& anchored, const Rect& parent) {
    anchoredPosition_ = anchored;
    if (DrivenByCanvas()) return;
    const Vector2 reference = AnchorReference(parent);
    const Vector2 target = reference + anchored;
    const Vector3 local = transform().localPosition();
    // Writes only on a real change, and keeps the depth.
    if (local.x != target.x || local.y != target.y) transform().SetLocalPosition(Vector3(target, local.z));
    lastReference_ = reference;
    lastLocal_ = target;
    lastParent_ = ParentId();
    bound_ = true;
}

void RectTransform::Sync() {
    if (DrivenByCanvas()) return;
    SyncIn(parentRect());
}

void RectTransform::SyncIn(const Rect& parent) {
    if (DrivenByCanvas()) return;
    const Vector2 reference = AnchorReference(parent);
    const Vector2 local(transform().localPosition());
    if (!bound_) {
        // Added from code: the object stays where it is and the anchored position follows from that.
        anchoredPosition_ = local - reference;
        lastReference_ = reference;
        lastLocal_ = local;
        lastParent_ = ParentId();
        bound_ = true;
        return;
    }
    if (ParentId() == lastParent_ && reference == lastReference_) {
        // Records moves made through the transform, so that a later change of parent can tell
        // whether the local position was rewritten with it.
        lastLocal_ = local;
        return;
    }
    // Reads against the old reference and places against the new. If the reference goes from 200
    // to 300, an anchored -10 moves the object from 190 to 290.
    PlaceIn(AnchoredPositionIn(parent), parent);
}

void RectTransform::SyncTree() { UISystem::RefreshTree(gameObject()); }

void RectTransform::Awake() {
    if (!bound_) Sync();
}

// Here the loaded anchored position rules and the local position follows, the reverse of binding
// in SyncIn.
void RectTransform::OnAfterLoad() { Place(anchoredPosition_); }

void RectTransform::SetAnchoredPosition(const Vector2& v) { Place(v); }

void RectTransform::SetAnchorMin(const Vector2& v) {
    const Vector2 a = anchoredPosition();
    if (anchorMin_ != v) ++s_layoutClock;
    anchorMin_ = v;
    Place(a);
}

void RectTransform::SetAnchorMax(const Vector2& v) {
    const Vector2 a = anchoredPosition();
    if (anchorMax_ != v) ++s_layoutClock;
    anchorMax_ = v;
    Place(a);
}

void RectTransform::SetAnchors(const Vector2& min, const Vector2& max) {
    const Vector2 a = anchoredPosition();
    if (anchorMin_ != min || anchorMax_ != max) ++s_layoutClock;
    anchorMin_ = min;
    anchorMax_ = max;
    Place(a);
}

void RectTransform::SetPivot(const Vector2& v) {
    const Vector2 a = anchoredPosition();
    if (pivot_ != v) ++s_layoutClock;
    pivot_ = v;
    Place(a);
}

// Moves the lower-left corner and holds the upper-right. With size 100, pivot 0.5 and position 0,
// setting -30 gives offset 20, size 80 and position 10, so the far edge stays at 50.
void RectTransform::SetOffsetMin(const Vector2& v) {
    const Vector2 a = anchoredPosition();
    const Vector2 offset = v - (a - sizeDelta_ * pivot_);
    if (offset != Vector2(0.0f)) ++s_layoutClock;
    sizeDelta_ -= offset;
    Place(a + offset * (Vector2(1.0f) - pivot_));
}

// The mirror case: the lower-left corner is held, so the position moves by the pivot's share of
// the growth.
void RectTransform::SetOffsetMax(const Vector2& v) {
    const Vector2 a = anchoredPosition();
    const Vector2 offset = v - (a + sizeDelta_ * (Vector2(1.0f) - pivot_));
    if (offset != Vector2(0.0f)) ++s_layoutClock;
    sizeDelta_ += offset;
    Place(a + offset * pivot_);
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    const int i = static_cast<int>(axis);
    // Takes off what the anchors already contribute: 300 in a parent of 400 with full stretch
    // gives -100. No placing is needed, as the anchor reference does not depend on size.
    const float next = size - parentRect().size()[i] * (anchorMax_[i] - anchorMin_[i]);
    if (sizeDelta_[i] != next) ++s_layoutClock;
    sizeDelta_[i] = next;
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
    const int axis = (edge == Edge::Top || edge == Edge::Bottom) ? 1 : 0;
    const bool end = edge == Edge::Top || edge == Edge::Right;
    Vector2 a = anchoredPosition();
    const float anchor = end ? 1.0f : 0.0f;
    if (anchorMin_[axis] != anchor || anchorMax_[axis] != anchor || sizeDelta_[axis] != size) ++s_layoutClock;
    anchorMin_[axis] = anchorMax_[axis] = anchor;
    sizeDelta_[axis] = size;
    // Far edges count inwards as negative: inset 10, size 50 and pivot 0.5 give -35 from the top
    // and 35 from the left.
    a[axis] = end ? -inset - size * (1.0f - pivot_[axis]) : inset + size * pivot_[axis];
    Place(a);
}

std::array<Vector3, 4> RectTransform::GetLocalCorners() const {
    const Rect r = rect();
    // Clockwise from the lower left; callers index by this order.
    return {Vector3(r.xMin(), r.yMin(), 0.0f), Vector3(r.xMin(), r.yMax(), 0.0f), Vector3(r.xMax(), r.yMax(), 0.0f),
            Vector3(r.xMax(), r.yMin(), 0.0f)};
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
    std::array<Vector3, 4> c = GetLocalCorners();
    const Matrix4 m = transform().localToWorldMatrix();
    for (Vector3& p : c) p = Vector3(m * Vector4(p, 1.0f));
    return c;
}

Canvas* RectTransform::canvas() const { return Links().above; }

} // namespace chiefdom
