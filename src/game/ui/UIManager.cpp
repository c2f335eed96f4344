/*
 * Finds the interface canvas, its camera and the layers, keeps them in Refs, and switches the
 * layers for start-up, stage load and play. The accessors other than TutorialUI run
 * ResolveSceneRefs before they return, and the methods that use the results skip whatever is still
 * null. LoadInit hides the lobby, play and global layers, InitUI then shows the lobby, and
 * StartPlay puts the play and global layers in its place. Loading screens are passed on to the
 * popup layer.
 */
#include "game/ui/UIManager.h"

#include "game/characters/UIPlay.h"
#include "game/flow/UITutorial.h"

#include "engine/assets/Serialize.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Layers.h"
#include "engine/platform/Device.h"
#include "engine/time/Time.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "game/ui/StringsVantrel.h"
#include "game/ui/UIGlobal.h"
#include "game/ui/UILobby.h"
#include "game/ui/UIPopup.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(UIManager);
CHIEFDOM_COMPONENT(UILobby);

namespace {
// The game object is switched, not just the component, so what hangs below the layer goes with it.
void Show(Component* layer, bool visible) {
    if (layer) layer->gameObject().SetActive(visible);
}

// The culling mask of the single layer of that name; an unknown name counts as layer -1, bit 31.
int SingleLayerMask(std::string_view name) {
    const int index = LayerMask::NameToLayer(name);
    // The cast and the mask keep the shift defined for -1, which becomes 31; an index of 5 gives 1
    // << 5 = 32.
    return static_cast<int>(1u << (static_cast<unsigned>(index) & 31u));
}
} // namespace

void UIManager::Awake() {
    ComponentSingleton<UIManager>::Awake();
    ResolveSceneRefs();
}

// A field is filled only while it is empty, so a reference set in the scene wins over the search.
// Once the search has run, later calls in that frame return at once even if something is still
// missing; an object created in between is found in the next frame at the earliest.
void UIManager::ResolveSceneRefs() {
    // Lookups run every frame (panels follow creatures); a canvas that is missing is searched for once a frame.
    const bool complete =
        globalUI && popupUI && lobbyUI && playUI && canvas && camera && canvasOverlay && tr_Popup && playLayer_;
    if (complete || resolvedFrame_ == Time::frameCount) return;
    resolvedFrame_ = Time::frameCount;
    World& w = world();
    if (!globalUI) globalUI = w.FindObjectOfType<UIGlobal>(true);
    if (!popupUI) popupUI = w.FindObjectOfType<UIPopup>(true);
    if (!lobbyUI) lobbyUI = w.FindObjectOfType<UILobby>(true);
    if (!playUI) playUI = w.FindObjectOfType<UIPlay>(true);
    // The canvas is reached through a layer and then taken at its root, since a layer may sit
    // under a nested canvas. The popup layer is the starting point only when there is no global
    // one.
    if (!canvas) {
        Component* anchor = globalUI ? static_cast<Component*>(globalUI.get())
                                     : popupUI ? static_cast<Component*>(popupUI.get()) : nullptr;
        // The chiefdom:: prefix is needed: inside this class, Canvas alone names the method.
        if (anchor)
            if (chiefdom::Canvas* c = anchor->GetComponentInParent<chiefdom::Canvas>()) canvas = c->rootCanvas();
    }
    // Camera and overlay are read from the canvas, so this step has to follow the canvas search.
    if (chiefdom::Canvas* main = canvas.get()) {
        if (!camera) camera = main->worldCamera.get();
        if (!canvasOverlay)
            for (chiefdom::Canvas* nested : main->GetComponentsInChildren<chiefdom::Canvas>(true))
                if (nested != main) {
                    canvasOverlay = nested;
                    break;
                }
    }
    if (!tr_Popup && popupUI) {
        Transform* layer = &popupUI->transform();
        Transform* root = layer->Find("PopupRoot");
        // Without a "PopupRoot" child, popups attach to the popup layer itself.
        tr_Popup = root ? root : layer;
    }
    if (!playLayer_ && canvas)
        if (Transform* play = canvas->transform().Find("Play")) playLayer_ = &play->gameObject();
}

