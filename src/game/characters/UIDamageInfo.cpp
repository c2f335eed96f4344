/*
 * Runs one floating number from text to fade-out: SetDamage first prepares the two labels, then
 * starts the clip and schedules the callback for its end. While the clip runs, its alpha comes
 * back through SetAnimatedAlpha and goes to both labels. The free functions hold no state, so
 * other number components can use them with their own labels.
 */
#include "game/characters/UIDamageInfo.h"

#include "engine/anim/Animation.h"
#include "engine/assets/Serialize.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Text.h"
#include "game/flow/GameManager.h"

#include <utility>

namespace chiefdom {

CHIEFDOM_COMPONENT(UIDamageInfo);

std::string_view FloatingNumberClip(int dir) {
    switch (dir) {
    case 0: return "UI_DamageCenter";
    case 1: return "UI_DamageRight";
    case -1: return "UI_DamageLeft";
    default: return {};
    }
}

void PlayFloatingNumber(Component& label, int dir, std::function<void()> finish) {
    float length = 0.0f;
    const std::string_view clip = FloatingNumberClip(dir);
    if (!clip.empty()) {
        if (Animation* player = label.GetComponent<Animation>()) {
            player->Play(clip); // logs an unknown clip itself
            if (const AnimationClipInfo* info = player->GetClip(clip)) length = info->length;
        }
    }
    // The length is still zero when the direction has no clip, the object has no Animation or the
    // clip is not found, so the callback is requested in those cases too. Without a GameManager it
    // runs synchronously, before this function returns.
    if (GameManager* game = GameManager::instance()) game->Delay(length, std::move(finish));
    else if (finish) finish();
}

void ShowFloatingNumberLabels(Text* shown, Text* hidden, const std::string& text) {
    for (Text* t : {shown, hidden}) {
        if (!t) continue;
        // Both go dark first, since a reused object may still show the other side's label.
        t->gameObject().SetActive(false);
        t->text = text;
        t->color.a = 1.0f; // the last run faded it out
    }
    if (shown) shown->gameObject().SetActive(true);
}

void SetFloatingNumberAlpha(Text* label, float alpha) {
    if (label) label->color.a = alpha;
}

void UIDamageInfo::SetDamage(bool player, const std::string& dmg, int dir, std::function<void()> finish) {
    Text* mine = player ? text_DamagePlayer.get() : text_DamageEnemy.get();
    Text* other = player ? text_DamageEnemy.get() : text_DamagePlayer.get();
    ShowFloatingNumberLabels(mine, other, dmg);
    PlayFloatingNumber(*this, dir, std::move(finish));
}

void UIDamageInfo::SetAnimatedAlpha(float alpha) {
    SetFloatingNumberAlpha(text_DamagePlayer.get(), alpha);
    SetFloatingNumberAlpha(text_DamageEnemy.get(), alpha);
}

} // namespace chiefdom
