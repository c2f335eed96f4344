#pragma once
// The trigger volume around a building site: it only forwards the chief's entry and exit to its site.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace chiefdom {

class StageBuild;

class BuildRange : public Component {
public:
    Ref<chiefdom::StageBuild> stageBuild; // the owner

    void Init(chiefdom::StageBuild* _stageBuild);

    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

    template <class V>
    void Reflect(V& v) {
        v("stageBuild", stageBuild);
    }
};

} // namespace chiefdom
