/*
 * Plays a curve against the frame clock and hands its value to a variant that writes a colour,
 * alpha, position, scale or rotation to its target. Begin has the variant's OnPlay remember the
 * target's present state, Update then calls OnUpdate every frame, and Stop ends the play and may
 * call Rollback to put that state back. Awake fills an empty target with a component of the own
 * object. Without a target OnPlay refuses the play, and the other hooks do nothing if the target
 * goes away later.
 */
#include "game/foundation/TweenCurve.h"

#include "engine/assets/Serialize.h"
#include "engine/core/Transform.h"
#include "engine/time/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/Renderers.h"
#include "engine/ui/Text.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(TweenCurveMeshColor);
CHIEFDOM_COMPONENT(TweenCurveSpriteColor);
CHIEFDOM_COMPONENT(TweenCurveUIColor);
CHIEFDOM_COMPONENT(TweenCurveUITextAlpha);
CHIEFDOM_COMPONENT(TweenCurvePosition);
CHIEFDOM_COMPONENT(TweenCurveScale);
CHIEFDOM_COMPONENT(TweenCurveRotation);
CHIEFDOM_COMPONENT(TweenCurveTarget);

namespace {
// Colour tweens may overshoot with their curve: no clamping.
Color Mix(const Color& from, const Color& to, float f) {
    // With from 0.2, to 0.8 and f 1.5 a channel becomes 0.2 * -0.5 + 0.8 * 1.5 = 1.1.
    return {from.r * (1.0f - f) + to.r * f, from.g * (1.0f - f) + to.g * f, from.b * (1.0f - f) + to.b * f,
            from.a * (1.0f - f) + to.a * f};
}

// In the other wrap modes a play has no end of its own and runs until Stop is called.
bool StopsAtLastKey(WrapMode mode) {
    return mode == WrapMode::Default || mode == WrapMode::Once || mode == WrapMode::ClampForever;
}
} // namespace

// ---- TweenCurve ----

void TweenCurve::Start() {
    // A play that code has already started keeps its clock; autoPlay does not restart it.
    if (autoPlay && !playing) Begin();
}

void TweenCurve::Play(bool overlay) {
    if (playing && !overlay) return;
    Begin();
}

void TweenCurve::Begin() {
    // Set before OnPlay, so that a refused play passes through the ending branch of Stop and
    // whoever waits on stopCallBack still hears of it.
    playing = true;
    time = 0.0f;
    if (!OnPlay()) {
        Stop(false);
        return;
    }
    hasOrigin_ = true;
}

void TweenCurve::Stop(bool rollback) {
    time = 0.0f;
    if (playing) {
        // Cleared before the hooks run, so a Stop called from inside the callback does not fire
        // them a second time.
        playing = false;
        OnStop();
        if (stopCallBack) stopCallBack();
    }
    // Nothing to go back to before the first play has remembered an origin.
    if ((rollback || rollbackOrigin) && hasOrigin_) Rollback();
}

void TweenCurve::Update() {
    if (!playing || animationCurve.keys.empty()) return;
    time += Time::deltaTime * curveSpeed;
    // The value is applied before the end test, so the frame that passes the last key still
    // reaches the target. With curveSpeed 2 and the default curve, whose last key is at 1, a play
    // ends just after 0.5 seconds.
    OnUpdate(animationCurve.Evaluate(time));
    if (StopsAtLastKey(animationCurve.postWrapMode) && time > animationCurve.lastKeyTime()) Stop(rollbackOrigin);
}

// ---- colours ----

void TweenCurveMeshColor::Awake() {
    if (!target) target = GetComponent<MeshRenderer>();
}
bool TweenCurveMeshColor::OnPlay() {
    MeshRenderer* r = target.get();
    if (!r) return false;
    // Taken afresh at each play: a rollback returns to the colour found here, not to From.
    origin = r->GetColor();
    return true;
}
void TweenCurveMeshColor::OnUpdate(float f) {
    if (MeshRenderer* r = target.get()) r->SetColor(Mix(From, To, f));
}
void TweenCurveMeshColor::Rollback() {
    if (MeshRenderer* r = target.get()) r->SetColor(origin);
}

void TweenCurveSpriteColor::Awake() {
    if (!target) target = GetComponent<SpriteRenderer>();
}
bool TweenCurveSpriteColor::OnPlay() {
    SpriteRenderer* r = target.get();
    if (!r) return false;
    origin = r->GetColor();
    return true;
}
// The colour comes from From and To alone, so a sprite of another colour jumps to From when the
// curve starts at 0.
void TweenCurveSpriteColor::OnUpdate(float f) {
    if (SpriteRenderer* r = target.get()) r->SetColor(Mix(From, To, f));
}
void TweenCurveSpriteColor::Rollback() {
    if (SpriteRenderer* r = target.get()) r->SetColor(origin);
}

