#pragma once
// One floating healing number: the player-side or the enemy-side label, with the same three clips as
// the damage numbers.
#include "engine/anim/AnimationClip.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <functional>
#include <string>

namespace chiefdom {

class Text;

class UIRecoveryInfo : public Component, public AnimatedAlphaTarget {
public:
    Ref<Text> text_Player;
    Ref<Text> text_Enemy;

    void SetRecovery(bool player, const std::string& dmg, int dir, std::function<void()> finish);

    void SetAnimatedAlpha(float alpha) override;

    template <class V>
    void Reflect(V& v) {
        v("text_Player", text_Player);
        v("text_Enemy", text_Enemy);
    }
};

} // namespace chiefdom
