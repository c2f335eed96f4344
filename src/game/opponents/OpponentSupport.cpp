#include "game/opponents/OpponentSupport.h"

#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/nav/NavAgent.h"
#include "engine/platform/Log.h"
#include "engine/platform/Random.h"
#include "game/characters/AttackBoneInfo.h"
#include "game/characters/PlayerAi.h"
#include "engine/time/Time.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "game/characters/Player.h"
#include "game/characters/UIPlay.h"
#include "game/foundation/CommonFunc.h"
#include "game/ui/UIEnemyInfo.h"
#include "game/ui/UIManager.h"
#include "game/flow/GameManager.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"
#include "game/stage/Stage.h"

#include <fmt/format.h>

#include <cstring>
#include <limits>

namespace chiefdom::opponents {

namespace {
Routine DelayedAction(float seconds, std::function<void()> action) {
    co_await Seconds{seconds};
    if (action) action();
}
} // namespace

GamePlayManager* PlayManager() { return GamePlayManager::IsInstance() ? GamePlayManager::instance() : nullptr; }

Stage* LiveStage() { return StageManager::IsInstance() ? StageManager::instance()->CurrentStage() : nullptr; }

Player* Chief() {
    GamePlayManager* play = PlayManager();
    return play ? play->Player() : nullptr;
}

void Later(Component& owner, float seconds, std::function<void()> action) {
    if (GameManager::IsInstance()) {
        GameManager::instance()->Delay(seconds, std::move(action));
        return;
    }
    owner.StartRoutine(DelayedAction(seconds, std::move(action)));
}

void FaceTowards(Transform& self, const Vector3& point) {
    Vector3 to = point - self.position();
    to.y = 0.0f;
    if (glm::length(to) > 1e-5f) self.SetRotation(Quat::LookRotation(glm::normalize(to)));
}

CountFrameTimes CountOver(float seconds) { return CountFrameTimes{seconds}; }

void SetMovement(NavAgent* agent, bool on) {
    if (agent) agent->canMove = on;
}

void SetDestination(NavAgent* agent, Transform* target) {
    if (!agent) return;
    agent->target = target;
    if (!target) agent->destination = Vector3(std::numeric_limits<float>::infinity());
}

Routine SetAfter(bool& flag, bool value, float seconds) {
    co_await CountOver(seconds);
    flag = value;
}

namespace {
Routine StrollWatchRoutine(Component& ai, RoutineHandle& watch, RoutineHandle& move, StrollWatch timing,
                           std::function<Routine()> next) {
    const Vector3 from = ai.transform().position();
    co_await CountOver(timing.interval);
    if (Vec3::DistanceXZ(from, ai.transform().position()) >= timing.stuck) {
        WatchStroll(ai, watch, move, timing, next); // watches afresh; this one ends here
        co_return;
    }
    ai.StopRoutine(move);
    co_await CountOver(timing.pause);
    watch = {};
    move = ai.StartRoutine(next());
}
} // namespace

void WatchStroll(Component& ai, RoutineHandle& watch, RoutineHandle& move, StrollWatch timing,
                 std::function<Routine()> next) {
    ai.StopRoutine(watch);
    watch = ai.StartRoutine(StrollWatchRoutine(ai, watch, move, timing, std::move(next)));
}

void ForgetDeadTarget() {
    if (Player* chief = Chief()) chief->SetTarget(false);
    if (Stage* stage = LiveStage())
        for (std::vector<Ref<PlayerAi>>* crews : {&stage->axeCrewList, &stage->spearCrewList})
            for (const Ref<PlayerAi>& crew : *crews)
                if (PlayerAi* member = crew.get()) member->SetTarget(false);
}

void HideBody(const Ref<GameObject>& body, std::vector<Ref<GameObject>>& stuck) {
    if (GameObject* b = body.get()) b->SetActive(false);
    for (const Ref<GameObject>& spear : stuck)
        if (GameObject* s = spear.get()) Destroy(s);
    stuck.clear();
}

Transform* RandomBone(const std::vector<Ref<AttackBoneInfo>>& bones) {
    std::vector<Transform*> live;
    for (const Ref<AttackBoneInfo>& bone : bones)
        if (AttackBoneInfo* b = bone.get()) live.push_back(&b->transform());
    if (live.empty()) return nullptr;
    return live[static_cast<size_t>(Random::Range(0, static_cast<int>(live.size())))];
}

namespace {
UIPlay* PlayScreen() { return UIManager::IsInstance() ? UIManager::instance()->PlayUI() : nullptr; }
} // namespace

PrefabRef InfoBarTemplate() {
    if (UIPlay* play = PlayScreen(); play && play->EnemyInfoUI()) return play->EnemyInfoUI();
    return Resources::Load("Prefab/UI/UIEnemyInfo");
}

UIEnemyInfo* MakeInfoBar(const std::string& who) {
    PrefabRef panelTemplate = InfoBarTemplate();
    if (!panelTemplate) return nullptr;
    GameObject* panelObject = Instantiate(panelTemplate);
    UIEnemyInfo* bar = panelObject ? panelObject->GetComponent<UIEnemyInfo>() : nullptr;
    if (!bar) {
        LogWarning(fmt::format("{}: the info bar template '{}' has no UIEnemyInfo", who, panelTemplate.path()));
        if (panelObject) Destroy(panelObject);
    }
    return bar;
}

void AddInfoBar(UIEnemyInfo& bar) {
    if (UIPlay* play = PlayScreen()) play->AddEnemyInfoUI(&bar);
}

void RemoveInfoBar(UIEnemyInfo& bar) {
    if (UIPlay* play = PlayScreen()) play->RemoveEnemyInfoUI(&bar);
}

namespace {

Canvas* PlayCanvas() { return UIManager::IsInstance() ? UIManager::instance()->Canvas() : nullptr; }

template <class T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

bool OnScreen(const Rect& pixels, const Vector3& screen) {
    return screen.z > 0.0f && screen.x > 0.0f && screen.x < pixels.width && screen.y > 0.0f && screen.y < pixels.height;
}

// The creature's screen point through the main camera and whether it shows there, kept while the point, the
// camera's world pose (all the view depends on) and its screen stamp stand.
const UIEnemyInfo::Placement& Projected(UIEnemyInfo& bar, const Camera& camera, const Vector3& position) {
    UIEnemyInfo::Placement& kept = bar.placement;
    if (kept.camera == &camera && SameBits(kept.point, position)) {
        const Camera::Pose& pose = camera.WorldPose();
        if (SameBits(kept.cameraPosition, pose.position) && SameBits(kept.cameraRotation, pose.rotation) &&
            kept.cameraScreen == camera.ScreenStamp())
            return kept;
    }
    const Camera::ScreenPoint projected = camera.ProjectToScreen(position);
    kept.point = position;
    kept.camera = &camera;
    kept.cameraRotation = projected.rotation;
    kept.cameraPosition = projected.position;
    kept.cameraScreen = projected.screenStamp;
    ++kept.projections;
    kept.screen = projected.point;
    kept.onScreen = OnScreen(projected.pixelRect, projected.point);
    return kept;
}

// Whether the bar's kept point on the canvas is what converting the creature's point afresh gives now: it was
// converted from the projection in hand (so the point and the main camera are as they were), and the canvas
// (its object and parts, its placement and the transforms above it) and the camera it is seen through stand.
bool ConversionHolds(const UIEnemyInfo::Placement& kept, Canvas* canvas, const Camera* canvasCamera) {
    if (kept.conversions == 0 || kept.convertedFrom != kept.projections || kept.canvas != canvas ||
        kept.canvasCamera != canvasCamera)
        return false;
    if (!canvas) return true;
    if (kept.canvasHierarchy != canvas->gameObject().hierarchyStamp()) return false;
    // Without a rectangle of its own the canvas takes no points (and a conversion does not place it).
    if (!kept.canvasRect) return true;
    // A conversion places the canvas first; a placement that moves it shows in its transform's stamp.
    canvas->rootCanvas()->UpdatePlacement();
    if (canvas->transform().ChangedSince(kept.convertedAt)) return false;
    return !canvasCamera || (kept.canvasCameraScreen == canvasCamera->ScreenStamp() &&
                             !canvasCamera->transform().ChangedSince(kept.convertedAt));
}

// The bar's point on the play canvas, as CommonFunc::WorldToUISpace gives it for the projection in hand.
Vector2 BarPoint(UIEnemyInfo& bar, const Camera& camera, Canvas* canvas) {
    UIEnemyInfo::Placement& kept = bar.placement;
    const Camera* canvasCamera = canvas ? canvas->EventCamera() : nullptr;
    if (ConversionHolds(kept, canvas, canvasCamera)) return kept.local;
    kept.local = CommonFunc::WorldToUISpace(camera, canvas, kept.point, kept.screen);
    ++kept.conversions;
    kept.convertedFrom = kept.projections;
    kept.canvas = canvas;
    kept.canvasHierarchy = canvas ? canvas->gameObject().hierarchyStamp() : 0;
    kept.canvasRect = canvas && canvas->GetComponent<RectTransform>();
    kept.canvasCamera = canvasCamera;
    kept.canvasCameraScreen = canvasCamera ? canvasCamera->ScreenStamp() : 0;
    kept.convertedAt = Transform::PoseClock();
    return kept.local;
}

// Moving the bar to where it stands already would only mark it moved for the interface pass.
void MoveBar(UIEnemyInfo& bar, const Vector2& at, float below) {
    const Vector3 local(at.x, at.y - below, 0.0f);
    Transform& t = bar.transform();
    if (std::memcmp(&t.localPosition(), &local, sizeof(Vector3)) != 0) t.SetLocalPosition(local);
}
} // namespace

bool OnScreen(const Vector3& position) {
    Camera* camera = Camera::main();
    if (!camera) return false;
    const Camera::ScreenPoint projected = camera->ProjectToScreen(position);
    return OnScreen(projected.pixelRect, projected.point);
}

void PlaceInfoBar(UIEnemyInfo& bar, const Vector3& position, float below) {
    MoveBar(bar, CommonFunc::WorldToUISpace(Camera::main(), PlayCanvas(), position), below);
}

void StepInfoBar(UIEnemyInfo& bar, const Vector3& position, float& damageTime, bool hidden, float below) {
    // One camera and one projection of the point serve the test and the placing.
    Camera* camera = Camera::main();
    if (!camera || !Projected(bar, *camera, position).onScreen) {
        bar.ActiveOnOff(false);
        return;
    }
    bool shown = false;
    if (!hidden) {
        if (damageTime > 0.0f) {
            shown = true;
            damageTime -= Time::deltaTime;
        } else {
            damageTime = 0.0f;
        }
    }
    bar.ActiveOnOff(shown);
    // A hidden bar shows nothing where it stands, and it is shown again only here, placed as it is shown.
    if (!shown) return;
    MoveBar(bar, BarPoint(bar, *camera, PlayCanvas()), below);
}

} // namespace chiefdom::opponents
