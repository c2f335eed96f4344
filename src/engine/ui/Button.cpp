/*
 * Turns a click into calls on components, looked up by method name and argument text in a
 * process-wide registry. ClickButton checks that the button may be used, then ClickEvent::Invoke
 * runs the persistent calls in order and the code listeners after them. Loading and clicking share
 * one lookup, Find, so a call reported as unmatched at load is judged by the same rules when
 * clicked. Handlers must be registered before either happens.
 */
#include "engine/ui/Button.h"

#include "engine/assets/Serialize.h"
#include "engine/platform/Log.h"
#include "engine/ui/Canvas.h"

#include <fmt/format.h>

#include <charconv>
#include <map>

namespace chiefdom {

CHIEFDOM_COMPONENT(Button);

namespace {

// Built on first use, so an Add from another file's static initialisation finds it ready. The
// transparent comparator lets Find search by string_view without building a string.
std::map<std::string, std::vector<ClickHandlers::Entry>, std::less<>>& Registry() {
    static std::map<std::string, std::vector<ClickHandlers::Entry>, std::less<>> registry;
    return registry;
}

std::string_view KindName(ClickArgumentKind k) {
    switch (k) {
    case ClickArgumentKind::None: return "nothing";
    case ClickArgumentKind::Int: return "an int";
    case ClickArgumentKind::Float: return "a float";
    case ClickArgumentKind::Bool: return "a bool";
    case ClickArgumentKind::String: return "a text";
    }
    return "?";
}

bool ParseInt(const std::string& t, long long& out) {
    const char* first = t.data();
    const char* last = t.data() + t.size();
    auto [p, ec] = std::from_chars(first, last, out);
    // The whole text must be consumed. Trying integers first keeps values beyond 2^53 exact, which
    // the double below would round.
    if (ec == std::errc() && p == last && first != last) return true;
    // "3.0" written as a float still names a whole number.
    char* end = nullptr;
    const double d = std::strtod(t.c_str(), &end);
    // "3.0" survives the round trip through long long and gives 3; "3.5" comes back as 3 and is
    // refused, as is "3x", where `end` stops at the x.
    if (t.empty() || *end != '\0' || d != static_cast<double>(static_cast<long long>(d))) return false;
    out = static_cast<long long>(d);
    return true;
}

bool ParseFloat(const std::string& t, double& out) {
    char* end = nullptr;
    out = std::strtod(t.c_str(), &end);
    return !t.empty() && *end == '\0';
}

// The value handed to a method taking `parameter`, if the argument converts to it.
bool Convert(const ClickArgument& a, ClickArgumentKind parameter, ClickValue& v) {
    if (a.kind == ClickArgumentKind::None) return true; // defaults: 0, false, ""
    switch (parameter) {
    case ClickArgumentKind::None: return false;
    // A bool never becomes a number, but a text argument such as "12" does.
    case ClickArgumentKind::Int: return a.kind != ClickArgumentKind::Bool && ParseInt(a.text, v.i);
    case ClickArgumentKind::Float: return a.kind != ClickArgumentKind::Bool && ParseFloat(a.text, v.f);
    case ClickArgumentKind::Bool:
        if (a.text == "true") v.b = true;
        else if (a.text == "false") v.b = false;
        else return false;
        return true;
    case ClickArgumentKind::String: v.s = a.text; return true;
    }
    return false;
}

// Overloads in the order they are tried for an argument of each kind.
std::vector<ClickArgumentKind> Preference(ClickArgumentKind k) {
    using K = ClickArgumentKind;
    // A kind missing from a list is never tried. A float argument "2.5" on a method with int and
    // text overloads finds no float entry, fails to parse as an int, and reaches the text overload
    // as "2.5".
    switch (k) {
    case K::None: return {K::None, K::Int, K::Float, K::Bool, K::String};
    case K::Int: return {K::Int, K::Float, K::String};
    case K::Float: return {K::Float, K::Int, K::String};
    case K::Bool: return {K::Bool, K::String};
    case K::String: return {K::String, K::Int, K::Float, K::Bool};
    }
    return {};
}

struct Match {
    Component* component = nullptr;
    const ClickHandlers::Entry* entry = nullptr;
    ClickValue value;
};

// Component order outweighs overload preference: the first component with a usable overload wins,
// even if a later one takes the argument's exact kind. `entry` points into the registry's vector,
// so an Add under the same method name can invalidate it.
Match Find(const GameObject& target, std::string_view method, const ClickArgument& argument) {
    Match m;
    auto it = Registry().find(method);
    if (it == Registry().end()) return m;
    const auto order = Preference(argument.kind);
    for (const auto& c : target.components()) {
        for (ClickArgumentKind kind : order) {
            for (const auto& e : it->second) {
                if (e.parameter != kind || !e.accepts(*c)) continue;
                // Fresh for each attempt, so a failed parse leaves nothing behind for the next
                // overload.
                ClickValue v;
                if (!Convert(argument, kind, v)) continue;
                m.component = c.get();
                m.entry = &e;
                m.value = std::move(v);
                return m;
            }
        }
    }
    return m;
}

std::string ObjectPath(const GameObject& g) {
    std::string path = g.name;
    for (const Transform* p = g.transform().parent(); p; p = p->parent()) path = p->gameObject().name + "/" + path;
    return path;
}

} // namespace

bool Selectable::IsInteractable() const {
    return interactable && isActiveAndEnabled() && CanvasGroup::AllowsInteraction(gameObject());
}

int ClickEvent::AddListener(std::function<void()> listener) {
    const int id = nextId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void ClickEvent::RemoveListener(int id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void ClickEvent::Invoke(const GameObject* owner) const {
    // Copies: a call may close (destroy) the button that holds this list.
    const std::vector<PersistentCall> calls = persistentCalls;
    const auto listeners = listeners_;
    // Built before the first call, since the owner may no longer exist when a later failure is
    // logged.
    const std::string who = owner ? ObjectPath(*owner) : std::string("button");
    for (size_t i = 0; i < calls.size(); ++i) {
        const PersistentCall& call = calls[i];
        // Looked up at its turn because an earlier call may have destroyed the target. A failed
        // call is logged and the rest still run.
        GameObject* target = call.target.get();
        if (!target) {
            LogError(fmt::format("{}: onClick {}: the target object is gone", who, i));
            continue;
        }
        std::string error;
        if (!ClickHandlers::Invoke(*target, call.method, call.argument, &error))
            LogError(fmt::format("{}: onClick {}: {}", who, i, error));
    }
    // Runs over the copy: a listener removed during this click is still called, and one added
    // waits for the next click.
    for (const auto& l : listeners)
        if (l.second) l.second();
}

// Reports calls that cannot be matched without waiting for a click. Argument conversion is part of
// the check, so "abc" for an int-only method is logged here; the call itself stays in the list.
void Button::OnAfterLoad() {
    for (size_t i = 0; i < onClick.persistentCalls.size(); ++i) {
        const PersistentCall& call = onClick.persistentCalls[i];
        if (!call.target) {
            LogError(fmt::format("{}: onClick {}: no target object", ObjectPath(gameObject()), i));
        } else if (!ClickHandlers::Has(*call.target, call.method, call.argument)) {
            LogError(fmt::format("{}: onClick {}: no component of '{}' has a click method '{}' taking {}",
                                 ObjectPath(gameObject()), i, ObjectPath(*call.target), call.method,
                                 KindName(call.argument.kind)));
        }
    }
}

bool ClickButton(Button& button) {
    if (!button.IsInteractable()) return false;
    const Ref<GameObject> owner(&button.gameObject());
    button.onClick.Invoke(owner.get());
    // True means the click was delivered, even if some of its calls failed and were logged.
    return true;
}

void ClickHandlers::Add(Entry entry) {
    auto& list = Registry()[entry.method];
    // Duplicates are kept; for the same parameter kind and component, the entry added first wins
    // in Find.
    list.push_back(std::move(entry));
}

bool ClickHandlers::Has(const GameObject& target, std::string_view method, const ClickArgument& argument) {
    return Find(target, method, argument).entry != nullptr;
}

bool ClickHandlers::Invoke(GameObject& target, std::string_view method, const ClickArgument& argument,
                           std::string* error) {
    Match m = Find(target, method, argument);
    if (!m.entry) {
        if (error)
            *error = fmt::format("no component of '{}' has a click method '{}' taking {}", ObjectPath(target), method,
                                 KindName(argument.kind));
        return false;
    }
    // The entry lives in the registry, which only grows; keep a copy of the call in case it registers more.
    auto call = m.entry->call;
    call(*m.component, m.value);
    return true;
}

} // namespace chiefdom
