#pragma once
// The scene-wide tutorial manager: holds the guiding arrow that floats over whatever the running tutorial
// points the player at, and the running main tutorial.
#include "engine/core/Ref.h"
#include "game/flow/TutorialInfo.h"
#include "game/foundation/Singleton.h"

namespace chiefdom {

class GameObject;
class Transform;

class TutorialManager : public ComponentSingleton<TutorialManager> {
public:
    Ref<GameObject> arrow;        // authored: the guiding arrow
    Ref<Transform> targetArrow;   // what the arrow points at, or none
    float arrowHeight = 2.0f;     // authored: how far above its target the arrow floats
    Ref<chiefdom::TutorialInfo_A> tutorialInfo_A;

    chiefdom::TutorialInfo_A* TutorialInfo_A() const { return tutorialInfo_A.get(); }
    void SetTutorialInfo_A(chiefdom::TutorialInfo_A* tutorial) { tutorialInfo_A = tutorial; }

    // Shows the arrow exactly when `target` is set, and points it at `target`.
    void SetTargetArrow(Transform* target);
    // Whether the arrow is up now.
    bool IsArrowShown() const;

    void Start() override;
    void Update() override;

    template <class V>
    void Reflect(V& v) {
        v("arrow", arrow);
        v("arrowHeight", arrowHeight);
    }

private:
    void PlaceArrow();
};

} // namespace chiefdom
