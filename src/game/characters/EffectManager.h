#pragma once
// Pooled particle effects (deaths). EffectManager keeps, per EffectType, idle copies made from the
// templates in `EffectList`; Effect plays the particle systems of its object's children and hands
// the object back to the pool when the longest of them has run.
#include "engine/assets/Resources.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/time/Routine.h"
#include "game/foundation/Enums.h"
#include "game/foundation/Singleton.h"

#include <deque>
#include <map>
#include <vector>

namespace chiefdom {

class Effect : public Component {
public:
    EffectType effectType = EffectType::Death;
    float selfDestroyTime = 0.0f; // not read
    bool hide = false;            // a finished effect is only switched off, not pooled

    template <class V>
    void Reflect(V& v) {
        v("effectType", effectType);
        v("selfDestroyTime", selfDestroyTime);
        v("hide", hide);
    }

    EffectType GetEffectType() const { return effectType; }
    void SetEffectType(EffectType type) { effectType = type; }

    // Plays every particle system on a direct child; with `destroyAuto`, returns to the pool once the
    // longest has run (an effect without particle systems stays as it is).
    void StartPlay(bool destroyAuto);
    Routine WaitDestroy(float time);

    // The longest duration found by the last StartPlay.
    float Length() const { return length_; }

private:
    float length_ = 0.0f;
    RoutineHandle waitDestroyCo_;
};

class EffectManager : public ComponentSingleton<EffectManager> {
public:
    std::vector<PrefabRef> EffectList; // one template per type
    std::map<EffectType, std::deque<Ref<GameObject>>> EffectPool;

    template <class V>
    void Reflect(V& v) {
        v("EffectList", EffectList);
    }

    // One copy of every template, in list order.
    void InitEffect();
    void CreateEffect(const PrefabRef& _template, int count);
    // The first template whose Effect has that type, or an empty reference.
    PrefabRef GetEffectObject(EffectType type);
    // An active copy of that type, or null when no template has it.
    GameObject* GetEffect(EffectType type);
    // Switches the effect off and puts it at the back of its pool.
    void ReturnEffect(GameObject* effect);

    // Idle copies of a type.
    int PoolCount(EffectType type) const;

private:
    GameObject* CreateCopy(const PrefabRef& _template);
    // What each template's Effect says, learned from its first copy.
    std::map<const void*, EffectType> templateTypes_;
};

} // namespace chiefdom
