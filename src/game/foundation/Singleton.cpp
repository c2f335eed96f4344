/*
 * Holds the parts of the singleton bases that do not depend on the managed type: survival marks
 * kept per world, a process-wide list of quit handlers, and the naming, logging and duplicate
 * removal the templates call. Each singleton state adds its handler when first used, and
 * ApplicationQuit later runs that list.
 */
#include "game/foundation/Singleton.h"

#include "engine/assets/Reflect.h"
#include "engine/platform/Log.h"

#include <fmt/format.h>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace chiefdom {

void SceneSurvival::Mark(GameObject& object) {
    if (!IsMarked(object)) marked_.emplace_back(&object);
}

bool SceneSurvival::IsMarked(const GameObject& object) const {
    return std::any_of(marked_.begin(), marked_.end(), [&](const Ref<GameObject>& r) { return r.get() == &object; });
}

void SceneSurvival::OnObjectDestroyed(GameObject& object) {
    // Also sweeps out references that no longer resolve, so the list does not gather dead entries.
    std::erase_if(marked_, [&](const Ref<GameObject>& r) { return !r || r.get() == &object; });
}

void DontDestroyOnLoad(GameObject& object) { object.world().GetSystem<SceneSurvival>().Mark(object); }

bool IsDontDestroyOnLoad(const GameObject& object) {
    const SceneSurvival* s = object.world().FindSystem<SceneSurvival>();
    // A world without the system has no marks, so the answer is false.
    return s && s->IsMarked(object);
}

namespace {
std::vector<void (*)()>& QuitHandlers() {
    // A local static is built on first call, so the list exists however early a singleton
    // registers.
    static std::vector<void (*)()> handlers;
    return handlers;
}
} // namespace

void ApplicationQuit() {
    static bool quit = false;
    if (quit) return; // every way out reaches here; the handlers run once
    // Set before the loop, so a handler that calls back in returns at once.
    quit = true;
    Log("ApplicationQuit: managers are no longer created on demand");
    for (auto* handler : QuitHandlers()) handler();
}

namespace detail {

std::string SingletonTypeName(const std::type_info& type) {
    if (const ComponentTypeInfo* info = ComponentRegistry::Find(type)) return info->name;
    int status = 0;
    // The demangler returns a malloc'd buffer, hence std::free; on failure the raw type name is
    // used.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
    // Drop namespaces and enclosing classes, but not inside template arguments.
    size_t depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        // "chiefdom::Pool<chiefdom::Item>" gives "Pool<chiefdom::Item>": the second "::" sits at
        // depth 1 and does not move start.
        if (name[i] == '<') ++depth;
        else if (name[i] == '>' && depth > 0) --depth;
        else if (depth == 0 && name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':') start = i + 2;
    }
    return name.substr(start);
}

void AddQuitHandler(void (*handler)()) { QuitHandlers().push_back(handler); }

void LogSingletonLookupError(std::string_view base, const std::type_info& type) {
    LogError(fmt::format("{} Instance Init ERROR - {}", base, SingletonTypeName(type)));
}

void RemoveDuplicate(GameObject& object) {
    object.SetActive(false);
    object.world().Destroy(object);
}

} // namespace detail

} // namespace chiefdom
