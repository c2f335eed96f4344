// The headless runner's script parser on arbitrary text: every command it accepts carries values the runner
// can act on (finite times within the longest run, a time scale the clock can follow).
#include "engine/platform/Log.h"
#include "fuzz/FuzzSupport.h"
#include "game/Script.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    chiefdom::SetConsoleLogging(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace chiefdom;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ScriptParseResult parsed = ParseScript(text);
    for (const ScriptCommand& c : parsed.commands) {
        FUZZ_CHECK(c.line >= 1);
        FUZZ_CHECK(std::isfinite(c.seconds) && c.seconds <= kMaxRunSeconds);
        FUZZ_CHECK(std::isfinite(c.x) && std::isfinite(c.y));
        if (c.kind == ScriptCommand::Kind::TimeScale) FUZZ_CHECK(c.x >= 0.0f && c.x <= kMaxTimeScale);
        if (c.kind == ScriptCommand::Kind::Wait || c.kind == ScriptCommand::Kind::Stand) FUZZ_CHECK(c.seconds >= 0.0f);
        if (c.kind == ScriptCommand::Kind::Expect) {
            FUZZ_CHECK(!c.text.empty() && c.text[0] == '/');
            c.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        }
    }
    return 0;
}
