/*
 * Plays the banner clip that belongs to a kind of conquest, shows the icon of the crew involved,
 * and closes the popup when the clip has ended. SetActive stores the kind and crew on the popup,
 * and Start reads them through Initialize. The flag played_ links Initialize to Update: it is set
 * when a clip starts, and Update watches the animation only while it is set.
 */
#include "game/ui/UIPopup_TribesConquered.h"

#include "engine/anim/Animation.h"
#include "engine/assets/Serialize.h"
#include "engine/ui/Image.h"
#include "game/data/ResourcesManager.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(UIPopup_TribesConquered);

// These names have to match the clips held by `ani` letter for letter, since both Play and GetClip
// look them up by name.
std::string_view UIPopup_TribesConquered::ClipName(chiefdom::ConquestType type) {
    switch (type) {
    case chiefdom::ConquestType::AllKill: return "UI_TRivesConquered_Only";
    case chiefdom::ConquestType::UnLockArea: return "UI_TRivesConquered";
    case chiefdom::ConquestType::NewCh: return "UI_TRivesConquered_NewWarrior";
    default: return {};
    }
}

void UIPopup_TribesConquered::SetActive(bool active, chiefdom::ConquestType _conquestType,
                                        chiefdom::CrewType _crewType) {
    if (!active) {
        ClosePopup();
        return;
    }
    if (UIPopup_TribesConquered* popup = Inst()) {
        popup->conquestType = _conquestType;
        popup->crewType = _crewType;
    }
}

void UIPopup_TribesConquered::Start() { Initialize(); }

void UIPopup_TribesConquered::Initialize() {
    const std::string_view clip = ClipName(conquestType);
    if (Animation* animation = ani.get(); animation && !clip.empty()) played_ = animation->Play(clip);
    // The icon shown is the crew's level 1 icon; CrewType::None leaves the image as it is.
    if (crewType != chiefdom::CrewType::None)
        if (Image* icon = icon_Crew.get())
            if (ResourcesManager* catalogue = ResourcesManager::instance())
                icon->sprite = catalogue->GetCrewLevelIcon(crewType, 1);
}

// Unlike SetActive on an open popup, this plays the new form's clip at once.
void UIPopup_TribesConquered::OnConquest(chiefdom::ConquestType _conquestType, chiefdom::CrewType _crewType) {
    conquestType = _conquestType;
    crewType = _crewType;
    Initialize();
}

float UIPopup_TribesConquered::AniTime(chiefdom::ConquestType) const {
    const std::string_view clip = ClipName(conquestType);
    const Animation* animation = ani.get();
    const AnimationClipInfo* info = animation && !clip.empty() ? animation->GetClip(clip) : nullptr;
    return info ? info->length : 0.0f;
}

void UIPopup_TribesConquered::Update() {
    // The banner is over when its clip is: a popup left up would swallow the next conquest's banner.
    if (!played_) return;
    const Animation* animation = ani.get();
    if (animation && animation->IsPlaying()) return;
    // Cleared before closing, so the close is requested once for each clip played.
    played_ = false;
    if (GetInst() == this) ClosePopup();
}

} // namespace chiefdom
