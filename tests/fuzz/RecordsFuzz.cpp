// The save store's record loaders on arbitrary stored values. The input is lines of KEY<TAB>VALUE put into
// the settings store before a load ("GameData" is encrypted with the save key first, as the game stores it;
// "GameData!" is stored as given). After the load every record must be what the game can write and read
// back unchanged, within its ranges, and a site's remainder is either in range or gone.
#include "engine/assets/Resources.h"
#include "engine/assets/Serialize.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/platform/SettingsStore.h"
#include "fuzz/FuzzSupport.h"
#include "game/data/AES256Cipher.h"
#include "game/data/GameConfigManager.h"
#include "game/data/TableDataManager.h"
#include "game/data/UserDataManager.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace chiefdom;

// The tables and tuning the ranges come from, loaded once from the shipped assets.
World& Shared() {
    static World* world = [] {
        auto* w = new World();
        w->CreateGameObject("TableDataManager").AddComponent<TableDataManager>().Load(nullptr);
        GameConfigManager& config = w->CreateGameObject("GameConfigManager").AddComponent<GameConfigManager>();
        config.MaxCount_AxeCrew = 3;
        config.MaxCount_SpearCrew = 3;
        config.MaxCount_RideCrew = 2;
        return w;
    }();
    return *world;
}

// A record written by the game reads back as itself with nothing reported.
template <class R>
void ExpectClean(const R& record) {
    const std::string text = ToJsonText(record);
    R again;
    std::string error;
    std::vector<std::string> problems;
    FUZZ_CHECK(FromJsonText(text, again, &error, &problems));
    FUZZ_CHECK(problems.empty());
    FUZZ_CHECK(ToJsonText(again) == text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetConsoleLogging(false);
    Shared();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    World& world = Shared();
    SetSettingsStore(std::make_unique<MemorySettingsStore>());
    SettingsStore& store = Settings();
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos) continue;
        std::string key(line.substr(0, tab));
        std::string value(line.substr(tab + 1));
        if (key == "GameData") value = AES256Cipher::TryEncrypt(value, DefaultSaveKey()).value_or(value);
        if (key == "GameData!") key = "GameData";
        store.SetString(key, value);
    }

    GameObject& holder = world.CreateGameObject("UserDataManager");
    UserDataManager& user = holder.AddComponent<UserDataManager>();
    user.Load(nullptr);

    FUZZ_CHECK(user.Gold() >= 0 && user.Teeth() >= 0 && user.Exp() >= 0 && user.PlayArea() >= 1);
    for (PlayerUpgradeType type :
         {PlayerUpgradeType::Hp, PlayerUpgradeType::Damage, PlayerUpgradeType::Speed, PlayerUpgradeType::Carry})
        FUZZ_CHECK(user.GetPlayerUpgradeDataLevel(type) >= 1);
    for (CrewType type : {CrewType::Axe, CrewType::Spear, CrewType::Ride}) {
        FUZZ_CHECK(user.GetCrewUpgradeDataLevel(type) >= 1);
        FUZZ_CHECK(user.GetCrewCount(type) >= 0);
    }
    ExpectClean(user.userSaveData());
    ExpectClean(user.playerSaveData());
    ExpectClean(user.userEtcInfo());
    ExpectClean(user.areaBuildingSaveData());
    ExpectClean(user.areaBuildRemainSaveData());
    ExpectClean(user.areaUnLockBuildingSaveData());
    ExpectClean(user.playerUpgradeSaveData());
    ExpectClean(user.crewUpgradeSaveData());
    ExpectClean(user.crewSaveData());
    ExpectClean(user.weaponSaveData());
    ExpectClean(user.tribeSaveData());
    ExpectClean(user.tribeOpenSaveData());
    ExpectClean(user.tutorialSaveData());
    ExpectClean(user.abTestData());

    for (const AreaBuildRemainData& d : std::vector(user.areaBuildRemainSaveData().AreaBuildRemainDatas)) {
        auto kept = user.GetValidBuildRemainData(d.buildType, d.areaNo, d.id, 30);
        if (kept) FUZZ_CHECK(kept->remainCount >= 1 && kept->remainCount <= 30);
    }
    // What the game does to records in play stays in range too.
    user.SetPlayerUpgrade(PlayerUpgradeType::Hp);
    user.SetCrewUpgrade(CrewType::Axe);
    user.AddGold(2147483647, false);
    user.UseGold(1);
    FUZZ_CHECK(user.Gold() >= 0);

    world.DestroyImmediate(holder);
    SetSettingsStore(nullptr);
    return 0;
}
