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
bool OnScreen(const Camera& camera, const Vector3& screen) {
    const Rect pixels = camera.pixelRect();
    return screen.z > 0.0f && screen.x > 0.0f && screen.x < pixels.width && screen.y > 0.0f &&
           screen.y < pixels.height;
}

Canvas* PlayCanvas() { return UIManager::IsInstance() ? UIManager::instance()->Canvas() : nullptr; }

// Moving the bar to where it stands already would only mark it moved for the interface pass.
void MoveBar(UIEnemyInfo& bar, const Vector2& at, float below) {
    const Vector3 local(at.x, at.y - below, 0.0f);
    Transform& t = bar.transform();
    if (std::memcmp(&t.localPosition(), &local, sizeof(Vector3)) != 0) t.SetLocalPosition(local);
}
} // namespace

bool OnScreen(const Vector3& position) {
    Camera* camera = Camera::main();
    return camera && OnScreen(*camera, camera->WorldToScreenPoint(position));
}

void PlaceInfoBar(UIEnemyInfo& bar, const Vector3& position, float below) {
    MoveBar(bar, CommonFunc::WorldToUISpace(Camera::main(), PlayCanvas(), position), below);
}

void StepInfoBar(UIEnemyInfo& bar, const Vector3& position, float& damageTime, bool hidden, float below) {
    // One camera and one projection of the point serve the test and the placing.
    Camera* camera = Camera::main();
    const Vector3 screen = camera ? camera->WorldToScreenPoint(position) : Vector3(0.0f);
    if (!camera || !OnScreen(*camera, screen)) {
        bar.ActiveOnOff(false);
        return;
    }
    if (hidden) {
        bar.ActiveOnOff(false);
    } else if (damageTime > 0.0f) {
        bar.ActiveOnOff(true);
        damageTime -= Time::deltaTime;
    } else {
        damageTime = 0.0f;
        bar.ActiveOnOff(false);
    }
    MoveBar(bar, CommonFunc::WorldToUISpace(*camera, PlayCanvas(), position, screen), below);
}

} // namespace chiefdom::opponents
