// The save store's wallet, experience and settings, its load order and first run, and how it copes with
// records it cannot read.
#include "game/data/UserDataManager.h"

#include "engine/assets/Serialize.h"
#include "engine/platform/Log.h"
#include "game/data/AES256Cipher.h"
#include "game/data/SaveTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace chiefdom {
namespace {

using test::DecryptWallet;
using test::EncryptWallet;
using test::LoadedUserDataManager;

// Each test gets a fresh in-memory settings store, so no record leaks from one test to the next.
// The store itself belongs to the global slot filled by SetSettingsStore; the fixture keeps only a
// borrowed pointer for looking at raw records.
class UserDataManagerTest : public testing::Test {
protected:
    void SetUp() override {
        auto memory = std::make_unique<MemorySettingsStore>();
        // Taken before the move, because the unique_ptr is empty afterwards. A test that installs
        // another store must treat this pointer as invalid from then on.
        store = memory.get();
        SetSettingsStore(std::move(memory));
    }
    void TearDown() override {
        // The hooks are static and shared by every manager, and a test's lambdas capture its
        // locals by reference. Left in place, they would be called by a later test after those
        // locals are gone.
        UserDataManager::Ui() = {};
        SetSettingsStore(nullptr);
    }

    // Fixture members are destroyed after TearDown, so the managers in this world outlive the
    // store. A component must not need the store while it is being destroyed.
    World world;
    SettingsStore* store = nullptr;
};

// The key list is compared as a whole, so a record written too eagerly fails here just like a
// missing one. Records such as EtcUserInfo, TutorialData and CrewData are read during the load but
// must not appear after a first run.
TEST_F(UserDataManagerTest, FirstRunWritesExactlyTheFirstRunRecords) {
    int actions = 0;
    UserDataManager& user = test::AddUserDataManager(world);
    user.Load([&] { ++actions; });
    // No frame has been run, so the load finishes and reports inside the Load call itself, and
    // exactly once.
    EXPECT_EQ(actions, 1);

    EXPECT_EQ(store->Keys(), (std::vector<std::string>{"CrewUpgradeData", "GameData", "Player", "PlayerUpgradeData",
                                                       "TribeData", "TribeOpenData"}));
    // The wallet is the one record compared after decryption; the others are stored as plain JSON.
    // The comparison is on text, so a changed field order fails as well as a changed value.
    EXPECT_EQ(DecryptWallet(*store), R"({"playArea":1,"stageLoop":0,"gold":0,"meat":0,"teeth":0,"gem":0})");
    EXPECT_EQ(store->GetString("Player"), R"({"exp":0})");
    EXPECT_EQ(store->GetString("PlayerUpgradeData"), R"({"hpLevel":1,"damageLevel":1,"speedLevel":1,"carryLevel":1})");
    EXPECT_EQ(store->GetString("CrewUpgradeData"), R"({"axeLevel":1,"spearLevel":1,"rideLevel":1})");
    EXPECT_EQ(store->GetString("TribeData"), R"({"TribeDatas":[]})");
    EXPECT_EQ(store->GetString("TribeOpenData"), R"({"TribeOpenDatas":[]})");

    EXPECT_EQ(user.PlayArea(), 1);
    EXPECT_EQ(user.Gold(), 0);
    EXPECT_EQ(user.Exp(), 0);
    EXPECT_EQ(user.ABTest(), ABMode::Default);
    // Upgrade levels start at 1, unlike the currencies and experience, which start at 0.
    for (auto type : {PlayerUpgradeType::Hp, PlayerUpgradeType::Damage, PlayerUpgradeType::Speed,
                      PlayerUpgradeType::Carry})
        EXPECT_EQ(user.GetPlayerUpgradeDataLevel(type), 1);
    for (auto type : {CrewType::Axe, CrewType::Spear, CrewType::Ride}) EXPECT_EQ(user.GetCrewUpgradeDataLevel(type), 1);
}

// Pins the sequence of store accesses during a load. TutorialData is listed twice because it is
// read at two points. Reads and writes are kept in separate lists, so this checks the order within
// each list but not how the two interleave.
TEST_F(UserDataManagerTest, LoadReadsTheRecordsInBootOrder) {
    auto spy = std::make_unique<test::SpyStore>(std::make_unique<MemorySettingsStore>());
    // The reference is taken before ownership moves into the settings slot. It stays usable as
    // long as no other store is installed.
    test::SpyStore& s = *spy;
    SetSettingsStore(std::move(spy));
    LoadedUserDataManager(world);
    EXPECT_EQ(s.reads, (std::vector<std::string>{
                           "GameData", "EtcUserInfo", "GamePlayTime", "TutorialData", "BuildingData",
                           "BuildRemainData", "UnLockBuildingData", "PlayerUpgradeData", "CrewUpgradeData", "Player",
                           "CrewData", "WeaponData", "TribeData", "TribeOpenData", "TutorialData", "ABTestData"}));
    // The written records are those a first run creates, in the same relative order as their reads
    // above. A record read but absent here stays unwritten until something changes it.
    EXPECT_EQ(s.writes, (std::vector<std::string>{"GameData", "PlayerUpgradeData", "CrewUpgradeData", "Player",
                                                  "TribeData", "TribeOpenData"}));
}

// The two runs share nothing but the stored records: the first world is destroyed at the end of
// its block, and the second manager starts in another world.
TEST_F(UserDataManagerTest, ASecondRunReadsWhatTheFirstWroteAndWritesNothing) {
    {
        World first;
        UserDataManager& user = LoadedUserDataManager(first);
        user.AddGold(40, false);
        user.AddTeeth(3, false);
        user.AddPlayerExp(12);
        user.SetSoundState(1);
    }
    auto spy = std::make_unique<test::SpyStore>(std::make_unique<MemorySettingsStore>());
    // Seeding goes through inner() so the copies do not count as writes by the second run. It must
    // also come before SetSettingsStore, since the fixture's store is read here and gives up its
    // place on the next lines.
    for (const std::string& key : store->Keys()) spy->inner().SetString(key, store->GetString(key));
    test::SpyStore& s = *spy;
    SetSettingsStore(std::move(spy));

    UserDataManager& user = LoadedUserDataManager(world);
    // Every first-run record already exists, so the load has nothing to create. A load that saved
    // unconditionally would show up here.
    EXPECT_TRUE(s.writes.empty());
    EXPECT_EQ(user.Gold(), 40);
    EXPECT_EQ(user.Teeth(), 3);
    EXPECT_EQ(user.Exp(), 12);
    EXPECT_EQ(user.GetSoundState(), 1);
}

// The stored wallet is read straight after each call with no frame in between, so a deferred or
// batched write would fail.
TEST_F(UserDataManagerTest, CurrencyOperationsWriteTheWalletBeforeTheyReturn) {
    UserDataManager& user = LoadedUserDataManager(world);
    user.AddGold(20, false);
    EXPECT_EQ(DecryptWallet(*store), R"({"playArea":1,"stageLoop":0,"gold":20,"meat":0,"teeth":0,"gem":0})");

    user.UseGold(30); // clamps at 0
    EXPECT_EQ(user.Gold(), 0);
    user.AddTeeth(12, false);
    user.UseTeeth(5);
    EXPECT_EQ(user.Teeth(), 7);
    user.SetArea(3);
    // Gold is 0 from the clamp (20 - 30 would be -10), teeth are 12 - 5 = 7 and the area is 3. One
    // record holds them all, so each write must carry the fields that did not change.
    EXPECT_EQ(DecryptWallet(*store), R"({"playArea":3,"stageLoop":0,"gold":0,"meat":0,"teeth":7,"gem":0})");

    // Adding does not clamp; spending a negative amount adds.
    user.AddGold(-4, false);
    EXPECT_EQ(user.Gold(), -4);
    // Starts from -4: -4 - (-10) = 6. The clamp applies to the result of spending, not to the
    // amount passed in.
    user.UseGold(-10);
    EXPECT_EQ(user.Gold(), 6);
}

// An int tops out at 2147483647. Wrapping past it would turn a full purse into a large debt, so
// sums have to stop at the limit.
TEST_F(UserDataManagerTest, AmountsSaturateInsteadOfOverflowing) {
    UserDataManager& user = LoadedUserDataManager(world);
    user.AddGold(std::numeric_limits<int>::max(), false);
    user.AddGold(10, false);
    EXPECT_EQ(user.Gold(), std::numeric_limits<int>::max());
    // The most negative int has no positive counterpart in int, so negating the amount before
    // adding it would itself overflow. The manager has to work in a wider type or check first.
    user.UseGold(std::numeric_limits<int>::min()); // spending the most negative amount adds, saturated
    EXPECT_EQ(user.Gold(), std::numeric_limits<int>::max());
    user.UseGold(std::numeric_limits<int>::max());
    EXPECT_EQ(user.Gold(), 0);
    user.AddPlayerExp(std::numeric_limits<int>::max());
    user.AddPlayerExp(1);
    EXPECT_EQ(user.Exp(), std::numeric_limits<int>::max());
}

// The hooks record what they can see at the moment they are called. If a hook ran before the save,
// the recorded text would hold the old record and the comparison would fail.
TEST_F(UserDataManagerTest, InterfaceHooksRunAfterTheWalletIsStored) {
    UserDataManager& user = LoadedUserDataManager(world);
    std::vector<std::string> calls;
    auto& ui = UserDataManager::Ui();
    // Reads the stored wallet rather than the manager, which is what ties the call to the finished
    // write.
    ui.RefreshGold = [&] { calls.push_back("gold " + DecryptWallet(*store)); };
    // Takes the value from memory, so it shows that the spent amount was already subtracted: 10 -
    // 3 = 7.
    ui.RefreshGold_Rolling = [&] { calls.push_back("gold rolling " + std::to_string(user.Gold())); };
    ui.RefreshTeeth = [&] { calls.push_back("teeth"); };
    ui.RefreshTeeth_Rolling = [&] { calls.push_back("teeth rolling"); };
    ui.ForgeAddExp = [&](int amount) { calls.push_back("exp " + std::to_string(amount) + " " + store->GetString("Player")); };

    // The flag only silences the hook; the gold is still added. That is why the next call, also
    // for 5, reports 10.
    user.AddGold(5, false);
    EXPECT_TRUE(calls.empty()); // the counter on screen stays
    user.AddGold(5, true);
    user.UseGold(3);
    user.AddTeeth(2, false);
    user.AddTeeth(2, true);
    user.UseTeeth(1);
    user.AddPlayerExp(9, true);
    // A flagged add calls the plain refresh and a spend calls the rolling one, for gold and teeth
    // alike. The unflagged teeth add leaves no entry. The experience hook receives the amount
    // added, and the Player record already holds the new total by then.
    EXPECT_EQ(calls, (std::vector<std::string>{
                         R"(gold {"playArea":1,"stageLoop":0,"gold":10,"meat":0,"teeth":0,"gem":0})",
                         "gold rolling 7", "teeth", "teeth rolling", R"(exp 9 {"exp":9})"}));

    UserDataManager::Ui() = {};
    // With the hooks unset, the manager must test each one before calling it, even when a refresh
    // is asked for. Gold goes from 7 to 8.
    user.AddGold(1, true); // no interface: nothing to refresh
    EXPECT_EQ(user.Gold(), 8);
}

// Saving unchanged data must reproduce the stored text byte for byte. The last check also ties the
// test helper to the manager: both must use the same key, field order and encoding, which the
// tests that plant an encrypted wallet depend on.
TEST_F(UserDataManagerTest, TheSameWalletEncryptsToTheSameText) {
    UserDataManager& user = LoadedUserDataManager(world);
    user.AddGold(77, false);
    const std::string once = store->GetString("GameData");
    user.Save();
    EXPECT_EQ(store->GetString("GameData"), once);
    EXPECT_EQ(once, EncryptWallet(R"({"playArea":1,"stageLoop":0,"gold":77,"meat":0,"teeth":0,"gem":0})"));
}

// The planted wallet has no teeth field. A missing field is a normal difference between versions,
// so it takes its default without a log line or a backup. A field of the wrong type is handled
// differently, as a later test shows.
TEST_F(UserDataManagerTest, WalletOfAnOlderVersionLoadsMissingFieldsAsDefaults) {
    store->SetString("GameData", EncryptWallet(R"({"playArea":2,"stageLoop":0,"gold":55,"meat":0,"gem":0})"));
    LogCapture log;
    UserDataManager& user = LoadedUserDataManager(world);
    EXPECT_EQ(user.PlayArea(), 2);
    EXPECT_EQ(user.Gold(), 55);
    EXPECT_EQ(user.Teeth(), 0);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(store->HasKey("GameData.corrupt"));
}

TEST_F(UserDataManagerTest, WalletUsesTheConfiguredKey) {
    // AES-256 takes a 256-bit key, which is 32 bytes.
    const std::string otherKey(32, 'k');
    ASSERT_TRUE(SetSaveKey(otherKey));
    // The key is shared by the whole process. Doing the call in a destructor means it runs however
    // the test is left from here on, including the early return of a failed ASSERT.
    struct RestoreKey {
        ~RestoreKey() { SetSaveKey(""); }
    } restore;
    {
        World first;
        LoadedUserDataManager(first).AddGold(9, false);
    }
    // value_or turns a failed decryption into a readable text mismatch instead of an access to an
    // empty optional.
    EXPECT_EQ(AES256Cipher::TryDecrypt(store->GetString("GameData"), otherKey).value_or(""),
              R"({"playArea":1,"stageLoop":0,"gold":9,"meat":0,"teeth":0,"gem":0})");
    // The first check shows which key was used for writing; this one shows that loading uses the
    // same key.
    EXPECT_EQ(LoadedUserDataManager(world).Gold(), 9);
}

// One way for the wallet text to be unusable. The name becomes the suffix of the test name, so it
// must be unique and made of letters and digits.
struct UnreadableWallet {
    const char* name;
    std::string stored;
};

class UnreadableWalletTest : public UserDataManagerTest, public testing::WithParamInterface<UnreadableWallet> {};

// The raw text must survive unchanged under the backup key, because the fresh wallet is written
// over the original key during the same load.
TEST_P(UnreadableWalletTest, IsKeptAsideAndTheWalletStartsFresh) {
    const std::string stored = GetParam().stored;
    store->SetString("GameData", stored);
    LogCapture log;
    UserDataManager& user = LoadedUserDataManager(world);

    EXPECT_EQ(store->GetString("GameData.corrupt"), stored);
    EXPECT_EQ(DecryptWallet(*store), R"({"playArea":1,"stageLoop":0,"gold":0,"meat":0,"teeth":0,"gem":0})");
    EXPECT_EQ(user.Gold(), 0);
    // The closing quote keeps this from matching GameData.corrupt. It is an ASSERT because the
    // next line uses the position found as an index, and a search without a match would put it out
    // of range.
    ASSERT_EQ(log.Count("\"GameData\""), 1u);
    EXPECT_EQ(log.lines()[static_cast<size_t>(log.Find("\"GameData\""))].level, LogLevel::Error);
    EXPECT_TRUE(log.Contains("GameData.corrupt"));
    // Checked on every line, since a message about a failed decryption is where a key could easily
    // end up.
    for (const LogLine& line : log.lines()) EXPECT_EQ(line.text.find(DefaultSaveKey()), std::string::npos);
}

// Each case gets one stage further than the last: text with spaces that is not Base64, a cut-off
// cipher text, a complete one under another key, one that decrypts to something other than JSON,
// and valid JSON that is a list rather than an object. The values are built before any test runs,
// so they must not depend on the fixture.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableWalletTest,
    testing::Values(UnreadableWallet{"NotBase64", "this is not a wallet"},
                    UnreadableWallet{"Truncated", EncryptWallet(R"({"gold":5})").substr(0, 10)},
                    UnreadableWallet{"OtherKey", AES256Cipher::TryEncrypt(R"({"gold":5})", std::string(32, 'x')).value()},
                    UnreadableWallet{"NotJson", EncryptWallet("gold=5")},
                    UnreadableWallet{"JsonList", EncryptWallet("[1,2]")}),
    [](const testing::TestParamInfo<UnreadableWallet>& info) { return std::string(info.param.name); });

