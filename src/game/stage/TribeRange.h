#pragma once
// The range volume of a tribe camp: it only forwards contacts to its camp, which starts a battle when the
// chief comes in and resets it when he leaves.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace chiefdom {

class StageTribe;

class TribeRange : public Component {
public:
    Ref<chiefdom::StageTribe> stageTribe; // the owner

    void Init(chiefdom::StageTribe* _stageTribe);

    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

    template <class V>
    void Reflect(V& v) {
        v("stageTribe", stageTribe);
    }
};

} // namespace chiefdom
