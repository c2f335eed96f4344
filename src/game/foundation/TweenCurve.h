#pragma once
// Curve-driven tweens: a play runs the curve over time and hands its value to a variant that
// colours, moves, turns or scales a target; a play can roll back to the state it started from.
#include "engine/core/AnimationCurve.h"
#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

#include <functional>

namespace chiefdom {

class Image;
class MeshRenderer;
class SpriteRenderer;
class Text;
class Transform;

class TweenCurve : public Component {
public:
    bool rollbackOrigin = false;
    bool autoPlay = false;
    float curveSpeed = 1.0f;
    // A linear ramp from (0, 0) to (1, 1).
    AnimationCurve animationCurve{{Keyframe{0.0f, 0.0f, 0.0f, 1.0f}, Keyframe{1.0f, 1.0f, 1.0f, 0.0f}}};
    std::function<void()> stopCallBack;
    bool playing = false;
    float time = 0.0f;

    template <class V>
    void Reflect(V& v) {
        v("rollbackOrigin", rollbackOrigin);
        v("autoPlay", autoPlay);
        v("curveSpeed", curveSpeed);
        v("animationCurve", animationCurve);
    }

    bool isPlay() const { return playing; }
    // Starts unless already playing; with `overlay` it restarts a running play.
    void Play(bool overlay = false);
    // Restores the origin when `rollback` or `rollbackOrigin` is set.
    void Stop(bool rollback = false);
    void SetStopCallback(std::function<void()> stop) { stopCallBack = std::move(stop); }

    virtual void Rollback() {}
    virtual void OnUpdate(float factor) { (void)factor; }
    // Remembers the origin; false when there is nothing to animate (the play ends at once).
    virtual bool OnPlay() { return true; }
    virtual void OnStop() {}

    void Start() override;
    void Update() override;

private:
    void Begin();
    bool hasOrigin_ = false; // a play has remembered an origin that a rollback may restore
};

class TweenCurveMeshColor : public TweenCurve {
public:
    Ref<MeshRenderer> target;
    Color From = Color::White();
    Color To = Color::White();
    Color origin = Color::White();

    template <class V>
    void Reflect(V& v) {
        TweenCurve::Reflect(v);
        v("target", target);
        v("From", From);
        v("To", To);
    }

    void Awake() override;
    void Rollback() override;
    void OnUpdate(float factor) override;
    bool OnPlay() override;
};

class TweenCurveSpriteColor : public TweenCurve {
public:
    Ref<SpriteRenderer> target;
    Color From = Color::White();
    Color To = Color::White();
    Color origin = Color::White();

    template <class V>
    void Reflect(V& v) {
        TweenCurve::Reflect(v);
        v("target", target);
        v("From", From);
        v("To", To);
    }

    void Awake() override;
    void Rollback() override;
    void OnUpdate(float factor) override;
    bool OnPlay() override;
};

class TweenCurveUIColor : public TweenCurve {
public:
    Ref<Image> target;
    Color From = Color::White();
    Color To = Color::White();
    Color origin = Color::White();

    template <class V>
    void Reflect(V& v) {
        TweenCurve::Reflect(v);
        v("target", target);
        v("From", From);
        v("To", To);
    }

    void Awake() override;
    void Rollback() override;
    void OnUpdate(float factor) override;
    bool OnPlay() override;
};

class TweenCurveUITextAlpha : public TweenCurve {
public:
    Ref<Text> target;
    float From = 0.0f;
    float To = 1.0f;
    Color origin = Color::White();

    template <class V>
    void Reflect(V& v) {
        TweenCurve::Reflect(v);
        v("target", target);
        v("From", From);
        v("To", To);
    }

    void Awake() override;
    void Rollback() override;
    void OnUpdate(float factor) override;
    bool OnPlay() override;
};

class TweenCurvePosition : public TweenCurve {
public:
    Ref<Transform> target;
    bool isLocal = false;
    Vector3 From{0.0f};
    Vector3 To{0.0f};
    Vector3 origin{0.0f};

    template <class V>
    void Reflect(V& v) {
        TweenCurve::Reflect(v);
        v("target", target);
        v("isLocal", isLocal);
        v("From", From);
        v("To", To);
    }

    // The end point.
    void SetTarget(const Vector3& pos) { To = pos; }

    void Awake() override;
    void Rollback() override;
    void OnUpdate(float factor) override;
    bool OnPlay() override;
};

class TweenCurveScale : public TweenCurve {
public:
    Ref<Transform> target;
    Vector3 From{1.0f};
    Vector3 To{1.0f};
    Vector3 origin{1.0f};

    template <class V>
    void Reflect(V& v) {
        TweenCurve::Reflect(v);
        v("target", target);
        v("From", From);
        v("To", To);
    }

    // The end scale.
    void SetTarget(const Vector3& scale) { To = scale; }

    void Awake() override;
    void Rollback() override;
    void OnUpdate(float factor) override;
    bool OnPlay() override;
};

class TweenCurveRotation : public TweenCurve {
public:
    Ref<Transform> target;
    Vector3 From{0.0f}; // Euler angles, degrees
    Vector3 To{0.0f};
    Quaternion origin{1.0f, 0.0f, 0.0f, 0.0f};

    template <class V>
    void Reflect(V& v) {
        TweenCurve::Reflect(v);
        v("target", target);
        v("From", From);
        v("To", To);
    }

    void Awake() override;
    void Rollback() override;
    void OnUpdate(float factor) override;
    bool OnPlay() override;
};

// Moves its target between the world positions of two scene objects.
class TweenCurveTarget : public TweenCurve {
public:
    Ref<Transform> target;
    bool isLocal = false;
    Ref<GameObject> From;
    Ref<GameObject> To;
    Vector3 origin{0.0f};

    template <class V>
    void Reflect(V& v) {
        TweenCurve::Reflect(v);
        v("target", target);
        v("isLocal", isLocal);
        v("From", From);
        v("To", To);
    }

    // The object to move towards.
    void SetTarget(GameObject* pos) { To = pos; }

    void Awake() override;
    void Rollback() override;
    void OnUpdate(float factor) override;
    bool OnPlay() override;
};

} // namespace chiefdom
