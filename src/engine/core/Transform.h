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
    Vector3 position() const;
    void SetPosition(const Vector3& p);
    Quaternion rotation() const;
    void SetRotation(const Quaternion& q);
    Vector3 eulerAngles() const { return Quat::EulerAngles(rotation()); }
    void SetEulerAngles(const Vector3& e) { SetRotation(Quat::Euler(e)); }
    Vector3 lossyScale() const;

    const Vector3& localPosition() const { return localPosition_; }
    void SetLocalPosition(const Vector3& p) {
        localPosition_ = p;
        Touch();
    }
    const Quaternion& localRotation() const { return localRotation_; }
    void SetLocalRotation(const Quaternion& q) {
        localRotation_ = glm::normalize(q);
        Touch();
    }
    Vector3 localEulerAngles() const { return Quat::EulerAngles(localRotation_); }
    void SetLocalEulerAngles(const Vector3& e) {
        localRotation_ = Quat::Euler(e);
        Touch();
    }
    const Vector3& localScale() const { return localScale_; }
    void SetLocalScale(const Vector3& s) {
        localScale_ = s;
        Touch();
    }

    // Stamps of the pose clock: the last change of this transform's local values or parent, and the
    // clock now. A world pose computed at clock C still holds while no transform up the chain has a
    // later stamp.
    std::uint64_t changeStamp() const { return changeStamp_; }
    static std::uint64_t PoseClock() { return s_poseClock; }
    // Whether this transform or one above it changed after `stamp`.
    bool ChangedSince(std::uint64_t stamp) const { return ChainStamp() > stamp; }
    // The latest change stamp on the chain from here to the root. Remembered until the pose clock moves
    // on, so that many questions between two changes (a physics step asks one per collider) walk each
    // chain once.
    std::uint64_t ChainStamp() const {
        if (chainAt_ == s_poseClock) return chainStamp_;
        std::uint64_t latest = changeStamp_;
        if (parent_) latest = std::max(latest, parent_->ChainStamp());
        chainAt_ = s_poseClock;
        chainStamp_ = latest;
        return latest;
    }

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
    void Touch() { changeStamp_ = ++s_poseClock; }

    static inline std::uint64_t s_poseClock = 0;
    std::uint64_t changeStamp_ = 0;
    // World position and rotation as last computed, with the pose clock then; they hold while nothing up
    // the chain changed since.
    mutable std::uint64_t chainAt_ = ~std::uint64_t{0};
    mutable std::uint64_t chainStamp_ = 0;
    mutable std::uint64_t positionStamp_ = 0;
    mutable std::uint64_t rotationStamp_ = 0;
    mutable Vector3 worldPosition_{0.0f};
    mutable Quaternion worldRotation_{1, 0, 0, 0};

    Vector3 localPosition_{0.0f};
    Quaternion localRotation_{1, 0, 0, 0};
    Vector3 localScale_{1.0f};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
};

} // namespace chiefdom
