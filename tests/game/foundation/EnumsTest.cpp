/*
 * Pins the names and numbers of the game's enumerations, which are looked up through a table of
 * entries for each type. A template walks such a table in order and sends every entry through name
 * and number lookups in both directions. The other tests pin how strict parsing is, which numbers
 * must not move and what a number without a member gives. The tests share no state and can run in
 * any order. An enumeration gets the table checks through its CHECK_ENUM line, so a new one needs
 * a line of its own.
 */
#include "game/foundation/Enums.h"

#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <set>
#include <string>

namespace chiefdom {
namespace {

// Every enumeration: names and numbers unique, each name parses back to its member, and members are
// listed in declaration (ascending) order.
template <class E>
void ExpectWellFormed(const char* enumName) {
    SCOPED_TRACE(enumName);
    std::set<std::string_view> names;
    std::set<std::int32_t> numbers;
    // Starting from the smallest number lets the first entry be negative, as with EffectType::None
    // at -1.
    std::int32_t previous = INT32_MIN;
    for (const auto& e : EnumTraits<E>::entries) {
        const auto n = static_cast<std::int32_t>(e.value);
        // Inserting into a set reports false in second when the value is already there, so a
        // repeated name fails here and two names for one number fail on the next line.
        EXPECT_TRUE(names.insert(e.name).second) << e.name;
        EXPECT_TRUE(numbers.insert(n).second) << n;
        EXPECT_GT(n, previous) << e.name;
        previous = n;
        EXPECT_EQ(EnumFromName<E>(e.name), e.value);
        // The number written as text must parse too, including a negative one: -1 goes through as
        // "-1".
        EXPECT_EQ(EnumParse<E>(std::to_string(n)), e.value);
        EXPECT_EQ(EnumName(e.value), e.name);
    }
}

TEST(GameEnums, EveryEnumerationIsWellFormed) {
// Passes the type both as the template argument and, through #, as the text shown in a failure
// trace.
#define CHECK_ENUM(E) ExpectWellFormed<E>(#E)
    CHECK_ENUM(CharacterState);
    CHECK_ENUM(AnimalState);
    CHECK_ENUM(DinoState);
    CHECK_ENUM(PriceType);
    CHECK_ENUM(ItemType);
    CHECK_ENUM(CrewType);
    CHECK_ENUM(PlayerUpgradeType);
    CHECK_ENUM(CrewAbilityType);
    CHECK_ENUM(BuildType);
    CHECK_ENUM(TutorialType);
    CHECK_ENUM(TribeDestroyType);
    CHECK_ENUM(ConquestType);
    CHECK_ENUM(EnemyType);
    CHECK_ENUM(WeaponType);
    CHECK_ENUM(AnimalType);
    CHECK_ENUM(DinoType);
    CHECK_ENUM(AttackType);
    CHECK_ENUM(CameraType);
    CHECK_ENUM(EffectType);
    CHECK_ENUM(NotiType);
    CHECK_ENUM(LoadingType);
    CHECK_ENUM(AdsType);
    CHECK_ENUM(ABMode);
#undef CHECK_ENUM
}

TEST(GameEnums, ParseIsExactAndCaseSensitive) {
    EXPECT_EQ(EnumParse<PlayerUpgradeType>("Hp"), PlayerUpgradeType::Hp);
    EXPECT_EQ(static_cast<int>(*EnumParse<PlayerUpgradeType>("Hp")), 2);
    EXPECT_EQ(EnumParse<CrewType>("Ride"), CrewType::Ride);
    EXPECT_EQ(static_cast<int>(*EnumParse<CrewType>("Ride")), 3);
    EXPECT_EQ(EnumParse<PriceType>("Teeth"), PriceType::Teeth);
    EXPECT_EQ(EnumParse<CrewAbilityType>("Summon"), CrewAbilityType::Summon);
    // Nothing is trimmed or folded: a space on either side, other case, a trailing comma or an
    // empty text gives no value.
    for (const char* bad : {"hp", "HP", " Hp", "Hp ", "", "ride", "Speed,", "None "})
        EXPECT_FALSE(EnumParse<PlayerUpgradeType>(bad).has_value()) << '"' << bad << '"';
}

TEST(GameEnums, ParseAcceptsDecimalNumbers) {
    EXPECT_EQ(EnumParse<PlayerUpgradeType>("2"), PlayerUpgradeType::Hp);
    EXPECT_EQ(EnumParse<CrewType>("+3"), CrewType::Ride);
    EXPECT_EQ(EnumParse<EffectType>("-1"), EffectType::None);
    // The whole text must be a whole decimal number. "2a" is not read as 2, and a sign without
    // digits is refused, although a plus sign before digits is accepted above.
    for (const char* bad : {"2.0", "0x2", "2a", "-", "+"})
        EXPECT_FALSE(EnumParse<CrewType>(bad).has_value()) << bad;
}

// Numbers are stored in save records; these are the ones most easily shifted by an edit.
TEST(GameEnums, StoredNumbersAreFixed) {
    // Plain ints let one table hold members of many enumerations. Equal names do not mean equal
    // numbers: Teeth is 5 as a PriceType but 4 as an ItemType, so a number cannot be carried from
    // one to the other.
    struct Case {
        int actual;
        int expected;
    };
    const Case cases[] = {
        {static_cast<int>(CharacterState::ChDead), 15}, {static_cast<int>(CharacterState::RideStun), 14},
        {static_cast<int>(DinoState::Eat), 6},          {static_cast<int>(PriceType::Gem), 3},
        {static_cast<int>(PriceType::Meat), 4},         {static_cast<int>(PriceType::Teeth), 5},
        {static_cast<int>(ItemType::Teeth), 4},         {static_cast<int>(CrewType::Fire), 4},
        {static_cast<int>(CrewType::Max), 5},           {static_cast<int>(PlayerUpgradeType::Carry), 4},
        {static_cast<int>(BuildType::SpearHouse), 4},   {static_cast<int>(BuildType::FireHouse), 6},
        {static_cast<int>(EnemyType::Head), 3},         {static_cast<int>(EnemyType::Ride), 4},
        {static_cast<int>(WeaponType::Fire), 5},        {static_cast<int>(DinoType::Stego), 6},
        {static_cast<int>(AttackType::Eat), 4},         {static_cast<int>(CameraType::BuildUnLock), 6},
        {static_cast<int>(ConquestType::NewCh), 2},     {static_cast<int>(TribeDestroyType::Main), 1},
        {static_cast<int>(NotiType::NotEnoughGold), 7}, {static_cast<int>(NotiType::Desc), 10},
        {static_cast<int>(LoadingType::Loading), 1},    {static_cast<int>(AdsType::Revival), 2},
        {static_cast<int>(ABMode::D), 4},
    };
    // The rows carry no names, so the index in the message is what leads back to the failing one.
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].actual, cases[i].expected) << "case " << i;
}

TEST(GameEnums, EffectNoneIsMinusOneSoZeroMeansDeath) {
    EXPECT_EQ(static_cast<int>(EffectType::None), -1);
    // Value initialisation gives 0, which is Death here and not None. A field that should mean no
    // effect has to be set to None explicitly.
    EXPECT_EQ(EffectType{}, EffectType::Death);
}

TEST(GameEnums, UnassignedNotiNumbersHaveNoName) {
    // The numbers 3 to 6 form a gap below NotEnoughGold at 7. Looking up such a number gives an
    // empty name, so callers can tell it from a member.
    for (int n = 3; n <= 6; ++n) EXPECT_EQ(EnumName(static_cast<NotiType>(n)), "") << n;
    EXPECT_EQ(EnumName(NotiType::CarryFull), "CarryFull");
}

} // namespace
} // namespace chiefdom
