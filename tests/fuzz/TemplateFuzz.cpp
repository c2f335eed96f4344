// The template reader on arbitrary JSON: a template tree built (inactive, as content validation builds it)
// and destroyed again. Nested templates come from the shipped assets.
#include "engine/assets/Serialize.h"
#include "engine/assets/Template.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    chiefdom::SetConsoleLogging(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace chiefdom;
    const nlohmann::json node = nlohmann::json::parse(data, data + size, nullptr, false);
    if (node.is_discarded()) return 0;
    World world;
    TemplateBuilder builder(world);
    if (GameObject* root = builder.BuildJson(node, "fuzz.json", nullptr, true)) world.DestroyImmediate(*root);
    return 0;
}
