#pragma once
// A crew member's slot marker: a small object that stands on the member's formation slot on the chief.
// It is the member's walking destination; each frame it snaps onto its slot, sets the member walking
// while the chief walks, and lets a member that lags behind run faster.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "game/foundation/Enums.h"

namespace chiefdom {

class Player;
class PlayerAi;
class Transform;

class CrewPosInfo : public Component {
public:
    int index = 0; // 1-based slot number within its type
    chiefdom::CrewType crewType = chiefdom::CrewType::None;
    Ref<Transform> playerPos; // the slot on the chief
    Ref<chiefdom::Player> player;
    Ref<chiefdom::PlayerAi> playerAi; // set by whoever creates the member

    // Takes the chief from the play manager, picks the slot of the type and moves onto it.
    void Init(int _index, chiefdom::CrewType _crewType);
    // A new number after a member of the type died.
    void RePos(int _index);
    void SetPlayerAi(chiefdom::PlayerAi* ai) { playerAi = ai; }

    void Update() override;

    template <class V>
    void Reflect(V&) {}

private:
    void PickSlot();
};

} // namespace chiefdom
