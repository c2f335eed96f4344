/*
 * Eases the camera toward a goal that LateUpdate works out anew through FollowStep. SetTarget
 * picks what is watched and hands the mode to SetCameraType, which selects one of the authored
 * records and copies it into working values; FollowStep adds the battle and building offsets held
 * in shared fields. Shakes run as routines that write the local position on top of this, one at a
 * time under a common flag. CheckHide separately switches off the renderer of a wall in front of
 * the camera and remembers that wall so it can be shown again.
 */
#include "game/characters/CameraController.h"

#include "engine/assets/Serialize.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Random.h"
#include "engine/time/Time.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Renderers.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(CameraController);
CHIEFDOM_COMPONENT(CameraSetting);

namespace {
bool FollowsChief(CameraType type) { return type == CameraType::Stop || type == CameraType::Move; }
bool HasRecord(CameraType type) {
    return type == CameraType::Stop || type == CameraType::Move || type == CameraType::PlayerDie ||
           type == CameraType::AreaUnLock || type == CameraType::BuildUnLock;
}
} // namespace

void CameraController::Awake() {
    // Replaces the singleton's creation hook: the controller registers when it is first looked up.
    camera = GetComponent<Camera>();
    initPos = transform().position();
}

void CameraController::Start() {
    if (CameraSetting* setting = GetComponent<CameraSetting>()) world().Destroy(*setting);
}

void CameraController::LateUpdate() { FollowStep(Time::deltaTime); }

const CameraInfo* CameraController::RecordOf(::chiefdom::CameraType type) const {
    switch (type) {
    case CameraType::Stop: return &cameraInfo_Stop;
    case CameraType::Move: return &cameraInfo_Move;
    case CameraType::PlayerDie: return &cameraInfo_Die;
    case CameraType::AreaUnLock: return &cameraInfo_AreaUnLock;
    case CameraType::BuildUnLock: return &cameraInfo_BuildUnLock;
    default: return nullptr;
    }
}

void CameraController::CopyWorking(const CameraInfo& info) {
    cameraLerpTime = info.lerpTime;
    cameraLerpRotTime = info.lerpRotTime;
    distance = info.distance;
    rotation = info.rotation;
}

// A mode without a record leaves cameraInfo null and keeps the previous working values, so the
// camera goes on with the offset and angle it last had.
void CameraController::SetCameraType(::chiefdom::CameraType type) {
    cameraType = type;
    cameraInfo = RecordOf(type);
    // The building visit takes its values with the next follow step.
    if (cameraInfo && type != CameraType::BuildUnLock) CopyWorking(*cameraInfo);
}

// Only one of the two references stays set. FollowStep looks at target first, so a leftover target
// would hide the unlock visit.
void CameraController::SetTarget(Transform* newTarget, ::chiefdom::CameraType type) {
    if (type == CameraType::AreaUnLock || type == CameraType::BuildUnLock) {
        unLockTarget = newTarget;
        target.reset();
    } else {
        target = newTarget;
        unLockTarget.reset();
    }
    SetCameraType(type);
}

// Keeps the mode and the unlock target. A non-null target set during an unlock visit therefore
// takes the camera over at the next step.
void CameraController::SetTarget(Transform* newTarget) { target = newTarget; }

float CameraController::GetUnLockTargetDistance() const {
    Transform* t = unLockTarget.get();
    if (!t) return 0.0f;
    // Uses the working offset, which after a switch to BuildUnLock is still the previous mode's
    // until FollowStep has run once.
    return Vec3::Distance(transform().position(), t->position() + distance);
}

void CameraController::OnBattle(bool isEnter) { addPos = isEnter ? battleAddPos : Vec3::zero; }

void CameraController::OnEnterBuild(bool isEnter) {
    isEnterBuild = isEnter;
    addYPos = isEnter ? buildEnterAddYPos : 0.0f;
}

const CameraInfo* CameraController::GetCameraInfo() const { return RecordOf(cameraType); }