// The second text differs from the one already kept, so it goes to the next numbered name instead
// of replacing it. The oldest backup may be the only copy of a player's progress.
TEST_F(UserDataManagerTest, AnEarlierBackupIsNeverOverwritten) {
    store->SetString("GameData.corrupt", "first bad wallet");
    store->SetString("GameData", "second bad wallet");
    LoadedUserDataManager(world);
    EXPECT_EQ(store->GetString("GameData.corrupt"), "first bad wallet");
    EXPECT_EQ(store->GetString("GameData.corrupt.2"), "second bad wallet");
}

TEST_F(UserDataManagerTest, TheSameUnreadableTextIsKeptOnlyOnce) {
    // The tutorial record is read twice during a load; a record left unreadable is met again at every boot.
    store->SetString("TutorialData", "{broken");
    // TutorialData is not rewritten by a load, so the broken text stays in place. Two loads with
    // two reads each meet it four times, and a backup per read would quickly fill the numbered
    // names.
    LoadedUserDataManager(world);
    {
        World again;
        LoadedUserDataManager(again);
    }
    EXPECT_EQ(store->GetString("TutorialData.corrupt"), "{broken");
    EXPECT_FALSE(store->HasKey("TutorialData.corrupt.2"));
}

// The key doubles as the test name suffix, so it must stay plain letters and digits. firstRunValue
// is compared only when rewrittenAtLoad is true.
struct UnreadableRecord {
    const char* key;
    bool rewrittenAtLoad; // records that the first run writes are written with their first-run values
    const char* firstRunValue;
};

