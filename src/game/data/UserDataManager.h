#pragma once
// The single owner of persistent state: the wallet, experience, settings and stage progress. Every record lives
// here for the whole run, is read once at boot and is written to the settings store the moment it changes.
#include "engine/platform/SettingsStore.h"
#include "game/data/SaveRecords.h"
#include "game/foundation/Enums.h"
#include "game/foundation/Singleton.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace chiefdom {

class UserDataManager : public ComponentSingleton<UserDataManager> {
public:
    // What the interface does when a value it shows changes. The interface sets these when it exists (the
    // wallet overlay when it starts, the forge panel while it is open) and clears them when it goes away; an
    // empty hook is skipped. Hooks run after the change is stored.
    struct UiHooks {
        std::function<void()> RefreshGold;          // the gold counter jumps to the wallet's value
        std::function<void()> RefreshGold_Rolling;  // the gold counter rolls to it
        std::function<void()> RefreshTeeth;
        std::function<void()> RefreshTeeth_Rolling;
        std::function<void(int)> ForgeAddExp;        // experience just added, for the forge's bar
        // Tells the player that progress cannot be saved; false while it cannot be shown yet.
        std::function<bool()> SaveFailed;
    };
    static UiHooks& Ui();

    // Reads every record in boot order, writes the first-run records, then runs `action`.
    void Load(std::function<void()> action) override;
    // Watches the settings store: the first time progress cannot be saved (a read-only or full disk, a
    // save that could not be opened), it is logged and the player is told, once a run.
    void Update() override;
    bool SaveProblemTold() const { return saveProblemTold_; }

    // --- Wallet, experience and settings ---
    // Writes the wallet: JSON, encrypted with the save key, under "GameData".
    void Save();
    void SetArea(int areaNo);
    void AddGold(int gold, bool refresh);
    void UseGold(int useGold);      // clamps at 0
    void AddTeeth(int teeth, bool refresh);
    void UseTeeth(int use);         // clamps at 0
    void AddPlayerExp(int _addExp, bool _test = false);
    void SavePlayerData();

    int PlayArea() const { return userSaveData_.playArea; }
    int StageLoop() const { return userSaveData_.stageLoop; }
    int Gold() const { return userSaveData_.gold; }
    int Meat() const { return userSaveData_.meat; }
    int Teeth() const { return userSaveData_.teeth; }
    int Gem() const { return userSaveData_.gem; }
    int Exp() const { return playerSaveData_.exp; }
    int GamePlayTime() const { return gamePlayTime_.playTime; }

    int GetSoundState() const { return userEtcInfo_.soundState; }
    void SetSoundState(int state);
    int GetNotificationState() const { return userEtcInfo_.notificationState; }
    void SetNotificationState(int state);
    int GetReviewState() const { return userEtcInfo_.reviewState; }
    void SetReviewState(int state);
    int GetVibState() const { return userEtcInfo_.vibState; }
    void SetVibState(int state);

    // --- Building sites ---
    void SetBuildingData(int _areaNo, int _id, BuildType _buildType);
    bool IsBuildingData(int _areaNo, int _id, BuildType _buildType) const;
    std::optional<AreaBuildingData> GetBuildingData(BuildType _buildType, int _areaNo, int _id) const;
    void SetBuildRemainData(int _areaNo, int _id, BuildType _buildType, int _remainCount);
    std::optional<AreaBuildRemainData> GetBuildRemainData(BuildType _buildType, int _areaNo, int _id) const;
    // The site's entry when its count lies between 1 and `_price` (what the site still asks). An entry out of
    // that range is damaged: it is logged with its key and field, left out of the record (so the site stays
    // unpaid) and the stored text is kept under "BuildRemainData.corrupt".
    std::optional<AreaBuildRemainData> GetValidBuildRemainData(BuildType _buildType, int _areaNo, int _id,
                                                               int _price);
    void SetUnLockBuildingData(int _areaNo, int _id, BuildType _buildType);
    // Matches area and kind only: one unlocked site of a kind unlocks every site of that kind in the area.
    bool IsUnLockBuildingData(int _areaNo, int _id, BuildType _buildType) const;
    int LastBuildHouse() const;

    // One unit a site accepted, as the site stores it: its remaining count, and at 0 its built record with
    // it, in one commit (or in the payment scope open around it). False when that did not reach the disk.
    bool StoreBuildUnit(int _areaNo, int _id, BuildType _buildType, int _remainCount);
    // Groups one payment into a site into a single commit: what the site stores when it accepts the unit
    // and the wallet's loss of it (UseGold, UseTeeth), so that a crash cannot keep the one without the other.
    // Open it before asking the site and end it after the wallet has paid; Commit() tells whether both
    // reached the disk.
    SettingsStore::Transaction BeginBuildPayment();

