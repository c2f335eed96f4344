/*
 * Turns the bytes of a table file into rows of typed cells. ReadPath loads the file, Decode makes
 * it UTF-8, and ParseData splits it into lines and cells, taking the column names from the first
 * line and passing the other cells through CellValue. The splitters return views into the text
 * they are given, so that text must outlive them; the finished rows own their strings. A missing
 * or unreadable file gives no value, while a readable file without data gives an empty list.
 */
#include "game/data/CSVReader.h"

#include "engine/assets/Resources.h"
#include "engine/assets/Serialize.h"
#include "engine/platform/Log.h"

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <iconv.h>
#include <iterator>
#include <system_error>

namespace chiefdom {

CHIEFDOM_COMPONENT(CSVReader);

namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view TrimSpaces(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Strips whole runs of quotes, not one matching pair: ""a"" gives a, while a quote inside the text
// stays.
std::string_view TrimQuotes(std::string_view s) {
    while (!s.empty() && s.front() == '"') s.remove_prefix(1);
    while (!s.empty() && s.back() == '"') s.remove_suffix(1);
    return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

std::optional<std::int32_t> CsvParseInt(std::string_view text) {
    std::string_view s = TrimSpaces(text);
    // from_chars takes a minus but not a plus, so the plus is removed by hand. The check after it
    // keeps "+-5" from reading as -5.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') return std::nullopt;
    }
    std::int32_t value = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole text must be used up, so "12a" is no integer. Neither is 3000000000, which
    // overflows 32 bits; CellValue then reads it as a float.
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return value;
}

// ".5" and "5." read as numbers too.
std::optional<float> CsvParseFloat(std::string_view text) {
    // The text is checked by hand first because from_chars alone would also accept words such as
    // "inf" and "nan". A leading minus is stepped over but stays in the text for from_chars to
    // read.
    std::string_view s = TrimSpaces(text);
    size_t i = 0;
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    else if (!s.empty() && s.front() == '-') i = 1;
    // Counts digits on both sides of the point, so that "." or a lone sign is refused.
    size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < s.size() && IsDigit(s[i])) ++i, ++expDigits;
        // An exponent needs a digit: "1e5" is a number, "1e" stays text.
        if (expDigits == 0) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    float value = 0.0f;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // A value beyond the range of float, such as "1e99", also ends here and stays text in
    // CellValue.
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return value;
}

namespace {

std::string_view EncodingName(FileEncoding e) {
    switch (e) {
    case FileEncoding::UTF8: return "UTF-8";
    case FileEncoding::UTF16LE: return "UTF-16LE";
    case FileEncoding::UTF16BE: return "UTF-16BE";
    case FileEncoding::UTF32LE: return "UTF-32LE";
    case FileEncoding::UTF32BE: return "UTF-32BE";
    case FileEncoding::UTF7: return "UTF-7";
    }
    return "?";
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Converts to UTF-8; each byte that does not decode becomes U+FFFD.
std::string ConvertToUtf8(std::string_view bytes, const char* from, std::string_view source) {
    iconv_t cd = iconv_open("UTF-8", from);
    // Without a decoder the ASCII part of the table stays usable. Replacement goes byte by byte,
    // so a two-byte Korean character becomes two marks.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        LogError(fmt::format("{}: no {} decoder available; non-ASCII bytes are replaced", source, from));
        std::string out;
        for (char c : bytes) {
            if (static_cast<unsigned char>(c) < 0x80) out.push_back(c);
            else out.append(kReplacement);
        }
        return out;
    }
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2 + 16);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char buffer[4096];
    size_t badBytes = 0;
    size_t firstBad = 0;
    // Each pass converts as much as fits in the buffer and appends it. Once the input is used up,
    // one more pass with null input flushes what the converter still holds, and its success ends
    // the loop.
    for (;;) {
        char* outPtr = buffer;
        size_t outLeft = sizeof(buffer);
        const bool flushing = inLeft == 0;
        size_t r = flushing ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft)
                            : iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        // Saved at once, because the append below may change errno before it is tested.
        const int err = errno;
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (r != static_cast<size_t>(-1)) {
            if (flushing) break;
            continue;
        }
        // Only the buffer was full. iconv has moved `in` and `inLeft` past what it converted, so
        // the next pass goes on from there.
        if (err == E2BIG) continue;
        if (flushing) break;
        // An invalid sequence, or one cut off by the end of the file: replace one byte and go on.
        if (badBytes == 0) firstBad = bytes.size() - inLeft;
        ++badBytes;
        out.append(kReplacement);
        // iconv stays at the start of the bad sequence; without this step it would report the same
        // byte forever.
        ++in;
        --inLeft;
        // Puts the converter back in its initial state, so the bad sequence has no effect on the
        // bytes after it.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    if (badBytes > 0)
        LogWarning(fmt::format("{}: {} byte(s) are not valid {} (first at byte {}); replaced", source, badBytes,
                               from, firstBad));
    return out;
}

} // namespace

