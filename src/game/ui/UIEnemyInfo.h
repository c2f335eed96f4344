#pragma once
// The info bar over an opponent (warrior, animal, dinosaur): level, health, respawn countdown and a preview
// of its loot. When the creature dies the bar scatters the loot around it, meat one piece at a time.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/time/Routine.h"
#include "game/foundation/Enums.h"
#include "game/foundation/Records.h"

#include <string>
#include <vector>

namespace chiefdom {

class Image;
class Slider;
class Text;

class UIEnemyInfo : public Component {
public:
    static constexpr float kMeatInterval = 0.05f; // between two pieces of meat
    static constexpr float kLootLifeTime = 30.0f; // seconds loot lies on the ground
    static constexpr float kDropSpread = 0.5f;    // loot lands up to this far off on x and z
    static constexpr float kDropHeight = 0.5f;

    // Authored on the template.
    Ref<GameObject> info;  // the whole bar
    Ref<GameObject> level; // the level badge
    Ref<Text> lvText;
    Ref<Slider> hp;
    Ref<Text> respawnTime;
    Ref<GameObject> dropItem; // the loot preview group
    std::vector<Ref<GameObject>> dropItems; // one slot per loot entry
    std::vector<Ref<Image>> dropItemIcons;
    std::vector<Ref<Text>> dropItemTexts;

    Ref<Transform> enemyTr; // the creature
    std::vector<DropItemInfo> dropItemInfos;
    int dropItemHoldTime = 0;
    float remainRespawnTime = 0.0f;
    EnemyType enemyType = EnemyType::None;

    void Init();
    void InitInfo(Transform* _enemyTr, int _level, const AbilityInfo& _abilityInfo,
                  const std::vector<DropItemInfo>& _dropItemInfos, int _dropItemHoldTime);
    void ActiveOnOff(bool active);
    void SetHP(float damage);
    void SetRecoveryHP(float recovery);
    void SetRespawnTime(float time);
    void RespawnTimeOnOff(bool active);
    void InfoOnOff(bool active);
    void OnDie(bool isDropItem);
    // Drops one loot object by the creature.
    void DropItem(const DropItemInfo& itemInfo);
    // The loot routine.
    Routine SetDropItems();

    template <class V>
    void Reflect(V& v) {
        v("info", info);
        v("level", level);
        v("lvText", lvText);
        v("hp", hp);
        v("respawnTime", respawnTime);
        v("dropItem", dropItem);
        v("dropItems", dropItems);
        v("dropItemIcons", dropItemIcons);
        v("dropItemTexts", dropItemTexts);
    }

private:
    RoutineHandle dropCo_;
};

} // namespace chiefdom
