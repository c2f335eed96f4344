#pragma once
// The trigger volume around the chief: keeps the animals, dinosaurs and tribe warriors in reach, picks one
// target each frame and hands it to the chief, and runs his self-healing clock while there is none.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <vector>

namespace chiefdom {

class Animal;
class Dino;
class Enemy;
class Player;

class PlayerAttackRange : public Component {
public:
    Ref<chiefdom::Player> player;
    float recoveryStartTime = 0.0f;
    float recoveryTime = 0.0f;
    std::vector<Ref<Animal>> nearAnimalList;
    std::vector<Ref<Dino>> nearDinoList;
    // A tribe's warriors by kind, appended at each tribe battle start and never emptied.
    std::vector<Ref<Enemy>> nearAxeEnemyList, nearSpearEnemyList, nearRideEnemyList, nearHeadEnemyList;
    std::vector<Ref<Enemy>> nearEnemyList; // warriors inside the volume
    Ref<Animal> nearAnimal;
    Ref<Dino> nearDino;
    Ref<Enemy> nearEnemy;
    bool isTarget = false; // a target is chosen; no new search runs while it is set

    bool IsTarget() const { return isTarget; }
    void SetIsTarget(bool value) { isTarget = value; }

    void InitPlayer(chiefdom::Player* chief);
    // Forgets the choice and the animals and dinosaurs in reach; the warrior lists stay.
    void ResetTarget();
    void StartTribeBattle();
    void StopTribeBattle();
    // Entries of nearEnemyList that still exist.
    int NearEnemyCount() const;
    // Nearest-target searches by horizontal distance from the volume; ties keep the earlier entry.
    void CheckEnemy();
    void CheckDino();
    void CheckAnimal();

    void Update() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

    template <class V>
    void Reflect(V& v) {
        v("player", player);
    }

private:
    void RunRecovery();
};

} // namespace chiefdom
