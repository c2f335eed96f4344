#include "game/foundation/Tween.h"

#include "engine/assets/Serialize.h"
#include "engine/core/Transform.h"
#include "engine/platform/Random.h"
#include "engine/time/Time.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(TweenPosition);
CHIEFDOM_COMPONENT(TweenRotation);
CHIEFDOM_COMPONENT(TweenScale);

Transform* Tween::Target() const {
    if (Transform* t = target.get()) return t;
    return &transform();
}

void Tween::SetTarget(Transform* _target) { target = _target; }

void Tween::Awake() {
    if (playAwake) Play();
    else SetEnabled(false);
}

void Tween::Play() {
    SetEnabled(true);
    reverse = false;
    curTime = 0.0f;
    waitTime = startDelay;
    Process(0.0f);
}

void Tween::PlayReverse() {
    SetEnabled(true);
    reverse = true;
    curTime = playTime;
    waitTime = startDelay;
}

void Tween::Stop() { SetEnabled(false); }

void Tween::Update() {
    const float dt = Time::deltaTime;
    if (waitTime > 0.0f) {
        waitTime -= dt;
        return;
    }
    curTime += reverse ? -dt : dt;
    // A zero-length cycle jumps straight to its end.
    const float ratio = playTime > 0.0f ? curTime / playTime : (reverse ? 0.0f : 1.0f);
    Process(animationCurve.Evaluate(ratio));

    const bool cycleEnded = reverse ? ratio <= 0.0f : ratio >= 1.0f;
    if (!cycleEnded) return;
    switch (tweenPlayType) {
    case TweenPlayType::Once: SetEnabled(false); break;
    case TweenPlayType::PingPong:
        if (playDelay > 0.0f) waitTime = playDelay;
        reverse = !reverse;
        curTime = reverse ? playTime : 0.0f;
        break;
    case TweenPlayType::Loop:
        if (playDelay > 0.0f) waitTime = randPlay ? Random::Range(0.0f, playDelay) : playDelay;
        curTime = 0.0f;
        break;
    }
}

void TweenPosition::Play() {
    if (local) originPosition = Target()->localPosition();
    Tween::Play();
}

void TweenPosition::Process(float value) {
    Transform* t = Target();
    if (!local) {
        t->SetLocalPosition(startPosition + (endPosition - startPosition) * value);
        return;
    }
    // A vertical bob from the origin; only the x components say how far.
    t->SetLocalPosition(originPosition);
    const float lift = startPosition.x + (endPosition.x - startPosition.x) * value;
    t->SetPosition(t->position() + Vec3::up * lift);
}

void TweenRotation::Play() {
    if (local) {
        // The angles are authored relative to the target's own pose, taken at the first play. Taking the
        // current angles again at every play would add the tween's own turn each time and drift.
        if (!hasRestPose_) {
            restPose_ = Target()->localEulerAngles();
            authoredStart_ = startEulerAngle;
            authoredEnd_ = endEulerAngle;
            hasRestPose_ = true;
        }
        startEulerAngle = authoredStart_ + restPose_;
        endEulerAngle = authoredEnd_ + restPose_;
    }
    Tween::Play();
}

void TweenRotation::Process(float value) {
    Target()->SetLocalEulerAngles(startEulerAngle + (endEulerAngle - startEulerAngle) * value);
}

void TweenScale::Process(float value) { Target()->SetLocalScale(startScale + (endScale - startScale) * value); }

} // namespace chiefdom
