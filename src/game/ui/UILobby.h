#pragma once
// The lobby layer. The game goes straight to play, so it has nothing to show yet.
#include "engine/core/Component.h"

namespace chiefdom {

class UILobby : public Component {
public:
    template <class V>
    void Reflect(V&) {}

    void LoadInit() {}
    void InitUI() {}
};

} // namespace chiefdom
