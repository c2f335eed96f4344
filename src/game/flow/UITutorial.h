#pragma once
// The tutorial's panel on the interface canvas: a dimming background while the opening plays (the chief
// and his crew get up), and the instruction banner of the play screen while the player learns to hunt.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <string>

namespace chiefdom {

class GameObject;
class Text;

class UITutorial : public Component {
public:
    Ref<GameObject> bg; // the dimming background
    // Authored with the panel; nothing reads them.
    Ref<GameObject> arrowBottom;
    Ref<GameObject> arrowClick;
    Ref<GameObject> btn_Target;

    // Shows or hides the background.
    void OnTutorial(bool active);
    // While a tutorial runs: the background shown, the stick released, the play screen told 1 s later.
    // Otherwise: the background hidden and the play screen told 0.2 s later.
    void SetTutorial();
    // The play screen's instruction banner with the translation of `keyword`; an empty keyword hides it.
    // The banner also goes by itself once no tutorial runs any more.
    void ShowGuide(const std::string& keyword);
    bool IsGuideShown() const;
    // The banner's text now (empty while hidden).
    std::string GuideText() const;

    void Update() override;

    template <class V>
    void Reflect(V& v) {
        v("bg", bg);
        v("arrowBottom", arrowBottom);
        v("arrowClick", arrowClick);
        v("btn_Target", btn_Target);
    }

private:
    GameObject* Guide() const;
    bool guideShown_ = false;
};

} // namespace chiefdom
