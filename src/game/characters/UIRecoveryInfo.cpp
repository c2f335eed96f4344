/*
 * Shows a healing number on the label of the chosen side and hides the other, leaving text reset,
 * clip, delayed callback and fading to the helpers shared with UIDamageInfo, so changes to those
 * affect both kinds.
 */
#include "game/characters/UIRecoveryInfo.h"

#include "engine/assets/Serialize.h"
#include "engine/ui/Text.h"
#include "game/characters/UIDamageInfo.h"

#include <utility>

namespace chiefdom {

CHIEFDOM_COMPONENT(UIRecoveryInfo);

void UIRecoveryInfo::SetRecovery(bool player, const std::string& dmg, int dir, std::function<void()> finish) {
    Text* mine = player ? text_Player.get() : text_Enemy.get();
    Text* other = player ? text_Enemy.get() : text_Player.get();
    ShowFloatingNumberLabels(mine, other, dmg);
    PlayFloatingNumber(*this, dir, std::move(finish));
}

void UIRecoveryInfo::SetAnimatedAlpha(float alpha) {
    SetFloatingNumberAlpha(text_Player.get(), alpha);
    SetFloatingNumberAlpha(text_Enemy.get(), alpha);
}

} // namespace chiefdom
