/*
 * Keeps a marker on a crew member's slot and steers the member from there. Init or RePos looks the
 * slot up through the chief and caches it; Update then follows that cached transform and passes
 * state and speed to the member. Update does nothing until SetPlayerAi has supplied a living
 * member.
 */
#include "game/characters/CrewPosInfo.h"

#include "engine/assets/Serialize.h"
#include "engine/core/Transform.h"
#include "game/characters/Player.h"
#include "game/characters/PlayerAi.h"
#include "game/characters/PlayerCrewPos.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"
#include "game/stage/Stage.h"

#include <glm/glm.hpp>

namespace chiefdom {

CHIEFDOM_COMPONENT(CrewPosInfo);

namespace {
constexpr float kCatchUpDistance = 1.0f; // farther than this from its slot a member runs faster
} // namespace

void CrewPosInfo::PickSlot() {
    chiefdom::Player* chief = player.get();
    chiefdom::PlayerCrewPos* slots = chief ? chief->PlayerCrewPos() : nullptr;
    // A missing chief or slot set clears the cached slot, so no stale one is followed.
    playerPos = slots ? slots->GetCrew(crewType, index) : nullptr;
    if (Transform* slot = playerPos.get()) transform().SetPosition(slot->position());
}

void CrewPosInfo::Init(int _index, chiefdom::CrewType _crewType) {
    index = _index;
    crewType = _crewType;
    player = GamePlayManager::IsInstance() ? GamePlayManager::instance()->Player() : nullptr;
    PickSlot();
}

void CrewPosInfo::RePos(int _index) {
    index = _index;
    PickSlot();
}

void CrewPosInfo::Update() {
    PlayerAi* ai = playerAi.get();
    // Leaving before the move keeps the marker where it is while the member is dead or attacking.
    if (!ai || ai->IsDie || ai->IsAttack()) return;
    const chiefdom::CharacterState state = ai->CharacterState();
    if (state == chiefdom::CharacterState::AttackThrow || state == chiefdom::CharacterState::AttackMelee ||
        state == chiefdom::CharacterState::RideAttack)
        return;
    // A slot index beyond the authored list has no slot: the marker stays where it is.
    Transform* slot = playerPos.get();
    if (!slot) return;
    transform().SetPosition(slot->position());

    Stage* stage = StageManager::IsInstance() ? StageManager::instance()->CurrentStage() : nullptr;
    // In a tribe battle the marker still follows its slot, but the member's state and speed are
    // left alone.
    if (stage && stage->IsTribeBattle) return;

    const float distance = glm::length(slot->position() - ai->transform().position());
    chiefdom::Player* chief = player.get();
    if (chief && chief->IsTouchDown())
        ai->SetState(crewType == chiefdom::CrewType::Ride ? chiefdom::CharacterState::RideMoveWalk
                                                          : chiefdom::CharacterState::MoveWalk);
    // A member 2.5 units behind gets 2.5, so the value grows with the lag; at 1.0 or less it gets
    // 0.
    ai->SetMoveSpeed(distance > kCatchUpDistance ? distance : 0.0f);
}

} // namespace chiefdom
