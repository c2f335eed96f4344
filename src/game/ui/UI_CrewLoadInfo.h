#pragma once
// The crew house's panel, floating by the building while the chief stands still at it: the crew type's
// level, abilities and upgrade price, the count of members, and the crew icon whose radial fill is the
// training bar. Each full bar asks the house for one more member, up to the type's maximum.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/time/Routine.h"
#include "game/data/TableData.h"
#include "game/foundation/Enums.h"

#include <optional>

namespace chiefdom {

class GameObject;
class Image;
class Text;

class UI_CrewLoadInfo : public Component {
public:
    // Authored on the template.
    Ref<Image> icon_CrewBg;
    Ref<Image> icon_Crew; // radial fill 0..1: the training progress
    Ref<GameObject> max;   // shown at the maximum count
    Ref<GameObject> count; // the count display
    Ref<Text> text_CrewCount;
    Ref<Text> text_Level;
    Ref<Text> text_NextLevel;
    Ref<Text> text_CurrentAbilityA;
    Ref<Text> text_CurrentAbilityB;
    Ref<Text> text_CurrentAbilityC; // optional
    Ref<Text> text_NextAddAbilityA;
    Ref<Text> text_NextAddAbilityB;
    Ref<Text> text_NextAddAbilityC; // optional
    Ref<Image> icon_PriceType;
    Ref<Image> icon_PriceTypeDis;
    Ref<Text> text_UpgradePrice;
    Ref<Text> text_UpgradePrice_Dis;
    Ref<GameObject> btn_Upgrade;
    Ref<GameObject> btn_Upgrade_Dis;
    Ref<GameObject> notiMax;
    float notiMaxTime = 2.0f;      // how long the last-level notice stays
    float upgradeRefreshTime = 0.05f; // the panel shows the new level this long after a click
    float upgradeReloadTime = 0.1f;   // and training resumes this long after it

    // Run time.
    chiefdom::CrewType crewType = chiefdom::CrewType::None;
    int currentLevel = 1;
    std::optional<CrewUpgradeData> currentUpgradeData;
    std::optional<CrewUpgradeData> nextUpgradeData;
    bool maxLevel = false;
    bool isLoad = false;
    RoutineHandle crewLoadCo;
    bool _upgradeClick = false;

    // Refreshes everything for the type.
    void Init(chiefdom::CrewType _crewType);
    // Both upgrade buttons and the last-level notice hidden; a click may come again.
    void Init();
    // The count display, or the full icon with the `max` marker.
    void SetInfo();
    void StartLoad();
    void StopLoad();
    // A bar is full: one more member; the next bar starts after a pause unless loading was stopped.
    void OnCrewLoad();
    void Upgrade_OnClick();
    void UpgradeDis_OnClick();

    // Members of the type in formation now, and the type's maximum.
    int CrewCount() const;
    int MaxCount() const;
    // The fill shown now (0 without a fill image).
    float FillAmount() const;

    static float GetMovedValue(float start, float end, float distance);
    static float Abs(float value) { return value < 0.0f ? -value : value; }

    template <class V>
    void Reflect(V& v) {
        v("icon_CrewBg", icon_CrewBg);
        v("icon_Crew", icon_Crew);
        v("max", max);
        v("count", count);
        v("text_CrewCount", text_CrewCount);
        v("text_Level", text_Level);
        v("text_NextLevel", text_NextLevel);
        v("text_CurrentAbilityA", text_CurrentAbilityA);
        v("text_CurrentAbilityB", text_CurrentAbilityB);
        v("text_CurrentAbilityC", text_CurrentAbilityC);
        v("text_NextAddAbilityA", text_NextAddAbilityA);
        v("text_NextAddAbilityB", text_NextAddAbilityB);
        v("text_NextAddAbilityC", text_NextAddAbilityC);
        v("icon_PriceType", icon_PriceType);
        v("icon_PriceTypeDis", icon_PriceTypeDis);
        v("text_UpgradePrice", text_UpgradePrice);
        v("text_UpgradePrice_Dis", text_UpgradePrice_Dis);
        v("btn_Upgrade", btn_Upgrade);
        v("btn_Upgrade_Dis", btn_Upgrade_Dis);
        v("notiMax", notiMax);
        v("notiMaxTime", notiMaxTime);
        v("upgradeRefreshTime", upgradeRefreshTime);
        v("upgradeReloadTime", upgradeReloadTime);
    }

private:
    Routine CrewLoad();
    void SetFill(float value);
    void ShowCount(int n, int maximum);
    void Later(float seconds, std::function<void()> action);
    unsigned notiMaxSerial_ = 0;
};

} // namespace chiefdom
