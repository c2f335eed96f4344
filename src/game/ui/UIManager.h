#pragma once
// The interface manager: one screen-space canvas with four layers (lobby, play, popup, global
// overlay) that it switches through start-up and play. Fields left empty in the scene are found on
// the interface canvas when the manager first needs them.
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "game/foundation/Singleton.h"

namespace chiefdom {

class Camera;
class Canvas;
class Transform;
class UIGlobal;
class UILobby;
class UIPlay;
class UIPopup;
class UITutorial;

class UIManager : public ComponentSingleton<UIManager> {
public:
    Ref<chiefdom::Canvas> canvas;        // the main canvas: world-to-canvas conversions, the icon pool
    Ref<chiefdom::Canvas> canvasOverlay; // a second canvas (target indicators)
    Ref<chiefdom::Camera> camera;        // the interface camera
    Ref<UILobby> lobbyUI;
    Ref<UIPlay> playUI;
    Ref<UIPopup> popupUI;
    Ref<UIGlobal> globalUI;
    Ref<UITutorial> tutorialUI;
    Ref<Transform> tr_Popup; // where popups are attached
    bool isUIOn = true;
    bool isChOn = true;

    template <class V>
    void Reflect(V& v) {
        v("canvas", canvas);
        v("canvasOverlay", canvasOverlay);
        v("camera", camera);
        v("lobbyUI", lobbyUI);
        v("popupUI", popupUI);
        v("globalUI", globalUI);
        v("tr_Popup", tr_Popup);
        v("isUIOn", isUIOn);
        v("isChOn", isChOn);
    }

    chiefdom::Camera* Camera();
    UILobby* LobbyUI();
    UIPlay* PlayUI();
    UIPopup* PopupUI();
    UIGlobal* GlobalUI();
    Transform* TrPopup();
    UITutorial* TutorialUI();
    chiefdom::Canvas* Canvas();
    chiefdom::Canvas* CanvasOverlay();
    bool IsUIOn() const { return isUIOn; }
    bool IsChOn() const { return isChOn; }

    // Start-up: every layer hidden (and the string table loaded, the canvas's texts localized).
    void LoadInit();
    // Stage loaded: the lobby shown, the play screen initialised, the counters filled.
    void InitUI();
    // Play start: the play and global layers shown, the icon pool refilled.
    void StartPlay();
    void ShowInitLoading(bool _enable);
    void ShowLoading(bool _enable);
    // The cover shown while an interstitial ad loads.
    void ActiveCoffeeBreak(bool _isActive);
    // Switches the interface camera between the layers "UI" and "Nothing".
    void UIOnOff();
    // The main canvas scaler's reference resolution.
    Vector2 GetResoltuion();

    void Awake() override;

private:
    // Fills the fields the scene left empty from the interface canvas.
    void ResolveSceneRefs();
    void ShowPlayLayer(bool visible);

    Ref<GameObject> playLayer_; // the play screen's object (the layer named "Play" without one)
    long resolvedFrame_ = -1;
};

} // namespace chiefdom
