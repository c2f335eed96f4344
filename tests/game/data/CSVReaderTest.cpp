/*
 * Pins down how table text becomes typed rows. The text is split into lines, lines into cells, and
 * cells are stripped and typed, then stored under the header names; reading a file puts byte
 * decoding in front of that. The tests take these stages one by one and then together. Both
 * splitters are also compared with std::regex running the reader's own pattern constants, so code
 * and pattern cannot drift apart unnoticed. A missing file gives no rows and a log line, while
 * undecodable bytes still give rows but are logged too.
 */
#include "game/data/CSVReader.h"

#include "engine/core/World.h"

#include "engine/assets/Resources.h"
#include "engine/platform/Log.h"
#include "game/data/TempFiles.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <regex>
#include <string>
#include <vector>

namespace chiefdom {
namespace {

using namespace std::string_literals;
using Cells = std::vector<std::string>;

// The views point into the tested text, so they are copied for comparison while that text is still
// alive.
Cells ToStrings(const std::vector<std::string_view>& v) { return Cells(v.begin(), v.end()); }

// Splits as a regex split does: the pieces between matches, the (possibly empty) tail included.
Cells RegexSplit(const std::string& text, std::string_view pattern) {
    std::regex re{std::string(pattern), std::regex::ECMAScript};
    Cells out;
    auto begin = std::sregex_iterator(text.begin(), text.end(), re);
    // Start of the current piece, which is the end of the previous match.
    size_t pos = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        out.push_back(text.substr(pos, static_cast<size_t>(it->position()) - pos));
        pos = static_cast<size_t>(it->position() + it->length());
    }
    // Added even when empty, so n matches give n + 1 pieces: "a,b," ends with an empty cell and an
    // empty text gives one empty piece.
    out.push_back(text.substr(pos));
    return out;
}

std::string Utf8ToEucKr(const std::string& utf8) {
    iconv_t cd = iconv_open("EUC-KR", "UTF-8");
    // iconv_open signals failure with -1 cast to its handle type, not with null.
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no EUC-KR converter");
    // Twice the input is ample, as EUC-KR needs at most two bytes for a character, so the
    // conversion cannot stop for lack of room.
    std::string out(utf8.size() * 2 + 8, '\0');
    // iconv takes a non-const pointer to its input but does not change the bytes.
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* o = out.data();
    size_t outLeft = out.size();
    size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    // Closed before the result is checked, so the throw below does not leak the converter.
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) throw std::runtime_error("not convertible to EUC-KR");
    // outLeft is the unused room at the end, so this cuts the buffer to the bytes written.
    out.resize(out.size() - outLeft);
    return out;
}

// An absent column and a value that is not text both give "<missing>", so a comparison fails with
// a readable message instead of a null access or an exception. The result refers into the row,
// which must outlive it.
const std::string& TextOf(const CsvRow& row, std::string_view column) {
    static const std::string none = "<missing>";
    const CsvValue* v = row.Find(column);
    if (!v || !std::holds_alternative<std::string>(*v)) return none;
    return std::get<std::string>(*v);
}

TEST(CSVReaderSplit, CellsSplitOnlyAtCommasOutsideQuotes) {
    struct Case {
        std::string line;
        Cells cells;
    };
    // A comma splits when an even number of quotes follows it. In the "he said" line, six quotes
    // follow the first comma, so it splits, and three follow the one after hi, so it does not. A
    // backslash protects nothing here. Quotes and backslashes stay in the cells, because removing
    // them is CellValue's work.
    const Case cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"a,,c", {"a", "", "c"}},
        {"a,b,", {"a", "b", ""}},
        {",a", {"", "a"}},
        {"", {""}},
        {R"("a,b",c)", {R"("a,b")", "c"}},
        {R"(x,"he said ""hi, there""",y)", {"x", R"("he said ""hi, there""")", "y"}},
        {R"(a\,b)", {R"(a\)", "b"}},
        {R"(a"b,c)", {R"(a"b)", "c"}},       // no quote follows the comma: it splits
        {R"(x,"a,b)", {R"(x,"a)", "b"}},     // an odd number of quotes follows the first comma
        {R"("say \"hi\"",2)", {R"("say \"hi\"")", "2"}},
        {"a\tb, c ", {"a\tb", " c "}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToStrings(CSVReader::SplitCells(c.line)), c.cells) << c.line;
        EXPECT_EQ(RegexSplit(c.line, CSVReader::SPLIT_RE), c.cells) << c.line;
    }
}

