// The table reader on arbitrary bytes: decoding (byte-order marks, EUC-KR), splitting and typing, then the
// three row readers and the lookups the game asks of their rows.
#include "engine/platform/Log.h"
#include "fuzz/FuzzSupport.h"
#include "game/data/CSVReader.h"
#include "game/data/TableData.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    chiefdom::SetConsoleLogging(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace chiefdom;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = CSVReader::Decode(bytes, "fuzz.csv");
    const CsvRows rows = CSVReader::ParseData(text);
    for (const CsvRow& row : rows)
        for (const auto& [column, value] : row.cells) {
            const std::string shown = CsvValueText(value);
            // A typed cell reads back as the same type from its own text.
            if (std::holds_alternative<std::int32_t>(value)) FUZZ_CHECK(CsvParseInt(shown).has_value());
        }

    TableData tables;
    tables.AddPlayerUpgradeRows(rows, "fuzz.csv");
    tables.AddCrewUpgradeRows(rows, "fuzz.csv");
    tables.AddPlayerLevelRows(rows, "fuzz.csv");
    for (const int level : {-1, 0, 1, 2, 1000, 2147483647}) {
        for (PlayerUpgradeType type : {PlayerUpgradeType::Hp, PlayerUpgradeType::Damage, PlayerUpgradeType::Speed,
                                       PlayerUpgradeType::Carry}) {
            tables.GetPlayerUpgradeData(type, level);
            tables.IsMaxLevel(type, level);
        }
        for (CrewType type : {CrewType::Axe, CrewType::Spear, CrewType::Ride}) {
            tables.GetCrewUpgradeData(type, level);
            tables.IsCrewMaxLevel(type, level);
            tables.GetCrewMaxCount(type, level, 5);
        }
        tables.GetPlayerLevelData(level);
        tables.GetLevel(level);
        tables.IsPlayerMaxLevel(level);
        tables.GetPlayerLastLevelData(level);
    }
    return 0;
}
