/*
 * Runs the stage tutorials, above all the opening hunt. StartTutorial lays the chief and a new
 * crew down, picks the nearest animals of area 1 as prey and starts NextStep_A, which gets
 * everyone up in turn and then sets isCheckTarget. From there LateUpdate takes over: it points the
 * arrow at the nearest living prey and looks at intervals whether all are dead. CheckClear then
 * ends the hunt once, removing the props that bar the way and asking the stage for a new path
 * scan.
 */
#include "game/flow/TutorialInfo.h"

#include "engine/assets/Serialize.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/platform/Log.h"
#include "engine/platform/Random.h"
#include "engine/time/Time.h"
#include "game/characters/CrewPosInfo.h"
#include "game/characters/Player.h"
#include "game/characters/PlayerAi.h"
#include "game/data/UserDataManager.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"
#include "game/flow/TutorialManager.h"
#include "game/flow/UITutorial.h"
#include "game/opponents/Animal.h"
#include "game/stage/Stage.h"
#include "game/stage/StageArea.h"
#include "game/ui/StringsVantrel.h"
#include "game/ui/UIManager.h"

#include <fmt/format.h>

#include <algorithm>

namespace chiefdom {

CHIEFDOM_COMPONENT(TutorialInfo);
CHIEFDOM_COMPONENT(TutorialInfo_A);

namespace {

GamePlayManager* PlayManager() { return GamePlayManager::IsInstance() ? GamePlayManager::instance() : nullptr; }

Player* Chief() {
    GamePlayManager* gp = PlayManager();
    return gp ? gp->Player() : nullptr;
}

UITutorial* TutorialPanel() { return UIManager::IsInstance() ? UIManager::instance()->TutorialUI() : nullptr; }

void Guide(const std::string& keyword) {
    if (UITutorial* panel = TutorialPanel()) panel->ShowGuide(keyword);
}

void PointArrow(Transform* target) {
    if (TutorialManager* manager = TutorialManager::instance()) manager->SetTargetArrow(target);
}

// An authored instruction is a string id when the table knows it, else the text itself.
std::string Localized(const std::string& textOrId) {
    if (StringsVantrel::translations.count(textOrId)) return StringsVantrel::Get(textOrId);
    return textOrId;
}

// A Ref that no longer points to an animal counts as dead, so prey that was removed does not keep
// the hunt open.
bool Living(const Ref<Animal>& animal) { return animal && !animal->IsDie(); }

// The stage above the tutorial in the tree comes first, which also works before StageManager knows
// a live stage. CurrentStage is the fallback for a tutorial placed outside any stage.
Stage* TutorialStage(const Component& tutorial) {
    if (Stage* stage = tutorial.GetComponentInParent<Stage>()) return stage;
    return StageManager::IsInstance() ? StageManager::instance()->CurrentStage() : nullptr;
}

} // namespace

void TutorialInfo::StartTutorial() {
    for (const Ref<GameObject>& prop : tutoInfo.props)
        if (GameObject* g = prop.get()) g->SetActive(true);
}

void TutorialInfo::OnUnLock() {
    for (const Ref<GameObject>& prop : tutoInfo.clearOpenProps)
        if (GameObject* g = prop.get()) g->SetActive(false);
    // Asked for only after the props are switched off, so the scan meets the stage as it now
    // stands.
    if (Stage* stage = TutorialStage(*this)) stage->OnPathScan();
}

bool TutorialInfo::PropsShown() const {
    return std::any_of(tutoInfo.props.begin(), tutoInfo.props.end(),
                       [](const Ref<GameObject>& prop) { return prop && prop->activeInHierarchy(); });
}

// ---------------------------------------------------------------------------------------------
// The main tutorial

std::string_view TutorialInfo_A::StepName(Step step) {
    switch (step) {
    case Step::Opening: return "opening";
    case Step::Hunt: return "hunt";
    case Step::Done: return "done";
    default: return "none";
    }
}

// The order counts: the chief is moved before AddAnimal, which sorts by distance from him, and the
// crew is made before NextStep_A walks through playerAiList.
void TutorialInfo_A::StartTutorial() {
    TutorialInfo::StartTutorial();
    if (TutorialManager* manager = TutorialManager::instance()) manager->SetTutorialInfo_A(this);
    if (GamePlayManager* gp = PlayManager()) {
        gp->NotiDesc = Localized(desc);
        gp->currentTutorialType = TutorialType::Main;
    }
    if (Player* chief = Chief()) {
        if (Transform* start = playerStartTr.get()) {
            chief->transform().SetPosition(start->position());
            chief->transform().SetRotation(start->rotation());
        }
        chief->SetState(CharacterState::ChDead);
    }
    step_ = Step::Opening;
    SetCrew();
    AddAnimal();
    // The screen dims while the chief and his crew get up.
    if (UITutorial* panel = TutorialPanel()) panel->SetTutorial();
    // A second start replaces a sequence still running, so that two of them do not raise the crew
    // side by side.
    StopRoutine(nextStepCo_);
    nextStepCo_ = StartRoutine(NextStep_A());
}

void TutorialInfo_A::SetCrew() {
    const int places = static_cast<int>(playerAiStartTrs.size());
    if (UserDataManager* save = UserDataManager::instance()) save->SetCrewData(CrewType::Spear, places);
    for (int i = 0; i < places; ++i) LoadCrew(CrewType::Spear);
}

void TutorialInfo_A::LoadCrew(CrewType crewType) {
    Stage* stage = TutorialStage(*this);
    std::vector<Ref<CrewPosInfo>>* slots = stage ? stage->CrewPosInfos(crewType) : nullptr;
    if (!slots) return;
    // The number of slots already present picks the place. With two slots taken, k is 2 and the
    // third entry of playerAiStartTrs is used; the warning counts from 1 and so says 3.
    const size_t k = slots->size();
    Transform* place = k < playerAiStartTrs.size() ? playerAiStartTrs[k].get() : nullptr;
    if (!place)
        LogWarning(fmt::format("TutorialInfo_A '{}': no crew place {} (the tutorial has {}); the member lies at the "
                               "chief",
                               gameObject().name, k + 1, playerAiStartTrs.size()));
    Player* chief = Chief();
    // Falls back from the authored place to the chief and, without a chief, to the tutorial's own
    // position, so a member is still made when a place is missing.
    const Vector3 at = place ? place->position() : chief ? chief->transform().position() : transform().position();
    const Quaternion facing = place ? place->rotation() : Quat::identity;
    CrewPosInfo* slot = nullptr;
    PlayerAi* ai = stage->MakeCrew(crewType, at, facing, slot);
    if (!ai) return;
    ai->Initialize();
    // Lies as if dead until NextStep_A revives him.
    ai->SetState(CharacterState::ChDead);
    playerAiList.emplace_back(ai);
}

// Three-way result: distances 3 and 5 give -1, equal ones 0. A missing transform also gives 0, so
// without a chief all animals rank equal and the stable sort keeps the order of the areas.
int TutorialInfo_A::ComparerDistance(const Transform* left, const Transform* right, const Transform* target) {
    if (!left || !right || !target) return 0;
    const float l = glm::distance(left->position(), target->position());
    const float r = glm::distance(right->position(), target->position());
    return l < r ? -1 : l > r ? 1 : 0;
}

void TutorialInfo_A::AddAnimal() {
    animalList.clear();
    Stage* stage = TutorialStage(*this);
    if (!stage) return;
    std::vector<Ref<Animal>> found;
    for (StageArea* area : stage->GetStageAreas(1))
        for (Animal* animal : area->GetComponentsInChildren<Animal>()) found.emplace_back(animal);
    Player* chief = Chief();
    const Transform* target = chief ? &chief->transform() : nullptr;
    // Stable, so animals at the same distance keep their order in the areas.
    std::stable_sort(found.begin(), found.end(), [target](const Ref<Animal>& a, const Ref<Animal>& b) {
        return ComparerDistance(&a->transform(), &b->transform(), target) < 0;
    });
    // All or nothing: with a count of 3, five animals found give the nearest three, but two found
    // leave the list empty, which CheckClear reads as a finished hunt.
    if (killAnimalCount >= 1 && static_cast<int>(found.size()) >= killAnimalCount)
        animalList.assign(found.begin(), found.begin() + killAnimalCount);
}

// Plays the wake-up in scaled time: the chief after 0.5 s, another 0.5 s, then 0.5 to 1 s per
// member to get up and the same again per member to join, and a last second. With three members
// that is about 5 to 8 s. Managers, stage and slots are fetched anew after each wait because they
// may have changed meanwhile.
Routine TutorialInfo_A::NextStep_A() {
    co_await Seconds{0.5f};
    if (Player* chief = Chief()) chief->SetState(CharacterState::Revival);
    co_await Seconds{0.5f};
    // Every member gets up before the first of them joins.
    for (size_t i = 0; i < playerAiList.size(); ++i) {
        co_await Seconds{Random::Range(0.5f, 1.0f)};
        if (PlayerAi* ai = playerAiList[i].get()) ai->SetState(CharacterState::Revival);
    }
    for (size_t i = 0; i < playerAiList.size(); ++i) {
        co_await Seconds{Random::Range(0.5f, 1.0f)};
        PlayerAi* ai = playerAiList[i].get();
        Stage* stage = TutorialStage(*this);
        std::vector<Ref<CrewPosInfo>>* slots = stage ? stage->CrewPosInfos(CrewType::Spear) : nullptr;
        // Member i belongs to slot i, and the bounds test covers a slot list that has shrunk since
        // the crew was made.
        CrewPosInfo* slot = slots && i < slots->size() ? (*slots)[i].get() : nullptr;
        // A member whose slot went (the chief fell and was not revived) stays gone.
        if (!ai || !slot) continue;
        ai->Init(CrewType::Spear, slot);
        slot->playerAi = ai;
    }
    co_await Seconds{1.0f};
    if (GamePlayManager* gp = PlayManager()) gp->IsJoystick = true;
    // Opens the gate in LateUpdate; until now neither the arrow nor the test for the end has run.
    isCheckTarget = true;
    step_ = Step::Hunt;
    if (UITutorial* panel = TutorialPanel()) panel->OnTutorial(false);
    Guide(huntGuide);
    nextStepCo_ = {};
}

// The target is chosen anew each frame so the arrow follows moving prey, while the test for the
// end runs only once more than kCheckClearInterval of frame time has built up.
void TutorialInfo_A::LateUpdate() {
    if (!isCheckTarget) return;
    CheckAnimal();
    if (Transform* target = nearTarget.get()) PointArrow(target);
    checkClearTime += Time::deltaTime;
    if (checkClearTime > kCheckClearInterval) {
        checkClearTime = 0.0f;
        CheckClear();
    }
}

// Measures on the ground plane, so height does not matter here, unlike in the sort of AddAnimal.
// Since best starts at kFarAway, an animal at that distance or beyond is not pointed at; of two
// equally near, the earlier in the list wins.
void TutorialInfo_A::CheckAnimal() {
    nearTarget.reset();
    Player* chief = Chief();
    if (!chief) return;
    const Vector3 from = chief->transform().position();
    float best = kFarAway;
    for (const Ref<Animal>& animal : animalList) {
        if (!Living(animal)) continue;
        const float distance = Vec3::DistanceXZ(from, animal->transform().position());
        if (distance < best) {
            best = distance;
            nearTarget = &animal->transform();
        }
    }
}

void TutorialInfo_A::CheckClear() {
    // The end happens once: isUnLock is set before OnUnLock runs, so any further call returns
    // here.
    if (isUnLock) return;
    // Assumed true until a living animal disproves it, so an empty list counts as clear.
    isClear = true;
    for (const Ref<Animal>& animal : animalList)
        if (Living(animal)) {
            isClear = false;
            return;
        }
    // Stops LateUpdate from choosing targets before the arrow is taken away; otherwise a later
    // frame could bring it back.
    isCheckTarget = false;
    PointArrow(nullptr);
    isUnLock = true;
    step_ = Step::Done;
    OnUnLock();
    // On to the tribe that guards the way, unless the first area already fell.
    GamePlayManager* gp = PlayManager();
    if (gp && gp->CurrentTutorialType() == TutorialType::Main) Guide(clearGuide);
}

int TutorialInfo_A::LivingAnimalCount() const {
    return static_cast<int>(std::count_if(animalList.begin(), animalList.end(), Living));
}

} // namespace chiefdom
