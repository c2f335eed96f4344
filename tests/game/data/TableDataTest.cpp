/*
 * Checks how CSV rows turn into the upgrade and level tables, and how the lookups answer from
 * them, including levels and experience that have no row. Rows come from small fixture files, from
 * malformed files, from CSV text inside the tests and from the shipped assets. Fixture tests load
 * a new TableData per test, while the shipped tables are loaded once and then only read by their
 * suite. The shipped checks cover the balance of the data as well as its format, and end in a
 * simulated run of purchases up to the top levels.
 */
#include "game/data/TableData.h"

#include "engine/platform/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace chiefdom {
namespace {

// Load takes the folder above Table/, and log messages name files by a path that starts with it.
const std::string kFixtures = std::string(CHIEFDOM_TEST_DATA) + "/csv/tables";
const std::string kMalformed = std::string(CHIEFDOM_TEST_DATA) + "/csv/malformed";

class TableDataFixture : public testing::Test {
protected:
    // The capture must exist before Load to see its messages. front() is evaluated only when the
    // assertion fails, that is, when there is at least one line. A failure here also keeps the
    // test body from running on half-loaded tables.
    void SetUp() override {
        LogCapture log;
        tables.Load(kFixtures);
        ASSERT_TRUE(log.lines().empty()) << log.lines().front().text;
    }
    TableData tables;
};

TEST_F(TableDataFixture, RowsKeepFileOrderPerType) {
    ASSERT_EQ(tables.PlayerUpgradeDatas.size(), 3u); // Hp, Speed and Damage (written as its number)
    const auto& speed = tables.PlayerUpgradeDatas.at(PlayerUpgradeType::Speed);
    ASSERT_EQ(speed.size(), 4u);
    // Level 2 stands before level 1 in the file and stays there, so a row's index says nothing
    // about its level; lookups have to compare Level.
    EXPECT_EQ(speed[0].Level, 2);
    EXPECT_EQ(speed[1].Level, 1);
    EXPECT_FLOAT_EQ(speed[0].Ability, 5.5f);
    const auto& damage = tables.PlayerUpgradeDatas.at(PlayerUpgradeType::Damage);
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_EQ(damage[0].PriceType, PriceType::Gold);

    const auto& hp2 = tables.PlayerUpgradeDatas.at(PlayerUpgradeType::Hp)[1];
    EXPECT_EQ(hp2.PlayerUpgradeType, PlayerUpgradeType::Hp);
    EXPECT_FLOAT_EQ(hp2.Ability, 115.0f);
    EXPECT_EQ(hp2.Price, 10);
    EXPECT_EQ(hp2.Exp, 5);
    EXPECT_EQ(hp2.NeedLevel, 1);

    const auto& spear = tables.CrewUpgradeDatas.at(CrewType::Spear);
    ASSERT_EQ(spear.size(), 2u);
    EXPECT_EQ(spear[1].PriceType, PriceType::Gold);
    EXPECT_EQ(spear[1].AbilityTypeA, CrewAbilityType::Damage);
    EXPECT_EQ(spear[1].AbilityTypeB, CrewAbilityType::Hp);
    EXPECT_EQ(spear[1].AbilityTypeC, CrewAbilityType::None);
    EXPECT_EQ(tables.playerLevelDatas.size(), 2u);
}

TEST_F(TableDataFixture, PlayerUpgradeLookups) {
    struct Case {
        PlayerUpgradeType type;
        int level;
        std::optional<float> ability; // none: no row
    };
    // A level without a row, whether too high, zero or negative, gets the top level's row. Only a
    // type without rows gives no result.
    const Case cases[] = {
        {PlayerUpgradeType::Hp, 1, 100.0f},   {PlayerUpgradeType::Hp, 3, 130.0f},
        {PlayerUpgradeType::Hp, 99, 130.0f},  // past the end: the last level
        {PlayerUpgradeType::Hp, 0, 130.0f},   {PlayerUpgradeType::Hp, -1, 130.0f},
        {PlayerUpgradeType::Speed, 1, 5.0f},  {PlayerUpgradeType::Speed, 3, 6.0f}, // first of two level-3 rows
        {PlayerUpgradeType::Speed, 7, 6.0f},  {PlayerUpgradeType::Damage, 1, 10.0f},
        {PlayerUpgradeType::Carry, 1, std::nullopt}, {PlayerUpgradeType::None, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        auto row = tables.GetPlayerUpgradeData(c.type, c.level);
        SCOPED_TRACE(std::string(EnumName(c.type)) + " " + std::to_string(c.level));
        // Stops on a mismatch, so inside the if below both optionals are known to hold a value.
        ASSERT_EQ(row.has_value(), c.ability.has_value());
        if (row) {
            EXPECT_FLOAT_EQ(row->Ability, *c.ability);
        }
    }

    EXPECT_TRUE(tables.IsMaxLevel(PlayerUpgradeType::Hp, 3));
    EXPECT_FALSE(tables.IsMaxLevel(PlayerUpgradeType::Hp, 2));
    // The test is for equality with the top level, not for reaching it: level 4 is not the
    // maximum, although a lookup of level 4 would return the row of level 3.
    EXPECT_FALSE(tables.IsMaxLevel(PlayerUpgradeType::Hp, 4));
    EXPECT_TRUE(tables.IsMaxLevel(PlayerUpgradeType::Speed, 3));
    EXPECT_TRUE(tables.IsMaxLevel(PlayerUpgradeType::Carry, 0)); // no rows: only level 0 is the top
    EXPECT_FALSE(tables.IsMaxLevel(PlayerUpgradeType::Carry, 1));
}

TEST_F(TableDataFixture, CrewLookups) {
    EXPECT_FLOAT_EQ(tables.GetCrewUpgradeData(CrewType::Axe, 2)->AbilityA, 9.5f);
    // Crew lookups fall back in the same way: Axe tops out at 4 and Spear at 2, while a type
    // without rows gives an empty result.
    EXPECT_EQ(tables.GetCrewUpgradeData(CrewType::Axe, 10)->Level, 4);
    EXPECT_EQ(tables.GetCrewUpgradeData(CrewType::Spear, 5)->Level, 2);
    EXPECT_FALSE(tables.GetCrewUpgradeData(CrewType::Ride, 1));
    EXPECT_FALSE(tables.GetCrewUpgradeData(CrewType::None, 1));

    EXPECT_TRUE(tables.IsCrewMaxLevel(CrewType::Axe, 4));
    EXPECT_FALSE(tables.IsCrewMaxLevel(CrewType::Axe, 3));
    EXPECT_TRUE(tables.IsCrewMaxLevel(CrewType::Ride, 0));
    EXPECT_FALSE(tables.IsCrewMaxLevel(CrewType::Ride, 1));

    // AbilityC 0, 1, 1.9, 2 for levels 1..4; each truncated toward zero.
    struct Case {
        CrewType type;
        int level;
        int fallback;
        int expected;
    };
    // The count is the fallback plus the truncated AbilityC of the levels up to the requested one.
    // Axe 4 with 5 gives 5 + 0 + 1 + 1 + 2 = 9, and Axe 99 adds the same 4 to 3 for 7. Level 0
    // adds nothing, and a type without rows returns the fallback unchanged.
    const Case cases[] = {
        {CrewType::Axe, 3, 5, 7},   {CrewType::Axe, 1, 5, 5},   {CrewType::Axe, 4, 5, 9},
        {CrewType::Axe, 99, 3, 7},  {CrewType::Axe, 0, 3, 3},   {CrewType::Spear, 2, 4, 4},
        {CrewType::Ride, 3, 4, 4},  {CrewType::Fire, 1, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tables.GetCrewMaxCount(c.type, c.level, c.fallback), c.expected)
            << EnumName(c.type) << " " << c.level;
}

TEST_F(TableDataFixture, ChiefLevels) {
    // Bands 1: 1-10 and 2: 11-30, compared with experience + 1.
    struct Case {
        int exp;
        int level;
        bool hasRow;
        bool isMax;
        int lastLevel;
    };
    // Experience 9 becomes 10 and ends band 1; 10 becomes 11 and starts band 2. At 30 the value 31
    // fits no band, so GetLevel drops to 1 and the maximum test turns false, while the last level
    // stays 2. At -1 the value 0 lies below the first band, so the last level is 1.
    const Case cases[] = {
        {0, 1, true, false, 1},   {9, 1, true, false, 1},   {10, 2, true, true, 2},
        {29, 2, true, true, 2},   {30, 1, false, false, 2}, // beyond the table: no row, level 1
        {-1, 1, false, false, 1}, {-5, 1, false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exp);
        EXPECT_EQ(tables.GetPlayerLevelData(c.exp).has_value(), c.hasRow);
        EXPECT_EQ(tables.GetLevel(c.exp), c.level);
        EXPECT_EQ(tables.IsPlayerMaxLevel(c.exp), c.isMax);
        EXPECT_EQ(tables.GetPlayerLastLevel(c.exp), c.lastLevel);
        auto last = tables.GetPlayerLastLevelData(c.exp);
        // Unlike the plain band lookup, this one has a row for experience outside the bands too,
        // as long as the table is not empty.
        ASSERT_TRUE(last);
        EXPECT_EQ(last->Level, c.lastLevel);
    }
    EXPECT_EQ(tables.GetPlayerLevelData(10)->MinExp, 11);
    EXPECT_EQ(tables.GetPlayerLevelData(10)->MaxExp, 30);
}

TEST(TableData, EmptyTablesFallBack) {
    TableData tables;
    EXPECT_FALSE(tables.GetPlayerLevelData(0));
    EXPECT_EQ(tables.GetLevel(0), 1);
    EXPECT_TRUE(tables.IsPlayerMaxLevel(0)); // level 1 is the top of an empty table
    // The level number falls back to 1 but the row does not, so a caller must test the optional
    // even when it has a level.
    EXPECT_EQ(tables.GetPlayerLastLevel(100), 1);
    EXPECT_FALSE(tables.GetPlayerLastLevelData(100));
    EXPECT_EQ(tables.GetCrewMaxCount(CrewType::Axe, 5, 3), 3);
}

TEST(TableData, CrewPlacesOfACraftedTableSaturateInsteadOfOverflowing) {
    TableData tables;
    tables.AddCrewUpgradeRows(
        CSVReader::ParseData("CrewType,Level,PriceType,Price,AbilityTypeA,AbilityA,AbilityTypeB,AbilityB,"
                             "AbilityTypeC,AbilityC\r\n"
                             "Axe,1,Gold,1,Hp,1,Damage,1,Summon,2147483647\r\n"
                             "Axe,2,Gold,1,Hp,1,Damage,1,Summon,2147483647\r\n"
                             "Spear,1,Gold,1,Hp,1,Damage,1,Summon,-2147483648\r\n"
                             "Spear,2,Gold,1,Hp,1,Damage,1,Summon,-2147483648\r\n"),
        "crafted.csv");
    // The true sum, 2147483652, does not fit an int, so the result stops at the largest one. With
    // level 2 a second huge row is added and the result must stay there rather than wrap.
    EXPECT_EQ(tables.GetCrewMaxCount(CrewType::Axe, 1, 5), 2147483647) << "5 + 2147483647";
    EXPECT_EQ(tables.GetCrewMaxCount(CrewType::Axe, 2, 5), 2147483647);
    // The lower end is held the same way. The smallest int is written as a subtraction because the
    // literal 2147483648 does not itself fit an int.
    EXPECT_EQ(tables.GetCrewMaxCount(CrewType::Spear, 2, -5), -2147483647 - 1);
}

TEST(TableData, MalformedRowsAreLoggedWithPlaceAndSkipped) {
    TableData tables;
    LogCapture log;
    tables.Load(kMalformed);

    const std::string player = kMalformed + "/Table/Table_Forge_Player.csv";
    const std::string crew = kMalformed + "/Table/Table_Forge_Crew.csv";
    const std::string expected[] = {
        player + " line 3, column \"UpgradeType\"", player + " line 4, column \"Price\"",
        player + " line 5, column \"NeedExp\"",     player + " line 5, column \"NeedLevel\"",
        player + " line 6, column \"Price\"",       player + " line 8, column \"PriceType\"",
        crew + " line 2, column \"AbilityC\"",      crew + " line 3, column \"AbilityA\"",
        "no file Table/Table_Player_Level",
    };
    for (const auto& e : expected) EXPECT_TRUE(log.Contains(e)) << e;
    EXPECT_TRUE(log.Contains("\"hp\" is not a PlayerUpgradeType"));
    EXPECT_TRUE(log.Contains("\"abc\""));
    EXPECT_FALSE(log.Contains(player + " line 7"));

    // The good rows load: level 1, and level 5 whose quoted "40" and 10.0 read as integers.
    const auto& hp = tables.PlayerUpgradeDatas.at(PlayerUpgradeType::Hp);
    ASSERT_EQ(hp.size(), 2u);
    EXPECT_EQ(hp[0].Level, 1);
    EXPECT_EQ(hp[1].Level, 5);
    EXPECT_EQ(hp[1].Price, 40);
    EXPECT_EQ(hp[1].Exp, 10);
    // Rejected rows leave no empty entry behind, so the map has no key at all for a crew type
    // whose rows were skipped.
    EXPECT_TRUE(tables.CrewUpgradeDatas.empty());
    EXPECT_TRUE(tables.playerLevelDatas.empty());
}

TEST(TableData, RowHandlersCountSkippedRows) {
    TableData tables;
    LogCapture log;
    // An absent file is passed as nullopt and counts as zero skipped rows, since there were no
    // rows to skip.
    EXPECT_EQ(tables.AddPlayerLevelRows(std::nullopt, "absent.csv"), 0);
    EXPECT_EQ(tables.AddPlayerLevelRows(CSVReader::ParseData("Level,MinExp,MaxExp\n1,1,10\nx,11,20\n2,11\n"), "t.csv"), 2);
    ASSERT_EQ(tables.playerLevelDatas.size(), 1u);
    EXPECT_TRUE(log.Contains("t.csv line 3, column \"Level\""));
    EXPECT_TRUE(log.Contains("t.csv line 4, column \"MaxExp\": missing"));
    // Loading again replaces the tables rather than appending.
    tables.Load(kFixtures);
    EXPECT_EQ(tables.playerLevelDatas.size(), 2u);
}

// ---- the shipped tables ----

class ShippedTables : public testing::Test {
protected:
    // Runs once, before the first test of the suite. The capture ends with this function, so the
    // number of lines is kept for LoadCleanly to check later.
    static void SetUpTestSuite() {
        LogCapture log;
        tables_ = new TableData();
        tables_->Load(CHIEFDOM_ASSET_DIR);
        logLines_ = log.lines().size();
    }
    static void TearDownTestSuite() {
        delete tables_;
        tables_ = nullptr;
    }
    static TableData* tables_;
    static size_t logLines_;
};
TableData* ShippedTables::tables_ = nullptr;
size_t ShippedTables::logLines_ = 0;

// None is left out because it has no rows. The order matters in the forge run below, where the
// earlier type wins when prices are equal.
constexpr PlayerUpgradeType kAbilities[] = {PlayerUpgradeType::Speed, PlayerUpgradeType::Hp,
                                            PlayerUpgradeType::Damage, PlayerUpgradeType::Carry};
constexpr CrewType kCrews[] = {CrewType::Axe, CrewType::Spear, CrewType::Ride};

TEST_F(ShippedTables, LoadCleanly) {
    EXPECT_EQ(logLines_, 0u);
    // Together with the at() calls of the later tests, which throw on a missing key, the exact
    // size means there are no types beyond those listed above.
    EXPECT_EQ(tables_->PlayerUpgradeDatas.size(), 4u);
    EXPECT_EQ(tables_->CrewUpgradeDatas.size(), 3u);
}

TEST_F(ShippedTables, ChiefUpgradesRunTwentyLevelsWithRisingPrices) {
    // The row count can stand for the top level because the band test requires levels to run 1, 2,
    // 3 and so on without gaps.
    const int topLevel = static_cast<int>(tables_->playerLevelDatas.size());
    for (auto type : kAbilities) {
        SCOPED_TRACE(EnumName(type));
        const auto& rows = tables_->PlayerUpgradeDatas.at(type);
        ASSERT_EQ(rows.size(), 20u);
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].Level, static_cast<int>(i) + 1);
            EXPECT_EQ(rows[i].PriceType, PriceType::Gold);
            EXPECT_GE(rows[i].NeedLevel, 1);
            EXPECT_LE(rows[i].NeedLevel, topLevel);
            // The first row has no predecessor to compare with. It is also the level a chief
            // starts on, so its Exp is not required to be positive.
            if (i == 0) continue;
            EXPECT_GT(rows[i].Price, rows[i - 1].Price) << "level " << rows[i].Level;
            EXPECT_GT(rows[i].Ability, rows[i - 1].Ability);
            EXPECT_GT(rows[i].Exp, 0);
            EXPECT_GE(rows[i].NeedLevel, rows[i - 1].NeedLevel);
        }
        EXPECT_EQ(tables_->GetPlayerUpgradeData(type, 99)->Level, 20);
        EXPECT_TRUE(tables_->IsMaxLevel(type, 20));
        EXPECT_FALSE(tables_->IsMaxLevel(type, 19));
    }
    EXPECT_GE(tables_->GetPlayerUpgradeData(PlayerUpgradeType::Carry, 1)->Ability, 1.0f);
}

