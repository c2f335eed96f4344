#pragma once
// Loot lying on the ground after a creature died. Meat waits in the chief's pickup queue and flies onto his
// back; teeth are credited the moment he touches them. Loot vanishes after its lifetime unless the chief
// stands on it.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/time/Routine.h"
#include "game/foundation/Enums.h"
#include "game/foundation/Records.h"

#include <optional>

namespace chiefdom {

class ItemThrow;
class Player;

class Item_Drop : public Component {
public:
    ::chiefdom::ItemType itemType = ::chiefdom::ItemType::None; // authored: what the template is
    std::optional<::chiefdom::DropItemInfo> dropItemInfo;        // what it is worth; none until Init
    int dropDataId = 0;
    int addAmount = 0; // credited at touch
    float remainTime = 0.0f;
    bool isEnter = false; // the chief stands in the trigger volume
    bool isGet = false;   // taken, or being taken
    bool isAllGet = false; // blocks every pickup; nothing sets it
    Ref<chiefdom::ItemThrow> itemThrow;

    ::chiefdom::ItemType ItemType() const { return itemType; }
    const ::chiefdom::DropItemInfo* DropItemInfo() const { return dropItemInfo ? &*dropItemInfo : nullptr; }

    // Arms a spawned item; meat, gold and teeth live `time` whole seconds.
    void Init(int dataId, const ::chiefdom::DropItemInfo& info, float time);
    // Takes the item (the chief's queue passes 1 for meat; the amount is not used).
    void GetDropItem(int amount);
    // Flies the item onto the chief's meat stack.
    void OnItemThrow();
    bool IsInit() const { return dropItemInfo.has_value(); }

    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

    template <class V>
    void Reflect(V& v) {
        v("itemType", itemType);
    }

private:
    Routine CheckRemainTime();
    RoutineHandle remainTimeCo_;
    Ref<Player> chief_; // who touched it last
};

} // namespace chiefdom
