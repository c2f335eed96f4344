#pragma once
// Time-driven tweens that designers put on scene objects: a curve maps the progress of one cycle
// (0..1) to the value a variant applies to its target's position, rotation or scale.
#include "engine/core/AnimationCurve.h"
#include "engine/core/Component.h"
#include "engine/core/Enum.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

#include <cstdint>

namespace chiefdom {

class Transform;

enum class TweenPlayType : std::int32_t { Once = 0, PingPong = 1, Loop = 2 };
template <>
struct EnumTraits<TweenPlayType> {
    using E = TweenPlayType;
    static constexpr EnumEntry<E> entries[] = {{E::Once, "Once"}, {E::PingPong, "PingPong"}, {E::Loop, "Loop"}};
};

class Tween : public Component {
public:
    Ref<Transform> target; // the own transform when left empty
    bool playAwake = false;
    bool randPlay = false;
    bool local = false;
    float startDelay = 0.0f;
    float playTime = 1.0f;
    float playDelay = 0.0f;
    TweenPlayType tweenPlayType = TweenPlayType::Once;
    AnimationCurve animationCurve = AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);
    bool reverse = false;
    float curTime = 0.0f;
    float waitTime = 0.0f;

    template <class V>
    void Reflect(V& v) {
        v("target", target);
        v("playAwake", playAwake);
        v("randPlay", randPlay);
        v("local", local);
        v("startDelay", startDelay);
        v("playTime", playTime);
        v("playDelay", playDelay);
        v("tweenPlayType", tweenPlayType);
        v("animationCurve", animationCurve);
    }

    // The creation hook: plays when `playAwake`, otherwise disables the component.
    void Awake() override;
    virtual void Play();
    // `value` is the curve's output for the cycle's progress (not clamped).
    virtual void Process(float value) { (void)value; }
    void PlayReverse();
    // Disables the component; the target keeps its last pose.
    void Stop();
    void SetTarget(Transform* _target);

    void Update() override;

protected:
    Transform* Target() const;
};

class TweenPosition : public Tween {
public:
    Vector3 startPosition{0.0f};
    Vector3 endPosition{0.0f};
    Vector3 originPosition{0.0f};

    template <class V>
    void Reflect(V& v) {
        Tween::Reflect(v);
        v("startPosition", startPosition);
        v("endPosition", endPosition);
    }

    void Play() override;
    void Process(float value) override;
};

class TweenRotation : public Tween {
public:
    Vector3 startEulerAngle{0.0f};
    Vector3 endEulerAngle{0.0f};

    template <class V>
    void Reflect(V& v) {
        Tween::Reflect(v);
        v("startEulerAngle", startEulerAngle);
        v("endEulerAngle", endEulerAngle);
    }

    void Play() override;
    void Process(float value) override;

private:
    bool hasRestPose_ = false;
    Vector3 restPose_{0.0f};
    Vector3 authoredStart_{0.0f};
    Vector3 authoredEnd_{0.0f};
};

class TweenScale : public Tween {
public:
    Vector3 startScale{1.0f};
    Vector3 endScale{1.0f};

    template <class V>
    void Reflect(V& v) {
        Tween::Reflect(v);
        v("startScale", startScale);
        v("endScale", endScale);
    }

    void Process(float value) override;
};

} // namespace chiefdom
