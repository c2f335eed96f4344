#pragma once
// The save records: one JSON text per settings key. Field names are the JSON keys and the declaration order is
// the order in the text, so neither may change; a field added later reads as its default from older saves.
// kKey is the record's settings key.
//
// Numbers carry the range the game gives them (a wallet never negative, levels from 1); what lies outside is
// a damaged record, read with that field at its first-run value. Ranges that depend on the content (a level
// up to the table's highest, a remaining count up to the site's price) are checked where the content is known.
#include "engine/assets/FieldRange.h"
#include "game/foundation/Enums.h"

#include <string_view>
#include <vector>

namespace chiefdom {

// The wallet, stored encrypted.
struct UserSaveData {
    static constexpr std::string_view kKey = "GameData";
    int playArea = 1; // the stage the play manager loads
    int stageLoop = 0;
    int gold = 0;
    int meat = 0; // meat is carried, not banked: kept for the record's layout
    int teeth = 0;
    int gem = 0;

    template <class V>
    void Reflect(V& v) {
        v("playArea", playArea, Range{1});
        v("stageLoop", stageLoop, Range{0});
        v("gold", gold, Range{0});
        v("meat", meat, Range{0});
        v("teeth", teeth, Range{0});
        v("gem", gem, Range{0});
    }
};

// The chief's total experience.
struct PlayerSaveData {
    static constexpr std::string_view kKey = "Player";
    int exp = 0;

    template <class V>
    void Reflect(V& v) {
        v("exp", exp, Range{0});
    }
};

// Seconds of play. Read at boot; nothing in this game writes it.
struct GamePlayTime {
    static constexpr std::string_view kKey = "GamePlayTime";
    int playTime = 0;

    template <class V>
    void Reflect(V& v) {
        v("playTime", playTime, Range{0});
    }
};

// Option states and counters.
struct UserEtcInfo {
    static constexpr std::string_view kKey = "EtcUserInfo";
    int soundState = 0;
    int notificationState = 0;
    int languageType = 0;
    int reviewState = 0;
    int loginCount = 0;
    int loginDay = 0;
    int vibState = 0;

    template <class V>
    void Reflect(V& v) {
        v("soundState", soundState);
        v("notificationState", notificationState);
        v("languageType", languageType);
        v("reviewState", reviewState);
        v("loginCount", loginCount);
        v("loginDay", loginDay);
        v("vibState", vibState);
    }
};

// --- Stage progress -------------------------------------------------------------------------

// A finished building site.
struct AreaBuildingData {
    int areaNo = 0;
    int id = 0;
    BuildType buildType = BuildType::None;

    template <class V>
    void Reflect(V& v) {
        v("areaNo", areaNo);
        v("id", id);
        v("buildType", buildType);
    }
};

struct AreaBuildingSaveData {
    static constexpr std::string_view kKey = "BuildingData";
    std::vector<AreaBuildingData> AreaBuildingDatas;

    template <class V>
    void Reflect(V& v) {
        v("AreaBuildingDatas", AreaBuildingDatas);
    }
};

// What is still to pay into a partly paid site.
struct AreaBuildRemainData {
    int areaNo = 0;
    int id = 0;
    BuildType buildType = BuildType::None;
    int remainCount = 0;

    template <class V>
    void Reflect(V& v) {
        v("areaNo", areaNo);
        v("id", id);
        v("buildType", buildType);
        v("remainCount", remainCount, Range{0});
    }
};

struct AreaBuildRemainSaveData {
    static constexpr std::string_view kKey = "BuildRemainData";
    std::vector<AreaBuildRemainData> AreaBuildRemainDatas;

    template <class V>
    void Reflect(V& v) {
        v("AreaBuildRemainDatas", AreaBuildRemainDatas);
    }
};

// A site that has become available.
struct AreaUnLockBuildingData {
    int areaNo = 0;
    int id = 0;
    BuildType buildType = BuildType::None;

    template <class V>
    void Reflect(V& v) {
        v("areaNo", areaNo);
        v("id", id);
        v("buildType", buildType);
    }
};

struct AreaUnLockBuildingSaveData {
    static constexpr std::string_view kKey = "UnLockBuildingData";
    std::vector<AreaUnLockBuildingData> AreaUnLockBuildingDatas;

    template <class V>
    void Reflect(V& v) {
        v("AreaUnLockBuildingDatas", AreaUnLockBuildingDatas);
    }
};

// Levels bought at the forge.
struct PlayerUpgradeSaveData {
    static constexpr std::string_view kKey = "PlayerUpgradeData";
    int hpLevel = 1;
    int damageLevel = 1;
    int speedLevel = 1;
    int carryLevel = 1;

    template <class V>
    void Reflect(V& v) {
        v("hpLevel", hpLevel, Range{1});
        v("damageLevel", damageLevel, Range{1});
        v("speedLevel", speedLevel, Range{1});
        v("carryLevel", carryLevel, Range{1});
    }
};

// Crew levels; 0 in a fresh record, set to 1 by the first load.
struct CrewUpgradeSaveData {
    static constexpr std::string_view kKey = "CrewUpgradeData";
    int axeLevel = 0;
    int spearLevel = 0;
    int rideLevel = 0;

    template <class V>
    void Reflect(V& v) {
        v("axeLevel", axeLevel, Range{1});
        v("spearLevel", spearLevel, Range{1});
        v("rideLevel", rideLevel, Range{1});
    }
};

// Crew members following the chief.
struct CrewSaveData {
    static constexpr std::string_view kKey = "CrewData";
    int axeCrewCount = 0;
    int spearCrewCount = 0;
    int rideCrewCount = 0;

    template <class V>
    void Reflect(V& v) {
        v("axeCrewCount", axeCrewCount, Range{0});
        v("spearCrewCount", spearCrewCount, Range{0});
        v("rideCrewCount", rideCrewCount, Range{0});
    }
};

// WeaponType numbers obtained.
struct WeaponSaveData {
    static constexpr std::string_view kKey = "WeaponData";
    std::vector<int> WeaponDatas;

    template <class V>
    void Reflect(V& v) {
        v("WeaponDatas", WeaponDatas);
    }
};

// A conquered tribe (all its warriors killed).
struct TribeOpenData {
    int areaNo = 0;
    int id = 0;

    template <class V>
    void Reflect(V& v) {
        v("areaNo", areaNo);
        v("id", id);
    }
};

struct TribeSaveData {
    static constexpr std::string_view kKey = "TribeData";
    std::vector<TribeOpenData> TribeDatas;

    template <class V>
    void Reflect(V& v) {
        v("TribeDatas", TribeDatas);
    }
};

// Area numbers whose tribe has been opened to the player.
struct TribeOpenSaveData {
    static constexpr std::string_view kKey = "TribeOpenData";
    std::vector<int> TribeOpenDatas;

    template <class V>
    void Reflect(V& v) {
        v("TribeOpenDatas", TribeOpenDatas);
    }
};

// TutorialType numbers finished.
struct TutorialSaveData {
    static constexpr std::string_view kKey = "TutorialData";
    std::vector<int> TutorialFinishDatas;

    template <class V>
    void Reflect(V& v) {
        v("TutorialFinishDatas", TutorialFinishDatas);
    }
};

// The remote A/B group.
struct ABTestData {
    static constexpr std::string_view kKey = "ABTestData";
    ABMode abMode = ABMode::Default;

    template <class V>
    void Reflect(V& v) {
        v("abMode", abMode);
    }
};

} // namespace chiefdom