// Names must match exactly, including case. The pointer goes into `cells`, so adding a column with
// Set can invalidate it.
const CsvValue* CsvRow::Find(std::string_view column) const {
    for (const auto& [name, value] : cells)
        if (name == column) return &value;
    return nullptr;
}

void CsvRow::Set(const std::string& column, CsvValue value) {
    for (auto& [name, v] : cells) {
        if (name == column) {
            v = std::move(value);
            return;
        }
    }
    cells.emplace_back(column, std::move(value));
}

std::string CsvValueText(const CsvValue& value) {
    if (const auto* i = std::get_if<std::int32_t>(&value)) return std::to_string(*i);
    if (const auto* f = std::get_if<float>(&value)) {
        char buf[64];
        auto [ptr, ec] = std::to_chars(buf, buf + sizeof(buf), *f);
        return ec == std::errc() ? std::string(buf, ptr) : std::string();
    }
    return std::get<std::string>(value);
}

// The piece after the last line end is kept even when empty: "a\r\nb\n" gives "a", "b" and "".
// Empty text gives one empty line.
std::vector<std::string_view> CSVReader::SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        char next = i + 1 < text.size() ? text[i + 1] : '\0';
        // The two-character ends come first, as in the alternation.
        bool pair = (c == '\r' && next == '\n') || (c == '\n' && next == '\r');
        // Two equal characters are no pair, so the blank line in "a\n\nb" is kept as a line of its
        // own.
        i += pair ? 2 : 1;
        start = i;
    }
    lines.push_back(text.substr(start));
    return lines;
}

std::vector<std::string_view> CSVReader::SplitCells(std::string_view line) {
    // A comma splits when an even number of double quotes follows it on the line.
    std::vector<std::string_view> cells;
    // Counting the quotes once and then down avoids a look ahead at each comma. In a,"b,c",d the
    // commas see 2, 1 and 0 quotes after them, so the first and last split and the middle one does
    // not.
    size_t quotesAfter = 0;
    for (char c : line)
        if (c == '"') ++quotesAfter;
    size_t start = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            --quotesAfter;
        } else if (line[i] == ',' && quotesAfter % 2 == 0) {
            cells.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    // Added even when empty, so "a," gives two cells and the result has at least one.
    cells.push_back(line.substr(start));
    return cells;
}

CsvValue CSVReader::CellValue(std::string_view cell) {
    std::string_view trimmed = TrimQuotes(cell);
    std::string withBreaks;
    withBreaks.reserve(trimmed.size());
    // The two characters \n become a line break before the other backslashes are dropped; the
    // other way round, only the letter n would be left.
    for (size_t i = 0; i < trimmed.size(); ++i) {
        if (trimmed[i] == '\\' && i + 1 < trimmed.size() && trimmed[i + 1] == 'n') {
            withBreaks.push_back('\n');
            ++i;
        } else {
            withBreaks.push_back(trimmed[i]);
        }
    }
    std::string text;
    for (char c : TrimQuotes(withBreaks))
        if (c != '\\') text.push_back(c);

    // The integer reading must come first, since the float reading accepts integers too. "12"
    // becomes an integer, "12.0" a float, and "007" the integer 7; an empty cell stays text.
    if (auto i = CsvParseInt(text)) return *i;
    if (auto f = CsvParseFloat(text)) return *f;
    return text;
}

