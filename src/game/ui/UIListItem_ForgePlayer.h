#pragma once
// One ability of the chief on the forge screen: its level and value, what the next level adds and the
// experience it grants, and its price and required chief level on a buy button (shown only when both
// suffice) or on a disabled button that explains why not (gold first, then level).
#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "game/data/TableData.h"
#include "game/foundation/Enums.h"

#include <optional>
#include <string>
#include <vector>

namespace chiefdom {

class Button;
class Text;

class UIListItem_ForgePlayer : public Component {
public:
    std::vector<Ref<GameObject>> upgradeTypeIcons; // one per PlayerUpgradeType, from Speed
    Ref<Text> text_Level;
    Ref<Text> text_Desc;
    Ref<Text> text_CurrentAbility;
    Ref<Text> text_NextAddAbility;
    Ref<Text> text_AddExp;
    Ref<Text> text_UpgradePrice;
    Ref<Text> text_UpgradeNeedExp;
    Ref<Text> text_UpgradePrice_Dis;
    Ref<Text> text_UpgradeNeedExp_Dis;
    Ref<Button> btn_Upgrade;     // the enabled look
    Ref<Button> btn_Upgrade_Dis; // the disabled look
    Ref<GameObject> priceIcon_Dis; // the coin beside the disabled price; hidden where the price reads "Max"
    Color shortColor{1.0f, 0.32f, 0.32f, 1.0f}; // a price or level the chief cannot meet
    Color enoughColor = Color::White();

    int currentLevel = 1;
    std::optional<PlayerUpgradeData> currentUpgradeData;
    std::optional<PlayerUpgradeData> nextUpgradeData;
    bool _upgradeClick = false; // a purchase is in progress

    template <class V>
    void Reflect(V& v) {
        v("upgradeTypeIcons", upgradeTypeIcons);
        v("text_Level", text_Level);
        v("text_Desc", text_Desc);
        v("text_CurrentAbility", text_CurrentAbility);
        v("text_NextAddAbility", text_NextAddAbility);
        v("text_AddExp", text_AddExp);
        v("text_UpgradePrice", text_UpgradePrice);
        v("text_UpgradeNeedExp", text_UpgradeNeedExp);
        v("text_UpgradePrice_Dis", text_UpgradePrice_Dis);
        v("text_UpgradeNeedExp_Dis", text_UpgradeNeedExp_Dis);
        v("btn_Upgrade", btn_Upgrade);
        v("btn_Upgrade_Dis", btn_Upgrade_Dis);
        v("priceIcon_Dis", priceIcon_Dis);
        v("shortColor", shortColor);
        v("enoughColor", enoughColor);
    }

    void InitInfo(PlayerUpgradeType _upgradeType, int level);
    // Every type icon and both buttons hidden; no purchase in progress.
    void Init();
    void Upgrade_OnClick();
    void UpgradeDis_OnClick();

    PlayerUpgradeType UpgradeType() const { return upgradeType_; }
    bool IsMaxLevel() const { return isMaxLevel_; }
    // The buy button is shown: gold and level suffice.
    bool CanBuy() const;

    // "+{0}" of what the next level adds; speed is rounded to two decimals, halves to even.
    static std::string FormatIncrement(PlayerUpgradeType type, float current, float next);

private:
    bool Affordable() const;
    PlayerUpgradeType upgradeType_ = PlayerUpgradeType::None;
    bool isMaxLevel_ = false;
};

} // namespace chiefdom
