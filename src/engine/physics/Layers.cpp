/*
 * Keeps one process-wide table of 32 layer names and translates between names, numbers and bit
 * masks. Lookups scan the table current at the time, so renaming a layer changes later results but
 * not masks already built. Nothing here locks the table, so renaming must not overlap other use on
 * another thread.
 */
#include "engine/physics/Layers.h"

#include <array>

namespace chiefdom {

namespace {

std::array<std::string, Layers::Count> DefaultNames() {
    std::array<std::string, Layers::Count> n;
    n[Layers::Default] = "Default";
    n[Layers::TransparentFX] = "TransparentFX";
    n[Layers::IgnoreRaycast] = "Ignore Raycast";
    n[Layers::Water] = "Water";
    n[Layers::UI] = "UI";
    n[Layers::Ground] = "Ground";
    n[Layers::Obstacle] = "Obstacle";
    n[Layers::Player] = "Player";
    n[Layers::Crew] = "Crew";
    n[Layers::Enemy] = "Enemy";
    n[Layers::Animal] = "Animal";
    n[Layers::Dino] = "Dino";
    n[Layers::Item] = "Item";
    n[Layers::Projectile] = "Projectile";
    n[Layers::Trigger] = "Trigger";
    n[Layers::EnemyRange] = "EnemyRange";
    return n;
}

// Filled on first use, so it is ready even for calls made during static initialisation.
std::array<std::string, Layers::Count>& Names() {
    static std::array<std::string, Layers::Count> names = DefaultNames();
    return names;
}

} // namespace

int LayerMask::NameToLayer(std::string_view name) {
    // Without this check an empty name would match the first unnamed layer.
    if (name.empty()) return -1;
    const auto& names = Names();
    // If two layers share a name, the lower number wins.
    for (int i = 0; i < Layers::Count; ++i)
        if (names[static_cast<size_t>(i)] == name) return i;
    return -1;
}

std::string LayerMask::LayerToName(int layer) {
    if (layer < 0 || layer >= Layers::Count) return {};
    return Names()[static_cast<size_t>(layer)];
}

int LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    int mask = 0;
    for (std::string_view n : names) {
        int layer = NameToLayer(n);
        // "Ground" and "Obstacle" give 256 | 512 = 768.
        if (layer >= 0) mask |= 1 << layer;
    }
    return mask;
}

bool LayerMask::SetLayerName(int layer, std::string_view name) {
    if (layer < 0 || layer >= Layers::Count) return false;
    Names()[static_cast<size_t>(layer)] = std::string(name);
    return true;
}

void LayerMask::ResetLayerNames() { Names() = DefaultNames(); }

} // namespace chiefdom