CsvRows CSVReader::ParseData(std::string_view text) {
    CsvRows rows;
    std::vector<std::string_view> lines = SplitLines(text);
    if (lines.size() < 2) return rows;

    std::vector<std::string> header;
    // Column names are taken as they stand, with quotes and spaces left in, so Find needs the same
    // spelling.
    for (auto name : SplitCells(lines[0])) header.emplace_back(name);

    for (size_t l = 1; l < lines.size(); ++l) {
        std::vector<std::string_view> cells = SplitCells(lines[l]);
        // The test is on the raw cell: a first cell written as "" still counts as filled and does
        // not end the table.
        if (cells.empty() || cells[0].empty()) break;
        CsvRow row;
        row.line = static_cast<int>(l + 1);
        // A short line leaves its last columns out of the row, so Find returns null for them.
        // Cells beyond the header are dropped.
        for (size_t j = 0; j < header.size() && j < cells.size(); ++j) row.Set(header[j], CellValue(cells[j]));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<FileEncoding> CSVReader::GetFileEncoding(std::string_view bytes) {
    auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
    using namespace std::string_view_literals;
    // The sv suffix keeps the zero bytes inside some marks; a plain C string would end at the
    // first one.
    if (starts("\x2B\x2F\x76"sv)) return FileEncoding::UTF7;
    if (starts("\xEF\xBB\xBF"sv)) return FileEncoding::UTF8;
    // Must be tested before UTF-16LE, whose mark is the first two bytes of this one.
    if (starts("\xFF\xFE\x00\x00"sv)) return FileEncoding::UTF32LE;
    if (starts("\xFF\xFE"sv)) return FileEncoding::UTF16LE;
    if (starts("\xFE\xFF"sv)) return FileEncoding::UTF16BE;
    if (starts("\x00\x00\xFE\xFF"sv)) return FileEncoding::UTF32BE;
    return std::nullopt;
}

std::string CSVReader::Decode(std::string_view bytes, std::string_view source) {
    std::optional<FileEncoding> encoding = GetFileEncoding(bytes);
    // The three bytes of the mark are cut off, or they would become part of the first column's
    // name.
    if (encoding == FileEncoding::UTF8) return ConvertToUtf8(bytes.substr(3), "UTF-8", source);
    if (encoding)
        LogWarning(fmt::format("{}: the byte-order mark names {}; tables are read as UTF-8 with a mark or EUC-KR",
                               source, EncodingName(*encoding)));
    // Files with another mark also come here after the warning, with the mark still in their
    // bytes.
    return ConvertToUtf8(bytes, "EUC-KR", source);
}

namespace {

// `label` names the file only in the message for a missing file; later messages use the full path.
std::optional<CsvRows> ReadPath(const std::filesystem::path& path, std::string_view label) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        LogError(fmt::format("no file {}", label));
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in || in.bad()) {
        LogError(fmt::format("cannot read {}", path.string()));
        return std::nullopt;
    }
    return CSVReader::ParseData(CSVReader::Decode(bytes, path.string()));
}

} // namespace

std::optional<CsvRows> CSVReader::ReadFile(const std::filesystem::path& path) {
    return ReadPath(path, path.string());
}

std::optional<CsvRows> CSVReader::Read(std::string_view resourceName, std::string_view assetDir) {
    return ReadPath(TablePath(resourceName, assetDir), resourceName);
}

void CSVReader::ReadNew(std::string_view file, const std::function<void(std::optional<CsvRows>)>& result) {
    // The file is read in the default asset folder, and still read when `result` is empty; the
    // rows are then dropped.
    std::optional<CsvRows> rows = Read(file);
    if (result) result(std::move(rows));
}

void CSVReader::ReadTable(std::string_view file, const std::function<void(std::optional<CsvRows>)>& result) {
    if (CSVReader* reader = instance()) {
        reader->ReadNew(file, result);
        return;
    }
    // The lookup logged why; the table stays empty and the caller goes on.
    if (result) result(std::nullopt);
}

std::string CSVReader::AssetDir() { return Assets::Root(); }

std::filesystem::path CSVReader::TablePath(std::string_view resourceName, std::string_view assetDir) {
    std::string dir = assetDir.empty() ? AssetDir() : std::string(assetDir);
    // Joined as text: the path operator / would discard the folder if the resource name began with
    // a slash.
    return std::filesystem::path(dir + "/" + std::string(resourceName) + ".csv");
}

} // namespace chiefdom
