/*
 * Fills one crew entry of the forge list and carries out its purchase. InitInfo reads the level
 * from the save data and the rows for this level and the next from the tables, then draws one of
 * three states: no next row, level cap reached, or an upgrade with a price. Upgrade_OnClick checks
 * the purchase again, stores it and schedules a refresh through the open forge popup, or straight
 * to the stage when the popup is closed. The _upgradeClick flag blocks further purchases until
 * InitInfo runs again.
 */
#include "game/ui/UIListItem_ForgeCrew.h"

#include "engine/assets/Serialize.h"
#include "engine/core/GameObject.h"
#include "engine/platform/Audio.h"
#include "engine/platform/Log.h"
#include "engine/platform/SettingsStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/data/TableDataManager.h"
#include "game/data/UserDataManager.h"
#include "game/ui/UIListItem_ForgeCommon.h"
#include "game/flow/StageManager.h"
#include "game/stage/Stage.h"
#include "game/ui/UIPopup_Forge.h"

#include <fmt/format.h>

namespace chiefdom {

CHIEFDOM_COMPONENT(UIListItem_ForgeCrew);
CHIEFDOM_CLICK_HANDLER(UIListItem_ForgeCrew, Upgrade_OnClick);
CHIEFDOM_CLICK_HANDLER(UIListItem_ForgeCrew, UpgradeDis_OnClick);

namespace {

// Seconds of game time between a purchase and the redraw; the purchase itself is already made by
// then.
constexpr float kRefreshDelay = 0.05f;

// Stands in for the popup's refresh when the popup is closed, so the crew on the current stage
// still learns of the upgrade. Without a stage it does nothing.
void CrewsTakeNewValues() {
    StageManager* stages = StageManager::IsInstance() ? StageManager::instance() : nullptr;
    if (Stage* stage = stages ? stages->CurrentStage() : nullptr) stage->OnUpgradeCrew();
}

} // namespace

// Clears what InitInfo only switches on: the type icons and both buttons. Texts are left alone, so
// each branch of InitInfo has to show or hide the ones it is responsible for.
void UIListItem_ForgeCrew::Init() {
    for (const Ref<GameObject>& icon : crewTypeIcons) forge_item::Show(icon, false);
    forge_item::Show(btn_Upgrade, false);
    forge_item::Show(btn_Upgrade_Dis, false);
    _upgradeClick = false;
}

void UIListItem_ForgeCrew::InitInfo(CrewType _crewType) {
    Init();
    crewType = _crewType;
    UserDataManager* save = UserDataManager::instance();
    currentLevel = save ? save->GetCrewUpgradeDataLevel(_crewType) : 1;
    forge_item::ShowTypeIcon(crewTypeIcons, static_cast<int>(_crewType));

    TableDataManager* tables = TableDataManager::instance();
    currentUpgradeData = tables ? tables->GetCrewUpgradeData(_crewType, currentLevel) : std::nullopt;
    nextUpgradeData = tables ? tables->GetCrewUpgradeData(_crewType, currentLevel + 1) : std::nullopt;
    // The cap is asked for separately from the next row, since a table may hold a row beyond the
    // highest level that can be bought.
    isMaxLevel_ = tables && tables->IsCrewMaxLevel(_crewType, currentLevel);

    forge_item::SetText(text_Level, fmt::format("{0}", currentLevel));
    forge_item::SetText(text_DescA, nextUpgradeData ? std::string(EnumName(nextUpgradeData->AbilityTypeA)) : std::string());
    forge_item::SetText(text_DescB, nextUpgradeData ? std::string(EnumName(nextUpgradeData->AbilityTypeB)) : std::string());
    forge_item::SetText(text_CurrentAbilityA, currentUpgradeData ? fmt::format("{}", currentUpgradeData->AbilityA) : std::string());
    forge_item::SetText(text_CurrentAbilityB, currentUpgradeData ? fmt::format("{}", currentUpgradeData->AbilityB) : std::string());

    // Also reached when there is no table manager. Both buttons stay hidden as Init left them.
    if (!nextUpgradeData) {
        forge_item::SetText(text_NextAddAbilityA, "Max");
        forge_item::SetText(text_NextAddAbilityB, "Max");
        forge_item::Show(text_UpgradePrice, false);
        forge_item::Show(text_UpgradePrice_Dis, false);
        return;
    }
    if (isMaxLevel_) {
        forge_item::Show(text_NextAddAbilityA, false);
        forge_item::Show(text_NextAddAbilityB, false);
        forge_item::SetText(text_UpgradePrice_Dis, "Max");
        if (Text* t = text_UpgradePrice_Dis.get()) t->color = enoughColor;
        forge_item::Show(text_UpgradePrice, false);
        forge_item::Show(btn_Upgrade_Dis, true);
        return;
    }
    const CrewUpgradeData& next = *nextUpgradeData;
    // Without a row for the current level the next row serves as its own base, and the shown
    // increase is zero.
    const float currentA = currentUpgradeData ? currentUpgradeData->AbilityA : next.AbilityA;
    const float currentB = currentUpgradeData ? currentUpgradeData->AbilityB : next.AbilityB;
    forge_item::SetText(text_NextAddAbilityA, fmt::format("+{}", next.AbilityA - currentA));
    forge_item::SetText(text_NextAddAbilityB, fmt::format("+{}", next.AbilityB - currentB));
    forge_item::SetText(text_UpgradePrice, fmt::format("{0}", next.Price));
    forge_item::SetText(text_UpgradePrice_Dis, fmt::format("{0}", next.Price));
    // An exact match is enough: at a price of 100, 100 gold shows the buy button, while 99 shows
    // the disabled one with its price in shortColor.
    const bool goldEnough = forge_item::WalletGold() >= next.Price;
    if (Text* t = text_UpgradePrice_Dis.get()) t->color = goldEnough ? enoughColor : shortColor;
    forge_item::Show(goldEnough ? btn_Upgrade : btn_Upgrade_Dis, true);
}

// Answers from the button as last drawn, not from the wallet as it is now.
bool UIListItem_ForgeCrew::CanBuy() const { return btn_Upgrade && btn_Upgrade->gameObject().activeSelf(); }

void UIListItem_ForgeCrew::Upgrade_OnClick() {
    if (_upgradeClick) return;
    // Set before anything else, so a second tap during the refresh delay cannot buy another level.
    // The refusal below releases it again through InitInfo.
    _upgradeClick = true;
    UserDataManager* save = UserDataManager::instance();
    if (!save || !nextUpgradeData || isMaxLevel_ || save->Gold() < nextUpgradeData->Price) {
        InitInfo(crewType);
        return;
    }
    // Copied so that the price and the logged level stay those of this purchase even if the item
    // is redrawn during the calls below.
    const CrewUpgradeData next = *nextUpgradeData;
    {
        // Level and gold go into one transaction, so the file does not get the new level without
        // the payment. A failed commit is only logged, and the refresh still runs because memory
        // holds the new values.
        auto tx = Settings().BeginTransaction();
        save->SetCrewUpgrade(crewType);
        save->UseGold(next.Price);
        if (!tx.Commit())
            LogError(fmt::format("Forge: buying {} crew level {} did not reach the save file; it is kept in memory "
                                 "and stored with the next change",
                                 EnumName(crewType), next.Level));
    }
    // Captures nothing of this item, which may be gone when the delay ends; the popup is looked up
    // at that moment.
    auto refresh = [] {
        if (UIPopup_Forge* open = UIPopup_Forge::GetInst()) open->UpgradeCrew_Refresh();
        else CrewsTakeNewValues();
    };
    PlayCue("upgrade");
    forge_item::Later(kRefreshDelay, refresh);
}

void UIListItem_ForgeCrew::UpgradeDis_OnClick() {
    if (!nextUpgradeData || isMaxLevel_) return;
    if (forge_item::WalletGold() < nextUpgradeData->Price) {
        forge_item::ShowGoldNotEnough();
        return;
    }
    // The gold has become sufficient since the item was drawn, so redrawing swaps in the buy
    // button.
    InitInfo(crewType);
}

} // namespace chiefdom
