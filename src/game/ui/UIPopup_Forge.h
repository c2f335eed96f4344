#pragma once
// The forge screen, open while the chief stands in the finished forge: his level and experience bar, and
// one item per ability (speed, health, damage, carrying capacity) whose next level is bought for gold at
// once, granting experience. A second list holds crew-type items; the shipped template offers no tab
// for it (crew types are upgraded at their houses).
#include "engine/assets/Resources.h"
#include "engine/core/Ref.h"
#include "engine/time/Routine.h"
#include "game/ui/UIPopup.h"

#include <vector>

namespace chiefdom {

class Image;
class RollingNumber;
class RollingSlider;
class Slider;
class Text;
class Transform;
class UIListItem_ForgeCrew;
class UIListItem_ForgePlayer;

class UIPopup_Forge : public UIPopupBase<UIPopup_Forge> {
public:
    Ref<Image> icon_Player; // the chief-level badge
    Ref<chiefdom::Slider> slider_Exp; // experience within the current level band
    Ref<Text> text_Level;
    Ref<Text> text_Exp;
    Ref<GameObject> expNotEnough; // the notice that the chief's level is too low
    Ref<GameObject> tab_PlayerOn;
    Ref<GameObject> tab_PlayerOff;
    Ref<GameObject> tab_CrewOn;
    Ref<GameObject> tab_CrewOff;
    Ref<GameObject> list_Player;
    Ref<GameObject> list_Crew;
    Ref<Transform> grid_Player; // where the items are created
    Ref<Transform> grid_Crew;
    PrefabRef listItem_Player;
    PrefabRef listItem_Crew;
    std::vector<Ref<UIListItem_ForgePlayer>> uiListItem_PlayerList; // created items, Speed..Carry
    std::vector<Ref<UIListItem_ForgeCrew>> uiListItem_CrewList;     // created items, Axe..Fire
    Ref<chiefdom::RollingNumber> rollingNumber; // on text_Exp when left empty
    Ref<chiefdom::RollingSlider> rollingSlider; // on slider_Exp when left empty
    int currentTabIndex = 0; // 1: the abilities; anything else: the crews

    template <class V>
    void Reflect(V& v) {
        v("icon_Player", icon_Player);
        v("slider_Exp", slider_Exp);
        v("text_Level", text_Level);
        v("text_Exp", text_Exp);
        v("expNotEnough", expNotEnough);
        v("tab_PlayerOn", tab_PlayerOn);
        v("tab_PlayerOff", tab_PlayerOff);
        v("tab_CrewOn", tab_CrewOn);
        v("tab_CrewOff", tab_CrewOff);
        v("list_Player", list_Player);
        v("list_Crew", list_Crew);
        v("grid_Player", grid_Player);
        v("grid_Crew", grid_Crew);
        v("listItem_Player", listItem_Player);
        v("listItem_Crew", listItem_Crew);
        v("rollingNumber", rollingNumber);
        v("rollingSlider", rollingSlider);
    }

    // With true the screen is created (if missing) and filled; with false it is closed and destroyed.
    static void SetActive(bool bActive);

    // Once, when the screen first becomes active: the chief's level and bar, then the abilities tab.
    void Initialize();
    // The level, the bar's band and value, the badge and the "exp/max" counter from the stored experience.
    void SetPlayerInfo();
    void Tab_OnClick(int _clickTabIndex);
    void SetPlayerList();
    void SetCrewList();
    // Every ability item rebuilt from the saved levels, then the chief takes the new values.
    void UpgradePlayer_Refresh();
    // Every crew item rebuilt, then the stage's crews take the new values.
    void UpgradeCrew_Refresh();
    // Animates the bar for experience just added (the stored experience already holds it).
    void AddExp(int _addExp);
    // At the table's top level the bar shows the last band.
    void LastLevel();
    // The level notice for 2 s; a call while it shows changes nothing.
    void ShowExpNotEnough();
    void Close_OnClick();

    // The chief's level as the screen reads it: from his experience, the last level beyond the table.
    static int ChiefLevel();

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void SetBand(int minExp, int maxExp);
    // After a level-up: the new level, its band, and the bar filling from the band's start.
    Routine NewBand(float fillTime);
    void ShowNewBand();
    bool initialized_ = false;
    RoutineHandle newBandCo_;
};

} // namespace chiefdom
