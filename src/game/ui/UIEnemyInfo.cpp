/*
 * Drives the bar over a creature and drops its loot when it dies. InitInfo stores the loot,
 * respawn time and creature and fills the widgets; SetHP and SetRecoveryHP then move the slider,
 * whose value is the only health kept here. OnDie swaps the living parts for the countdown and
 * starts SetDropItems, which calls DropItem over several frames. InitInfo has to come before
 * OnDie, since the death uses what it stored. Widgets missing from the template are skipped.
 */
#include "game/ui/UIEnemyInfo.h"

#include "engine/assets/Serialize.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/platform/Random.h"
#include "engine/time/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/data/ResourcesManager.h"
#include "game/stage/Item_Drop.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace chiefdom {

CHIEFDOM_COMPONENT(UIEnemyInfo);

namespace {

void Show(const Ref<GameObject>& object, bool active) {
    if (GameObject* g = object.get()) g->SetActive(active);
}

template <class C>
void ShowOf(const Ref<C>& component, bool active) {
    if (C* c = component.get()) c->gameObject().SetActive(active);
}

// A whole number with thousands separators, as the countdown shows it.
std::string Grouped(long long value) {
    // The sign is set aside so that it does not count as a digit. For 1234567 a comma goes in
    // where 6 and 3 digits remain, giving "1,234,567".
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

ResourcesManager* Catalogue() { return ResourcesManager::instance(); }

} // namespace

// Puts the bar in its living state. The loot preview stays hidden until InitInfo has filled the
// slots.
void UIEnemyInfo::Init() {
    ShowOf(respawnTime, false);
    ShowOf(hp, true);
    ShowOf(lvText, true);
    Show(level, true);
    Show(info, true);
    Show(dropItem, false);
}

void UIEnemyInfo::InitInfo(Transform* _enemyTr, int _level, const AbilityInfo& _abilityInfo,
                           const std::vector<DropItemInfo>& _dropItemInfos, int _dropItemHoldTime) {
    enemyTr = _enemyTr;
    if (Slider* bar = hp.get()) {
        bar->SetMaxValue(_abilityInfo.maxHp);
        bar->SetValue(_abilityInfo.maxHp);
    }
    if (Text* label = lvText.get()) label->text = fmt::format("LV.{}", _level);
    remainRespawnTime = _abilityInfo.respawnTime;
    dropItemHoldTime = _dropItemHoldTime;
    dropItemInfos = _dropItemInfos;
    Init();

    // All slots go off first, so a shorter list leaves no preview from an earlier fill.
    for (const Ref<GameObject>& slot : dropItems) Show(slot, false);
    ResourcesManager* catalogue = Catalogue();
    // Entry and slot share an index, and skipped entries do not close the gap: Meat, None, Meat
    // fills slots 0 and 2.
    for (size_t i = 0; i < dropItemInfos.size(); ++i) {
        const DropItemInfo& entry = dropItemInfos[i];
        if (entry.ItemType == ItemType::None) continue;
        if (i >= dropItems.size() || !dropItems[i]) {
            LogWarning(fmt::format("UIEnemyInfo '{}': no loot preview slot {} for {} (the bar has {} slots)",
                                   gameObject().name, i, EnumName(entry.ItemType), dropItems.size()));
            continue;
        }
        if (i < dropItemIcons.size())
            if (Image* icon = dropItemIcons[i].get(); icon && catalogue)
                icon->sprite = catalogue->GetItemDropIcon(entry.ItemType);
        if (i < dropItemTexts.size())
            if (Text* amount = dropItemTexts[i].get()) amount->text = fmt::format("{}", entry.DropAmount);
        Show(dropItems[i], true);
    }
    Show(dropItem, true);
}

void UIEnemyInfo::ActiveOnOff(bool active) { Show(info, active); }

void UIEnemyInfo::SetHP(float damage) {
    // The value stops at 0: with 20 left, a damage of 30 shows an empty bar.
    if (Slider* bar = hp.get()) bar->SetValue(std::max(bar->value() - damage, 0.0f));
}

void UIEnemyInfo::SetRecoveryHP(float recovery) {
    if (Slider* bar = hp.get()) bar->SetValue(std::min(bar->value() + recovery, bar->maxValue()));
}

void UIEnemyInfo::SetRespawnTime(float time) {
    Text* label = respawnTime.get();
    if (!label) return;
    // Rounded to the nearest second, so 1234.6 reads "1,235 sec" and 0.4 reads "0 sec". Zero and
    // negative times also show 0.
    if (time > 0.0f) label->text = fmt::format("{} sec", Grouped(std::llround(time)));
    else label->text = fmt::format("{} sec", 0);
}

void UIEnemyInfo::RespawnTimeOnOff(bool active) { ShowOf(respawnTime, active); }

// Switches the parts shown for a living creature but not the info object itself, so OnDie can hide
// them and still show the countdown.
void UIEnemyInfo::InfoOnOff(bool active) {
    Show(dropItem, active);
    ShowOf(hp, active);
    ShowOf(lvText, active);
    Show(level, active);
}

void UIEnemyInfo::OnDie(bool isDropItem) {
    InfoOnOff(false);
    // An empty list starts no routine; the countdown is shown either way.
    if (isDropItem && !dropItemInfos.empty()) dropCo_ = StartRoutine(SetDropItems());
    SetRespawnTime(remainRespawnTime);
    RespawnTimeOnOff(true);
}

Routine UIEnemyInfo::SetDropItems() {
    // The list may be refilled by a respawn while pieces are still falling; work off the loot of this death.
    const std::vector<DropItemInfo> loot = dropItemInfos;
    for (const DropItemInfo& entry : loot) {
        if (entry.ItemType == ItemType::Meat) {
            DropItemInfo piece = entry;
            piece.DropAmount = 1;
            // An amount of 3 drops three objects of amount 1, with a pause after each, the last
            // included, before the next entry.
            for (int k = 0; k < entry.DropAmount; ++k) {
                DropItem(piece);
                float waited = 0.0f;
                // At least one frame passes between pieces. With frames of 0.02 seconds the sum
                // reaches 0.06 after three frames and the next piece falls; with frames longer
                // than the interval, one falls per frame.
                while (waited <= kMeatInterval) {
                    co_await NextFrame{};
                    waited += Time::deltaTime;
                }
            }
        } else if (entry.DropAmount >= 1) {
            // Other loot lands at once as a single object carrying the whole amount; zero or less
            // drops nothing.
            DropItem(entry);
        }
    }
    dropCo_ = {};
}

void UIEnemyInfo::DropItem(const DropItemInfo& itemInfo) {
    const float offsetX = Random::Range(-kDropSpread, kDropSpread);
    const float offsetZ = Random::Range(-kDropSpread, kDropSpread);
    ResourcesManager* catalogue = Catalogue();
    PrefabRef lootTemplate = catalogue ? catalogue->GetItemDropObj(itemInfo.ItemType) : PrefabRef{};
    if (!lootTemplate) return;
    // Pieces fall over several frames, so the creature may be gone by now; it is looked up again
    // for each piece.
    Transform* creature = enemyTr.get();
    if (!creature) return;
    // The loot becomes a sibling of the creature, not its child, so it neither moves nor gets
    // switched off with it.
    GameObject* loot = Instantiate(lootTemplate, creature->parent());
    if (!loot) return;
    loot->transform().SetPosition(creature->position() + Vector3(offsetX, kDropHeight, offsetZ));
    if (Item_Drop* drop = loot->GetComponent<Item_Drop>()) drop->Init(0, itemInfo, kLootLifeTime);
    else LogWarning(fmt::format("UIEnemyInfo: the loot template '{}' has no Item_Drop", lootTemplate.path()));
}

} // namespace chiefdom
