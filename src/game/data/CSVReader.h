#pragma once
// Reads the comma-separated tables shipped in the asset folder into rows of typed cells.
//
// The splitting rules are those of the game's table format: lines end at CR LF, LF CR, LF or CR; a comma
// splits cells only outside double-quoted text; quotes around a cell and backslashes are dropped; the
// first line whose first cell is empty ends the table. Files with a UTF-8 byte-order mark are UTF-8,
// every other file is EUC-KR (the tables were authored on Korean Windows; ASCII reads the same).
//
// The reader is the one manager that outlives scene loads (an Immortal, created on first use when the scene
// has none). Its text helpers need no instance and are also used by the tools.
#include "game/foundation/Singleton.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace chiefdom {

// A cell is an integer when it reads as one, else a float when it reads as one, else its text.
using CsvValue = std::variant<std::int32_t, float, std::string>;

struct CsvRow {
    int line = 0; // 1-based line of the text the row came from
    std::vector<std::pair<std::string, CsvValue>> cells; // header order

    const CsvValue* Find(std::string_view column) const;
    // A repeated column name keeps its first place and takes the later value.
    void Set(const std::string& column, CsvValue value);
};
using CsvRows = std::vector<CsvRow>;

// Encodings a byte-order mark can name.
enum class FileEncoding { UTF8, UTF16LE, UTF16BE, UTF32LE, UTF32BE, UTF7 };

// The cell as text: integers in decimal, floats in their shortest round-trip form.
std::string CsvValueText(const CsvValue& value);

// The number readings the table format uses: optional surrounding spaces and sign, decimal digits;
// a float also takes a decimal point and an exponent. Anything else (hex, inf, nan, "1,5") is no number.
std::optional<std::int32_t> CsvParseInt(std::string_view text);
std::optional<float> CsvParseFloat(std::string_view text);

class CSVReader : public Immortal<CSVReader> {
public:
    // The format's rules, as regular expressions; ParseData implements them without a regex engine.
    static constexpr std::string_view LINE_SPLIT_RE = R"(\r\n|\n\r|\n|\r)";
    static constexpr std::string_view SPLIT_RE = R"(,(?=(?:[^"]*"[^"]*")*(?![^"]*")))";
    static constexpr std::string_view TRIM_CHARS = "\"";

    static CsvRows ParseData(std::string_view text);

    // Lines of the text split at every line end.
    static std::vector<std::string_view> SplitLines(std::string_view text);
    // Cells of one line split at every comma outside double quotes.
    static std::vector<std::string_view> SplitCells(std::string_view line);
    // The quote and backslash clean-up and the int/float/text typing of one cell.
    static CsvValue CellValue(std::string_view cell);

    static std::optional<FileEncoding> GetFileEncoding(std::string_view bytes);
    // Bytes of a table file as UTF-8 text. Undecodable bytes become U+FFFD and are reported with `source`.
    static std::string Decode(std::string_view bytes, std::string_view source);

    // Reads, decodes and parses one file; no rows when it is missing or unreadable (logged).
    static std::optional<CsvRows> ReadFile(const std::filesystem::path& path);
    // Reads the table `resourceName` ("Table/Table_Forge_Player") as <assetDir>/<resourceName>.csv.
    // An empty assetDir means AssetDir().
    static std::optional<CsvRows> Read(std::string_view resourceName, std::string_view assetDir = {});
    // Calls `result` exactly once, before returning, with the rows or with none.
    void ReadNew(std::string_view file, const std::function<void(std::optional<CsvRows>)>& result);
    // ReadNew through the reader's instance; `result` gets none (logged) when no reader can be had.
    static void ReadTable(std::string_view file, const std::function<void(std::optional<CsvRows>)>& result);

    // The read-only asset folder (Assets::Root: the build's assets/ unless set at run time).
    static std::string AssetDir();
    static std::filesystem::path TablePath(std::string_view resourceName, std::string_view assetDir = {});
};

} // namespace chiefdom