TEST_F(ShippedTables, CrewUpgradesRunTenLevels) {
    for (auto type : kCrews) {
        SCOPED_TRACE(EnumName(type));
        const auto& rows = tables_->CrewUpgradeDatas.at(type);
        ASSERT_EQ(rows.size(), 10u);
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].Level, static_cast<int>(i) + 1);
            EXPECT_TRUE(rows[i].PriceType == PriceType::Gold || rows[i].PriceType == PriceType::Teeth);
            EXPECT_EQ(rows[i].AbilityTypeA, CrewAbilityType::Damage);
            EXPECT_EQ(rows[i].AbilityTypeB, CrewAbilityType::Hp);
            // AbilityC need not rise like the other two, because it is what a level adds to the
            // crew count; it just must not lower it.
            EXPECT_GE(rows[i].AbilityC, 0.0f);
            if (i == 0) continue;
            EXPECT_GT(rows[i].Price, rows[i - 1].Price);
            EXPECT_GT(rows[i].AbilityA, rows[i - 1].AbilityA);
            EXPECT_GT(rows[i].AbilityB, rows[i - 1].AbilityB);
        }
        EXPECT_TRUE(tables_->IsCrewMaxLevel(type, 10));
        EXPECT_FALSE(tables_->IsCrewMaxLevel(type, 9));
        // With each level truncated on its own, the count grows only if some level from 2 to 10
        // adds at least one whole place.
        EXPECT_GT(tables_->GetCrewMaxCount(type, 10, 3), tables_->GetCrewMaxCount(type, 1, 3));
    }
}

