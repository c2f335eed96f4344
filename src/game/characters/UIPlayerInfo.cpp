/*
 * Writes the chief's values into his sliders and labels, skipping each widget that is not
 * assigned. InitInfo sets the HP range that later hits and heals are clamped to, so it has to run
 * before them. The level is worked out from saved experience and the level table, not from the
 * player object.
 */
#include "game/characters/UIPlayerInfo.h"

#include "engine/assets/Serialize.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/characters/Player.h"
#include "game/data/TableDataManager.h"
#include "game/data/UserDataManager.h"

#include <fmt/format.h>

#include <algorithm>

namespace chiefdom {

CHIEFDOM_COMPONENT(UIPlayerInfo);

void UIPlayerInfo::Start() {
    if (Text* t = respawnTime.get()) t->text.clear();
}

void UIPlayerInfo::InitInfo(Player* player) {
    if (Slider* bar = hp.get()) {
        const float maxHp = player ? player->MaxHp() : 0.0f;
        // The range is set before the value, so the full value is never measured against the old
        // limits. Without a player the range and value are all zero.
        bar->SetMinValue(0.0f);
        bar->SetMaxValue(maxHp);
        bar->SetValue(maxHp);
    }
    SetLv();
}

void UIPlayerInfo::SetLv() {
    Text* label = lvText.get();
    if (!label) return;
    TableDataManager* tables = TableDataManager::instance();
    if (!tables) return;
    UserDataManager* save = UserDataManager::instance();
    // Without save data the experience counts as 0, while missing tables leave the label as it
    // was.
    const int exp = save ? save->Exp() : 0;
    const auto row = tables->GetPlayerLevelData(exp);
    const int level = row ? row->Level : tables->GetPlayerLastLevel();
    label->text = fmt::format("Lv. {}", level);
}

void UIPlayerInfo::SetHP(float damage) {
    // Takes the amount to subtract, not the new HP: a bar at 30 hit for 50 stops at 0.
    if (Slider* bar = hp.get()) bar->SetValue(std::max(bar->value() - damage, 0.0f));
}

void UIPlayerInfo::SetRecoveryHP(float recovery) {
    // With a maximum of 100, a bar at 90 healed by 25 stops at 100.
    if (Slider* bar = hp.get()) bar->SetValue(std::min(bar->value() + recovery, bar->maxValue()));
}

void UIPlayerInfo::SetStamina(float ratio) {
    if (Slider* bar = stamina.get()) bar->SetValue(ratio);
}

void UIPlayerInfo::SetResouce(float ratio) {
    if (Slider* bar = resouce.get()) bar->SetValue(ratio);
}

void UIPlayerInfo::SetRespawnTime(int time) {
    if (Text* t = respawnTime.get()) t->text = time == 0 ? std::string() : fmt::format("{}", time);
}

} // namespace chiefdom
