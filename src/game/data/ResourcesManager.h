#pragma once
// The catalogue that maps the game's enumerations to icons and object templates, authored on the component in
// the game scene. Sprites are icon names; an empty name is no sprite. Lookups return an empty name or an empty
// template when nothing matches.
#include "engine/assets/Resources.h"
#include "game/foundation/Enums.h"
#include "game/foundation/Singleton.h"

#include <string>
#include <vector>

namespace chiefdom {

struct PlayerLevelRes {
    int level = 0;
    std::string playerIcon;

    template <class V>
    void Reflect(V& v) {
        v("level", level);
        v("playerIcon", playerIcon);
    }
};

struct ItemDropRes {
    ItemType itemType = ItemType::None;
    PrefabRef item; // the dropped item
    std::string itemIcon;

    template <class V>
    void Reflect(V& v) {
        v("itemType", itemType);
        v("item", item);
        v("itemIcon", itemIcon);
    }
};

struct CrewRes {
    CrewType crewType = CrewType::None;
    std::string crewIcon;
    PrefabRef crew; // a crew member

    template <class V>
    void Reflect(V& v) {
        v("crewType", crewType);
        v("crewIcon", crewIcon);
        v("crew", crew);
    }
};

struct BuildPriceRes {
    PriceType priceType = PriceType::None;
    std::string icon; // shown on building sites

    template <class V>
    void Reflect(V& v) {
        v("priceType", priceType);
        v("icon", icon);
    }
};

struct WeaponRes {
    WeaponType weaponType = WeaponType::None;
    std::string weaponIcon;
    PrefabRef weapon;

    template <class V>
    void Reflect(V& v) {
        v("weaponType", weaponType);
        v("weaponIcon", weaponIcon);
        v("weapon", weapon);
    }
};

struct CrewLevelIcon {
    int level = 0;
    std::string crewIcon;

    template <class V>
    void Reflect(V& v) {
        v("level", level);
        v("crewIcon", crewIcon);
    }
};

struct CrewLevelRes {
    CrewType crewType = CrewType::None;
    std::vector<CrewLevelIcon> crewLevelIcon;

    template <class V>
    void Reflect(V& v) {
        v("crewType", crewType);
        v("crewLevelIcon", crewLevelIcon);
    }
};

struct PriceTypeRes {
    PriceType priceType = PriceType::None;
    std::string priceIcon; // used by upgrade panels

    template <class V>
    void Reflect(V& v) {
        v("priceType", priceType);
        v("priceIcon", priceIcon);
    }
};

class ResourcesManager : public ComponentSingleton<ResourcesManager> {
public:
    std::vector<PlayerLevelRes> playerLevelResList;
    std::vector<ItemDropRes> itemDropResList;
    std::vector<CrewRes> crewResList;
    std::vector<BuildPriceRes> buildPriceResList;
    std::vector<WeaponRes> weaponResList;
    std::vector<CrewLevelRes> crewLevelResList;
    std::vector<PriceTypeRes> priceTypeResList;
    PrefabRef uiCrewLoadInfo;    // the crew-house loading panel
    PrefabRef crewPosInfo;       // a crew formation anchor
    PrefabRef uiPortalInfo;      // the portal gauge
    PrefabRef dinoTargetWarning; // the dinosaur target warning

    // First matching entry of its list.
    std::string GetItemDropIcon(ItemType itemType) const;
    PrefabRef GetItemDropObj(ItemType itemType) const;
    std::string GetCrewIcon(CrewType crewType) const;
    PrefabRef GetCrew(CrewType crewType) const;
    std::string GetBuildPriceIcon(PriceType priceType) const;
    std::string GetPriceIcon(PriceType priceType) const;
    PrefabRef GetWeapon(WeaponType weaponType) const;
    // The badge of the highest level not above `level` that has one (the last entry of a level wins).
    std::string GetPlayerLevelIcon(int level) const;
    std::string GetCrewLevelIcon(CrewType crewType, int level) const;

    template <class V>
    void Reflect(V& v) {
        v("playerLevelResList", playerLevelResList);
        v("itemDropResList", itemDropResList);
        v("crewResList", crewResList);
        v("buildPriceResList", buildPriceResList);
        v("weaponResList", weaponResList);
        v("crewLevelResList", crewLevelResList);
        v("priceTypeResList", priceTypeResList);
        v("uiCrewLoadInfo", uiCrewLoadInfo);
        v("crewPosInfo", crewPosInfo);
        v("uiPortalInfo", uiPortalInfo);
        v("dinoTargetWarning", dinoTargetWarning);
    }
};

} // namespace chiefdom