void CameraController::FollowStep(float frameTime) {
    if (cameraType == CameraType::None) return;
    if (HasRecord(cameraType) && cameraInfo) {
        // cameraType is a public field, so it can change without SetCameraType; the record's own
        // type then no longer matches and is looked up again.
        if (cameraInfo->cameraType != cameraType) cameraInfo = RecordOf(cameraType);
        // Copied every frame, so a tuned record takes effect at once.
        if (cameraInfo) CopyWorking(*cameraInfo);
    }

    Transform& self = transform();
    Vector3 goal;
    float fraction;
    if (Transform* t = target.get()) {
        if (FollowsChief(cameraType)) {
            // The extra share grows by one per second inside a site up to its cap and shrinks at
            // the same rate outside. With a base of 0.1 and a cap of 0.3, 0.2 seconds inside give
            // a share of 0.1 + 0.2 = 0.3.
            if (isEnterBuild)
                addLerpTime = std::min(addLerpTime + frameTime, buildEnterAddLerpTime);
            else
                addLerpTime = std::max(addLerpTime - frameTime, 0.0f);
            // Inside a site the camera also comes down by `addYPos`, so the plate and the chief fill more of
            // the screen while he pays.
            goal = t->position() + distance + addPos + Vector3(0.0f, addYPos, 0.0f);
            fraction = Mathf::Clamp01(cameraLerpTime + addLerpTime);
        } else {
            goal = t->position() + distance;
            fraction = Mathf::Clamp01(cameraLerpTime);
        }
    } else if (Transform* u = unLockTarget.get()) {
        goal = u->position() + distance;
        fraction = Mathf::Clamp01(cameraLerpTime);
    } else {
        return;
    }
    const Vector3 from = self.position();
    // The share applies to the remaining gap: at 0.1 a gap of 10 becomes 9, then 8.1. Being
    // clamped to 1, it cannot overshoot the goal.
    self.SetPosition(from + (goal - from) * fraction);

    targetRotion = Quat::Euler(rotation);
    self.SetRotation(Quat::Slerp(self.rotation(), targetRotion, Mathf::Clamp01(cameraLerpRotTime)));
}

void CameraController::Shake() {
    // Both kinds of shake share this flag, so a request made while either one runs is dropped, not
    // queued.
    if (shake) return;
    shake = true;
    StartRoutine(ShakeCamera(shakeAmount, shakeDuration, [this] { shake = false; }));
}

void CameraController::ShakeEnemyBoss() {
    if (shake) return;
    shake = true;
    StartRoutine(ShakeCamera(shakeAmount_Boss, shakeDuration_Boss, [this] { shake = false; }));
}

Routine CameraController::ShakeCamera(float amount, float duration, std::function<void()> finish) {
    // Each jolt is placed around this one starting point, so offsets do not add up from frame to
    // frame and stay within amount of it.
    const Vector3 origin = transform().localPosition();
    float timer = 0.0f;
    while (timer <= duration) {
        const glm::vec2 r = Random::InsideUnitCircle();
        transform().SetLocalPosition(origin + Vector3(r.x * amount, r.y * amount, 0.0f));
        timer += Time::deltaTime;
        co_await NextFrame{};
    }
    if (finish) finish();
}

// The argument is a change, not a level: at level 4, adding 3 stops at 5.
void CameraController::SetZoomLevel(int add) { zoomLevel = Mathf::Clamp(zoomLevel + add, 0, 5); }

void CameraController::ReadyPlay(const Vector3& position) {
    transform().SetPosition(position);
    startPlay = false;
}

void CameraController::StartPlay(std::function<void()> finish) {
    startPlay = false;
    if (finish) finish();
}

namespace {
void ShowWall(GameObject& wall, bool shown) {
    // Only the renderer is switched, not the object, so the wall's collider stays in place for the
    // next ray to find.
    if (Renderer* r = wall.GetComponentInChildren<Renderer>(true)) r->SetEnabled(shown);
}
} // namespace

void CameraController::CheckHide() {
    const int wallLayer = LayerMask::NameToLayer("Wall");
    RaycastHit hit;
    // The layer test has to come first, since a negative index must not reach the shift that
    // builds the mask.
    const bool blocked = wallLayer >= 0 &&
                         Physics::Raycast(transform().position(), transform().forward(), hit, 15.0f, 1 << wallLayer) &&
                         hit.collider;
    GameObject* previous = hiddenWall_.get();
    if (blocked) {
        GameObject& wall = hit.collider->gameObject();
        // When the ray moves straight from one wall to another, the old one is shown here, because
        // hiddenWall_ can remember just one.
        if (previous && previous != &wall) ShowWall(*previous, true);
        ShowWall(wall, false);
        hiddenWall_ = &wall;
    } else if (previous) {
        ShowWall(*previous, true);
        hiddenWall_.reset();
    }
}

} // namespace chiefdom