class UnreadableRecordTest : public UserDataManagerTest, public testing::WithParamInterface<UnreadableRecord> {};

TEST_P(UnreadableRecordTest, IsKeptAsideAndTheRecordStartsFromFirstRunValues) {
    const UnreadableRecord& c = GetParam();
    // The string is never closed, so the parser fails on the whole record rather than on one
    // field.
    store->SetString(c.key, "{\"not json");
    LogCapture log;
    LoadedUserDataManager(world);
    EXPECT_EQ(store->GetString(std::string(c.key) + ".corrupt"), "{\"not json");
    EXPECT_TRUE(log.Contains(std::string("\"") + c.key + "\""));
    // In both cases the backup exists already. What differs is the original key: first-run records
    // are replaced at once, the others keep the bad text.
    if (c.rewrittenAtLoad) EXPECT_EQ(store->GetString(c.key), c.firstRunValue);
    else EXPECT_EQ(store->GetString(c.key), "{\"not json"); // untouched until the record changes
}

// Covers the records named in the boot order except GameData, which is encrypted and has its own
// suite. The rows marked true are the remaining first-run writes. A new record needs a row here
// and an entry in the boot order test.
INSTANTIATE_TEST_SUITE_P(
    Keys, UnreadableRecordTest,
    testing::Values(
        UnreadableRecord{"EtcUserInfo", false, ""}, UnreadableRecord{"GamePlayTime", false, ""},
        UnreadableRecord{"BuildingData", false, ""}, UnreadableRecord{"BuildRemainData", false, ""},
        UnreadableRecord{"UnLockBuildingData", false, ""},
        UnreadableRecord{"PlayerUpgradeData", true, R"({"hpLevel":1,"damageLevel":1,"speedLevel":1,"carryLevel":1})"},
        UnreadableRecord{"CrewUpgradeData", true, R"({"axeLevel":1,"spearLevel":1,"rideLevel":1})"},
        UnreadableRecord{"Player", true, R"({"exp":0})"}, UnreadableRecord{"CrewData", false, ""},
        UnreadableRecord{"WeaponData", false, ""}, UnreadableRecord{"TribeData", true, R"({"TribeDatas":[]})"},
        UnreadableRecord{"TribeOpenData", true, R"({"TribeOpenDatas":[]})"},
        UnreadableRecord{"TutorialData", false, ""}, UnreadableRecord{"ABTestData", false, ""}),
    [](const testing::TestParamInfo<UnreadableRecord>& info) { return std::string(info.param.key); });

