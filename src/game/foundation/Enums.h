/*
 * Gives each enumeration explicit 32-bit numbers and follows it with an EnumTraits specialisation
 * whose table pairs every enumerator with its name as text. The two lists are kept by hand: a new
 * member needs a line in both, and nothing here checks that they agree. Lists that look alike are
 * numbered independently, so convert between them case by case and not with a cast. Several have
 * no None, and there a zero-initialised value already means a real choice.
 */
#pragma once
// The game's shared enumerations. Numbers are stored in save records and names are parsed from the
// upgrade tables, so neither may change; members no behaviour uses stay so that numbers do not shift.
#include "engine/core/Enum.h"

#include <cstdint>

namespace chiefdom {

// Animation and behaviour state of the chief, crew members and enemy warriors.
enum class CharacterState : std::int32_t {
    Idle = 0,
    MoveRun = 1,
    MoveWalk = 2,
    Die = 3,
    AttackMelee = 4,
    AttackThrow = 5,
    Revival = 6,
    Victory = 7,
    // The riding states are a separate block without a run or a throw, and their distance from the
    // states on foot varies: Idle 0 and RideIdle 8 differ by 8, MoveWalk 2 and RideMoveWalk 9 by
    // 7. Map them by name, not by adding a constant.
    RideIdle = 8,
    RideMoveWalk = 9,
    RideAttack = 10,
    RideDie = 11,
    RideVictory = 12,
    Stun = 13,
    RideStun = 14,
    // A separate value from Die and RideDie, so a check for death that compares with Die alone
    // does not match it.
    ChDead = 15,
};
template <>
struct EnumTraits<CharacterState> {
    static constexpr EnumEntry<CharacterState> entries[] = {
        {CharacterState::Idle, "Idle"}, {CharacterState::MoveRun, "MoveRun"},
        {CharacterState::MoveWalk, "MoveWalk"}, {CharacterState::Die, "Die"},
        {CharacterState::AttackMelee, "AttackMelee"}, {CharacterState::AttackThrow, "AttackThrow"},
        {CharacterState::Revival, "Revival"}, {CharacterState::Victory, "Victory"},
        {CharacterState::RideIdle, "RideIdle"}, {CharacterState::RideMoveWalk, "RideMoveWalk"},
        {CharacterState::RideAttack, "RideAttack"}, {CharacterState::RideDie, "RideDie"},
        {CharacterState::RideVictory, "RideVictory"}, {CharacterState::Stun, "Stun"},
        {CharacterState::RideStun, "RideStun"}, {CharacterState::ChDead, "ChDead"},
    };
};

// The first four numbers match CharacterState and Attack shares 4 with AttackMelee, but DinoState
// departs from both: 2 is Walk here and Die there.
enum class AnimalState : std::int32_t {
    Idle = 0,
    Run = 1,
    Walk = 2,
    Die = 3,
    Attack = 4,
};
template <>
struct EnumTraits<AnimalState> {
    static constexpr EnumEntry<AnimalState> entries[] = {
        {AnimalState::Idle, "Idle"}, {AnimalState::Run, "Run"}, {AnimalState::Walk, "Walk"},
        {AnimalState::Die, "Die"}, {AnimalState::Attack, "Attack"},
    };
};

// There is no Run, so Walk and Die sit one lower than in AnimalState, while Attack is 3 instead of
// 4.
enum class DinoState : std::int32_t {
    Idle = 0,
    Walk = 1,
    Die = 2,
    Attack = 3,
    Dash = 4,
    Skill = 5,
    Eat = 6,
};
template <>
struct EnumTraits<DinoState> {
    static constexpr EnumEntry<DinoState> entries[] = {
        {DinoState::Idle, "Idle"}, {DinoState::Walk, "Walk"}, {DinoState::Die, "Die"},
        {DinoState::Attack, "Attack"}, {DinoState::Dash, "Dash"}, {DinoState::Skill, "Skill"},
        {DinoState::Eat, "Eat"},
    };
};

// What a building site or an upgrade is paid in.
enum class PriceType : std::int32_t {
    None = 0,
    Gold = 1,
    Ads = 2,
    Gem = 3,
    Meat = 4,
    Teeth = 5,
};
template <>
struct EnumTraits<PriceType> {
    static constexpr EnumEntry<PriceType> entries[] = {
        {PriceType::None, "None"}, {PriceType::Gold, "Gold"}, {PriceType::Ads, "Ads"},
        {PriceType::Gem, "Gem"}, {PriceType::Meat, "Meat"}, {PriceType::Teeth, "Teeth"},
    };
};

// Loot kinds.
enum class ItemType : std::int32_t {
    None = 0,
    Gold = 1,
    Gem = 2,
    Meat = 3,
    Teeth = 4,
};
template <>
struct EnumTraits<ItemType> {
    static constexpr EnumEntry<ItemType> entries[] = {
        {ItemType::None, "None"}, {ItemType::Gold, "Gold"}, {ItemType::Gem, "Gem"}, {ItemType::Meat, "Meat"},
        {ItemType::Teeth, "Teeth"},
    };
};

enum class CrewType : std::int32_t {
    None = 0,
    Axe = 1,
    Spear = 2,
    Ride = 3,
    Fire = 4,
    // One past the last real type, not a type itself: a loop from Axe while below Max visits 1 to
    // 4, and an array of Max elements has a slot for None too. A type added after Fire takes 5 and
    // moves Max to 6.
    Max = 5,
};
template <>
struct EnumTraits<CrewType> {
    static constexpr EnumEntry<CrewType> entries[] = {
        {CrewType::None, "None"}, {CrewType::Axe, "Axe"}, {CrewType::Spear, "Spear"},
        {CrewType::Ride, "Ride"}, {CrewType::Fire, "Fire"}, {CrewType::Max, "Max"},
    };
};

// The chief's four forge abilities.
enum class PlayerUpgradeType : std::int32_t {
    None = 0,
    Speed = 1,
    Hp = 2,
    Damage = 3,
    Carry = 4,
    // An end marker as in CrewType: the four abilities are 1 to 4, and Max is the bound to stay
    // below.
    Max = 5,
};
template <>
struct EnumTraits<PlayerUpgradeType> {
    static constexpr EnumEntry<PlayerUpgradeType> entries[] = {
        {PlayerUpgradeType::None, "None"}, {PlayerUpgradeType::Speed, "Speed"}, {PlayerUpgradeType::Hp, "Hp"},
        {PlayerUpgradeType::Damage, "Damage"}, {PlayerUpgradeType::Carry, "Carry"},
        {PlayerUpgradeType::Max, "Max"},
    };
};

// Ability columns of the crew upgrade table.
enum class CrewAbilityType : std::int32_t {
    None = 0,
    Damage = 1,
    Hp = 2,
    Summon = 3,
};
template <>
struct EnumTraits<CrewAbilityType> {
    static constexpr EnumEntry<CrewAbilityType> entries[] = {
        {CrewAbilityType::None, "None"}, {CrewAbilityType::Damage, "Damage"}, {CrewAbilityType::Hp, "Hp"},
        {CrewAbilityType::Summon, "Summon"},
    };
};

// The crew houses follow CrewType at a distance of two: Axe 1 and AxeHouse 3, up to Fire 4 and
// FireHouse 6. Keep that in mind when adding to either list, as the match holds only while both
// grow in the same order.
enum class BuildType : std::int32_t {
    None = 0,
    House = 1,
    Forge = 2,
    AxeHouse = 3,
    SpearHouse = 4,
    RideHouse = 5,
    FireHouse = 6,
};
template <>
struct EnumTraits<BuildType> {
    static constexpr EnumEntry<BuildType> entries[] = {
        {BuildType::None, "None"}, {BuildType::House, "House"}, {BuildType::Forge, "Forge"},
        {BuildType::AxeHouse, "AxeHouse"}, {BuildType::SpearHouse, "SpearHouse"},
        {BuildType::RideHouse, "RideHouse"}, {BuildType::FireHouse, "FireHouse"},
    };
};

// None stands for no tutorial running; UITutorial treats every other value as a running one, so a
// new type also gets its background and keeps its banner up.
enum class TutorialType : std::int32_t {
    None = 0,
    Main = 1,
};
template <>
struct EnumTraits<TutorialType> {
    static constexpr EnumEntry<TutorialType> entries[] = {
        {TutorialType::None, "None"}, {TutorialType::Main, "Main"},
    };
};

// Which tribes of an area must be wiped out before the area opens.
enum class TribeDestroyType : std::int32_t {
    All = 0,
    Main = 1,
};
template <>
struct EnumTraits<TribeDestroyType> {
    static constexpr EnumEntry<TribeDestroyType> entries[] = {
        {TribeDestroyType::All, "All"}, {TribeDestroyType::Main, "Main"},
    };
};

// Has no None: a zero-initialised value reads as AllKill.
enum class ConquestType : std::int32_t {
    AllKill = 0,
    UnLockArea = 1,
    NewCh = 2,
};
template <>
struct EnumTraits<ConquestType> {
    static constexpr EnumEntry<ConquestType> entries[] = {
        {ConquestType::AllKill, "AllKill"}, {ConquestType::UnLockArea, "UnLockArea"},
        {ConquestType::NewCh, "NewCh"},
    };
};

// Axe and Spear share their numbers with CrewType, but Head takes 3 and moves Ride to 4. Casting a
// crew member's Ride would give Head.
enum class EnemyType : std::int32_t {
    None = 0,
    Axe = 1,
    Spear = 2,
    Head = 3,
    Ride = 4,
};
template <>
struct EnumTraits<EnemyType> {
    static constexpr EnumEntry<EnemyType> entries[] = {
        {EnemyType::None, "None"}, {EnemyType::Axe, "Axe"}, {EnemyType::Spear, "Spear"},
        {EnemyType::Head, "Head"}, {EnemyType::Ride, "Ride"},
    };
};

// Only Spear has the same number as in CrewType and EnemyType; Axe is 3 here and 1 in both of
// those.
enum class WeaponType : std::int32_t {
    None = 0,
    Stone = 1,
    Spear = 2,
    Axe = 3,
    Ride = 4,
    Fire = 5,
};
template <>
struct EnumTraits<WeaponType> {
    static constexpr EnumEntry<WeaponType> entries[] = {
        {WeaponType::None, "None"}, {WeaponType::Stone, "Stone"}, {WeaponType::Spear, "Spear"},
        {WeaponType::Axe, "Axe"}, {WeaponType::Ride, "Ride"}, {WeaponType::Fire, "Fire"},
    };
};

enum class AnimalType : std::int32_t {
    None = 0,
    Pig = 1,
};
template <>
struct EnumTraits<AnimalType> {
    static constexpr EnumEntry<AnimalType> entries[] = {
        {AnimalType::None, "None"}, {AnimalType::Pig, "Pig"},
    };
};

enum class DinoType : std::int32_t {
    None = 0,
    Triceratops = 1,
    Trex = 2,
    Comp = 3,
    Brachio = 4,
    Raptor = 5,
    Stego = 6,
};
template <>
struct EnumTraits<DinoType> {
    static constexpr EnumEntry<DinoType> entries[] = {
        {DinoType::None, "None"}, {DinoType::Triceratops, "Triceratops"}, {DinoType::Trex, "Trex"},
        {DinoType::Comp, "Comp"}, {DinoType::Brachio, "Brachio"}, {DinoType::Raptor, "Raptor"},
        {DinoType::Stego, "Stego"},
    };
};

// A dinosaur's attack style.
enum class AttackType : std::int32_t {
    Range = 0,
    Target = 1,
    Dash = 2,
    Skill = 3,
    Eat = 4,
};
template <>
struct EnumTraits<AttackType> {
    static constexpr EnumEntry<AttackType> entries[] = {
        {AttackType::Range, "Range"}, {AttackType::Target, "Target"}, {AttackType::Dash, "Dash"},
        {AttackType::Skill, "Skill"}, {AttackType::Eat, "Eat"},
    };
};

// None and Stop are different values, so a comparison with None does not catch Stop.
enum class CameraType : std::int32_t {
    None = 0,
    Stop = 1,
    Move = 2,
    PlayerDie = 3,
    Battle = 4,
    AreaUnLock = 5,
    BuildUnLock = 6,
};
template <>
struct EnumTraits<CameraType> {
    static constexpr EnumEntry<CameraType> entries[] = {
        {CameraType::None, "None"}, {CameraType::Stop, "Stop"}, {CameraType::Move, "Move"},
        {CameraType::PlayerDie, "PlayerDie"}, {CameraType::Battle, "Battle"},
        {CameraType::AreaUnLock, "AreaUnLock"}, {CameraType::BuildUnLock, "BuildUnLock"},
    };
};

// Pooled effects. None is -1, so a zero-initialised effect kind means Death.
enum class EffectType : std::int32_t {
    None = -1,
    Death = 0,
    DeathEnemy = 1,
    Build = 2, // the burst over a building the moment it is finished
};
template <>
struct EnumTraits<EffectType> {
    // Because None is -1, a row's position is one more than its number: Death is row 1 with value
    // 0. Using the number itself as an index would be off by one, and negative for None.
    static constexpr EnumEntry<EffectType> entries[] = {
        {EffectType::None, "None"}, {EffectType::Death, "Death"}, {EffectType::DeathEnemy, "DeathEnemy"},
        {EffectType::Build, "Build"},
    };
};

// Notices. 3 to 6 stay unassigned so stored numbers keep their meaning.
enum class NotiType : std::int32_t {
    None = 0,
    AdsFail = 1,
    ConnectFail = 2,
    NotEnoughGold = 7,
    CarryFull = 8,
    AllKillEnemy = 9,
    Desc = 10,
};
template <>
struct EnumTraits<NotiType> {
    // Seven rows cover numbers up to 10, so position and number part after ConnectFail:
    // NotEnoughGold is row 3 with value 7. Find a row by its value, not by indexing.
    static constexpr EnumEntry<NotiType> entries[] = {
        {NotiType::None, "None"}, {NotiType::AdsFail, "AdsFail"}, {NotiType::ConnectFail, "ConnectFail"},
        {NotiType::NotEnoughGold, "NotEnoughGold"}, {NotiType::CarryFull, "CarryFull"},
        {NotiType::AllKillEnemy, "AllKillEnemy"}, {NotiType::Desc, "Desc"},
    };
};

// Has no None, so a value left at zero means InitLoading.
enum class LoadingType : std::int32_t {
    InitLoading = 0,
    Loading = 1,
};
template <>
struct EnumTraits<LoadingType> {
    static constexpr EnumEntry<LoadingType> entries[] = {
        {LoadingType::InitLoading, "InitLoading"}, {LoadingType::Loading, "Loading"},
    };
};

// The placement passed to a rewarded ad.
enum class AdsType : std::int32_t {
    None = 0,
    Inter = 1,
    Revival = 2,
};
template <>
struct EnumTraits<AdsType> {
    static constexpr EnumEntry<AdsType> entries[] = {
        {AdsType::None, "None"}, {AdsType::Inter, "Inter"}, {AdsType::Revival, "Revival"},
    };
};

// Remote A/B group.
enum class ABMode : std::int32_t {
    Default = 0,
    A = 1,
    B = 2,
    C = 3,
    D = 4,
};
template <>
struct EnumTraits<ABMode> {
    static constexpr EnumEntry<ABMode> entries[] = {
        {ABMode::Default, "Default"}, {ABMode::A, "A"}, {ABMode::B, "B"}, {ABMode::C, "C"}, {ABMode::D, "D"},
    };
};

} // namespace chiefdom
