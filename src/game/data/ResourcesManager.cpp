/*
 * Looks up the icons and prefabs for game types in the lists held by the component. Lookups by
 * type take the first matching entry and return an empty string or empty reference when there is
 * none. Level badges work differently: the entries are first gathered in a map by level, and
 * BadgeAtOrBelow then searches it downwards for a badge that is not empty.
 */
#include "game/data/ResourcesManager.h"

#include "engine/assets/Serialize.h"

#include <map>
#include <string>

namespace chiefdom {

CHIEFDOM_COMPONENT(ResourcesManager);

namespace {

// The returned pointer goes into `list`, so it holds only while the list is unchanged.
template <class Entry, class Match>
const Entry* First(const std::vector<Entry>& list, Match match) {
    for (const Entry& e : list)
        if (match(e)) return &e;
    return nullptr;
}

// The badge of `level`, else of the next lower level down to 1 that has one. Among the entries of one level
// the last one counts, even when its sprite is empty. (The same as scanning level by level downwards, without
// a scan per level.)
std::string BadgeAtOrBelow(const std::map<int, std::string>& lastOfLevel, int level) {
    // upper_bound finds the first entry above `level`, so the first step back lands on the level
    // itself or the nearest one below. With badges at 1, 3 and 5, level 4 starts at 5 and steps
    // back to 3; if that one is empty, 1 is used.
    for (auto it = lastOfLevel.upper_bound(level); it != lastOfLevel.begin();) {
        --it;
        // Keys are in ascending order, so everything further back is 0 or below as well.
        if (it->first <= 0) break;
        if (!it->second.empty()) return it->second;
    }
    return {};
}

} // namespace

std::string ResourcesManager::GetItemDropIcon(ItemType itemType) const {
    const auto* e = First(itemDropResList, [&](const ItemDropRes& r) { return r.itemType == itemType; });
    return e ? e->itemIcon : std::string();
}

PrefabRef ResourcesManager::GetItemDropObj(ItemType itemType) const {
    const auto* e = First(itemDropResList, [&](const ItemDropRes& r) { return r.itemType == itemType; });
    return e ? e->item : PrefabRef();
}

std::string ResourcesManager::GetCrewIcon(CrewType crewType) const {
    const auto* e = First(crewResList, [&](const CrewRes& r) { return r.crewType == crewType; });
    return e ? e->crewIcon : std::string();
}

PrefabRef ResourcesManager::GetCrew(CrewType crewType) const {
    const auto* e = First(crewResList, [&](const CrewRes& r) { return r.crewType == crewType; });
    return e ? e->crew : PrefabRef();
}

std::string ResourcesManager::GetBuildPriceIcon(PriceType priceType) const {
    const auto* e = First(buildPriceResList, [&](const BuildPriceRes& r) { return r.priceType == priceType; });
    return e ? e->icon : std::string();
}

std::string ResourcesManager::GetPriceIcon(PriceType priceType) const {
    const auto* e = First(priceTypeResList, [&](const PriceTypeRes& r) { return r.priceType == priceType; });
    return e ? e->priceIcon : std::string();
}

PrefabRef ResourcesManager::GetWeapon(WeaponType weaponType) const {
    const auto* e = First(weaponResList, [&](const WeaponRes& r) { return r.weaponType == weaponType; });
    return e ? e->weapon : PrefabRef();
}

std::string ResourcesManager::GetPlayerLevelIcon(int level) const {
    std::map<int, std::string> lastOfLevel;
    // Assigning through [] overwrites an earlier entry of the same level, which insert would keep.
    for (const PlayerLevelRes& r : playerLevelResList) lastOfLevel[r.level] = r.playerIcon;
    return BadgeAtOrBelow(lastOfLevel, level);
}

std::string ResourcesManager::GetCrewLevelIcon(CrewType crewType, int level) const {
    // Entries that repeat a crew type are merged into one map, so a later one can replace single
    // levels of an earlier one.
    std::map<int, std::string> lastOfLevel;
    for (const CrewLevelRes& res : crewLevelResList)
        if (res.crewType == crewType)
            for (const CrewLevelIcon& r : res.crewLevelIcon) lastOfLevel[r.level] = r.crewIcon;
    return BadgeAtOrBelow(lastOfLevel, level);
}

} // namespace chiefdom
