#pragma once
#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace chiefdom {

// Position, rotation and scale relative to the parent, and the ordered list of children.
class Transform final : public Component {
public:
    Vector3 position() const {
        if (!parent_) return localPosition_;
        return (kept_ & kPositionKept) ? worldPosition_ : FindPosition();
    }
    void SetPosition(const Vector3& p);
    Quaternion rotation() const {
        if (!parent_) return localRotation_;
        return (kept_ & kRotationKept) ? worldRotation_ : FindRotation();
    }
    void SetRotation(const Quaternion& q);
    Vector3 eulerAngles() const { return Quat::EulerAngles(rotation()); }
    void SetEulerAngles(const Vector3& e) { SetRotation(Quat::Euler(e)); }
    Vector3 lossyScale() const;

    const Vector3& localPosition() const { return localPosition_; }
    void SetLocalPosition(const Vector3& p) {
        localPosition_ = p;
        Touch(kPositionChange);
    }
    const Quaternion& localRotation() const { return localRotation_; }
    void SetLocalRotation(const Quaternion& q) {
        localRotation_ = glm::normalize(q);
        Touch(kRotationChange);
    }
    Vector3 localEulerAngles() const { return Quat::EulerAngles(localRotation_); }
    void SetLocalEulerAngles(const Vector3& e) {
        localRotation_ = Quat::Euler(e);
        Touch(kRotationChange);
    }
    const Vector3& localScale() const { return localScale_; }
    void SetLocalScale(const Vector3& s) {
        localScale_ = s;
        Touch(kScaleChange);
    }

    // Stamps of the pose clock: the last change of this transform's local values or parent, and the
    // clock now. A world pose computed at clock C still holds while no transform up the chain has a
    // later stamp.
    std::uint64_t changeStamp() const { return changeStamp_; }
    static std::uint64_t PoseClock() { return s_poseClock; }
    // Whether this transform or one above it changed after `stamp`.
    bool ChangedSince(std::uint64_t stamp) const { return ChainStamp() > stamp; }
    // The latest change stamp on the chain from here to the root. Kept until something up the chain
    // changes, so that a question about a chain that stands still (a physics step asks one per collider)
    // costs a load.
    std::uint64_t ChainStamp() const { return (kept_ & kChainKept) ? chainStamp_ : FindChainStamp(); }

    Vector3 forward() const { return rotation() * Vec3::forward; }
    Vector3 right() const { return rotation() * Vec3::right; }
    Vector3 up() const { return rotation() * Vec3::up; }
    void SetForward(const Vector3& f) { SetRotation(Quat::LookRotation(f)); }

    void LookAt(const Vector3& target, const Vector3& worldUp = Vec3::up);
    void LookAt(const Transform& target, const Vector3& worldUp = Vec3::up) { LookAt(target.position(), worldUp); }
    void Translate(const Vector3& delta, bool worldSpace = false);
    void Rotate(const Vector3& euler, bool worldSpace = false);

    Matrix4 localToWorldMatrix() const;
    Matrix4 worldToLocalMatrix() const;
    Vector3 TransformPoint(const Vector3& p) const;
    Vector3 InverseTransformPoint(const Vector3& p) const;
    Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(const Vector3& d) const { return glm::inverse(rotation()) * d; }

    Transform* parent() const { return parent_; }
    // Keeps the world pose by default, as the engine does; pass false to keep the local values.
    void SetParent(Transform* newParent, bool worldPositionStays = true);
    Transform& root();
    bool IsChildOf(const Transform& other) const;

    const std::vector<Transform*>& children() const { return children_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    // A child by "Name" or "Name/Child/..." path, active or not.
    Transform* Find(std::string_view path) const;
    void DetachChildren();

private:
    friend class GameObject;
    friend class World;
    Transform() = default;

    // What this transform keeps of its world pose, each valid until something it was computed from
    // changes. A transform that keeps anything has every transform above it marked kChildKept, so that a
    // change walks down only into the children that keep something, and forgets all of it there.
    enum : std::uint8_t {
        kChainKept = 1,    // chainStamp_
        kPositionKept = 2, // worldPosition_: from the local position and the chain above
        kRotationKept = 4, // worldRotation_: from the local rotation and the chain above
        kMapKept = 8,      // map_: from every local value here and above
        kChildKept = 16,   // a child may keep something
    };
    // A change of the local values or the parent (by default), which loses `lost` of what this transform
    // keeps and everything the transforms below keep.
    static constexpr std::uint8_t kPositionChange = kPositionKept | kMapKept;
    static constexpr std::uint8_t kRotationChange = kRotationKept | kMapKept;
    static constexpr std::uint8_t kScaleChange = kMapKept; // its own world position and rotation stay
    void Touch(std::uint8_t lost = 0xFF) {
        changeStamp_ = ++s_poseClock;
        if (kept_) Forget(lost);
    }
    void Forget(std::uint8_t lost) {
        if (kept_ & kChildKept) ForgetBelow();
        kept_ &= static_cast<std::uint8_t>(~(lost | kChildKept));
        if (kept_ & kChainKept) chainStamp_ = changeStamp_; // the latest on the chain now
    }
    void ForgetBelow() const;
    void Keep(std::uint8_t what) const {
        if (!kept_ && parent_) parent_->KeepChild();
        kept_ |= what;
    }
    void KeepChild() const {
        if (kept_ & kChildKept) return;
        Keep(kChildKept);
    }
    std::uint64_t FindChainStamp() const;
    Vector3 FindPosition() const;
    Quaternion FindRotation() const;

    // How points are carried up from this transform while it and the levels above neither turn nor
    // scale: the positions of up to kMapLevels such levels, lowest first (levels at the origin left out),
    // then `rest`, the level where the full steps take over (none: the root was reached). Adding the
    // positions in order is what the full steps give, as long as the point has no -0 and every sum is
    // finite: turning by no turn then adds zeros of some sign, which leave every other number as it is.
    static constexpr int kMapLevels = 3;
    struct PointMap {
        Vector3 offsets[kMapLevels];
        std::uint8_t count = 0;
        const Transform* rest = nullptr;
    };
    // Null when this level turns or scales.
    const PointMap* Map() const {
        if (kept_ & kMapKept) return plainLevel_ ? &map_ : nullptr;
        return FindMap();
    }
    const PointMap* FindMap() const;
    Vector3 FullTransformPoint(const Vector3& p) const;
    Vector3 FullInverseTransformPoint(const Vector3& p) const;

    static inline std::uint64_t s_poseClock = 0;
    std::uint64_t changeStamp_ = 0;
    mutable std::uint64_t chainStamp_ = 0;
    mutable std::uint8_t kept_ = 0;
    mutable bool plainLevel_ = false; // with kMapKept: neither turns nor scales, so map_ applies
    mutable Vector3 worldPosition_{0.0f};
    mutable Quaternion worldRotation_{1, 0, 0, 0};
    mutable PointMap map_;

    Vector3 localPosition_{0.0f};
    Quaternion localRotation_{1, 0, 0, 0};
    Vector3 localScale_{1.0f};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
};

} // namespace chiefdom
