// The template reader on arbitrary JSON: a template tree built (inactive, as content validation builds it)
// and destroyed again. Nested templates come from the shipped assets. The quick reader of asset text is held
// to nlohmann on the same bytes: whatever it accepts must be the very tree nlohmann reads. Built again and
// again from what its earlier builds decoded, the tree must describe as a plain read of it does, with the
// same log lines.
#include "engine/assets/JsonText.h"
#include "engine/assets/Serialize.h"
#include "engine/assets/Template.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "support/ObjectTreeJson.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The same values of the same types all the way down (json's == takes 1 and 1.0 as equal).
bool SameTree(const nlohmann::json& a, const nlohmann::json& b) {
    if (a.type() != b.type() || a.size() != b.size()) return false;
    if (a.is_object()) {
        for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib)
            if (ia.key() != ib.key() || !SameTree(ia.value(), ib.value())) return false;
        return true;
    }
    if (a.is_array()) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!SameTree(a[i], b[i])) return false;
        return true;
    }
    return a.dump() == b.dump();
}

struct Built {
    std::string tree;
    std::vector<std::string> log;
    bool operator==(const Built&) const = default;
};

Built BuildAndDescribe(chiefdom::World& world, const chiefdom::Template& t) {
    using namespace chiefdom;
    Built out;
    LogCapture capture;
    TemplateBuilder builder(world);
    if (GameObject* root = builder.Build(t, nullptr, true)) {
        out.tree = testing_support::DescribeTree(*root).dump();
        world.DestroyImmediate(*root);
    }
    for (const LogLine& l : capture.lines()) out.log.push_back(l.text);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    chiefdom::SetConsoleLogging(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace chiefdom;
    const nlohmann::json node = nlohmann::json::parse(data, data + size, nullptr, false);
    nlohmann::json quick;
    if (ReadJsonQuickly(std::string_view(reinterpret_cast<const char*>(data), size), quick) &&
        (node.is_discarded() || !SameTree(quick, node)))
        std::abort();
    if (node.is_discarded()) return 0;
    World world;
    Template t;
    t.file = "fuzz.json";
    t.root = node;
    const Built plain = BuildAndDescribe(world, t);
    // A handle ("$object") names whatever lives under that id when it is read, which differs from build to build.
    if (node.dump().find("$object") != std::string::npos) return 0;
    KeepDecodedForms(t);
    for (int round = 0; round < 3; ++round)
        if (!(BuildAndDescribe(world, t) == plain)) std::abort();
    return 0;
}
