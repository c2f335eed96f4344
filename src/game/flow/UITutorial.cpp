/*
 * Drives the tutorial's dimming background and instruction banner, both tied to GamePlayManager
 * reporting a tutorial type other than None. The background is this panel's own, but the banner
 * belongs to the play screen and is looked up afresh on each call, so without a play screen those
 * calls do nothing. guideShown_ remembers that a banner was put up, which lets Update take it down
 * when the tutorial ends.
 */
#include "game/flow/UITutorial.h"

#include "engine/assets/Serialize.h"
#include "engine/core/GameObject.h"
#include "engine/platform/Joystick.h"
#include "engine/ui/Text.h"
#include "game/characters/UIPlay.h"
#include "game/flow/GameManager.h"
#include "game/flow/GamePlayManager.h"
#include "game/ui/StringsVantrel.h"
#include "game/ui/UIManager.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(UITutorial);

namespace {

UIPlay* PlayScreen() { return UIManager::IsInstance() ? UIManager::instance()->PlayUI() : nullptr; }

void TellPlayScreenLater(float seconds) {
    GameManager* game = GameManager::IsInstance() ? GameManager::instance() : nullptr;
    if (!game) return;
    // The callback captures nothing and looks the play screen up when it fires, so it does not
    // depend on this panel or that screen surviving the wait.
    game->Delay(seconds, [] {
        if (UIPlay* play = PlayScreen()) play->OnTutorial();
    });
}

bool TutorialRuns() {
    GamePlayManager* gp = GamePlayManager::IsInstance() ? GamePlayManager::instance() : nullptr;
    return gp && gp->CurrentTutorialType() != TutorialType::None;
}

} // namespace

void UITutorial::OnTutorial(bool active) {
    if (GameObject* g = bg.get()) g->SetActive(active);
}

void UITutorial::SetTutorial() {
    if (TutorialRuns()) {
        OnTutorial(true);
        MainJoystick().Release();
        TellPlayScreenLater(1.0f);
    } else {
        OnTutorial(false);
        TellPlayScreenLater(0.2f);
    }
}

GameObject* UITutorial::Guide() const {
    UIPlay* play = PlayScreen();
    return play ? play->tutorialUI.get() : nullptr;
}

void UITutorial::ShowGuide(const std::string& keyword) {
    GameObject* guide = Guide();
    if (!guide) return;
    // Changed only once the banner object is found: if Update cannot reach it to hide it, the flag
    // stays set and the next frame tries again.
    guideShown_ = !keyword.empty();
    if (guideShown_)
        if (Text* text = guide->GetComponentInChildren<Text>(true)) text->text = StringsVantrel::Get(keyword);
    guide->SetActive(guideShown_);
}

bool UITutorial::IsGuideShown() const {
    const GameObject* guide = Guide();
    return guide && guide->activeInHierarchy();
}

std::string UITutorial::GuideText() const {
    const GameObject* guide = Guide();
    if (!guide || !guide->activeInHierarchy()) return {};
    const Text* text = guide->GetComponentInChildren<Text>(true);
    return text ? text->text : std::string();
}

void UITutorial::Update() {
    if (guideShown_ && !TutorialRuns()) ShowGuide({});
}

} // namespace chiefdom