TEST_F(ShippedTables, ThirtyContiguousLevelBands) {
    const auto& bands = tables_->playerLevelDatas;
    ASSERT_EQ(bands.size(), 30u);
    // Experience 0 is looked up as 1, so the first band must start at 1 for a new chief to have a
    // row.
    EXPECT_EQ(bands[0].MinExp, 1);
    for (size_t i = 0; i < bands.size(); ++i) {
        EXPECT_EQ(bands[i].Level, static_cast<int>(i) + 1);
        EXPECT_LE(bands[i].MinExp, bands[i].MaxExp);
        if (i > 0) {
            // A gap would leave some experience without a band, and GetLevel would then drop to 1
            // in the middle of the progression.
            EXPECT_EQ(bands[i].MinExp, bands[i - 1].MaxExp + 1) << "level " << bands[i].Level;
        }
    }
    EXPECT_EQ(tables_->GetLevel(0), 1);
}

// Buying under the level gates, cheapest first, reaches every top level without stalling; no purchase
// skips a whole band, and the experience never runs past the table.
TEST_F(ShippedTables, ForgeProgressionNeverStalls) {
    const auto& bands = tables_->playerLevelDatas;
    for (auto type : kAbilities) {
        for (const auto& row : tables_->PlayerUpgradeDatas.at(type)) {
            // Level 1 is where the run starts and is never bought.
            if (row.Level == 1) continue;
            for (const auto& band : bands) {
                if (band.Level < row.NeedLevel) continue;
                // A band of 11-30 is 20 wide. Because the next band is checked too, a purchase
                // made on the last value of one band gets at most to the last value of the next,
                // and so cannot jump over it. Bands below NeedLevel are skipped, as the row cannot
                // be bought there.
                EXPECT_LE(row.Exp, band.MaxExp - band.MinExp + 1)
                    << EnumName(type) << " level " << row.Level << " vs band " << band.Level;
            }
        }
    }

    std::map<PlayerUpgradeType, int> level;
    for (auto type : kAbilities) level[type] = 1;
    int exp = 0;
    // A pass buys the cheapest upgrade that is open and raises one type by one level, so the loop
    // ends after at most 4 x 19 = 76 purchases.
    for (;;) {
        const PlayerUpgradeData* best = nullptr;
        for (auto type : kAbilities) {
            // Needed for the loop to end: past the top level the lookup would keep returning the
            // last row, which could then be bought again and again.
            if (tables_->IsMaxLevel(type, level[type])) continue;
            auto next = tables_->GetPlayerUpgradeData(type, level[type] + 1);
            const auto& rows = tables_->PlayerUpgradeDatas.at(type);
            // next lasts for this iteration only, while best is used after the inner loop, so it
            // must point at the row inside the table. The search finds a match because next came
            // from these same rows.
            const auto* row = &*std::find_if(rows.begin(), rows.end(),
                                             [&](const auto& r) { return r.Level == next->Level; });
            if (tables_->GetLevel(exp) < row->NeedLevel) continue;
            if (!best || row->Price < best->Price) best = row;
        }
        // Nothing left to buy means either that the types are at their top or that the remaining
        // ones are locked by level. The check for level 20 after the loop tells the two apart.
        if (!best) break;
        const int before = tables_->GetLevel(exp);
        exp += best->Exp;
        // Past the last band GetLevel would return 1 and lock the gates again, so the run stops
        // here with the experience that caused it.
        ASSERT_TRUE(tables_->GetPlayerLevelData(exp)) << "experience " << exp << " runs past the table";
        EXPECT_LE(tables_->GetLevel(exp), before + 1);
        ++level[best->PlayerUpgradeType];
    }
    for (auto type : kAbilities) EXPECT_EQ(level[type], 20) << EnumName(type);
    EXPECT_TRUE(tables_->IsPlayerMaxLevel(exp));
}

} // namespace
} // namespace chiefdom
