/*
 * Turns CSV rows into typed upgrade and level rows and answers the level and crew-size lookups on
 * them. The row handlers give each CSV row its own RowReader, which converts the columns and
 * remembers a failure, so a row is stored whole or not at all. Upgrade rows are grouped by type in
 * maps, chief levels sit in one vector, and both keep file order. The lookups scan these lists and
 * return copies; before loading they give nullopt or their defaults.
 */
#include "game/data/TableData.h"

#include "engine/platform/Log.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace chiefdom {

namespace {

// Reads the columns one row type needs; every value goes through its text, as the tables are authored.
// Each problem is logged with the file, line and column, and marks the row to be skipped.
class RowReader {
public:
    RowReader(const CsvRow& row, std::string_view source) : row_(row), source_(source) {}

    bool ok() const { return ok_; }

    // On failure `out` keeps its old value and the caller reads on, so one pass logs each bad
    // column of the row, not just the first.
    void Int(std::string_view column, std::int32_t& out) {
        auto text = Text(column);
        if (!text) return;
        if (auto v = CsvParseInt(*text)) out = *v;
        else Fail(column, fmt::format("expected an integer, found \"{}\"", *text));
    }

    void Float(std::string_view column, float& out) {
        auto text = Text(column);
        if (!text) return;
        if (auto v = CsvParseFloat(*text)) out = *v;
        else Fail(column, fmt::format("expected a number, found \"{}\"", *text));
    }

    template <class E>
    void Enum(std::string_view column, std::string_view typeName, E& out) {
        auto text = Text(column);
        if (!text) return;
        if (auto v = EnumParse<E>(*text)) out = *v;
        else Fail(column, fmt::format("\"{}\" is not a {}", *text, typeName));
    }

private:
    std::optional<std::string> Text(std::string_view column) {
        const CsvValue* value = row_.Find(column);
        if (!value) {
            Fail(column, "missing");
            return std::nullopt;
        }
        return CsvValueText(*value);
    }

    // Nothing sets ok_ back to true, so a reader serves a single row. It only borrows the row and
    // the source name and must not outlive them.
    void Fail(std::string_view column, std::string_view problem) {
        ok_ = false;
        LogError(fmt::format("{} line {}, column \"{}\": {}; row skipped", source_, row_.line, column, problem));
    }