    // One unit paid into a site with a known remaining count, in one commit: StoreBuildUnit together with
    // the wallet's loss of one gold or tooth. A meat unit is carried, not banked: it stores the site only.
    // The wallet clamps at 0. The counter rolls afterwards. False when the commit did not reach the disk
    // (the values stay in memory).
    bool PayBuildUnit(int _areaNo, int _id, BuildType _buildType, int _remainCount, PriceType _priceType);

    // --- Upgrades ---
    void SetPlayerUpgrade(PlayerUpgradeType _upgradeType);
    int GetPlayerUpgradeDataLevel(PlayerUpgradeType _upgradeType) const; // 1 for a type without a level
    void SetCrewUpgrade(CrewType _crewType);
    int GetCrewUpgradeDataLevel(CrewType _crewType) const; // 1 for a type without a level
    const std::map<PlayerUpgradeType, int>& PlayerUpgradeLevel() const { return playerUpgradeLevel_; }
    const std::map<CrewType, int>& CrewUpgradeLevel() const { return crewUpgradeLevel_; }

    // --- Crews ---
    int GetCrewCount(CrewType _crewType) const;
    void SetCrewData(CrewType _crewType, int _count);

    // --- Weapons ---
    bool IsGetWeapon(WeaponType _type) const;
    void AddWeapon(WeaponType _type);

    // --- Tribes ---
    bool IsAllKillTribe(int _areaNo, int _id) const;
    void SetTribeData(int _areaNo, int _id);
    bool IsOpenTribe(int _areaNo) const;
    void SetTribeOpenData(int _areaNo);

    // --- Tutorial ---
    bool IsFinishTutorial(TutorialType _type) const;
    void AddFinishTutorial(TutorialType _type);

    // --- A/B group ---
    void SetABTest(ABMode _mode);
    void LoadABTestData();
    ABMode ABTest() const { return abTestData_.abMode; }

    // The records as they stand (read-only: only the manager writes them).
    const UserSaveData& userSaveData() const { return userSaveData_; }
    const PlayerSaveData& playerSaveData() const { return playerSaveData_; }
    const ::chiefdom::GamePlayTime& gamePlayTime() const { return gamePlayTime_; }
    const UserEtcInfo& userEtcInfo() const { return userEtcInfo_; }
    const AreaBuildingSaveData& areaBuildingSaveData() const { return areaBuildingSaveData_; }
    const AreaBuildRemainSaveData& areaBuildRemainSaveData() const { return areaBuildRemainSaveData_; }
    const AreaUnLockBuildingSaveData& areaUnLockBuildingSaveData() const { return areaUnLockBuildingSaveData_; }
    const PlayerUpgradeSaveData& playerUpgradeSaveData() const { return playerUpgradeSaveData_; }
    const CrewUpgradeSaveData& crewUpgradeSaveData() const { return crewUpgradeSaveData_; }
    const CrewSaveData& crewSaveData() const { return crewSaveData_; }
    const WeaponSaveData& weaponSaveData() const { return weaponSaveData_; }
    const TribeSaveData& tribeSaveData() const { return tribeSaveData_; }
    const TribeOpenSaveData& tribeOpenSaveData() const { return tribeOpenSaveData_; }
    const TutorialSaveData& tutorialSaveData() const { return tutorialSaveData_; }
    const ABTestData& abTestData() const { return abTestData_; }

private:
    void LoadWallet();
    void LoadPlayerData();
    void RefreshPlayerUpgradeLevel();
    void RefreshCrewUpgradeLevel();
    void SpendGold(int amount);
    void SpendTeeth(int amount);
    void SaveEtcInfo();
    void CheckCrewCounts(CrewSaveData& record, std::vector<std::string>& problems) const;

    UserSaveData userSaveData_;
    PlayerSaveData playerSaveData_;
    ::chiefdom::GamePlayTime gamePlayTime_;
    UserEtcInfo userEtcInfo_;
    AreaBuildingSaveData areaBuildingSaveData_;
    AreaBuildRemainSaveData areaBuildRemainSaveData_;
    AreaUnLockBuildingSaveData areaUnLockBuildingSaveData_;
    PlayerUpgradeSaveData playerUpgradeSaveData_;
    CrewUpgradeSaveData crewUpgradeSaveData_;
    CrewSaveData crewSaveData_;
    WeaponSaveData weaponSaveData_;
    TribeSaveData tribeSaveData_;
    TribeOpenSaveData tribeOpenSaveData_;
    TutorialSaveData tutorialSaveData_;
    ABTestData abTestData_;

    bool saveProblemTold_ = false;
    bool saveProblemLogged_ = false;
    std::map<PlayerUpgradeType, int> playerUpgradeLevel_;
    std::map<CrewType, int> crewUpgradeLevel_;
};

} // namespace chiefdom
