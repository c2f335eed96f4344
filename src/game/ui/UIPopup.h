#pragma once
// The popup layer's loading screens (UIPopup), and the pattern every popup screen follows
// (UIPopupBase): one instance of the class at a time, created on demand from the template
// "Prefab/UI/Popup/" + the class name, attached to the popup layer, destroyed when it closes.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "game/foundation/Enums.h"

#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace chiefdom {

struct LoadingPopup {
    LoadingType loadingType = LoadingType::InitLoading;
    Ref<GameObject> loading;

    template <class V>
    void Reflect(V& v) {
        v("loadingType", loadingType);
        v("loading", loading);
    }
};

class UIPopup : public Component {
public:
    std::vector<LoadingPopup> loadingPopups;

    template <class V>
    void Reflect(V& v) {
        v("loadingPopups", loadingPopups);
    }

    // Shows the screens of that type and hides every other one.
    void OpenLoading(LoadingType _type);
    void CloseLoading();
    void InitUI();
    // Whether a screen of that type is shown now.
    bool IsLoadingShown(LoadingType _type) const;
};

namespace detail {
// Instantiates "Prefab/UI/Popup/<name>" at the origin, names it, attaches it to the popup layer at
// local position 0 and scale 1, and localizes its texts. Null (logged) when the template is missing.
GameObject* CreatePopupObject(std::string_view name);
// Switches the object off (when on) and destroys it.
void ClosePopupObject(GameObject& object);
std::string PopupClassName(const std::type_info& type);
// Logs a template that lacks its popup component and removes the copy.
void ReportPopupWithoutComponent(GameObject& object, std::string_view name);
} // namespace detail

// Base of the popup screens. T derives from UIPopupBase<T>; its template carries the T component.
// `s_inst` follows the component's enabled state; the created instance is tracked apart from it, so
// a disabled popup is still the one that exists (no second copy is made).
template <class T>
class UIPopupBase : public Component {
public:
    // The open popup, created if there is none. Null when the template or its component is missing.
    static T* Inst() {
        if (T* existing = created().get()) return existing;
        GameObject* object = detail::CreatePopupObject(detail::PopupClassName(typeid(T)));
        if (!object) return nullptr;
        T* popup = object->GetComponent<T>();
        if (!popup) {
            detail::ReportPopupWithoutComponent(*object, detail::PopupClassName(typeid(T)));
            return nullptr;
        }
        created() = popup;
        return popup;
    }
    // The popup registered while enabled, or null.
    static T* S_inst() { return s_inst().get(); }
    static T* GetInst() { return s_inst().get(); }
    // Whether a popup exists and is switched on.
    static bool GetActive() {
        T* p = created().get();
        return p && p->gameObject().activeInHierarchy();
    }
    // Enables or disables the popup's component, creating the popup if needed.
    static void SetEnable(bool bEnable) {
        if (T* p = Inst()) p->SetEnabled(bEnable);
    }
    // Closes the popup if one exists: switched off and destroyed.
    static void ClosePopup() {
        T* p = created().get();
        created().reset();
        if (p) detail::ClosePopupObject(p->gameObject());
    }

    void OnEnable() override { s_inst() = static_cast<T*>(this); }
    void OnDisable() override {
        if (s_inst().get() == static_cast<T*>(this)) s_inst().reset();
    }

protected:
    UIPopupBase() = default;

private:
    static Ref<T>& s_inst() {
        static Ref<T> r;
        return r;
    }
    static Ref<T>& created() {
        static Ref<T> r;
        return r;
    }
};

} // namespace chiefdom
