#pragma once
// The full-screen ad of the local ad network, drawn over the whole game: the network's name, the countdown and
// the close button. It mirrors what the ad service reports each frame; the close button is the service's. The
// panel is opaque: it covers the game and its overlays (the break cover with its own close button) entirely.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <string>

namespace chiefdom {

class Button;
class Text;

class AdOverlay : public Component {
public:
    Ref<GameObject> panel;        // shown while an ad is up
    Ref<Text> text_Network;       // the network's name
    Ref<Text> text_Countdown;     // whole seconds left; empty once the countdown has ended
    Ref<GameObject> obj_Reward;   // shown on a rewarded ad once its reward is granted
    Ref<Button> button_Close;     // shown (and interactable) only once the ad may be closed

    template <class V>
    void Reflect(V& v) {
        v("panel", panel);
        v("text_Network", text_Network);
        v("text_Countdown", text_Countdown);
        v("obj_Reward", obj_Reward);
        v("button_Close", button_Close);
    }

    void LateUpdate() override;
    void Close_OnClick();
    void Click_OnClick();
};

} // namespace chiefdom