// The JSON parses, so the fallback works per field: the axe count of 2 survives next to a spear
// count that reads as 0. The full text is still backed up, because the next save of the record
// would drop the unreadable value.
TEST_F(UserDataManagerTest, FieldsOfTheWrongTypeReadAsDefaultsAndTheTextIsKept) {
    store->SetString("Player", R"({"exp":"lots"})");
    store->SetString("CrewData", R"({"axeCrewCount":2,"spearCrewCount":"two"})");
    LogCapture log;
    UserDataManager& user = LoadedUserDataManager(world);
    EXPECT_EQ(user.Exp(), 0);
    EXPECT_EQ(user.GetCrewCount(CrewType::Axe), 2);
    EXPECT_EQ(user.GetCrewCount(CrewType::Spear), 0);
    EXPECT_EQ(store->GetString("CrewData.corrupt"), R"({"axeCrewCount":2,"spearCrewCount":"two"})");
    EXPECT_EQ(store->GetString("Player.corrupt"), R"({"exp":"lots"})");
    EXPECT_TRUE(log.Contains("\"CrewData\""));
}

// The record does not exist until the first setter runs. Four different values are used so that
// two swapped fields would be noticed; the untouched fields are written as 0.
TEST_F(UserDataManagerTest, OptionStatesWriteTheSettingsRecord) {
    UserDataManager& user = LoadedUserDataManager(world);
    EXPECT_FALSE(store->HasKey("EtcUserInfo"));
    user.SetSoundState(1);
    user.SetNotificationState(2);
    user.SetReviewState(3);
    user.SetVibState(4);
    EXPECT_EQ(user.GetSoundState(), 1);
    EXPECT_EQ(user.GetNotificationState(), 2);
    EXPECT_EQ(user.GetReviewState(), 3);
    EXPECT_EQ(user.GetVibState(), 4);
    // The two raw strings are joined by the compiler into one JSON text.
    EXPECT_EQ(store->GetString("EtcUserInfo"), R"({"soundState":1,"notificationState":2,"languageType":0,)"
                                               R"("reviewState":3,"loginCount":0,"loginDay":0,"vibState":4})");
}

TEST_F(UserDataManagerTest, PlayTimeIsReadButNeverWritten) {
    store->SetString("GamePlayTime", R"({"playTime":321})");
    UserDataManager& user = LoadedUserDataManager(world);
    EXPECT_EQ(user.GamePlayTime(), 321);
    EXPECT_EQ(store->GetString("GamePlayTime"), R"({"playTime":321})");
}

TEST_F(UserDataManagerTest, TheGameSceneLookupFindsOrMakesTheManager) {
    // Nothing has added a manager to the fixture's world here, so the lookup has to create one.
    // The second lookup must return that same object, or two managers would write the same
    // records.
    UserDataManager* made = UserDataManager::instance();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->gameObject().name, "UserDataManager");
    EXPECT_EQ(UserDataManager::instance(), made);
}

} // namespace
} // namespace chiefdom
