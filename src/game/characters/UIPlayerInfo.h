#pragma once
// The chief's floating bars over his head: level, HP (and the unused stamina, resource and respawn
// read-outs). The HP bar is a running copy: InitInfo resets it and HpInfo moves it by each hit and heal.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace chiefdom {

class Player;
class Slider;
class Text;

class UIPlayerInfo : public Component {
public:
    Ref<Text> lvText;
    Ref<Slider> hp;
    Ref<Slider> stamina;
    Ref<Slider> resouce;
    Ref<Text> respawnTime;

    // Range 0..MaxHp, full, and the level label.
    void InitInfo(Player* player);
    // "Lv. {0}" for the saved experience (the last level when no row matches).
    void SetLv();
    void SetHP(float damage);
    void SetRecoveryHP(float recovery);
    void SetStamina(float ratio);
    void SetResouce(float ratio);
    // Empty for 0.
    void SetRespawnTime(int time);

    void Start() override;

    template <class V>
    void Reflect(V& v) {
        v("lvText", lvText);
        v("hp", hp);
        v("stamina", stamina);
        v("resouce", resouce);
        v("respawnTime", respawnTime);
    }
};

} // namespace chiefdom