chiefdom::Camera* UIManager::Camera() {
    ResolveSceneRefs();
    return camera.get();
}
UILobby* UIManager::LobbyUI() {
    ResolveSceneRefs();
    return lobbyUI.get();
}
UIPlay* UIManager::PlayUI() {
    ResolveSceneRefs();
    return playUI.get();
}
UIPopup* UIManager::PopupUI() {
    ResolveSceneRefs();
    return popupUI.get();
}
UIGlobal* UIManager::GlobalUI() {
    ResolveSceneRefs();
    return globalUI.get();
}
Transform* UIManager::TrPopup() {
    ResolveSceneRefs();
    return tr_Popup.get();
}
UITutorial* UIManager::TutorialUI() {
    // Asked only when a tutorial starts or moves on, so the search is not a per-frame one.
    if (!tutorialUI) tutorialUI = world().FindObjectOfType<UITutorial>(true);
    return tutorialUI.get();
}
chiefdom::Canvas* UIManager::Canvas() {
    ResolveSceneRefs();
    return canvas.get();
}
chiefdom::Canvas* UIManager::CanvasOverlay() {
    ResolveSceneRefs();
    return canvasOverlay.get();
}

// Does no lookup of its own; its callers run ResolveSceneRefs first.
void UIManager::ShowPlayLayer(bool visible) {
    if (GameObject* layer = playLayer_.get()) layer->SetActive(visible);
}

void UIManager::LoadInit() {
    ResolveSceneRefs();
    // The strings have to be in place before LocalizeTree puts them into the texts; a table that
    // is already loaded is kept.
    if (!StringsVantrel::IsLoaded()) StringsVantrel::ParseStringsFile(Device::Language(), false);
    if (chiefdom::Canvas* main = canvas.get()) UILocalizeText::LocalizeTree(main->gameObject());
    if (UIGlobal* global = globalUI.get()) global->ConnectWallet();
    // The popup layer is not switched here, so a loading screen that is up stays up.
    Show(lobbyUI.get(), false);
    ShowPlayLayer(false);
    Show(globalUI.get(), false);
}

void UIManager::InitUI() {
    ResolveSceneRefs();
    if (UIPlay* play = playUI.get()) play->InitUI();
    Show(lobbyUI.get(), true);
    ShowPlayLayer(false);
    Show(globalUI.get(), false);
    if (UIGlobal* global = globalUI.get()) global->InitUI(false);
}

void UIManager::StartPlay() {
    ResolveSceneRefs();
    Show(lobbyUI.get(), false);
    ShowPlayLayer(true);
    Show(globalUI.get(), true);
    if (UIGlobal* global = globalUI.get()) global->LoadItem();
}

// Switching off closes the loading screens of both kinds, including one opened by ShowLoading.
void UIManager::ShowInitLoading(bool _enable) {
    UIPopup* popup = PopupUI();
    if (!popup) return;
    if (_enable) popup->OpenLoading(LoadingType::InitLoading);
    else popup->CloseLoading();
}

void UIManager::ShowLoading(bool _enable) {
    UIPopup* popup = PopupUI();
    if (!popup) return;
    if (_enable) popup->OpenLoading(LoadingType::Loading);
    else popup->CloseLoading();
}

void UIManager::ActiveCoffeeBreak(bool _isActive) {
    if (UIGlobal* global = GlobalUI()) global->ShowInterLoading(_isActive);
}

// The flag flips even when there is no camera. The mask is replaced as a whole, so the camera
// draws a single layer afterwards.
void UIManager::UIOnOff() {
    const bool wasOn = isUIOn;
    isUIOn = !isUIOn;
    if (chiefdom::Camera* cam = Camera()) cam->cullingMask = SingleLayerMask(wasOn ? "Nothing" : "UI");
}

// Returns (0, 0) when the canvas or its scaler is missing, so a caller that divides by the result
// must check it.
Vector2 UIManager::GetResoltuion() {
    chiefdom::Canvas* main = Canvas();
    if (!main) return Vector2(0.0f);
    const CanvasScaler* scaler = main->GetComponent<CanvasScaler>();
    return scaler ? scaler->referenceResolution : Vector2(0.0f);
}

} // namespace chiefdom
