#pragma once
// The trigger volume a hostile creature carries: keeps the crew members and the chief inside it and picks
// the nearest living one when its owner asks.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <functional>
#include <vector>

namespace chiefdom {

class Player;
class PlayerAi;
class Transform;

class EnemyAttackRangeBase : public Component {
public:
    // Farther than this from the volume's centre nobody is chosen.
    static constexpr float kMaxChoiceDistance = 100.0f;

    std::vector<Ref<PlayerAi>> NearCrewList;    // in order of entry
    std::vector<Ref<chiefdom::Player>> NearPlayerList;
    Ref<PlayerAi> NearCrew;                     // chosen by the last CheckCrew
    Ref<chiefdom::Player> NearPlayer;           // chosen by the last CheckPlayer
    bool isTarget = false;                      // a choice is locked

    bool IsTarget() const { return isTarget; }
    void SetIsTarget(bool value) { isTarget = value; }

    virtual void CheckCrew();
    virtual void CheckPlayer();

    void Awake() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

    template <class V>
    void Reflect(V&) {}

protected:
    // The selection step both creature ranges run: tells `tell` the chosen crew member's or chief's
    // transform, or null for none; tells nothing when the choice is dead. `skip` is asked after the
    // dead-chief test and ends the step when it returns true.
    void SelectTarget(const std::function<void(Transform*)>& tell, const std::function<bool()>& skip = {});
};

} // namespace chiefdom
