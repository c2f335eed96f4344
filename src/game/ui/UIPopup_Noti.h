#pragma once
// The notice popup: one message for `showTime` seconds of game time, then it removes itself.
#include "engine/core/Ref.h"
#include "engine/time/Routine.h"
#include "game/foundation/Enums.h"
#include "game/ui/UIPopup.h"

#include <vector>

namespace chiefdom {

class Text;

struct NotiPopup {
    chiefdom::NotiType NotiType = chiefdom::NotiType::None;
    Ref<GameObject> noti; // the message's object

    template <class V>
    void Reflect(V& v) {
        v("NotiType", NotiType);
        v("noti", noti);
    }
};

class UIPopup_Noti : public UIPopupBase<UIPopup_Noti> {
public:
    std::vector<NotiPopup> notiList;
    float showTime = 2.0f;
    Ref<Text> text_Desc;
    chiefdom::NotiType notiType = chiefdom::NotiType::None;

    template <class V>
    void Reflect(V& v) {
        v("notiList", notiList);
        v("showTime", showTime);
        v("text_Desc", text_Desc);
    }

    // With true: the popup (created if missing) is asked to show `_notiType`. With false: closed.
    static void SetActive(bool bActive, chiefdom::NotiType _notiType);

    // Shows the first entry of `notiType` and starts the timer.
    void Initialize();
    void Close_OnClick();
    Routine NotiOff();

    void Start() override;

private:
    RoutineHandle notiOffCo_;
};

} // namespace chiefdom
