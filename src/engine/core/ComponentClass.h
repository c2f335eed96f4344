#pragma once
// What the world knows of each component class: a dense index, the callbacks the class overrides
// (so the frame passes visit only components that do something in them) and, per looked-up type,
// whether and where an object of the class casts to it. Lookups by type then read a table instead
// of asking the runtime type information, which compares type names on every failed match.
//
// Nothing here needs declaring per class: the overrides are read from the class's declarations by
// AddComponent<T> and by the CHIEFDOM_COMPONENT registration; a class first met through neither
// counts as overriding everything, which costs a call and nothing else.
#include <climits>
#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace chiefdom {

class Component;
class Collider;
struct Collision;

enum ComponentPhase : std::uint32_t {
    kPhaseUpdate = 1u << 0,
    kPhaseLateUpdate = 1u << 1,
    kPhaseFixedUpdate = 1u << 2,
    kPhaseTriggerEnter = 1u << 3,
    kPhaseTriggerExit = 1u << 4,
    kPhaseCollisionEnter = 1u << 5,
    kPhaseAll = (1u << 6) - 1,
};

namespace detail {

// The index of a class as first met: the callbacks it overrides are unknown, so all are assumed.
std::uint32_t ClassIndexOf(const std::type_info& type);
// The index of a class whose overrides are known.
std::uint32_t NoteClass(const std::type_info& type, std::uint32_t phases);
std::uint32_t ClassPhases(std::uint32_t index);
std::uint32_t ClassCount();

// A callback counts as overridden when the class (or a base between it and Component) declares it,
// or when it cannot be named from outside (declared private or protected in the class).
#define CHIEFDOM_DETECT_OVERRIDE(Name, Fn, Signature)                                                        \
    template <class T>                                                                                       \
    constexpr bool Name() {                                                                                  \
        if constexpr (requires { &T::Fn; }) return !std::is_same_v<decltype(&T::Fn), Signature>;             \
        else return true;                                                                                    \
    }
CHIEFDOM_DETECT_OVERRIDE(OverridesUpdate, Update, void (Component::*)())
CHIEFDOM_DETECT_OVERRIDE(OverridesLateUpdate, LateUpdate, void (Component::*)())
CHIEFDOM_DETECT_OVERRIDE(OverridesFixedUpdate, FixedUpdate, void (Component::*)())
CHIEFDOM_DETECT_OVERRIDE(OverridesTriggerEnter, OnTriggerEnter, void (Component::*)(Collider&))
CHIEFDOM_DETECT_OVERRIDE(OverridesTriggerExit, OnTriggerExit, void (Component::*)(Collider&))
CHIEFDOM_DETECT_OVERRIDE(OverridesCollisionEnter, OnCollisionEnter, void (Component::*)(Collision&))
#undef CHIEFDOM_DETECT_OVERRIDE

template <class T>
constexpr std::uint32_t PhasesOf() {
    std::uint32_t p = 0;
    if (OverridesUpdate<T>()) p |= kPhaseUpdate;
    if (OverridesLateUpdate<T>()) p |= kPhaseLateUpdate;
    if (OverridesFixedUpdate<T>()) p |= kPhaseFixedUpdate;
    if (OverridesTriggerEnter<T>()) p |= kPhaseTriggerEnter;
    if (OverridesTriggerExit<T>()) p |= kPhaseTriggerExit;
    if (OverridesCollisionEnter<T>()) p |= kPhaseCollisionEnter;
    return p;
}

// The index of T, with its overrides noted the first time.
template <class T>
std::uint32_t ClassIndex() {
    static const std::uint32_t index = NoteClass(typeid(T), PhasesOf<T>());
    return index;
}

// Per looked-up type T, by class index: the offset from the Component to its T, or one of these.
constexpr std::int32_t kCastUnknown = INT32_MIN;
constexpr std::int32_t kCastNone = INT32_MIN + 1;

template <class T>
std::vector<std::int32_t>& CastTable() {
    static std::vector<std::int32_t> table;
    return table;
}

// C is Component; it is a parameter so that this header needs only its declaration. The offset of a
// base within an object is fixed by the object's class, so one answer per class holds for all.
template <class T, class C>
[[gnu::noinline]] T* CastSlow(C* c, std::vector<std::int32_t>& table) {
    const std::uint32_t k = c->classIndex();
    T* t = dynamic_cast<T*>(c);
    if (table.size() <= k) table.resize(ClassCount() > k ? ClassCount() : k + 1, kCastUnknown);
    table[k] = t ? static_cast<std::int32_t>(reinterpret_cast<const char*>(t) - reinterpret_cast<const char*>(c))
                 : kCastNone;
    return t;
}

// Component, named through the argument's type so that templates here need only its declaration.
template <class>
struct ComponentOf {
    using type = Component;
};

// `c` is a Component, or a class derived from it; offsets count from the Component.
template <class T, class C>
inline std::remove_cv_t<T>* ComponentCast(C* c) {
    using U = std::remove_cv_t<T>;
    using Base = std::remove_cv_t<C>;
    if constexpr (std::is_same_v<U, Base>) {
        return const_cast<Base*>(c);
    } else {
        if constexpr (std::is_base_of_v<U, Base>) {
            return const_cast<Base*>(c);
        } else {
            auto* base = static_cast<typename ComponentOf<C>::type*>(const_cast<Base*>(c));
            std::vector<std::int32_t>& table = CastTable<U>();
            const std::uint32_t k = base->classIndex();
            if (k < table.size()) {
                const std::int32_t off = table[k];
                if (off == kCastNone) return nullptr;
                if (off != kCastUnknown) return reinterpret_cast<U*>(reinterpret_cast<char*>(base) + off);
            }
            return CastSlow<U>(base, table);
        }
    }
}

// Whether objects of class `k` cast to T, asked of one of them when the table does not know yet.
template <class T, class C>
inline bool ClassCastsTo(std::uint32_t k, C* example) {
    std::vector<std::int32_t>& table = CastTable<std::remove_cv_t<T>>();
    if (k < table.size() && table[k] != kCastUnknown) return table[k] != kCastNone;
    return ComponentCast<T>(example) != nullptr;
}

} // namespace detail
} // namespace chiefdom
