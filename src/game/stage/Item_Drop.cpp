#include "game/stage/Item_Drop.h"

#include "engine/assets/Serialize.h"
#include "engine/physics/Collider.h"
#include "engine/time/Time.h"
#include "game/characters/Player.h"
#include "game/flow/GamePlayManager.h"
#include "game/stage/ItemThrow.h"
#include "game/ui/UIGlobal.h"
#include "game/ui/UIManager.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(Item_Drop);

namespace {
// The chief who touched the item: the one the collider belongs to, else the registered one.
Player* ChiefOf(Collider& other) {
    if (Player* chief = other.GetComponentInParent<Player>()) return chief;
    return GamePlayManager::IsInstance() ? GamePlayManager::instance()->Player() : nullptr;
}

Player* RegisteredChief() { return GamePlayManager::IsInstance() ? GamePlayManager::instance()->Player() : nullptr; }
} // namespace

void Item_Drop::Init(int dataId, const ::chiefdom::DropItemInfo& info, float time) {
    itemThrow = GetComponent<ItemThrow>();
    dropItemInfo = info;
    dropDataId = dataId;
    addAmount = info.DropAmount;
    switch (info.ItemType) {
    case ::chiefdom::ItemType::Meat:
    case ::chiefdom::ItemType::Gold:
    case ::chiefdom::ItemType::Teeth:
        remainTime = time;
        StopRoutine(remainTimeCo_);
        remainTimeCo_ = StartRoutine(CheckRemainTime());
        break;
    default: break; // never expires
    }
}

Routine Item_Drop::CheckRemainTime() {
    while (!isGet) {
        float elapsed = 0.0f;
        while (elapsed <= 1.0f) {
            elapsed += Time::deltaTime;
            co_await NextFrame{};
        }
        // A piece already being taken belongs to the chief now and must not vanish from under him.
        if (isGet) break;
        remainTime -= 1.0f;
        // Under the chief an expired item waits until he steps off it.
        if (remainTime <= 0.0f && !isEnter) {
            remainTimeCo_ = {};
            Destroy(&gameObject());
            co_return;
        }
    }
    remainTimeCo_ = {};
}

void Item_Drop::OnTriggerEnter(Collider& other) {
    if (isAllGet || !IsInit() || !other.CompareTag("Player") || remainTime <= 0.0f) return;
    isEnter = true;
    if (dropItemInfo->ItemType == ::chiefdom::ItemType::Meat) {
        if (Player* chief = ChiefOf(other)) {
            chief_ = chief;
            chief->AddDropItem(this);
        }
        return;
    }
    // World loot is meat or teeth: anything else touched pays as teeth.
    if (UIGlobal* overlay = UIManager::IsInstance() ? UIManager::instance()->GlobalUI() : nullptr)
        overlay->GetDropItem(::chiefdom::ItemType::Teeth, addAmount, transform().position(), false);
    Destroy(&gameObject());
}

void Item_Drop::OnTriggerExit(Collider& other) {
    if (!IsInit() || !other.CompareTag("Player")) return;
    isGet = false;
    isEnter = false;
}

void Item_Drop::GetDropItem(int) {
    if (isAllGet || isGet) return;
    isGet = true;
    if (itemType == ::chiefdom::ItemType::Meat) OnItemThrow();
    else if (itemType == ::chiefdom::ItemType::Gold) Destroy(&gameObject());
}

void Item_Drop::OnItemThrow() {
    Player* chief = chief_ ? chief_.get() : RegisteredChief();
    Transform* holder = chief ? chief->TargetMeat() : nullptr;
    if (!holder) return;
    Collider* collider = GetComponent<Collider>();
    if (collider) collider->SetEnabled(false);
    transform().SetParent(holder);
    ItemThrow* arc = itemThrow ? itemThrow.get() : GetComponent<ItemThrow>();
    // The queue appended this piece before calling, so it lands on top of the ones already carried.
    const float height = (static_cast<float>(chief->MeatList().size()) - 1.0f) * 0.2f;
    Ref<Item_Drop> self = this;
    Ref<Collider> collide = collider;
    auto landed = [self, collide] {
        // Only the bare piece stays; the chief's stack list owns it now.
        if (Collider* c = collide.get()) Destroy(c);
        if (Item_Drop* drop = self.get()) Destroy(drop);
    };
    if (arc) arc->GetItemTarget(0.2f, Vector3(0.0f, height, 0.0f), landed);
    else {
        transform().SetLocalPosition(Vector3(0.0f, height, 0.0f));
        landed();
    }
}

} // namespace chiefdom
