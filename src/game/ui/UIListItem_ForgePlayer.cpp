/*
 * Fills one chief upgrade entry of the forge list and carries out its purchase, which needs both
 * enough gold and a high enough chief level. The caller passes the upgrade's level to InitInfo,
 * which loads the table rows and chooses the texts, colours and button; the click handlers read
 * the level from the save data again when they redraw. A purchase is checked by Affordable, stored
 * in one transaction, and followed after a short delay by a refresh of the popup or, if that is
 * closed, of the chief.
 */
#include "game/ui/UIListItem_ForgePlayer.h"

#include "engine/assets/Serialize.h"
#include "engine/core/GameObject.h"
#include "engine/platform/Audio.h"
#include "engine/platform/Log.h"
#include "engine/platform/SettingsStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/characters/Player.h"
#include "game/data/TableDataManager.h"
#include "game/data/UserDataManager.h"
#include "game/ui/UIListItem_ForgeCommon.h"
#include "game/flow/GamePlayManager.h"
#include "game/ui/UIPopup_Forge.h"

#include <fmt/format.h>

#include <cmath>

namespace chiefdom {

CHIEFDOM_COMPONENT(UIListItem_ForgePlayer);
CHIEFDOM_CLICK_HANDLER(UIListItem_ForgePlayer, Upgrade_OnClick);
CHIEFDOM_CLICK_HANDLER(UIListItem_ForgePlayer, UpgradeDis_OnClick);

namespace {

constexpr float kRefreshDelay = 0.1f;

} // namespace

// Builds the "+" text for what the next level adds. Only Speed is rounded, since float subtraction
// leaves stray digits: from 1.1 to 1.25 the difference is about 0.14999998, which becomes 15
// hundredths and reads "+0.15". Other types print the raw difference.
std::string UIListItem_ForgePlayer::FormatIncrement(PlayerUpgradeType type, float current, float next) {
    const float add = next - current;
    if (type != PlayerUpgradeType::Speed) return fmt::format("+{}", add);
    // Two decimals, a half going to the even neighbour (the default rounding mode).
    const double hundredths = std::nearbyint(static_cast<double>(add) * 100.0);
    return fmt::format("+{}", hundredths / 100.0);
}

// Has to run first in InitInfo, because the code after it only switches on one type icon and at
// most one button. It also lifts the click lock, so redrawing is what makes the item buyable
// again.
void UIListItem_ForgePlayer::Init() {
    for (const Ref<GameObject>& icon : upgradeTypeIcons) forge_item::Show(icon, false);
    forge_item::Show(btn_Upgrade, false);
    forge_item::Show(btn_Upgrade_Dis, false);
    _upgradeClick = false;
}

void UIListItem_ForgePlayer::InitInfo(PlayerUpgradeType _upgradeType, int level) {
    Init();
    upgradeType_ = _upgradeType;
    // Kept as the fallback level for redraws made while there is no save manager.
    currentLevel = level;
    forge_item::ShowTypeIcon(upgradeTypeIcons, static_cast<int>(_upgradeType));

    TableDataManager* tables = TableDataManager::instance();
    currentUpgradeData = tables ? tables->GetPlayerUpgradeData(_upgradeType, level) : std::nullopt;
    nextUpgradeData = tables ? tables->GetPlayerUpgradeData(_upgradeType, level + 1) : std::nullopt;
    isMaxLevel_ = tables && tables->IsMaxLevel(_upgradeType, level);

    forge_item::SetText(text_Level, fmt::format("{0}", level));
    forge_item::SetText(text_Desc, std::string(EnumName(_upgradeType)));
    forge_item::SetText(text_CurrentAbility, currentUpgradeData ? fmt::format("{}", currentUpgradeData->Ability) : std::string());

    if (!nextUpgradeData) {
        forge_item::SetText(text_NextAddAbility, "Max");
        // The loop goes over pointers to the fields, so the Refs are not copied into the list. No
        // button is shown in this state, which makes CanBuy false.
        for (const Ref<Text>* t : {&text_AddExp, &text_UpgradePrice, &text_UpgradeNeedExp, &text_UpgradePrice_Dis,
                                   &text_UpgradeNeedExp_Dis})
            forge_item::Show(*t, false);
        return;
    }
    if (isMaxLevel_) {
        // Nothing left to buy: the disabled button reads "Max" twice, and no experience is on offer.
        forge_item::Show(text_NextAddAbility, false);
        forge_item::Show(text_AddExp, false);
        forge_item::Show(text_UpgradePrice, false);
        forge_item::Show(priceIcon_Dis, false);
        for (const Ref<Text>* t : {&text_UpgradePrice_Dis, &text_UpgradeNeedExp_Dis}) {
            forge_item::SetText(*t, "Max");
            if (Text* text = t->get()) text->color = enoughColor;
        }
        forge_item::Show(btn_Upgrade_Dis, true);
        return;
    }
    const PlayerUpgradeData& next = *nextUpgradeData;
    // With no row for the current level, the next ability is compared with itself and the increase
    // is zero.
    const float current = currentUpgradeData ? currentUpgradeData->Ability : next.Ability;
    forge_item::SetText(text_NextAddAbility, FormatIncrement(_upgradeType, current, next.Ability));
    forge_item::SetText(text_AddExp, fmt::format("+{0}", next.Exp));
    const std::string price = fmt::format("{0}", next.Price);
    forge_item::SetText(text_UpgradePrice, price);
    forge_item::SetText(text_UpgradePrice_Dis, price);
    forge_item::SetText(text_UpgradeNeedExp, fmt::format("Lv.{0}", next.NeedLevel));
    forge_item::SetText(text_UpgradeNeedExp_Dis, fmt::format("Lv.{0}", next.NeedLevel));
    // Needed because the top-level branch hides this icon and Init does not bring it back.
    forge_item::Show(priceIcon_Dis, true);
    // The two conditions are coloured separately, so the disabled button shows which one is
    // missing. With a price of 100, a needed level of 5, 150 gold and chief level 4, the price
    // takes enoughColor, the level takes shortColor, and the disabled button appears.
    const bool goldEnough = forge_item::WalletGold() >= next.Price;
    const bool levelEnough = UIPopup_Forge::ChiefLevel() >= next.NeedLevel;
    if (Text* t = text_UpgradePrice_Dis.get()) t->color = goldEnough ? enoughColor : shortColor;
    if (Text* t = text_UpgradeNeedExp_Dis.get()) t->color = levelEnough ? enoughColor : shortColor;
    forge_item::Show(goldEnough && levelEnough ? btn_Upgrade : btn_Upgrade_Dis, true);
}

// Reports the button as InitInfo last drew it; Affordable tests the present gold and chief level
// instead.
bool UIListItem_ForgePlayer::CanBuy() const { return btn_Upgrade && btn_Upgrade->gameObject().activeSelf(); }

// False without a next row or at the top level, so a true result also guarantees that
// nextUpgradeData may be dereferenced.
bool UIListItem_ForgePlayer::Affordable() const {
    if (!nextUpgradeData || isMaxLevel_) return false;
    return forge_item::WalletGold() >= nextUpgradeData->Price && UIPopup_Forge::ChiefLevel() >= nextUpgradeData->NeedLevel;
}

void UIListItem_ForgePlayer::Upgrade_OnClick() {
    if (_upgradeClick) return;
    // Stays set through the refresh delay, so quick repeated taps pay once. It is cleared when the
    // item is redrawn, which the refusal below does at once.
    _upgradeClick = true;
    UserDataManager* save = UserDataManager::instance();
    // The button was drawn for the wallet as it was; another item bought in the meantime may have emptied it.
    if (!save || !Affordable()) {
        // Redraws from the saved level, which may have moved on from the one this item was drawn
        // with.
        InitInfo(upgradeType_, save ? save->GetPlayerUpgradeDataLevel(upgradeType_) : currentLevel);
        return;
    }
    // A copy, because a redraw during the save calls would replace nextUpgradeData while its price
    // and experience are still needed.
    const PlayerUpgradeData next = *nextUpgradeData;
    {
        // The level, the gold and the experience of one purchase are stored together or not at all.
        auto tx = Settings().BeginTransaction();
        save->SetPlayerUpgrade(next.PlayerUpgradeType);
        save->UseGold(next.Price);
        save->AddPlayerExp(next.Exp, false);
        // A failed commit does not stop the purchase: the new values stay in memory, so the sound
        // and the refresh follow as usual.
        if (!tx.Commit())
            LogError(fmt::format("Forge: buying {} level {} did not reach the save file; it is kept in memory and "
                                 "stored with the next change",
                                 EnumName(next.PlayerUpgradeType), next.Level));
    }
    // Uses no member of this item, so it can run after the list has been rebuilt or closed.
    auto refresh = [] {
        // The chief takes his new values even when the screen was closed before the refresh.
        if (UIPopup_Forge* open = UIPopup_Forge::GetInst()) open->UpgradePlayer_Refresh();
        else if (Player* chief = forge_item::Chief()) chief->SetPlayerInfo();
    };
    PlayCue("upgrade");
    forge_item::Later(kRefreshDelay, refresh);
}

void UIListItem_ForgePlayer::UpgradeDis_OnClick() {
    // At the top level there is nothing to buy and nothing to explain.
    if (!nextUpgradeData || isMaxLevel_) return;
    // Gold is tested before the chief level, so when both fall short only the gold notice appears.
    if (forge_item::WalletGold() < nextUpgradeData->Price) {
        forge_item::ShowGoldNotEnough();
        return;
    }
    if (UIPopup_Forge::ChiefLevel() < nextUpgradeData->NeedLevel) {
        // The experience notice belongs to the popup, so with no popup open the tap has no effect.
        if (UIPopup_Forge* open = UIPopup_Forge::GetInst()) open->ShowExpNotEnough();
        return;
    }
    // Both suffice now (gold arrived while the screen was open): show the buy button.
    UserDataManager* save = UserDataManager::instance();
    InitInfo(upgradeType_, save ? save->GetPlayerUpgradeDataLevel(upgradeType_) : currentLevel);
}

} // namespace chiefdom