void TweenCurveUIColor::Awake() {
    if (!target) target = GetComponent<Image>();
}
bool TweenCurveUIColor::OnPlay() {
    Image* img = target.get();
    if (!img) return false;
    origin = img->color;
    return true;
}
void TweenCurveUIColor::OnUpdate(float f) {
    if (Image* img = target.get()) img->color = Mix(From, To, f);
}
void TweenCurveUIColor::Rollback() {
    if (Image* img = target.get()) img->color = origin;
}

void TweenCurveUITextAlpha::Awake() {
    if (!target) target = GetComponent<Text>();
}
bool TweenCurveUITextAlpha::OnPlay() {
    Text* text = target.get();
    if (!text) return false;
    origin = text->color;
    return true;
}
// Only the alpha is animated: From 1, To 0 and f 0.25 give 0.75. The other channels come from the
// colour remembered in OnPlay, so a new text colour set during a play is overwritten by the next
// update.
void TweenCurveUITextAlpha::OnUpdate(float f) {
    Text* text = target.get();
    if (!text) return;
    // The remembered colour keeps the alpha last set, so a rollback leaves the text at that alpha.
    origin.a = To * f + (1.0f - f) * From;
    text->color = origin;
}
void TweenCurveUITextAlpha::Rollback() {
    if (Text* text = target.get()) text->color = origin;
}

// ---- transforms ----

void TweenCurvePosition::Awake() {
    if (!target) target = &transform();
}
bool TweenCurvePosition::OnPlay() {
    Transform* t = target.get();
    if (!t) return false;
    // Stored in the space isLocal names, so isLocal must not change between here and Rollback.
    origin = isLocal ? t->localPosition() : t->position();
    return true;
}
void TweenCurvePosition::OnUpdate(float f) {
    Transform* t = target.get();
    if (!t) return;
    // Unlike the colours, a position cannot overshoot: a curve value of 1.2 lands exactly on To.
    const Vector3 p = glm::mix(From, To, Mathf::Clamp01(f));
    if (isLocal) t->SetLocalPosition(p);
    else t->SetPosition(p);
}
void TweenCurvePosition::Rollback() {
    Transform* t = target.get();
    if (!t) return;
    if (isLocal) t->SetLocalPosition(origin);
    else t->SetPosition(origin);
}

void TweenCurveScale::Awake() {
    if (!target) target = &transform();
}
bool TweenCurveScale::OnPlay() {
    Transform* t = target.get();
    if (!t) return false;
    origin = t->localScale();
    return true;
}
void TweenCurveScale::OnUpdate(float f) {
    if (Transform* t = target.get()) t->SetLocalScale(glm::mix(From, To, Mathf::Clamp01(f)));
}
void TweenCurveScale::Rollback() {
    if (Transform* t = target.get()) t->SetLocalScale(origin);
}

void TweenCurveRotation::Awake() {
    if (!target) target = &transform();
}
bool TweenCurveRotation::OnPlay() {
    Transform* t = target.get();
    if (!t) return false;
    origin = t->localRotation();
    return true;
}
// Takes the shorter way round, whatever the angles say: From 0 to To 270 about one axis turns 90
// degrees backwards, and 0 to 360 does not turn at all.
void TweenCurveRotation::OnUpdate(float f) {
    Transform* t = target.get();
    if (!t) return;
    const float k = Mathf::Clamp01(f);
    Quaternion a = Quat::Euler(From);
    Quaternion b = Quat::Euler(To);
    // Normalised linear interpolation along the shorter arc.
    if (glm::dot(a, b) < 0.0f) b = -b;
    // The weighted sum of two unit quaternions is shorter than 1 (about 0.92 halfway between
    // rotations 90 degrees apart), so it is normalised to remain a pure rotation.
    t->SetLocalRotation(glm::normalize(a * (1.0f - k) + b * k));
}
void TweenCurveRotation::Rollback() {
    if (Transform* t = target.get()) t->SetLocalRotation(origin);
}

void TweenCurveTarget::Awake() {
    if (!target) target = &transform();
}
bool TweenCurveTarget::OnPlay() {
    Transform* t = target.get();
    if (!t) return false;
    origin = isLocal ? t->localPosition() : t->position();
    return true;
}
void TweenCurveTarget::OnUpdate(float f) {
    Transform* t = target.get();
    GameObject* from = From.get();
    GameObject* to = To.get();
    if (!t || !from || !to) return;
    // Both ends are read again each frame, so the path follows objects that move. While either is
    // missing the target stays put, but the clock runs on.
    const Vector3 p = glm::mix(from->transform().position(), to->transform().position(), Mathf::Clamp01(f));
    if (isLocal) t->SetLocalPosition(p);
    else t->SetPosition(p);
}
void TweenCurveTarget::Rollback() {
    Transform* t = target.get();
    if (!t) return;
    if (isLocal) t->SetLocalPosition(origin);
    else t->SetPosition(origin);
}

} // namespace chiefdom