TEST(CSVReaderSplit, LinesEndAtEveryLineBreakKind) {
    struct Case {
        std::string text;
        Cells lines;
    };
    // Two different break characters in a row count as one break, paired from the left; two equal
    // ones count as two. In "a\n\r\nb" the first two characters pair up and the last stands alone,
    // which leaves one empty line between a and b.
    const Case cases[] = {
        {"a\r\nb", {"a", "b"}},       {"a\n\rb", {"a", "b"}},        {"a\nb", {"a", "b"}},
        {"a\rb", {"a", "b"}},         {"a\r\rb", {"a", "", "b"}},    {"a\n\nb", {"a", "", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}}, {"a\n\r\nb", {"a", "", "b"}}, {"a\n", {"a", ""}},
        {"", {""}},                   {"a", {"a"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToStrings(CSVReader::SplitLines(c.text)), c.lines);
        EXPECT_EQ(RegexSplit(c.text, CSVReader::LINE_SPLIT_RE), c.lines);
    }
}

TEST(CSVReaderCell, CleanUpAndTyping) {
    struct Case {
        std::string cell;
        CsvValue value;
    };
    // Outer quotes go first, then \n becomes a line break, then the remaining backslashes are
    // dropped, and typing comes last. For \"5\" the leading backslash shields the first quote, the
    // last quote is trimmed, and dropping the backslashes leaves "5 with its quote, which is text
    // and no number. Hex, inf and nan stay text although strtof would accept them.
    const Case cases[] = {
        {"1", 1},
        {" 42 ", 42},
        {"-7", -7},
        {"+5", 5},
        {"-2147483648", INT32_MIN},
        {"0.5", 0.5f},
        {"-1.25", -1.25f},
        {"1.", 1.0f},
        {".5", 0.5f},
        {"1e3", 1000.0f},
        {"2147483648", 2147483648.0f}, // past the integer range: a float
        {R"("12")", 12},                // quotes go before typing
        {"abc", "abc"s},
        {"", ""s},
        {" ", " "s},
        {"+-1", "+-1"s},
        {"0x10", "0x10"s},
        {"inf", "inf"s},
        {"nan", "nan"s},
        {"1 2", "1 2"s},
        {R"("quoted")", "quoted"s},
        {R"(""a"")", "a"s},
        {R"("a,b")", "a,b"s},
        {R"("a ""b"" c")", R"(a ""b"" c)"s}, // doubled quotes inside stay doubled
        {R"(line\nbreak)", "line\nbreak"s},
        {R"("\n")", "\n"s},
        {R"(C:\path\to)", "C:pathto"s},
        {R"(a\\n)", "a\n"s},
        {R"("say \"hi\"")", R"(say "hi)"s}, // the trailing quotes go with the outer ones
        {R"(\"5\")", R"("5)"s},
    };
    // Comparing variants also compares which type they hold, so an integer 1 and a float 1.0 count
    // as different.
    for (const auto& c : cases) EXPECT_EQ(CSVReader::CellValue(c.cell), c.value) << c.cell;
}

TEST(CSVReaderParse, TypedRowsInHeaderOrder) {
    CsvRows rows = CSVReader::ParseData("Level,Ability\r\n1,0.5\r\n2,1\r\n");
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].cells.size(), 2u);
    EXPECT_EQ(rows[0].cells[0].first, "Level");
    EXPECT_EQ(rows[0].cells[1].first, "Ability");
    EXPECT_EQ(*rows[0].Find("Level"), CsvValue(1));
    EXPECT_EQ(*rows[0].Find("Ability"), CsvValue(0.5f));
    EXPECT_EQ(*rows[1].Find("Level"), CsvValue(2));
    EXPECT_EQ(*rows[1].Find("Ability"), CsvValue(1)); // an integer, not a float
    EXPECT_EQ(rows[0].line, 2);
    EXPECT_EQ(rows[1].line, 3);
}

