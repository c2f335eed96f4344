#pragma once
// The conquest banner: "tribe conquered" for the first area, the area opened with the crew it brings for
// later areas, and the new warrior when the first spear house is offered. It plays its form's clip when it
// first becomes active and closes itself once that clip has played out.
#include "engine/core/Ref.h"
#include "game/foundation/Enums.h"
#include "game/ui/UIPopup.h"

#include <string_view>

namespace chiefdom {

class Animation;
class Image;

class UIPopup_TribesConquered : public UIPopupBase<UIPopup_TribesConquered> {
public:
    Ref<Image> icon_Crew;
    Ref<Animation> ani; // holds the three clips
    chiefdom::CrewType crewType = chiefdom::CrewType::None;
    chiefdom::ConquestType conquestType = chiefdom::ConquestType::AllKill;

    template <class V>
    void Reflect(V& v) {
        v("icon_Crew", icon_Crew);
        v("ani", ani);
    }

    // The clip of a form, or "" for a value that has none.
    static std::string_view ClipName(chiefdom::ConquestType type);

    // With true: the popup (created if missing) takes the form and crew; a new popup plays its form when it
    // first becomes active, one already up plays nothing new. With false: closed.
    static void SetActive(bool active, chiefdom::ConquestType _conquestType, chiefdom::CrewType _crewType);

    // Plays the clip of `conquestType` and shows the crew's icon.
    void Initialize();
    void OnConquest(chiefdom::ConquestType _conquestType, chiefdom::CrewType _crewType);
    // The length of the clip of the form shown now (the argument is not consulted); 0 without one.
    float AniTime(chiefdom::ConquestType _conquestType) const;

    void Start() override;
    void Update() override;

private:
    bool played_ = false;
};

} // namespace chiefdom
