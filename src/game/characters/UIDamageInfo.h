#pragma once
// One floating damage number. Shows the player-side or the enemy-side label and plays one of the clips
// "UI_DamageCenter", "UI_DamageRight", "UI_DamageLeft" (float up and fade) on its clip player; the
// clips' Alpha tracks fade both labels through this component.
#include "engine/anim/AnimationClip.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <functional>
#include <string>
#include <string_view>

namespace chiefdom {

class Text;

// The clip for a direction: 0 centre, 1 right, -1 left; empty for anything else.
std::string_view FloatingNumberClip(int dir);

class UIDamageInfo : public Component, public AnimatedAlphaTarget {
public:
    Ref<Text> text_DamagePlayer;
    Ref<Text> text_DamageEnemy;

    // `finish` runs once the clip has had its length (at once, next frame, for an unknown direction).
    void SetDamage(bool player, const std::string& dmg, int dir, std::function<void()> finish);

    void SetAnimatedAlpha(float alpha) override;

    template <class V>
    void Reflect(V& v) {
        v("text_DamagePlayer", text_DamagePlayer);
        v("text_DamageEnemy", text_DamageEnemy);
    }
};

// Plays the clip of `dir` on the object's clip player and runs `finish` after its length through the
// game's delays. Shared by the damage and the healing numbers.
void PlayFloatingNumber(Component& label, int dir, std::function<void()> finish);
// Both labels get the text at full alpha; only `shown` is left visible.
void ShowFloatingNumberLabels(Text* shown, Text* hidden, const std::string& text);
void SetFloatingNumberAlpha(Text* label, float alpha);

} // namespace chiefdom
