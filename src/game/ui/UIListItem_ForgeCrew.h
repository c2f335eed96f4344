#pragma once
// One crew type on the forge screen's crew list: its level, its first two abilities with what the next
// level adds, and the next level's price in gold on a buy button or a disabled one.
#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "game/data/TableData.h"
#include "game/foundation/Enums.h"

#include <optional>
#include <vector>

namespace chiefdom {

class Button;
class Text;

class UIListItem_ForgeCrew : public Component {
public:
    std::vector<Ref<GameObject>> crewTypeIcons; // one per CrewType, from Axe
    Ref<Text> text_Level;
    Ref<Text> text_DescA;
    Ref<Text> text_CurrentAbilityA;
    Ref<Text> text_NextAddAbilityA;
    Ref<Text> text_DescB;
    Ref<Text> text_CurrentAbilityB;
    Ref<Text> text_NextAddAbilityB;
    Ref<Text> text_UpgradePrice;
    Ref<Text> text_UpgradePrice_Dis;
    Ref<Button> btn_Upgrade;
    Ref<Button> btn_Upgrade_Dis;
    Color shortColor{1.0f, 0.32f, 0.32f, 1.0f};
    Color enoughColor = Color::White();

    int currentLevel = 1;
    CrewType crewType = CrewType::None;
    std::optional<CrewUpgradeData> currentUpgradeData;
    std::optional<CrewUpgradeData> nextUpgradeData;
    bool _upgradeClick = false;

    template <class V>
    void Reflect(V& v) {
        v("crewTypeIcons", crewTypeIcons);
        v("text_Level", text_Level);
        v("text_DescA", text_DescA);
        v("text_CurrentAbilityA", text_CurrentAbilityA);
        v("text_NextAddAbilityA", text_NextAddAbilityA);
        v("text_DescB", text_DescB);
        v("text_CurrentAbilityB", text_CurrentAbilityB);
        v("text_NextAddAbilityB", text_NextAddAbilityB);
        v("text_UpgradePrice", text_UpgradePrice);
        v("text_UpgradePrice_Dis", text_UpgradePrice_Dis);
        v("btn_Upgrade", btn_Upgrade);
        v("btn_Upgrade_Dis", btn_Upgrade_Dis);
        v("shortColor", shortColor);
        v("enoughColor", enoughColor);
    }

    void InitInfo(CrewType _crewType);
    void Init();
    void Upgrade_OnClick();
    void UpgradeDis_OnClick();

    bool IsMaxLevel() const { return isMaxLevel_; }
    bool CanBuy() const;

private:
    bool isMaxLevel_ = false;
};

} // namespace chiefdom
