#include "render/UiBridge.h"

#include "engine/core/World.h"
#include "engine/platform/Audio.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UISystem.h"

namespace chiefdom {

UiPointerTarget UiPointerAt(World& world, glm::vec2 screen) {
    UiPointerTarget t;
    if (!world.FindSystem<UISystem>()) return t;
    if (Button* b = UIHitTest(world, screen)) {
        t.button = b->id();
        return t;
    }
    // Invisible raycast targets (a touch area under the whole play screen) leave the press to the
    // joystick; a visible panel or popup keeps it.
    if (auto hit = UIRaycast(world, screen))
        t.blocked = hit->graphic && hit->graphic->DrawColor().a > 0.01f;
    return t;
}

bool UiClick(World& world, ObjectId button) {
    (void)world;
    auto* b = dynamic_cast<Button*>(ResolveObject(button));
    if (!b || !ClickButton(*b)) return false;
    PlayCue("click");
    return true;
}

} // namespace chiefdom
