#pragma once
// The game camera. After each frame's updates it eases toward a point at a fixed offset from what it
// watches and toward a fixed angle; what it watches, and how, depends on its mode.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/time/Routine.h"
#include "game/foundation/Enums.h"
#include "game/foundation/Singleton.h"

#include <functional>

namespace chiefdom {

class Camera;
class Renderer;

// One mode's follow parameters, authored in the scene.
struct CameraInfo {
    ::chiefdom::CameraType cameraType = ::chiefdom::CameraType::None;
    float lerpTime = 0.1f;    // share of the gap closed per frame
    float lerpRotTime = 0.1f; // share of the rotation closed per frame
    Vector3 distance{0.0f};   // offset from the watched point
    Vector3 rotation{0.0f};   // Euler angles, degrees

    template <class V>
    void Reflect(V& v) {
        v("cameraType", cameraType);
        v("lerpTime", lerpTime);
        v("lerpRotTime", lerpRotTime);
        v("distance", distance);
        v("rotation", rotation);
    }
};

// An empty editing aid; the controller removes it.
class CameraSetting : public Component {};

class CameraController : public ComponentSingleton<CameraController> {
public:
    Ref<Transform> target;
    Ref<Transform> unLockTarget;
    ::chiefdom::CameraType cameraType = ::chiefdom::CameraType::None;
    CameraInfo cameraInfo_Stop;
    CameraInfo cameraInfo_Move;
    CameraInfo cameraInfo_Die;
    CameraInfo cameraInfo_AreaUnLock;
    CameraInfo cameraInfo_BuildUnLock;
    Vector3 battleAddPos{0.0f};
    float shakeAmount = 3.0f;
    float shakeAmount_Boss = 3.0f;
    float shakeDuration = 0.2f;
    float shakeDuration_Boss = 0.2f;
    float buildEnterAddYPos = 0.0f;
    float buildEnterAddLerpTime = 0.0f;

    // Working values.
    Ref<chiefdom::Camera> camera;
    const CameraInfo* cameraInfo = nullptr; // points at one of the records above, or null
    float cameraLerpTime = 0.0f;
    float cameraLerpRotTime = 0.0f;
    Vector3 distance{0.0f};
    Vector3 rotation{0.0f};
    Quaternion targetRotion{1, 0, 0, 0};
    Vector3 addPos{0.0f};
    float addYPos = 0.0f;
    float addLerpTime = 0.0f;
    bool isEnterBuild = false;
    bool shake = false;
    bool zoom = true;
    int zoomLevel = 1;
    bool dieZoomIn = false;
    bool raycastCheck = false;
    Vector3 initPos{0.0f};
    bool startPlay = false;

    ::chiefdom::CameraType CameraType() const { return cameraType; }

    // The controller's own creation hook: it registers on first lookup only.
    void Awake() override;
    void Start() override;
    void LateUpdate() override;
    // A shake cut short by deactivation must not block the next one.
    void OnDisable() override { shake = false; }

    void SetCameraType(::chiefdom::CameraType type);
    void SetTarget(Transform* newTarget, ::chiefdom::CameraType type);
    void SetTarget(Transform* newTarget);
    // How far the camera still is from the unlock target's watch point; 0 without one.
    float GetUnLockTargetDistance() const;
    void OnBattle(bool isEnter);
    void OnEnterBuild(bool isEnter);
    const CameraInfo* GetCameraInfo() const;
    void Shake();
    void ShakeEnemyBoss();
    void SetZoomLevel(int add);
    void Zoom(bool value) { zoom = value; }
    void PlayerDieZoomIn() { dieZoomIn = true; }
    void ReadyPlay(const Vector3& position);
    void StartPlay(std::function<void()> finish = {});
    // Hides the wall between the camera and what it watches.
    void CheckHide();

    // One follow step (what LateUpdate does), callable directly.
    void FollowStep(float frameTime);

    template <class V>
    void Reflect(V& v) {
        v("target", target);
        v("unLockTarget", unLockTarget);
        v("cameraType", cameraType);
        v("cameraInfo_Stop", cameraInfo_Stop);
        v("cameraInfo_Move", cameraInfo_Move);
        v("cameraInfo_Die", cameraInfo_Die);
        v("cameraInfo_AreaUnLock", cameraInfo_AreaUnLock);
        v("cameraInfo_BuildUnLock", cameraInfo_BuildUnLock);
        v("battleAddPos", battleAddPos);
        v("shakeAmount", shakeAmount);
        v("shakeAmount_Boss", shakeAmount_Boss);
        v("shakeDuration", shakeDuration);
        v("shakeDuration_Boss", shakeDuration_Boss);
        v("buildEnterAddYPos", buildEnterAddYPos);
        v("buildEnterAddLerpTime", buildEnterAddLerpTime);
    }

private:
    const CameraInfo* RecordOf(::chiefdom::CameraType type) const;
    void CopyWorking(const CameraInfo& info);
    Routine ShakeCamera(float amount, float duration, std::function<void()> finish);
    Ref<GameObject> hiddenWall_;
};

} // namespace chiefdom
