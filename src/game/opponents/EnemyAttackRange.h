#pragma once
// A stand-alone attack range with lists of its own; it keeps them up to date and nothing reads them.
#include "game/opponents/EnemyAttackRangeBase.h"

namespace chiefdom {

class EnemyAttackRange : public EnemyAttackRangeBase {
public:
    std::vector<Ref<PlayerAi>> NearCrewList;
    std::vector<Ref<chiefdom::Player>> NearPlayerList;
    Ref<PlayerAi> NearCrew;
    Ref<chiefdom::Player> NearPlayer;
    bool isTarget = false;

    bool IsTarget() const { return isTarget; }
    void SetIsTarget(bool value) { isTarget = value; }

    void Awake() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

    template <class V>
    void Reflect(V&) {}
};

} // namespace chiefdom
