#pragma once
// Object layers (GameObject::layer, 0..31) by name, and masks of them for queries.
//
// The default table:
//   0 "Default", 1 "TransparentFX", 2 "Ignore Raycast" (left out of the default raycast mask),
//   4 "Water", 5 "UI", and the game's layers:
//   8  "Ground"     the terrain and floors that projectiles land on
//   9  "Obstacle"   solid props, walls and barriers (navigation bakes these as obstacles)
//   10 "Player"     the chief
//   11 "Crew"       crew members
//   12 "Enemy"      enemy warriors
//   13 "Animal"     animals
//   14 "Dino"       dinosaurs
//   15 "Item"       loot lying on the ground
//   16 "Projectile" thrown weapons
//   17 "Trigger"    trigger volumes (site ranges, portals, the chief's attack range)
//   18 "EnemyRange" the attack ranges of animals, dinosaurs and enemy warriors
// Free numbers can be named at run time with LayerMask::SetLayerName.
//
// The default layer matrix (Physics::ResetLayerCollisionMatrix) lets every pair of layers meet but one
// row: an "EnemyRange" volume meets only the "Player" and "Crew" layers. Those ranges only ever keep the
// chief and crew members, and in a crowd each one overlaps every creature near it.
#include <initializer_list>
#include <string>
#include <string_view>

namespace chiefdom {

namespace Layers {
inline constexpr int Default = 0;
inline constexpr int TransparentFX = 1;
inline constexpr int IgnoreRaycast = 2;
inline constexpr int Water = 4;
inline constexpr int UI = 5;
inline constexpr int Ground = 8;
inline constexpr int Obstacle = 9;
inline constexpr int Player = 10;
inline constexpr int Crew = 11;
inline constexpr int Enemy = 12;
inline constexpr int Animal = 13;
inline constexpr int Dino = 14;
inline constexpr int Item = 15;
inline constexpr int Projectile = 16;
inline constexpr int Trigger = 17;
inline constexpr int EnemyRange = 18;
inline constexpr int Count = 32;
// The layers an "EnemyRange" volume meets in the default matrix.
inline constexpr int EnemyRangeMeets = (1 << Player) | (1 << Crew);
} // namespace Layers

// A set of layers as bits (bit n = layer n); converts to and from int as the engine's masks do.
struct LayerMask {
    int value = 0;

    constexpr LayerMask() = default;
    constexpr LayerMask(int v) : value(v) {}
    constexpr operator int() const { return value; }
    constexpr bool Contains(int layer) const {
        return layer >= 0 && layer < Layers::Count && (value & (1 << layer)) != 0;
    }

    static constexpr int Everything = ~0;
    static constexpr int Nothing = 0;
    // What Raycast and the overlap queries look at unless told otherwise: all but "Ignore Raycast".
    static constexpr int DefaultRaycastLayers = ~(1 << Layers::IgnoreRaycast);

    // The layer number of a name, or -1 for a name no layer has.
    static int NameToLayer(std::string_view name);
    // The name of a layer, or "" for an unnamed or out-of-range layer.
    static std::string LayerToName(int layer);
    // The mask of the named layers; unknown names add nothing.
    static int GetMask(std::initializer_list<std::string_view> names);
    template <class... Names>
    static int GetMask(const Names&... names) {
        return GetMask({std::string_view(names)...});
    }
    // Names (or with "" unnames) a layer; false for a layer outside 0..31.
    static bool SetLayerName(int layer, std::string_view name);
    // Back to the default table.
    static void ResetLayerNames();
};

} // namespace chiefdom
