/*
 * Turns local position, rotation and scale into world values and back, and edits the links between
 * parents and children. World positions, rotations and point maps are worked out on demand and
 * cached, with kept_ telling which are valid. A change goes through Touch, which advances the pose
 * clock and drops what depends on it here and below. Code that writes a local value or parent_
 * directly must call Touch afterwards, or old poses keep being served.
 */
#include "engine/core/Transform.h"

#include "engine/core/World.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <glm/gtc/matrix_transform.hpp>

namespace chiefdom {

Matrix4 Transform::localToWorldMatrix() const {
    // Read from right to left: a point is scaled, then turned, then moved, and after that carried
    // up through the parent.
    Matrix4 local = glm::translate(Matrix4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                    glm::scale(Matrix4(1.0f), localScale_);
    return parent_ ? parent_->localToWorldMatrix() * local : local;
}

Matrix4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

namespace {

// A float whose exponent bits are all set is an infinity or NaN.
bool Finite(float v) { return (std::bit_cast<std::uint32_t>(v) & 0x7f800000u) != 0x7f800000u; }
bool Finite(const Vector3& v) { return Finite(v.x) & Finite(v.y) & Finite(v.z); }
bool NegativeZero(float v) { return std::bit_cast<std::uint32_t>(v) == 0x80000000u; }
bool NoNegativeZero(const Vector3& v) { return !(NegativeZero(v.x) | NegativeZero(v.y) | NegativeZero(v.z)); }
// Finite and not -0: what a turn by no turn gives back as it was.
bool Clean(float v) { return Finite(v) & !NegativeZero(v); }
bool Clean(const Quaternion& q) { return Clean(q.x) & Clean(q.y) & Clean(q.z) & Clean(q.w); }
bool AtOrigin(const Vector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
// No turn (zeros of either sign): the product with a clean rotation, either way round, and with its inverse
// (the zeros turn sign, the 1 stays) give that rotation back as it was.
bool NoTurn(const Quaternion& q) { return q.w == 1.0f && q.x == 0.0f && q.y == 0.0f && q.z == 0.0f; }

} // namespace

// A child that keeps nothing has nothing kept below it either, because Keep marks the whole line
// of parents, so that branch can be skipped.
void Transform::ForgetBelow() const {
    for (const Transform* c : children_) {
        if (!c->kept_) continue;
        if (c->kept_ & kChildKept) c->ForgetBelow();
        c->kept_ = 0;
    }
}

std::uint64_t Transform::FindChainStamp() const {
    // The parent's stamp already covers everything above it, so one comparison per level gives the
    // latest change on the chain.
    std::uint64_t latest = changeStamp_;
    if (parent_) latest = std::max(latest, parent_->ChainStamp());
    chainStamp_ = latest;
    Keep(kChainKept);
    return latest;
}

// Builds the shortcut for levels that only move. A level at x = 2 under a root at x = 5 gets
// offsets 2 and 5 with no rest. A level that turns or scales yields null, and that answer is
// remembered too through kMapKept.
const Transform::PointMap* Transform::FindMap() const {
    plainLevel_ = Quat::OnlyMoves(localRotation_, localScale_) && Finite(localPosition_);
    if (plainLevel_) {
        const int here = AtOrigin(localPosition_) ? 0 : 1;
        const PointMap* above = parent_ ? parent_->Map() : nullptr;
        PointMap m;
        if (here) m.offsets[0] = localPosition_;
        m.count = static_cast<std::uint8_t>(here);
        // The parent's offsets are merged only if they fit. With three above and one here, the map
        // holds just this level's offset and hands over to the parent through rest.
        if (above && above->count + here <= kMapLevels) {
            for (int i = 0; i < above->count; ++i) m.offsets[here + i] = above->offsets[i];
            m.count = static_cast<std::uint8_t>(m.count + above->count);
            m.rest = above->rest;
        } else {
            m.rest = parent_;
        }
        map_ = m;
    }
    Keep(kMapKept);
    return plainLevel_ ? &map_ : nullptr;
}

Vector3 Transform::FindPosition() const {
    // Needs a parent; position() answers for roots before getting here.
    worldPosition_ = parent_->TransformPoint(localPosition_);
    Keep(kPositionKept);
    return worldPosition_;
}

void Transform::SetPosition(const Vector3& p) {
    // The world point is expressed in the parent's space, where localPosition_ lives.
    localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
    Touch(kPositionChange);
}

Quaternion Transform::FindRotation() const {
    const Quaternion parentRotation = parent_->rotation();
    // Under a parent without a turn the product would equal the local rotation, so it is skipped.
    worldRotation_ = glm::normalize(NoTurn(parentRotation) && Clean(localRotation_) ? localRotation_
                                                                                     : parentRotation * localRotation_);
    Keep(kRotationKept);
    return worldRotation_;
}

void Transform::SetRotation(const Quaternion& q) {
    if (!parent_) {
        localRotation_ = glm::normalize(q);
    } else {
        const Quaternion parentRotation = parent_->rotation();
        // Solves parent * local = q for local, hence the inverse on the left.
        localRotation_ = glm::normalize(NoTurn(parentRotation) && Clean(q) ? q : glm::inverse(parentRotation) * q);
    }
    Touch(kRotationChange);
}

// Multiplies the scales axis by axis and leaves out rotations between levels, so it is an
// approximation when a turned level sits under an uneven scale.
Vector3 Transform::lossyScale() const { return parent_ ? parent_->lossyScale() * localScale_ : localScale_; }

Vector3 Transform::TransformPoint(const Vector3& p) const {
    // A sum of finite offsets is finite only if the point was.
    if (const PointMap* m = Map(); m && NoNegativeZero(p)) {
        Vector3 r = p;
        for (int i = 0; i < m->count; ++i) r += m->offsets[i];
        // An infinite or NaN sum falls through to the full steps, which may give a different
        // result from plain adding.
        if (Finite(r)) return m->rest ? m->rest->TransformPoint(r) : r;
    }
    return FullTransformPoint(p);
}

Vector3 Transform::FullTransformPoint(const Vector3& p) const {
    Vector3 local = localRotation_ * (localScale_ * p) + localPosition_;
    return parent_ ? parent_->TransformPoint(local) : local;
}

Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
    if (const PointMap* m = Map()) {
        Vector3 r = m->rest ? m->rest->InverseTransformPoint(p) : p;
        if (NoNegativeZero(r)) {
            // Undoes TransformPoint in reverse: the levels beyond the map come first, then the
            // offsets from the highest level down to this one.
            for (int i = m->count; i-- > 0;) r -= m->offsets[i];
            if (Finite(r)) return r;
        }
    }
    return FullInverseTransformPoint(p);
}

Vector3 Transform::FullInverseTransformPoint(const Vector3& p) const {
    Vector3 inParent = parent_ ? parent_->InverseTransformPoint(p) : p;
    Vector3 unrotated = glm::inverse(localRotation_) * (inParent - localPosition_);
    // An axis scaled to nearly zero cannot be inverted, so its coordinate becomes 0.
    auto safeDiv = [](float a, float b) { return std::fabs(b) < 1e-9f ? 0.0f : a / b; };
    return {safeDiv(unrotated.x, localScale_.x), safeDiv(unrotated.y, localScale_.y),
            safeDiv(unrotated.z, localScale_.z)};
}

void Transform::LookAt(const Vector3& target, const Vector3& worldUp) {
    Vector3 d = target - position();
    // A target at this very position gives no direction, so the rotation stays.
    if (glm::length(d) < 1e-6f) return;
    SetRotation(Quat::LookRotation(d, worldUp));
}

void Transform::Translate(const Vector3& delta, bool worldSpace) {
    SetPosition(position() + (worldSpace ? delta : TransformDirection(delta)));
}

void Transform::Rotate(const Vector3& euler, bool worldSpace) {
    Quaternion q = Quat::Euler(euler);
    // A world turn is multiplied on the left of the world rotation, a local turn on the right of
    // the local one.
    if (worldSpace) SetRotation(q * rotation());
    else localRotation_ = glm::normalize(localRotation_ * q);
    Touch(kRotationChange);
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    for (Transform* p = newParent; p; p = p->parent_)
        if (p == this) return; // would make a cycle
    // The world pose has to be read before relinking, because these getters go through parent_.
    Vector3 wp = position();
    Quaternion wr = rotation();
    Vector3 ws = lossyScale();
    World& w = world();
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
        parent_->gameObject().TouchStructure();
    } else {
        w.SetRoot(*this, false);
    }
    parent_ = newParent;
    if (parent_) {
        parent_->children_.push_back(this);
        parent_->gameObject().TouchStructure();
    } else {
        w.SetRoot(*this, true);
    }
    // Drops everything cached under the old parent. SetPosition and SetRotation below then work
    // against the new one.
    Touch();
    gameObject().TouchHierarchy();
    if (worldPositionStays) {
        SetPosition(wp);
        SetRotation(wr);
        Vector3 ps = parent_ ? parent_->lossyScale() : Vector3(1.0f);
        // Unlike the division in FullInverseTransformPoint, a near-zero parent scale keeps the
        // world value as the local one. Otherwise a world scale of 6 under a parent of 2 becomes
        // 3.
        auto safeDiv = [](float a, float b) { return std::fabs(b) < 1e-9f ? a : a / b; };
        localScale_ = {safeDiv(ws.x, ps.x), safeDiv(ws.y, ps.y), safeDiv(ws.z, ps.z)};
        Touch();
    }
    GameObject& g = gameObject();
    // Activity depends on the parent, so the move itself can switch the subtree on or off and run
    // its callbacks.
    bool parentActive = parent_ ? parent_->gameObject().activeInHierarchy() : true;
    bool now = g.activeSelf() && parentActive;
    if (now != g.activeInHierarchy()) {
        if (now) w.ActivateTree(g);
        else w.DeactivateTree(g);
    }
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

bool Transform::IsChildOf(const Transform& other) const {
    // Starts at this transform, so it counts as a child of itself.
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<size_t>(index)];
}

int Transform::GetSiblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : gameObject().world().roots();
    auto it = std::find(list.begin(), list.end(), this);
    // A transform missing from the list also reads as 0.
    return it == list.end() ? 0 : static_cast<int>(it - list.begin());
}

void Transform::SetSiblingIndex(int index) {
    // Roots are left where they are; only siblings under a parent can be reordered.
    if (!parent_) return;
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    // The index counts positions after this transform was taken out: among four siblings it is
    // clamped to 0 through 3.
    index = std::clamp(index, 0, static_cast<int>(sib.size()));
    sib.insert(sib.begin() + index, this);
    parent_->gameObject().TouchStructure();
}

void Transform::SetAsLastSibling() {
    if (parent_) SetSiblingIndex(static_cast<int>(parent_->children_.size()));
}

// Walks one name per level: "A/B" looks for A among the children, then for B among the children of
// A. The first child with a matching name is followed and there is no backtracking to a later
// namesake. An empty path or a missing name gives null.
Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty() && cur) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : cur->children_)
            if (c->gameObject().name == part) {
                next = c;
                break;
            }
        cur = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Transform*>(cur == this ? nullptr : cur);
}

void Transform::DetachChildren() {
    // SetParent erases from children_, so the loop needs its own copy.
    auto copy = children_;
    for (Transform* c : copy) c->SetParent(nullptr, true);
}

} // namespace chiefdom
