#pragma once
// Buttons and their click bindings. A template binds a click to a method of a component by name:
//   {"type": "Button", "onClick": [{"target": "@Path/To/Object", "method": "OnClickClose"},
//                                  {"target": "@", "method": "OnClickTab", "argument": 2}]}
// The component class makes the method reachable by name once, in its .cpp file:
//   CHIEFDOM_CLICK_HANDLER(UIPopup_Forge, OnClickClose);
// (or RegisterClickHandler<T>("Name", &T::Method) for a name that differs from the method's).
// Methods take nothing, an int, a float, a bool or a string. Code adds listeners with
// onClick.AddListener(...). A click runs the authored bindings first, then the listeners.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace chiefdom {

// Base of the controls the player operates.
class Selectable : public Component {
public:
    bool interactable = true;

    template <class V>
    void Reflect(V& v) {
        v("interactable", interactable);
    }

    // The own flag, the component active and enabled, and every canvas group above allowing it.
    bool IsInteractable() const;
};

enum class ClickArgumentKind : std::int32_t { None, Int, Float, Bool, String };

// An authored argument, kept as text with the kind it was written as.
struct ClickArgument {
    ClickArgumentKind kind = ClickArgumentKind::None;
    std::string text;
    bool operator==(const ClickArgument&) const = default;
};

// One authored binding: the method `method` of a component on `target`.
struct PersistentCall {
    Ref<GameObject> target;
    std::string method;
    ClickArgument argument;

    template <class V>
    void Reflect(V& v) {
        v("target", target);
        v("method", method);
        if constexpr (requires { v.j; v.seen; v.ctx; }) {
            // Reading a template: the argument may be a number, a bool or a text.
            v.seen.emplace_back("argument");
            auto it = v.j.find("argument");
            argument = {};
            if (it == v.j.end() || it->is_null()) return;
            if (it->is_boolean()) argument = {ClickArgumentKind::Bool, it->template get<bool>() ? "true" : "false"};
            else if (it->is_number_integer()) argument = {ClickArgumentKind::Int, it->dump()};
            else if (it->is_number()) argument = {ClickArgumentKind::Float, it->dump()};
            else if (it->is_string()) argument = {ClickArgumentKind::String, it->template get<std::string>()};
            else {
                using Ctx = std::remove_reference_t<decltype(v.ctx)>;
                typename Ctx::Scope scope(v.ctx, "argument");
                v.ctx.Error("expected a number, true/false or a text");
            }
        } else if constexpr (requires { v.j; v.ctx.root; }) {
            // Writing a copy: the argument keeps its kind.
            const std::string& t = argument.text;
            switch (argument.kind) {
            case ClickArgumentKind::None: break;
            case ClickArgumentKind::Int: v.j["argument"] = std::strtoll(t.c_str(), nullptr, 10); break;
            case ClickArgumentKind::Float: v.j["argument"] = std::strtod(t.c_str(), nullptr); break;
            case ClickArgumentKind::Bool: v.j["argument"] = t == "true"; break;
            case ClickArgumentKind::String: v.j["argument"] = t; break;
            }
        } else {
            v("argument", argument.text);
        }
    }
};

// The click list of a button: authored bindings and listeners added by code.
class ClickEvent {
public:
    std::vector<PersistentCall> persistentCalls;

    // Returns an id for RemoveListener.
    int AddListener(std::function<void()> listener);
    void RemoveListener(int id);
    // Drops the listeners added by code; the authored bindings stay.
    void RemoveAllListeners() { listeners_.clear(); }
    size_t listenerCount() const { return listeners_.size(); }
    // `owner` names the button in log lines when a binding cannot be called.
    void Invoke(const GameObject* owner = nullptr) const;

private:
    std::vector<std::pair<int, std::function<void()>>> listeners_;
    int nextId_ = 1;
};

class Button : public Selectable {
public:
    ClickEvent onClick;

    template <class V>
    void Reflect(V& v) {
        Selectable::Reflect(v);
        v("onClick", onClick.persistentCalls);
    }

    // Bindings that name no object or no known method are reported when the template loads.
    void OnAfterLoad() override;
};

// Presses the button as a tap would: runs its click list when it is interactable; false otherwise.
bool ClickButton(Button& button);

// ---- click methods by name ----

struct ClickValue {
    long long i = 0;
    double f = 0.0;
    bool b = false;
    std::string s;
};

class ClickHandlers {
public:
    struct Entry {
        std::string method;
        ClickArgumentKind parameter = ClickArgumentKind::None;
        std::function<bool(const Component&)> accepts; // the component is of the registering class
        std::function<void(Component&, const ClickValue&)> call;
    };
    static void Add(Entry entry);
    // True when a component of `target` has a click method of that name that takes the argument.
    static bool Has(const GameObject& target, std::string_view method, const ClickArgument& argument = {});
    // Calls the method on the first component of `target` that has it, choosing the overload that
    // fits the argument. False, with the reason in `error`, when none can be called.
    static bool Invoke(GameObject& target, std::string_view method, const ClickArgument& argument,
                       std::string* error = nullptr);
};

namespace detail {
template <class T, class Call>
void AddClickHandler(std::string method, ClickArgumentKind kind, Call call) {
    ClickHandlers::Entry e;
    e.method = std::move(method);
    e.parameter = kind;
    e.accepts = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
    e.call = [call](Component& c, const ClickValue& v) { call(dynamic_cast<T&>(c), v); };
    ClickHandlers::Add(std::move(e));
}
} // namespace detail

template <class T>
void RegisterClickHandler(std::string method, void (T::*fn)()) {
    detail::AddClickHandler<T>(std::move(method), ClickArgumentKind::None,
                               [fn](T& t, const ClickValue&) { (t.*fn)(); });
}
template <class T>
void RegisterClickHandler(std::string method, void (T::*fn)(int)) {
    detail::AddClickHandler<T>(std::move(method), ClickArgumentKind::Int,
                               [fn](T& t, const ClickValue& v) { (t.*fn)(static_cast<int>(v.i)); });
}
template <class T>
void RegisterClickHandler(std::string method, void (T::*fn)(float)) {
    detail::AddClickHandler<T>(std::move(method), ClickArgumentKind::Float,
                               [fn](T& t, const ClickValue& v) { (t.*fn)(static_cast<float>(v.f)); });
}
template <class T>
void RegisterClickHandler(std::string method, void (T::*fn)(bool)) {
    detail::AddClickHandler<T>(std::move(method), ClickArgumentKind::Bool,
                               [fn](T& t, const ClickValue& v) { (t.*fn)(v.b); });
}
template <class T>
void RegisterClickHandler(std::string method, void (T::*fn)(std::string)) {
    detail::AddClickHandler<T>(std::move(method), ClickArgumentKind::String,
                               [fn](T& t, const ClickValue& v) { (t.*fn)(v.s); });
}
template <class T>
void RegisterClickHandler(std::string method, void (T::*fn)(const std::string&)) {
    detail::AddClickHandler<T>(std::move(method), ClickArgumentKind::String,
                               [fn](T& t, const ClickValue& v) { (t.*fn)(v.s); });
}

} // namespace chiefdom

#define CHIEFDOM_CLICK_HANDLER(T, Method)                                                                              \
    static const bool chiefdom_click_##T##_##Method = (::chiefdom::RegisterClickHandler<T>(#Method, &T::Method), true)
