/*
 * Holds the player's progress in memory as one record per subject and mirrors each change to the
 * settings store under that record's key. Load fills the records inside one transaction; parsing
 * goes through ParseRecord, which reports damage and keeps the old text aside. Setters change the
 * record first, then queue a write of the whole record, and last run an interface hook where one
 * applies. The wallet takes its own path through LoadWallet and Save because its text is
 * encrypted. Upgrade levels also live in two maps that are refreshed from their records, and the
 * crew count check reads them, so crew levels must load before crew counts.
 */
#include "game/data/UserDataManager.h"

#include "engine/assets/Serialize.h"
#include "engine/platform/Log.h"
#include "engine/platform/SettingsStore.h"
#include "game/data/AES256Cipher.h"
#include "game/data/GameConfigManager.h"
#include "game/data/TableDataManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace chiefdom {

CHIEFDOM_COMPONENT(UserDataManager);

namespace {

// Amounts saturate instead of overflowing.
int AddClamped(int a, int b) {
    // The sum is taken in long long because int overflow is undefined behaviour. With the largest
    // int and 5 the wide sum is exact, and the clamp brings it back to the largest int.
    const long long sum = static_cast<long long>(a) + b;
    return static_cast<int>(
        std::clamp<long long>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A balance after spending: never below 0.
int Spend(int have, int use) {
    // Having 3 and using 5 gives -2, which becomes 0. A negative use raises the balance, which is
    // why there is an upper bound as well.
    const long long left = static_cast<long long>(have) - use;
    return static_cast<int>(std::clamp<long long>(left, 0, std::numeric_limits<int>::max()));
}

// Keeps an unreadable stored text under "<key>.corrupt", or the first free "<key>.corrupt.N"; a copy already
// kept under one of them is not kept twice. Returns the key that holds it.
std::string KeepUnreadable(std::string_view key, const std::string& value) {
    // The search stops at the first key that is free or already holds this exact text. With two
    // different bad texts for "GameData", the first goes to "GameData.corrupt" and the second to
    // "GameData.corrupt.2", as the counter starts at 2. Comparing the values stops a record that
    // stays bad from adding a new copy at each start.
    SettingsStore& store = Settings();
    const std::string base = fmt::format("{}.corrupt", key);
    std::string candidate = base;
    for (int n = 2; store.HasKey(candidate); ++n) {
        if (store.GetString(candidate) == value) return candidate;
        candidate = fmt::format("{}.{}", base, n);
    }
    store.SetString(candidate, value);
    return candidate;
}

// For a record that is lost as a whole. The text is put aside before the log line is built,
// because the line names the key that KeepUnreadable chose.
void ReportUnreadable(std::string_view key, std::string_view reason, const std::string& value) {
    const std::string kept = KeepUnreadable(key, value);
    LogError(fmt::format("Save record \"{}\" cannot be read ({}); the stored text is kept under \"{}\" and the "
                         "record starts from its first-run values",
                         key, reason, kept));
}

// "path: message" as the field readers give it, as a log names it: field "path" message.
std::string NameField(const std::string& problem) {
    // Only the first ": " splits, so a message may hold more of them. "hpLevel: 12 is above the
    // limit" becomes: field "hpLevel" 12 is above the limit. Text without the separator passes
    // through unchanged.
    const size_t colon = problem.find(": ");
    if (colon == std::string::npos) return problem;
    return fmt::format("field \"{}\" {}", problem.substr(0, colon), problem.substr(colon + 2));
}

// One line for everything wrong with one record: its key, every field, and where the stored text is kept.
void ReportDamaged(std::string_view key, const std::vector<std::string>& problems, const std::string& stored) {
    const std::string kept = KeepUnreadable(key, stored);
    std::string fields;
    for (const std::string& p : problems) fields += (fields.empty() ? "" : "; ") + NameField(p);
    LogError(fmt::format("Save record \"{}\" is damaged: {}; such a field reads as its first-run value and such a "
                         "list entry is left out (the stored text is kept under \"{}\")",
                         key, fields, kept));
}

// Loaded also covers a record with damaged fields that were put back to first-run values. Callers
// that write first-run records test for anything other than Loaded, so a partly damaged record is
// not overwritten during the load.
enum class ReadResult { Absent, Loaded, Unreadable };

// Checks of a decoded record against what the game allows beyond the field's own range (the tables'
// levels, the crew places); each adds "field: problem" and puts the field back to its first-run value.
template <class R>
using RecordCheck = std::function<void(R& record, std::vector<std::string>& problems)>;

// Parses one record's JSON text into a record that starts from `defaults` (its first-run values). Fields
// of the wrong type or out of range keep those values and list entries with such a field are left out;
// the text is then kept aside, since the next write of the record would drop those fields for good.
template <class R>
ReadResult ParseRecord(std::string_view key, const std::string& text, const std::string& stored, R& record,
                       const R& defaults = R{}, const RecordCheck<R>& check = nullptr) {
    // Parsing works on a local copy, so a text that fails halfway leaves the caller's record
    // exactly as it was. The copy replaces the record only after parsing and checks are done.
    R fresh = defaults;
    std::string error;
    std::vector<std::string> problems;
    if (!FromJsonText(text, fresh, &error, &problems)) {
        // What is kept is `stored`, not `text`. They differ for the wallet, where `text` is the
        // decrypted JSON and `stored` the encrypted form, so the copy put aside stays encrypted.
        ReportUnreadable(key, error, stored);
        return ReadResult::Unreadable;
    }
    // The check runs before the problem list is examined, so its findings and those of the field
    // readers end up in the same report and share one kept copy.
    if (check) check(fresh, problems);
    if (!problems.empty()) ReportDamaged(key, problems, stored);
    record = std::move(fresh);
    return ReadResult::Loaded;
}

// A plain JSON record: replaces `record` only when its key holds a readable, non-empty value.
template <class R>
ReadResult ReadRecord(R& record, const R& defaults = R{}, const RecordCheck<R>& check = nullptr) {
    // A key that is missing and a key holding an empty text give the same answer here. The record
    // is left untouched then, and the caller decides whether to write a first-run one.
    const std::string text = Settings().GetString(R::kKey);
    if (text.empty()) return ReadResult::Absent;
    return ParseRecord(R::kKey, text, text, record, defaults, check);
}

// A level field above the highest level the table has for it (no rows: nothing to compare with).
template <class Rows>
void CheckLevel(const char* field, int& level, const Rows* rows, std::vector<std::string>& problems) {
    if (!rows || rows->empty()) return;
    // The highest level is searched for rather than taken from the last row, so the rows may be in
    // any order. If the top row is level 10, a saved 10 passes, while a saved 12 is reported and
    // goes back to 1.
    int highest = 0;
    for (const auto& row : *rows) highest = std::max(highest, static_cast<int>(row.Level));
    if (level <= highest) return;
    problems.push_back(fmt::format("{}: {} is above the table's highest level ({})", field, level, highest));
    level = 1;
}

// Gives a pointer into the map itself, or null for a key without rows, which CheckLevel accepts.
// Using find avoids adding an empty entry, which the const map would not allow anyway. The pointer
// must not outlive the map.
template <class Map, class Key>
const typename Map::mapped_type* RowsOf(const Map& map, Key key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

// Queues the complete record, not just the changed field. Since the lambda owns its copy, later
// changes in memory cannot alter or race with a text that is still waiting to be built; they need
// a write of their own.
template <class R>
void WriteRecord(const R& record) {
    // The text is built where the store writes (off the frame for the game's store), from a copy.
    Settings().SetStringLater(R::kKey, [copy = record]() -> std::optional<std::string> { return ToJsonText(copy); });
}

void RunHook(const std::function<void()>& hook) {
    if (hook) hook();
}

// The tables, once loaded; none in a world without them (nothing to compare with then).
const TableData* LoadedTables() {
    return TableDataManager::IsInstance() ? &TableDataManager::instance()->tableData : nullptr;
}

// The names passed as text appear in the damage report, so they should match the record's field
// names. Without tables no level is judged and the saved values stand.
void CheckPlayerLevels(PlayerUpgradeSaveData& r, std::vector<std::string>& problems) {
    const TableData* tables = LoadedTables();
    if (!tables) return;
    const auto& rows = tables->PlayerUpgradeDatas;
    CheckLevel("hpLevel", r.hpLevel, RowsOf(rows, PlayerUpgradeType::Hp), problems);
    CheckLevel("damageLevel", r.damageLevel, RowsOf(rows, PlayerUpgradeType::Damage), problems);
    CheckLevel("speedLevel", r.speedLevel, RowsOf(rows, PlayerUpgradeType::Speed), problems);
    CheckLevel("carryLevel", r.carryLevel, RowsOf(rows, PlayerUpgradeType::Carry), problems);
}

// Crew counterpart of CheckPlayerLevels. It must run before the crew counts are checked, because a
// level put back to 1 here also changes how many places a crew has.
void CheckCrewLevels(CrewUpgradeSaveData& r, std::vector<std::string>& problems) {
    const TableData* tables = LoadedTables();
    if (!tables) return;
    const auto& rows = tables->CrewUpgradeDatas;
    CheckLevel("axeLevel", r.axeLevel, RowsOf(rows, CrewType::Axe), problems);
    CheckLevel("spearLevel", r.spearLevel, RowsOf(rows, CrewType::Spear), problems);
    CheckLevel("rideLevel", r.rideLevel, RowsOf(rows, CrewType::Ride), problems);
}

} // namespace

// A crew count above the places its house gives at the stored crew level (the configured base plus the
// table's extra places) cannot have come from play.
void UserDataManager::CheckCrewCounts(CrewSaveData& r, std::vector<std::string>& problems) const {
    if (!GameConfigManager::IsInstance()) return;
    const GameConfigManager& config = *GameConfigManager::instance();
    const TableData* tables = LoadedTables();
    // The level comes from crewUpgradeLevel_, so RefreshCrewUpgradeLevel must have run first;
    // before that each type would count as level 1. If the tables give 5 places at level 3, a
    // saved count of 5 stays and a saved 6 is reported and becomes 0. Without tables the
    // configured base alone is the limit.
    auto check = [&](const char* field, int& count, CrewType type, int base) {
        const int level = GetCrewUpgradeDataLevel(type);
        const int places = tables ? tables->GetCrewMaxCount(type, level, base) : base;
        if (count <= places) return;
        problems.push_back(fmt::format("{}: {} is more than the {} places of level {}", field, count, places, level));
        count = 0;
    };
    check("axeCrewCount", r.axeCrewCount, CrewType::Axe, config.MaxCount_AxeCrew);
    check("spearCrewCount", r.spearCrewCount, CrewType::Spear, config.MaxCount_SpearCrew);
    check("rideCrewCount", r.rideCrewCount, CrewType::Ride, config.MaxCount_RideCrew);
}

// The hooks are one static set created on first use, so the interface can fill them before or
// after the manager exists. A returned reference stays valid until the program's static objects
// are destroyed.
UserDataManager::UiHooks& UserDataManager::Ui() {
    static UiHooks hooks;
    return hooks;
}

// ---------------------------------------------------------------------------------------------
// Loading

void UserDataManager::Load(std::function<void()> action) {
    // The wallet may be encrypted on the store's writer from now on.
    AES256Cipher::Prepare();
    {
        // First-run writes (and kept copies of unreadable records) land together or not at all.
        auto tx = Settings().BeginTransaction();

        // ReadRecord results are ignored where a missing record needs no first-run write: the
        // member then simply keeps the values it already has.
        LoadWallet();

        ReadRecord(userEtcInfo_);
        ReadRecord(gamePlayTime_);
        ReadRecord(tutorialSaveData_);

        ReadRecord(areaBuildingSaveData_);
        ReadRecord(areaBuildRemainSaveData_);
        ReadRecord(areaUnLockBuildingSaveData_);

        // An absent or unreadable record leaves the member untouched, so the starting levels are
        // set by hand and written. A record that loaded with one bad field skips this block and
        // keeps its good levels.
        if (ReadRecord(playerUpgradeSaveData_, PlayerUpgradeSaveData{}, RecordCheck<PlayerUpgradeSaveData>(CheckPlayerLevels)) !=
            ReadResult::Loaded) {
            playerUpgradeSaveData_.hpLevel = 1;
            playerUpgradeSaveData_.damageLevel = 1;
            playerUpgradeSaveData_.speedLevel = 1;
            playerUpgradeSaveData_.carryLevel = 1;
            WriteRecord(playerUpgradeSaveData_);
        }
        // Runs on both paths, since GetPlayerUpgradeDataLevel reads the map and not the record.
        RefreshPlayerUpgradeLevel();

        // The explicit ones are the defaults for single fields: a level the text lacks or holds
        // wrongly becomes 1 while the other two are kept.
        if (ReadRecord(crewUpgradeSaveData_, CrewUpgradeSaveData{1, 1, 1},
                       RecordCheck<CrewUpgradeSaveData>(CheckCrewLevels)) != ReadResult::Loaded) {
            crewUpgradeSaveData_.axeLevel = 1;
            crewUpgradeSaveData_.spearLevel = 1;
            crewUpgradeSaveData_.rideLevel = 1;
            WriteRecord(crewUpgradeSaveData_);
        }
        RefreshCrewUpgradeLevel();

        LoadPlayerData();
        // Has to stay after RefreshCrewUpgradeLevel, because the check captures this manager and
        // asks it for the crew levels just loaded.
        ReadRecord(crewSaveData_, CrewSaveData{},
                   RecordCheck<CrewSaveData>([this](CrewSaveData& r, std::vector<std::string>& problems) {
                       CheckCrewCounts(r, problems);
                   }));
        ReadRecord(weaponSaveData_);
        if (ReadRecord(tribeSaveData_) != ReadResult::Loaded) WriteRecord(tribeSaveData_);
        if (ReadRecord(tribeOpenSaveData_) != ReadResult::Loaded) WriteRecord(tribeOpenSaveData_);
        ReadRecord(tutorialSaveData_);
        ReadRecord(abTestData_);

        tx.Commit();
    }
    // Called after the transaction's scope has closed, so whatever the action stores is not part
    // of the boot commit.
    if (action) action();
}

void UserDataManager::Update() {
    // Two flags split the work: one stops the repeated log line, the other stops the polling
    // altogether. Between the two, each frame goes straight to the hook and tries again until it
    // returns true, so a missing hook or a screen that is not ready only delays the message.
    if (saveProblemTold_) return;
    if (!saveProblemLogged_) {
        // Asked every frame until a problem shows: the store answers "none" without building any text.
        const std::string problem = Settings().SaveProblem();
        if (problem.empty()) return;
        saveProblemLogged_ = true;
        LogError(fmt::format("Saving: progress of this run cannot be saved: {}", problem));
    }
    // The player is told once the play screen can show it.
    if (Ui().SaveFailed && Ui().SaveFailed()) saveProblemTold_ = true;
}

void UserDataManager::LoadWallet() {
    const std::string stored = Settings().GetString(UserSaveData::kKey);
    ReadResult result = ReadResult::Absent;
    if (!stored.empty()) {
        // A failed decryption ends here with the encrypted text put aside. Only a successful one
        // goes on to the JSON parser, which can still find the content unreadable.
        auto text = AES256Cipher::TryDecrypt(stored, SaveKey());
        if (!text) {
            ReportUnreadable(UserSaveData::kKey, "not a record encrypted with the save key", stored);
            result = ReadResult::Unreadable;
        } else {
            result = ParseRecord(UserSaveData::kKey, *text, stored, userSaveData_);
        }
    }
    // Both cases end with a Save, so a usable wallet replaces the missing or unreadable one. The
    // unreadable text has already been kept by then. A wallet that loaded with damaged fields is
    // not written here; its corrected values reach the store with the next Save.
    if (result == ReadResult::Absent) {
        userSaveData_.playArea = 1;
        userSaveData_.stageLoop = 0;
        userSaveData_.gold = 0;
        userSaveData_.meat = 0;
        Save();
    } else if (result == ReadResult::Unreadable) {
        userSaveData_ = UserSaveData{};
        Save();
    }
}

void UserDataManager::LoadPlayerData() {
    if (ReadRecord(playerSaveData_) != ReadResult::Loaded) {
        playerSaveData_.exp = 0;
        SavePlayerData();
    }
}

// Must follow each change of the saved levels, or the map and its getters would go on giving the
// old ones.
void UserDataManager::RefreshPlayerUpgradeLevel() {
    playerUpgradeLevel_[PlayerUpgradeType::Hp] = playerUpgradeSaveData_.hpLevel;
    playerUpgradeLevel_[PlayerUpgradeType::Damage] = playerUpgradeSaveData_.damageLevel;
    playerUpgradeLevel_[PlayerUpgradeType::Speed] = playerUpgradeSaveData_.speedLevel;
    playerUpgradeLevel_[PlayerUpgradeType::Carry] = playerUpgradeSaveData_.carryLevel;
}

void UserDataManager::RefreshCrewUpgradeLevel() {
    crewUpgradeLevel_[CrewType::Axe] = crewUpgradeSaveData_.axeLevel;
    crewUpgradeLevel_[CrewType::Spear] = crewUpgradeSaveData_.spearLevel;
    crewUpgradeLevel_[CrewType::Ride] = crewUpgradeSaveData_.rideLevel;
}

// ---------------------------------------------------------------------------------------------
// Wallet, experience and settings

void UserDataManager::Save() {
    // The key length is tested before anything is queued, so a wrong key costs a log line and the
    // stored wallet stays as it is. The change in memory remains.
    std::string key = SaveKey();
    if (key.size() != AES256Cipher::kKeySize) {
        LogError(fmt::format("Save record \"{}\" not written: the save key must be {} bytes long", UserSaveData::kKey,
                             AES256Cipher::kKeySize));
        return;
    }
    // Encrypted where the store writes (off the frame for the game's store), from a copy of the wallet.
    Settings().SetStringLater(UserSaveData::kKey, [wallet = userSaveData_, key = std::move(key)] {
        auto cipher = AES256Cipher::TryEncrypt(ToJsonText(wallet), key);
        if (!cipher) LogError(fmt::format("Save record \"{}\" not written: the cipher failed", UserSaveData::kKey));
        return cipher;
    });
}

void UserDataManager::SetArea(int areaNo) {
    userSaveData_.playArea = areaNo;
    Save();
}

void UserDataManager::AddGold(int gold, bool refresh) {
    userSaveData_.gold = AddClamped(userSaveData_.gold, gold);
    Save();
    if (refresh) RunHook(Ui().RefreshGold);
}

// Changes and stores the balance without touching the counter. PayBuildUnit relies on this split
// to hold back the interface hook until its commit is over.
void UserDataManager::SpendGold(int amount) {
    userSaveData_.gold = Spend(userSaveData_.gold, amount);
    Save();
}

void UserDataManager::UseGold(int useGold) {
    SpendGold(useGold);
    RunHook(Ui().RefreshGold_Rolling);
}

void UserDataManager::AddTeeth(int teeth, bool refresh) {
    userSaveData_.teeth = AddClamped(userSaveData_.teeth, teeth);
    Save();
    if (refresh) RunHook(Ui().RefreshTeeth);
}

void UserDataManager::SpendTeeth(int amount) {
    userSaveData_.teeth = Spend(userSaveData_.teeth, amount);
    Save();
}

void UserDataManager::UseTeeth(int use) {
    SpendTeeth(use);
    RunHook(Ui().RefreshTeeth_Rolling);
}

// The hook receives the amount that was passed in, not the difference in the total. The two differ
// when the total saturates.
void UserDataManager::AddPlayerExp(int _addExp, bool /*_test*/) {
    playerSaveData_.exp = AddClamped(playerSaveData_.exp, _addExp);
    SavePlayerData();
    if (Ui().ForgeAddExp) Ui().ForgeAddExp(_addExp);
}

void UserDataManager::SavePlayerData() { WriteRecord(playerSaveData_); }

void UserDataManager::SaveEtcInfo() { WriteRecord(userEtcInfo_); }

void UserDataManager::SetSoundState(int state) {
    userEtcInfo_.soundState = state;
    SaveEtcInfo();
}

void UserDataManager::SetNotificationState(int state) {
    userEtcInfo_.notificationState = state;
    SaveEtcInfo();
}

void UserDataManager::SetReviewState(int state) {
    userEtcInfo_.reviewState = state;
    SaveEtcInfo();
}

void UserDataManager::SetVibState(int state) {
    userEtcInfo_.vibState = state;
    SaveEtcInfo();
}

// ---------------------------------------------------------------------------------------------
// Building sites

void UserDataManager::SetBuildingData(int _areaNo, int _id, BuildType _buildType) {
    // A site already listed is not added twice, yet the record is still written.
    if (!IsBuildingData(_areaNo, _id, _buildType))
        areaBuildingSaveData_.AreaBuildingDatas.push_back({_areaNo, _id, _buildType});
    WriteRecord(areaBuildingSaveData_);
}

// The lookup takes the kind first and then area and id, unlike this method, so mind the order when
// adding calls.
bool UserDataManager::IsBuildingData(int _areaNo, int _id, BuildType _buildType) const {
    return GetBuildingData(_buildType, _areaNo, _id).has_value();
}

std::optional<AreaBuildingData> UserDataManager::GetBuildingData(BuildType _buildType, int _areaNo, int _id) const {
    for (const AreaBuildingData& d : areaBuildingSaveData_.AreaBuildingDatas)
        if (d.areaNo == _areaNo && d.id == _id && d.buildType == _buildType) return d;
    return std::nullopt;
}

// Updates the entry of this site or appends one, so a site written only through here has a single
// entry. A count of 0 is stored like any other and does not remove the entry.
void UserDataManager::SetBuildRemainData(int _areaNo, int _id, BuildType _buildType, int _remainCount) {
    auto& list = areaBuildRemainSaveData_.AreaBuildRemainDatas;
    auto it = std::find_if(list.begin(), list.end(), [&](const AreaBuildRemainData& d) {
        return d.areaNo == _areaNo && d.id == _id && d.buildType == _buildType;
    });
    if (it != list.end()) it->remainCount = _remainCount;
    else list.push_back({_areaNo, _id, _buildType, _remainCount});
    WriteRecord(areaBuildRemainSaveData_);
}

std::optional<AreaBuildRemainData> UserDataManager::GetBuildRemainData(BuildType _buildType, int _areaNo,
                                                                       int _id) const {
    for (const AreaBuildRemainData& d : areaBuildRemainSaveData_.AreaBuildRemainDatas)
        if (d.areaNo == _areaNo && d.id == _id && d.buildType == _buildType) return d;
    return std::nullopt;
}

std::optional<AreaBuildRemainData> UserDataManager::GetValidBuildRemainData(BuildType _buildType, int _areaNo, int _id,
                                                                            int _price) {
    auto& list = areaBuildRemainSaveData_.AreaBuildRemainDatas;
    auto it = std::find_if(list.begin(), list.end(), [&](const AreaBuildRemainData& d) {
        return d.areaNo == _areaNo && d.id == _id && d.buildType == _buildType;
    });
    if (it == list.end()) return std::nullopt;
    // Both ends count as valid: at a price of 50, counts of 1 and 50 pass while 0 and 51 do not.
    // The 0 that StoreBuildUnit leaves for a finished site falls outside as well.
    if (it->remainCount >= 1 && it->remainCount <= _price) return *it;

    // Out of range, a remaining count would build the site for free or charge more than its price.
    const std::string field =
        fmt::format("AreaBuildRemainDatas/{}/remainCount: {} is out of range for the site area {} id {} {} (1 to {})",
                    it - list.begin(), it->remainCount, _areaNo, _id, EnumName(_buildType), _price);
    // The report comes before the erase because its text uses the entry and its position in the
    // list. The erase itself changes memory only; the stored record loses the entry when it is
    // next written.
    ReportDamaged(AreaBuildRemainSaveData::kKey, {field}, Settings().GetString(AreaBuildRemainSaveData::kKey));
    list.erase(it);
    return std::nullopt;
}

void UserDataManager::SetUnLockBuildingData(int _areaNo, int _id, BuildType _buildType) {
    // The test ignores the id, so the list holds the first unlocked site of a kind per area. After
    // house 1 of area 2 is stored, house 3 of area 2 adds no entry.
    if (!IsUnLockBuildingData(_areaNo, _id, _buildType))
        areaUnLockBuildingSaveData_.AreaUnLockBuildingDatas.push_back({_areaNo, _id, _buildType});
    WriteRecord(areaUnLockBuildingSaveData_);
}

bool UserDataManager::IsUnLockBuildingData(int _areaNo, int /*_id*/, BuildType _buildType) const {
    for (const AreaUnLockBuildingData& d : areaUnLockBuildingSaveData_.AreaUnLockBuildingDatas)
        if (d.areaNo == _areaNo && d.buildType == _buildType) return true;
    return false;
}

// Starts from 1, so the answer is at least 1 even with no house unlocked. Houses in areas 1, 3 and
// 2 give 3, whatever their order in the list.
int UserDataManager::LastBuildHouse() const {
    int last = 1;
    for (const AreaUnLockBuildingData& d : areaUnLockBuildingSaveData_.AreaUnLockBuildingDatas)
        if (d.buildType == BuildType::House && d.areaNo > last) last = d.areaNo;
    return last;
}

bool UserDataManager::StoreBuildUnit(int _areaNo, int _id, BuildType _buildType, int _remainCount) {
    // Covers two records in the final step: the built entry and the count of 0. Stored apart, an
    // interruption between them could leave a finished site that still asks for payment, or a paid
    // one that is not built.
    auto tx = Settings().BeginTransaction();
    if (_remainCount > 0) {
        SetBuildRemainData(_areaNo, _id, _buildType, _remainCount);
    } else {
        SetBuildingData(_areaNo, _id, _buildType);
        SetBuildRemainData(_areaNo, _id, _buildType, 0);
    }
    return tx.Commit();
}

SettingsStore::Transaction UserDataManager::BeginBuildPayment() { return Settings().BeginTransaction(); }

bool UserDataManager::PayBuildUnit(int _areaNo, int _id, BuildType _buildType, int _remainCount,
                                   PriceType _priceType) {
    // Declared outside the inner block so that the commit's result survives it.
    bool stored = true;
    {
        auto tx = BeginBuildPayment();
        // Its own result is not used, because it commits inside the scope opened just above. The
        // outer commit decides whether site and wallet both reached the disk.
        StoreBuildUnit(_areaNo, _id, _buildType, _remainCount);
        if (_priceType == PriceType::Gold) SpendGold(1);
        else if (_priceType == PriceType::Teeth) SpendTeeth(1);
        stored = tx.Commit();
    }
    // The transaction object is gone by now, so interface code cannot add its writes to the
    // payment. The counter rolls even when the commit failed, since the balance in memory has
    // changed.
    if (_priceType == PriceType::Gold) RunHook(Ui().RefreshGold_Rolling);
    else if (_priceType == PriceType::Teeth) RunHook(Ui().RefreshTeeth_Rolling);
    return stored;
}

// ---------------------------------------------------------------------------------------------
// Upgrades

void UserDataManager::SetPlayerUpgrade(PlayerUpgradeType _upgradeType) {
    switch (_upgradeType) {
    case PlayerUpgradeType::Speed: playerUpgradeSaveData_.speedLevel = AddClamped(playerUpgradeSaveData_.speedLevel, 1); break;
    case PlayerUpgradeType::Hp: playerUpgradeSaveData_.hpLevel = AddClamped(playerUpgradeSaveData_.hpLevel, 1); break;
    case PlayerUpgradeType::Damage: playerUpgradeSaveData_.damageLevel = AddClamped(playerUpgradeSaveData_.damageLevel, 1); break;
    case PlayerUpgradeType::Carry: playerUpgradeSaveData_.carryLevel = AddClamped(playerUpgradeSaveData_.carryLevel, 1); break;
    default: break;
    }
    // Refreshing before returning lets a caller read the new level at once. The table's highest
    // level is not consulted here; a level raised past it would be put back to 1 by
    // CheckPlayerLevels at the next load, so callers must stop at the top.
    RefreshPlayerUpgradeLevel();
    WriteRecord(playerUpgradeSaveData_);
}

int UserDataManager::GetPlayerUpgradeDataLevel(PlayerUpgradeType _upgradeType) const {
    // The fallback also answers calls made before Load has filled the map.
    auto it = playerUpgradeLevel_.find(_upgradeType);
    return it == playerUpgradeLevel_.end() ? 1 : it->second;
}

// Works like SetPlayerUpgrade, with the same need for callers to respect the highest level. A
// higher level can also raise the number of places that CheckCrewCounts accepts at the next load.
void UserDataManager::SetCrewUpgrade(CrewType _crewType) {
    switch (_crewType) {
    case CrewType::Ride: crewUpgradeSaveData_.rideLevel = AddClamped(crewUpgradeSaveData_.rideLevel, 1); break;
    case CrewType::Spear: crewUpgradeSaveData_.spearLevel = AddClamped(crewUpgradeSaveData_.spearLevel, 1); break;
    case CrewType::Axe: crewUpgradeSaveData_.axeLevel = AddClamped(crewUpgradeSaveData_.axeLevel, 1); break;
    default: break;
    }
    RefreshCrewUpgradeLevel();
    WriteRecord(crewUpgradeSaveData_);
}

int UserDataManager::GetCrewUpgradeDataLevel(CrewType _crewType) const {
    auto it = crewUpgradeLevel_.find(_crewType);
    return it == crewUpgradeLevel_.end() ? 1 : it->second;
}

// ---------------------------------------------------------------------------------------------
// Crews, weapons, tribes, tutorial, A/B group

int UserDataManager::GetCrewCount(CrewType _crewType) const {
    switch (_crewType) {
    case CrewType::Axe: return crewSaveData_.axeCrewCount;
    case CrewType::Spear: return crewSaveData_.spearCrewCount;
    case CrewType::Ride: return crewSaveData_.rideCrewCount;
    default: return 0;
    }
}

// Replaces the count rather than adding to it, and takes it as given. The limit of places is
// applied only while loading, where a count above it falls to 0, so callers must keep within it.
void UserDataManager::SetCrewData(CrewType _crewType, int _count) {
    switch (_crewType) {
    case CrewType::Axe: crewSaveData_.axeCrewCount = _count; break;
    case CrewType::Spear: crewSaveData_.spearCrewCount = _count; break;
    case CrewType::Ride: crewSaveData_.rideCrewCount = _count; break;
    default: break;
    }
    WriteRecord(crewSaveData_);
}

// Weapons are saved by their enum number. Renumbering WeaponType would therefore change what
// existing saves mean.
bool UserDataManager::IsGetWeapon(WeaponType _type) const {
    const auto& list = weaponSaveData_.WeaponDatas;
    return std::find(list.begin(), list.end(), static_cast<int>(_type)) != list.end();
}

void UserDataManager::AddWeapon(WeaponType _type) {
    // A weapon already owned needs neither a second entry nor a write.
    if (IsGetWeapon(_type)) return;
    weaponSaveData_.WeaponDatas.push_back(static_cast<int>(_type));
    WriteRecord(weaponSaveData_);
}

// Area and id must both match, so the same id in another area is a different tribe.
bool UserDataManager::IsAllKillTribe(int _areaNo, int _id) const {
    const auto& list = tribeSaveData_.TribeDatas;
    return std::any_of(list.begin(), list.end(),
                       [&](const TribeOpenData& d) { return d.areaNo == _areaNo && d.id == _id; });
}

void UserDataManager::SetTribeData(int _areaNo, int _id) {
    if (IsAllKillTribe(_areaNo, _id)) return;
    tribeSaveData_.TribeDatas.push_back({_areaNo, _id});
    WriteRecord(tribeSaveData_);
}

// Opening is recorded per area, without an id, in a list separate from the one IsAllKillTribe
// searches.
bool UserDataManager::IsOpenTribe(int _areaNo) const {
    const auto& list = tribeOpenSaveData_.TribeOpenDatas;
    return std::find(list.begin(), list.end(), _areaNo) != list.end();
}

void UserDataManager::SetTribeOpenData(int _areaNo) {
    if (!IsOpenTribe(_areaNo)) tribeOpenSaveData_.TribeOpenDatas.push_back(_areaNo);
    WriteRecord(tribeOpenSaveData_);
}

bool UserDataManager::IsFinishTutorial(TutorialType _type) const {
    const auto& list = tutorialSaveData_.TutorialFinishDatas;
    return std::find(list.begin(), list.end(), static_cast<int>(_type)) != list.end();
}

void UserDataManager::AddFinishTutorial(TutorialType _type) {
    // Saved by enum number, like the weapons. A repeated type is appended again, and
    // IsFinishTutorial answers the same for one entry or several.
    tutorialSaveData_.TutorialFinishDatas.push_back(static_cast<int>(_type));
    WriteRecord(tutorialSaveData_);
}

void UserDataManager::SetABTest(ABMode _mode) {
    abTestData_.abMode = _mode;
    WriteRecord(abTestData_);
}

// Reads this one record again outside the full Load. If the key is empty or its text unreadable,
// the group in memory stays as it is.
void UserDataManager::LoadABTestData() { ReadRecord(abTestData_); }

} // namespace chiefdom