    const CsvRow& row_;
    std::string_view source_;
    bool ok_ = true;
};

// Drops the fraction toward zero: 2.9 gives 2, -2.9 gives -2. Casting NaN or an out-of-range float
// to int is undefined, hence the checks first. The upper literal rounds to 2147483648.0f, so the
// test must be >=.
int TruncToInt(float f) {
    if (std::isnan(f)) return 0;
    if (f >= 2147483647.0f) return std::numeric_limits<int>::max();
    if (f <= -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(f);
}

// An exact match returns at once, the first in file order. Otherwise the highest level's row is
// returned, even for a level in a gap: with levels 1, 2 and 4, asking for 3 gives 4. Only an empty
// list gives nullopt.
template <class Row>
std::optional<Row> FindLevelOrLast(const std::vector<Row>& rows, int level) {
    const Row* last = nullptr;
    for (const Row& row : rows) {
        if (row.Level == level) return row;
        if (!last || row.Level > last->Level) last = &row;
    }
    if (!last) return std::nullopt;
    return *last;
}

// `start` is the floor, and the answer for an empty list.
template <class Row>
int HighestLevel(const std::vector<Row>& rows, int start) {
    int highest = start;
    for (const Row& row : rows)
        if (row.Level > highest) highest = row.Level;
    return highest;
}

} // namespace

void TableData::Clear() {
    PlayerUpgradeDatas.clear();
    CrewUpgradeDatas.clear();
    playerLevelDatas.clear();
}

void TableData::Load(std::string_view assetDir) {
    // The handlers append, so without this a second load would double the rows and GetCrewMaxCount
    // would add each step twice.
    Clear();
    AddPlayerUpgradeRows(CSVReader::Read(kPlayerUpgradeTable, assetDir),
                         CSVReader::TablePath(kPlayerUpgradeTable, assetDir).string());
    AddCrewUpgradeRows(CSVReader::Read(kCrewUpgradeTable, assetDir),
                       CSVReader::TablePath(kCrewUpgradeTable, assetDir).string());
    AddPlayerLevelRows(CSVReader::Read(kPlayerLevelTable, assetDir),
                       CSVReader::TablePath(kPlayerLevelTable, assetDir).string());
}

int TableData::AddPlayerUpgradeRows(const std::optional<CsvRows>& rows, std::string_view source) {
    if (!rows) return 0;
    int skipped = 0;
    for (const CsvRow& row : *rows) {
        RowReader r(row, source);
        PlayerUpgradeData d;
        r.Enum("UpgradeType", "PlayerUpgradeType", d.PlayerUpgradeType);
        r.Int("Level", d.Level);
        r.Float("Ability", d.Ability);
        r.Enum("PriceType", "PriceType", d.PriceType);
        r.Int("Price", d.Price);
        r.Int("Exp", d.Exp);
        r.Int("NeedExp", d.NeedExp);
        r.Int("NeedLevel", d.NeedLevel);
        // Indexing creates the type's entry on its first good row; a type without one has no
        // entry, which the lookups test for.
        if (r.ok()) PlayerUpgradeDatas[d.PlayerUpgradeType].push_back(d);
        else ++skipped;
    }
    return skipped;
}

int TableData::AddCrewUpgradeRows(const std::optional<CsvRows>& rows, std::string_view source) {
    if (!rows) return 0;
    int skipped = 0;
    for (const CsvRow& row : *rows) {
        RowReader r(row, source);
        CrewUpgradeData d;
        r.Enum("CrewType", "CrewType", d.CrewType);
        r.Int("Level", d.Level);
        r.Enum("PriceType", "PriceType", d.PriceType);
        r.Int("Price", d.Price);
        r.Enum("AbilityTypeA", "CrewAbilityType", d.AbilityTypeA);
        r.Float("AbilityA", d.AbilityA);
        r.Enum("AbilityTypeB", "CrewAbilityType", d.AbilityTypeB);
        r.Float("AbilityB", d.AbilityB);
        r.Enum("AbilityTypeC", "CrewAbilityType", d.AbilityTypeC);
        r.Float("AbilityC", d.AbilityC);
        if (r.ok()) CrewUpgradeDatas[d.CrewType].push_back(d);
        else ++skipped;
    }
    return skipped;
}

int TableData::AddPlayerLevelRows(const std::optional<CsvRows>& rows, std::string_view source) {
    if (!rows) return 0;
    int skipped = 0;
    for (const CsvRow& row : *rows) {
        RowReader r(row, source);
        PlayerLevelData d;
        r.Int("Level", d.Level);
        r.Int("MinExp", d.MinExp);
        r.Int("MaxExp", d.MaxExp);
        if (r.ok()) playerLevelDatas.push_back(d);
        else ++skipped;
    }
    return skipped;
}

std::optional<PlayerUpgradeData> TableData::GetPlayerUpgradeData(PlayerUpgradeType type, int level) const {
    auto it = PlayerUpgradeDatas.find(type);
    if (it == PlayerUpgradeDatas.end()) return std::nullopt;
    return FindLevelOrLast(it->second, level);
}

bool TableData::IsMaxLevel(PlayerUpgradeType type, int level) const {
    auto it = PlayerUpgradeDatas.find(type);
    if (it == PlayerUpgradeDatas.end()) return level == 0;
    return level == HighestLevel(it->second, 0);
}

std::optional<CrewUpgradeData> TableData::GetCrewUpgradeData(CrewType crewType, int level) const {
    auto it = CrewUpgradeDatas.find(crewType);
    if (it == CrewUpgradeDatas.end()) return std::nullopt;
    return FindLevelOrLast(it->second, level);
}

bool TableData::IsCrewMaxLevel(CrewType crewType, int level) const {
    auto it = CrewUpgradeDatas.find(crewType);
    if (it == CrewUpgradeDatas.end()) return level == 0;
    return level == HighestLevel(it->second, 0);
}

// Each AbilityC is truncated before it is added, so fractions do not build up: from a `_default`
// of 3, steps of 1.0 and 2.9 at levels 1 and 2 give 3 + 1 + 2 = 6 at level 2.
int TableData::GetCrewMaxCount(CrewType crewType, int level, int _default) const {
    auto it = CrewUpgradeDatas.find(crewType);
    if (it == CrewUpgradeDatas.end()) return _default;
    // A crafted table cannot overflow the sum: it saturates at the ends of int.
    long long count = _default;
    for (const CrewUpgradeData& row : it->second)
        if (row.Level <= level) count += TruncToInt(row.AbilityC);
    return static_cast<int>(std::clamp<long long>(count, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::optional<PlayerLevelData> TableData::GetPlayerLevelData(int exp) const {
    // Widened first, because adding 1 to the largest int would overflow. With bands 1..100 and
    // 101..300, stored 99 becomes 100 and stays in the first band; stored 100 becomes 101 and
    // enters the second.
    const std::int64_t e = static_cast<std::int64_t>(exp) + 1;
    for (const PlayerLevelData& row : playerLevelDatas)
        if (row.MinExp <= e && e <= row.MaxExp) return row;
    return std::nullopt;
}

int TableData::GetLevel(int exp) const {
    auto row = GetPlayerLevelData(exp);
    return row ? row->Level : 1;
}

bool TableData::IsPlayerMaxLevel(int exp) const {
    return GetLevel(exp) == HighestLevel(playerLevelDatas, 1);
}

// Ignores MaxExp, so experience beyond the last band keeps a level where GetLevel falls back to 1.
// The last matching row wins, which relies on ascending MinExp: with levels 1, 2 and 3 starting at
// 1, 101 and 301, exp 150 gives 2.
int TableData::GetPlayerLastLevel(int exp) const {
    const std::int64_t e = static_cast<std::int64_t>(exp) + 1;
    int level = 1;
    for (const PlayerLevelData& row : playerLevelDatas)
        if (row.MinExp <= e) level = row.Level;
    return level;
}

std::optional<PlayerLevelData> TableData::GetPlayerLastLevelData(int exp) const {
    const int level = GetPlayerLastLevel(exp);
    // The fallback level 1 may have no row of its own; the result is then nullopt.
    for (const PlayerLevelData& row : playerLevelDatas)
        if (row.Level == level) return row;
    return std::nullopt;
}

} // namespace chiefdom
