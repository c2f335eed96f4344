#pragma once
// A quick reader of JSON text for the asset files read at boot. It builds the very tree nlohmann::json::parse
// builds (the same value types, numbers and keys) several times faster, and gives up on anything it does not
// read plainly (an error, a \u escape, a number at the edge of its type, a repeated key, deep nesting):
// the caller then parses with nlohmann, which also words the error.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace chiefdom {

// True with `out` set when `text` is one JSON value read in full; false (with `out` unspecified) otherwise.
bool ReadJsonQuickly(std::string_view text, nlohmann::json& out);

// False when no object in `text` can have the key "$object" (an object handle): the text names it nowhere,
// not even through a \u escape.
bool JsonTextMayHoldHandles(std::string_view text);

// `text` parsed: quickly when possible, by nlohmann::json::parse otherwise (which throws its parse_error).
nlohmann::json ParseJsonText(const std::string& text);

} // namespace chiefdom
