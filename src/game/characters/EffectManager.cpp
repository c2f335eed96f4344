/*
 * Hands out pooled one-shot particle effects and takes them back. A copy is made switched off and
 * waits in its type's queue; a request takes the front one and switches it on, the caller plays
 * it, and a waiting routine later sends it to the back of the queue. The template-to-type map is
 * filled as copies are made, so a lookup by type finds a template only after its first copy; the
 * initial fill therefore has to come before the first request.
 */
#include "game/characters/EffectManager.h"

#include "engine/anim/ParticleSystem.h"
#include "engine/assets/Serialize.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/time/Time.h"

#include <fmt/format.h>

#include <algorithm>

namespace chiefdom {

CHIEFDOM_COMPONENT(Effect);
CHIEFDOM_COMPONENT(EffectManager);

// ---- Effect ----

void Effect::StartPlay(bool destroyAuto) {
    gameObject().SetActive(true);
    float longest = 0.0f;
    for (Transform* child : transform().children()) {
        ParticleSystem* ps = child->gameObject().GetComponent<ParticleSystem>();
        if (!ps) continue;
        // Raised on every play, so a reused effect draws over the copies played before it.
        ps->sortingOrder += 100;
        ps->Play();
        longest = std::max(longest, ps->duration);
    }
    length_ = longest;
    if (length_ > 0.0f && destroyAuto) {
        // A replay must drop the wait of the run before it, or that older wait would pool the
        // effect in the middle of the new run.
        StopRoutine(waitDestroyCo_);
        waitDestroyCo_ = StartRoutine(WaitDestroy(length_));
    }
}

Routine Effect::WaitDestroy(float time) {
    float elapsed = 0.0f;
    // Ends on the first frame whose sum exceeds the time: for 1.0 s and frames of 0.4 s the sums
    // are 0.4, 0.8 and 1.2, so three frames.
    while (elapsed <= time) {
        co_await NextFrame{};
        elapsed += Time::deltaTime;
    }
    waitDestroyCo_ = {};
    if (hide) {
        gameObject().SetActive(false);
        co_return;
    }
    if (EffectManager* manager = EffectManager::instance()) manager->ReturnEffect(&gameObject());
    else gameObject().SetActive(false);
}

// ---- EffectManager ----

void EffectManager::InitEffect() {
    for (const PrefabRef& t : EffectList) CreateEffect(t, 1);
}

GameObject* EffectManager::CreateCopy(const PrefabRef& _template) {
    if (!_template) return nullptr;
    GameObject* copy = Instantiate(_template, &transform());
    if (!copy) return nullptr;
    Effect* effect = copy->GetComponent<Effect>();
    if (!effect) {
        LogError(fmt::format("EffectManager: the effect template \"{}\" has no Effect component", _template.path()));
        // The copy already hangs under the manager, so a rejected one has to be destroyed here.
        world().Destroy(*copy);
        return nullptr;
    }
    templateTypes_[_template.get()] = effect->effectType;
    return copy;
}

void EffectManager::CreateEffect(const PrefabRef& _template, int count) {
    for (int i = 0; i < count; ++i) {
        GameObject* copy = CreateCopy(_template);
        // One failure ends the batch, since the next copy would come from the same template.
        if (!copy) return;
        const EffectType type = copy->GetComponent<Effect>()->effectType;
        copy->SetActive(false);
        EffectPool[type].emplace_back(copy);
    }
}

PrefabRef EffectManager::GetEffectObject(EffectType type) {
    for (const PrefabRef& t : EffectList) {
        auto it = templateTypes_.find(t.get());
        if (it != templateTypes_.end() && it->second == type) return t;
    }
    return {};
}

GameObject* EffectManager::GetEffect(EffectType type) {
    auto it = EffectPool.find(type);
    if (it == EffectPool.end()) return nullptr;
    std::deque<Ref<GameObject>>& pool = it->second;
    // With no template for the type the reference is empty, nothing is added, and the request ends
    // in null.
    if (pool.empty()) CreateEffect(GetEffectObject(type), 1);
    // A pooled copy destroyed with something it was attached to is replaced by a fresh one.
    while (!pool.empty() && !pool.front()) {
        pool.pop_front();
        CreateEffect(GetEffectObject(type), 1);
    }
    if (pool.empty()) return nullptr;
    GameObject* effect = pool.front().get();
    pool.pop_front();
    effect->SetActive(true);
    return effect;
}

void EffectManager::ReturnEffect(GameObject* effect) {
    if (!effect) return;
    effect->SetActive(false);
    effect->transform().SetParent(&transform());
    Effect* e = effect->GetComponent<Effect>();
    if (!e) return;
    auto it = EffectPool.find(e->effectType);
    if (it == EffectPool.end()) return;
    const Ref<GameObject> ref(effect);
    // A copy returned twice is queued once; otherwise two later requests could receive the same
    // object.
    if (std::find(it->second.begin(), it->second.end(), ref) == it->second.end()) it->second.push_back(ref);
}

int EffectManager::PoolCount(EffectType type) const {
    auto it = EffectPool.find(type);
    if (it == EffectPool.end()) return 0;
    return static_cast<int>(std::count_if(it->second.begin(), it->second.end(),
                                          [](const Ref<GameObject>& r) { return static_cast<bool>(r); }));
}

} // namespace chiefdom
