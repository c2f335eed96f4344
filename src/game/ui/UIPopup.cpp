/*
 * Switches the loading screens by type and does the untyped work behind UIPopupBase: building a
 * popup from its template and removing it again. UIPopupBase::Inst turns the class name into a
 * template path, has the object created here and then looks for its component on it.
 */
#include "game/ui/UIPopup.h"

#include "engine/assets/Resources.h"
#include "engine/assets/Serialize.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "game/foundation/CommonFunc.h"
#include "game/foundation/Singleton.h"
#include "game/ui/StringsVantrel.h"

#include <fmt/format.h>

namespace chiefdom {

CHIEFDOM_COMPONENT(UIPopup);

// Entries that share the type are all shown; a type without an entry leaves every screen hidden.
void UIPopup::OpenLoading(LoadingType _type) {
    for (LoadingPopup& entry : loadingPopups) {
        GameObject* screen = entry.loading.get();
        if (!screen) continue;
        screen->SetActive(entry.loadingType == _type);
    }
}

void UIPopup::CloseLoading() {
    for (LoadingPopup& entry : loadingPopups)
        if (GameObject* screen = entry.loading.get()) screen->SetActive(false);
}

void UIPopup::InitUI() { CloseLoading(); }

bool UIPopup::IsLoadingShown(LoadingType _type) const {
    for (const LoadingPopup& entry : loadingPopups)
        if (entry.loadingType == _type)
            if (GameObject* screen = entry.loading.get(); screen && screen->activeInHierarchy()) return true;
    return false;
}

namespace detail {

GameObject* CreatePopupObject(std::string_view name) {
    const std::string path = "Prefab/UI/Popup/" + std::string(name);
    PrefabRef prefab = Resources::Load(path);
    if (!prefab) {
        LogError(fmt::format("Popup: the template \"{}\" could not be loaded", path));
        return nullptr;
    }
    GameObject* object = Instantiate(prefab, Vec3::zero, Quat::identity);
    if (!object) return nullptr;
    object->name = std::string(name);
    // Attached first, because the local position and scale set next are relative to the parent.
    CommonFunc::UIChildPopupAttach(*object);
    object->transform().SetLocalPosition(Vec3::zero);
    object->transform().SetLocalScale(Vec3::one);
    UILocalizeText::LocalizeTree(*object);
    return object;
}

void ClosePopupObject(GameObject& object) {
    // Switching off first lets OnDisable clear the registered instance before the object is
    // destroyed.
    if (object.activeSelf()) object.SetActive(false);
    object.world().Destroy(object);
}

// The result is part of the template path, so renaming a popup class means renaming its template.
std::string PopupClassName(const std::type_info& type) { return SingletonTypeName(type); }

// The copy is removed so that no unusable popup stays on the layer.
void ReportPopupWithoutComponent(GameObject& object, std::string_view name) {
    LogError(fmt::format("Popup: the template \"Prefab/UI/Popup/{0}\" has no {0} component", name));
    ClosePopupObject(object);
}

} // namespace detail

} // namespace chiefdom
