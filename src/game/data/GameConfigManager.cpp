/*
 * Works out a crew type's capacity by passing its tuned base count and stored upgrade level to the
 * upgrade tables.
 */
#include "game/data/GameConfigManager.h"

#include "engine/assets/Serialize.h"
#include "game/data/TableDataManager.h"
#include "game/data/UserDataManager.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(GameConfigManager);

int GameConfigManager::GetMaxCrewCount(CrewType crewType) const {
    int base = 0;
    switch (crewType) {
    case CrewType::Axe: base = MaxCount_AxeCrew; break;
    case CrewType::Spear: base = MaxCount_SpearCrew; break;
    case CrewType::Ride: base = MaxCount_RideCrew; break;
    default: return 0;
    }
    UserDataManager* user = UserDataManager::instance();
    // Level 1 stands in when there is no user data; without the tables the base count alone is the
    // result.
    const int level = user ? user->GetCrewUpgradeDataLevel(crewType) : 1;
    TableDataManager* tables = TableDataManager::instance();
    return tables ? tables->GetCrewMaxCount(crewType, level, base) : base;
}

} // namespace chiefdom
