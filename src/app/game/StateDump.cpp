#include "game/StateDump.h"

#include "engine/core/World.h"
#include "engine/platform/SettingsStore.h"
#include "engine/time/Time.h"
#include "game/data/AES256Cipher.h"

namespace chiefdom {

namespace {

nlohmann::ordered_json ParsedOrText(const std::string& text) {
    auto j = nlohmann::ordered_json::parse(text, nullptr, false);
    return j.is_discarded() ? nlohmann::ordered_json(text) : j;
}

} // namespace

nlohmann::ordered_json DumpState(World& /*world*/) {
    nlohmann::ordered_json s;
    s["time"] = Time::time;
    nlohmann::ordered_json records = nlohmann::ordered_json::object();
    SettingsStore& store = Settings();
    for (const std::string& key : store.Keys()) {
        std::string value = store.GetString(key);
        if (key == "GameData") {
            auto plain = AES256Cipher::TryDecrypt(value, SaveKey());
            records[key] = plain ? ParsedOrText(*plain) : nlohmann::ordered_json(value);
        } else {
            records[key] = ParsedOrText(value);
        }
    }
    nlohmann::ordered_json wallet = {{"gold", 0}, {"teeth", 0}};
    if (records.contains("GameData") && records["GameData"].is_object()) {
        wallet["gold"] = records["GameData"].value("gold", 0);
        wallet["teeth"] = records["GameData"].value("teeth", 0);
    }
    s["wallet"] = wallet;
    s["exp"] = records.contains("Player") && records["Player"].is_object() ? records["Player"].value("exp", 0) : 0;
    s["records"] = std::move(records);
    return s;
}

} // namespace chiefdom