TEST(CSVReaderParse, TableShapes) {
    struct Case {
        const char* name;
        std::string text;
        size_t rows;
    };
    // Rows stop at the first line whose first cell is empty. A blank line is one empty cell and
    // falls under the same rule, so "4,5" is lost in both cases. Lines are split before quotes are
    // looked at, which is why the quoted cell with a break in it becomes two rows.
    const Case cases[] = {
        {"no line break", "Level,Ability", 0},
        {"empty", "", 0},
        {"header only", "Level,Ability\n", 0},
        {"no final line break", "a,b\n1,2", 1},
        {"empty first cell ends the table", "a,b\n1,2\n,3\n4,5\n", 1},
        {"blank line ends the table", "a,b\n1,2\n\n4,5\n", 1},
        {"a space is not empty", "a,b\n1,2\n ,3\n", 2},
        {"mixed line ends", "a,b\r\n1,2\n3,4\r5,6\n\r7,8", 4},
        {"quoted cell cannot span lines", "a,b\n\"x\ny\",2\n", 2},
        {"trailing commas", "a,b,\n1,2,\n", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(CSVReader::ParseData(c.text).size(), c.rows) << c.name;
}

TEST(CSVReaderParse, ShortAndLongRowsAndOddHeaders) {
    CsvRows rows = CSVReader::ParseData("\"Name\", X\nfirst\n1,2,3,4,5\n");
    ASSERT_EQ(rows.size(), 2u);
    // Header names are kept exactly: quotes and spaces included.
    ASSERT_EQ(rows[1].cells.size(), 2u); // cells past the header are ignored
    EXPECT_EQ(rows[1].cells[0].first, "\"Name\"");
    EXPECT_EQ(rows[1].cells[1].first, " X");
    EXPECT_EQ(*rows[1].Find("\"Name\""), CsvValue(1));
    EXPECT_EQ(*rows[1].Find(" X"), CsvValue(2));
    EXPECT_EQ(rows[1].Find("X"), nullptr);
    // A short line simply lacks the missing columns.
    ASSERT_EQ(rows[0].cells.size(), 1u);
    EXPECT_EQ(TextOf(rows[0], "\"Name\""), "first");
    // A missing column is a null pointer, not an empty value, so callers have to check before they
    // dereference.
    EXPECT_EQ(rows[0].Find(" X"), nullptr);

    // A repeated name keeps its first place and takes the later cell.
    CsvRows dup = CSVReader::ParseData("a,b,a\n1,2,3\n");
    ASSERT_EQ(dup.size(), 1u);
    // Three header names give two cells: a first holds 1, then the third column overwrites it with
    // 3 in place.
    ASSERT_EQ(dup[0].cells.size(), 2u);
    EXPECT_EQ(dup[0].cells[0].first, "a");
    EXPECT_EQ(*dup[0].Find("a"), CsvValue(3));
}

TEST(CSVReaderEncoding, ByteOrderMarks) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view bytes;
        std::optional<FileEncoding> encoding;
    };
    // The sv suffix keeps the zero bytes, where a plain C string would end at the first one. The
    // letter a stands in a literal of its own after a hex escape, which would otherwise swallow it
    // as another digit. The UTF-32LE mark begins with the UTF-16LE mark, so the longer one has to
    // be tried first.
    const Case cases[] = {
        {"\xEF\xBB\xBF" "a"sv, FileEncoding::UTF8},
        {"\xFF\xFE" "a\0"sv, FileEncoding::UTF16LE},
        {"\xFE\xFF\0a"sv, FileEncoding::UTF16BE},
        {"\xFF\xFE\0\0"sv, FileEncoding::UTF32LE},
        {"\0\0\xFE\xFF"sv, FileEncoding::UTF32BE},
        {"+/v8"sv, FileEncoding::UTF7},
        {"Level"sv, std::nullopt},
        {"\xEF\xBB"sv, std::nullopt},
        {""sv, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(CSVReader::GetFileEncoding(c.bytes), c.encoding) << c.bytes.size();
}

TEST(CSVReaderEncoding, Utf8WithMarkAndEucKrWithout) {
    const std::string utf8Text = "Level,Name\n1,추장\n2,돌도끼\n";
    test::TempDir dir;
    LogCapture log;
    auto withMark = CSVReader::ReadFile(dir.Write("utf8.csv", "\xEF\xBB\xBF" + utf8Text));
    // The same text in the other encoding, without a mark. Equal cells below show that the reader
    // picks the decoder by the mark alone.
    auto eucKr = CSVReader::ReadFile(dir.Write("euckr.csv", Utf8ToEucKr(utf8Text)));
    ASSERT_TRUE(withMark && eucKr);
    ASSERT_EQ(withMark->size(), 2u);
    EXPECT_EQ(TextOf((*withMark)[0], "Name"), "추장");
    EXPECT_EQ(TextOf((*withMark)[1], "Name"), "돌도끼");
    EXPECT_EQ((*withMark)[0].cells[0].first, "Level"); // the mark is not part of the first column name
    ASSERT_EQ(eucKr->size(), 2u);
    EXPECT_EQ((*eucKr)[0].cells, (*withMark)[0].cells);
    EXPECT_EQ((*eucKr)[1].cells, (*withMark)[1].cells);
    // Text that decodes fully must not log anything, or the reports checked in the next test would
    // mean little.
    EXPECT_TRUE(log.lines().empty());

    // ASCII reads the same with and without the mark.
    auto asciiMark = CSVReader::ReadFile(dir.Write("a1.csv", "\xEF\xBB\xBF" "a,b\n1,x\n"));
    auto ascii = CSVReader::ReadFile(dir.Write("a2.csv", "a,b\n1,x\n"));
    ASSERT_TRUE(asciiMark && ascii);
    ASSERT_EQ(ascii->size(), 1u);
    // EUC-KR keeps the ASCII bytes as they are, so both decoders give the same cells.
    EXPECT_EQ((*ascii)[0].cells, (*asciiMark)[0].cells);
}

TEST(CSVReaderEncoding, UndecodableBytesAreReplacedAndReported) {
    test::TempDir dir;
    LogCapture log;
    // Mark-less UTF-8 is read as EUC-KR, as every mark-less table is; the damage is reported.
    auto rows = CSVReader::ReadFile(dir.Write("nomark.csv", "a,b\n1,추장\n"));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_NE(TextOf((*rows)[0], "b"), "추장");
    EXPECT_TRUE(log.Contains("nomark.csv"));
    EXPECT_TRUE(log.Contains("EUC-KR"));

    // Emptied between the parts, so a line from an earlier file cannot satisfy a later check.
    log.Clear();
    auto bad = CSVReader::ReadFile(dir.Write("badutf8.csv", "\xEF\xBB\xBF" "a,b\n1,x\xFFy\n"));
    ASSERT_TRUE(bad);
    // The byte FF cannot occur in UTF-8. It becomes one replacement character, the three bytes EF
    // BF BD, and its neighbours x and y survive.
    EXPECT_EQ(TextOf((*bad)[0], "b"), "x\xEF\xBF\xBDy");
    EXPECT_TRUE(log.Contains("badutf8.csv"));

    log.Clear();
    // The length is given because the literal contains zero bytes: two for the mark and two for
    // each of the three characters make 8.
    CSVReader::ReadFile(dir.Write("utf16.csv", std::string("\xFF\xFE" "a\0,\0b\0", 8)));
    EXPECT_TRUE(log.Contains("UTF-16LE"));
}

TEST(CSVReaderFiles, MissingFilesGiveNoRowsAndALogLine) {
    test::TempDir dir;
    LogCapture log;
    EXPECT_FALSE(CSVReader::ReadFile(dir.path() / "absent.csv"));
    EXPECT_TRUE(log.Contains("no file " + (dir.path() / "absent.csv").string()));
    EXPECT_FALSE(CSVReader::ReadFile(dir.path())); // a folder is no table
    // Read logs the resource name it was asked for, while ReadFile above logs the full path.
    EXPECT_FALSE(CSVReader::Read("Table/Table_Absent", dir.path().string()));
    EXPECT_TRUE(log.Contains("no file Table/Table_Absent"));
}

TEST(CSVReaderFiles, ReadsTablesByResourceName) {
    test::TempDir dir;
    dir.Write("Table/Table_Small.csv", "Level,Ability\r\n1,0.5\r\n");
    // The table name is a path below the folder, and the reader adds the .csv ending itself.
    EXPECT_EQ(CSVReader::TablePath("Table/Table_Small", dir.path().string()), dir.path() / "Table/Table_Small.csv");
    auto rows = CSVReader::Read("Table/Table_Small", dir.path().string());
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(*(*rows)[0].Find("Ability"), CsvValue(0.5f));

    // The default folder is the game's asset folder.
    EXPECT_EQ(CSVReader::TablePath("Table/Table_Forge_Player"),
              std::filesystem::path(Assets::Root() + "/Table/Table_Forge_Player.csv"));

    int calls = 0;
    // Starts as true, so the check at the end can pass only if the callback ran and received no
    // rows.
    bool hadRows = true;
    {
        LogCapture log;
        World world;
        // The reader is fetched while a World exists, and the test expects an instance at that
        // point.
        CSVReader* reader = CSVReader::instance();
        ASSERT_NE(reader, nullptr);
        reader->ReadNew("Table/Table_Absent", [&](std::optional<CsvRows> r) {
            ++calls;
            hadRows = r.has_value();
        });
    }
    // Read after the World is gone, so this proves exactly one call by then, not the moment it
    // came. The counters live outside the block because the callback holds references to them.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(hadRows);
}

TEST(CSVReaderValue, TextOfValues) {
    EXPECT_EQ(CsvValueText(CsvValue(12)), "12");
    EXPECT_EQ(CsvValueText(CsvValue(-3)), "-3");
    // 0.1 has no exact float form, so the text must be the short one that reads back to the same
    // value, not a longer expansion. A whole float prints without a point, so the text alone does
    // not tell 3.0 from the integer 3.
    EXPECT_EQ(CsvValueText(CsvValue(0.1f)), "0.1");
    EXPECT_EQ(CsvValueText(CsvValue(3.0f)), "3");
    EXPECT_EQ(CsvValueText(CsvValue("Hp"s)), "Hp");
}

} // namespace
} // namespace chiefdom
