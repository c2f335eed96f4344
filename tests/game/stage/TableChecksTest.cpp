// content validate on the three upgrade tables: what would leave the chief with 0 HP or 0 speed, or a level
// without its row, is reported with the table file and the place in it.
#include "game/stage/ContentValidation.h"

#include "engine/assets/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace chiefdom {
namespace {

namespace fs = std::filesystem;

// An asset folder holding only a copy of the shipped tables, which a case then edits.
class TableFolder {
public:
    TableFolder() {
        std::string pattern = (fs::temp_directory_path() / "chiefdom-tables-XXXXXX").string();
        // mkdtemp overwrites the six X's in the buffer it is given, so it needs a writable string,
        // and root_ takes the name only after the call has filled it in.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        fs::copy(fs::path(CHIEFDOM_ASSET_DIR) / "Table", root_ / "Table", fs::copy_options::recursive);
    }
    // The asset root goes back to the shipped folder before the copy is deleted, so that a later
    // test does not load from a folder that is gone. remove_all gets an error_code because its
    // other overload throws, and an exception leaving a destructor ends the program.
    ~TableFolder() {
        Assets::SetRoot(CHIEFDOM_ASSET_DIR);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path Table(const char* name) const { return root_ / "Table" / (std::string(name) + ".csv"); }
    // Read and Write both use binary mode, so line ends such as the \r\n in the header below stay
    // byte for byte as they are. A file that cannot be opened reads as an empty string.
    std::string Read(const char* name) const {
        std::ifstream in(Table(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The temporary stream is closed at the end of the statement, so the new text is on disk
    // before Validate reads the table.
    void Write(const char* name, const std::string& text) const { std::ofstream(Table(name), std::ios::binary) << text; }
    // Replaces the first occurrence of `from` in a table.
    void Edit(const char* name, const std::string& from, const std::string& to) const {
        std::string text = Read(name);
        const size_t at = text.find(from);
        // A fatal assertion leaves just this function, not the test that called it. If a shipped
        // table no longer holds the fragment, the failure is recorded here, the table stays as it
        // was, and the case goes on to validate it.
        ASSERT_NE(at, std::string::npos) << from;
        Write(name, text.replace(at, from.size(), to));
    }
    // The root is switched here and not in the constructor, and it stays on the copy until the
    // destructor. The run is narrowed to three checks because the folder has nothing in it but
    // Table.
    ContentReport Validate() const {
        Assets::SetRoot(root_.string());
        ValidateOptions options;
        options.only = {"tables-load", "table-levels", "chief-first-level"};
        return ValidateContent(options);
    }

private:
    fs::path root_;
};

// The names carry no extension: Table() adds ".csv" for the path, and the same string is then
// looked for in the reported text.
constexpr const char* kPlayer = "Table_Forge_Player";
constexpr const char* kCrew = "Table_Forge_Crew";
constexpr const char* kLevels = "Table_Player_Level";

// One single issue must have the check id and hold both the file and the fragment in its formatted
// text. Matches spread over several issues do not count.
bool Reported(const ContentReport& r, const std::string& check, const std::string& file, const std::string& fragment) {
    return std::any_of(r.issues().begin(), r.issues().end(), [&](const ContentIssue& i) {
        const std::string text = r.Format(i);
        return i.check == check && text.find(file) != std::string::npos && text.find(fragment) != std::string::npos;
    });
}

TEST(TableChecks, TheShippedTablesPass) {
    TableFolder tables;
    const ContentReport r = tables.Validate();
    for (const char* check : {"tables-load", "table-levels", "chief-first-level"}) EXPECT_EQ(r.Count(check), 0u) << check;
}

TEST(TableChecks, EachFaultIsReportedWithItsTableAndPlace) {
    // A case is one edit and one issue it must cause. An edit that has to be seen by two checks is
    // listed twice, as the missing table is for "tables-load" and "chief-first-level".
    struct Case {
        const char* what;
        std::function<void(const TableFolder&)> edit;
        const char* check;
        const char* table;
        const char* fragment;
    };
    // A header without the last column: every row of the table is rejected.
    const auto dropNeedLevel = [](const TableFolder& t) {
        // The data rows are kept as they are: substr starts one past the first line break, so
        // nothing but the header changes.
        const std::string text = t.Read(kPlayer);
        t.Write(kPlayer, "UpgradeType,Level,Ability,PriceType,Price,Exp,NeedExp\r\n" + text.substr(text.find('\n') + 1));
    };
    // An edit may break more than its case names. Turning "Speed,2,5.1," into "Speed,1,5.1," gives
    // level 1 two rows and also leaves level 2 without one; the case looks just for its own
    // fragment.
    const Case cases[] = {
        {"the chief's table is missing", [](const TableFolder& t) { fs::remove(t.Table(kPlayer)); }, "tables-load",
         kPlayer, "missing"},
        {"the chief's table is missing", [](const TableFolder& t) { fs::remove(t.Table(kPlayer)); },
         "chief-first-level", kPlayer, "UpgradeType Hp level 1: [chief-first-level] no row"},
        {"every row of the chief's table rejected", dropNeedLevel, "tables-load", kPlayer,
         "column \"NeedLevel\": missing; row skipped"},
        {"every row of the chief's table rejected", dropNeedLevel, "chief-first-level", kPlayer,
         "UpgradeType Speed level 1: [chief-first-level] no row"},
        {"a row that does not read", [](const TableFolder& t) { t.Edit(kCrew, "Axe,2,Teeth,6", "Axe,2,Teeth,six"); },
         "tables-load", kCrew, "line 3, column \"Price\": expected an integer, found \"six\""},
        {"HP 0 at level 1", [](const TableFolder& t) { t.Edit(kPlayer, "Hp,1,100,", "Hp,1,0,"); }, "chief-first-level",
         kPlayer, "UpgradeType Hp level 1: [chief-first-level] Ability 0 leaves the chief unable to live"},
        {"speed below 0 at level 1", [](const TableFolder& t) { t.Edit(kPlayer, "Speed,1,5.0,", "Speed,1,-2,"); },
         "chief-first-level", kPlayer, "Ability -2 leaves the chief unable to walk"},
        {"a level without its row", [](const TableFolder& t) { t.Edit(kPlayer, "Speed,2,5.1,", "Speed,22,5.1,"); },
         "table-levels", kPlayer, "UpgradeType Speed: [table-levels] no row for level 2"},
        {"a level twice", [](const TableFolder& t) { t.Edit(kPlayer, "Speed,2,5.1,", "Speed,1,5.1,"); },
         "table-levels", kPlayer, "level 1 has 2 rows"},
        {"level 0", [](const TableFolder& t) { t.Edit(kCrew, "Axe,1,", "Axe,0,"); }, "table-levels", kCrew,
         "CrewType Axe: [table-levels] level 0 is below 1"},
        {"a crew's rows all gone",
         [](const TableFolder& t) {
             std::string text = t.Read(kCrew);
             std::string kept;
             for (size_t at = 0; at < text.size();) {
                 const size_t end = text.find('\n', at);
                 // The line is taken with its break. For "Ride,1\nAxe" the first pass finds the
                 // break at 6, takes 7 characters and moves on to 7; the second finds no break,
                 // takes the rest and sets `at` to the size, 10, which ends the loop.
                 const std::string line = text.substr(at, end == std::string::npos ? end : end - at + 1);
                 // rfind with position 0 can match nowhere but at the start, so this is a prefix
                 // test: a "Ride," further along a line does not remove it.
                 if (line.rfind("Ride,", 0) != 0) kept += line;
                 at = end == std::string::npos ? text.size() : end + 1;
             }
             t.Write(kCrew, kept);
         },
         "table-levels", kCrew, "CrewType Ride: [table-levels] no rows"},
        {"crew places taken away", [](const TableFolder& t) { t.Edit(kCrew, "Summon,0", "Summon,-1"); },
         "table-levels", kCrew, "AbilityC -1 would take crew places away"},
        {"a band upside down", [](const TableFolder& t) { t.Edit(kLevels, "2,21,40", "2,41,40"); }, "table-levels",
         kLevels, "Level 2: [table-levels] MinExp 41 is above MaxExp 40"},
        {"no band for the first run", [](const TableFolder& t) { t.Edit(kLevels, "1,1,20", "1,2,20"); }, "table-levels",
         kLevels, "no level holds the first run's experience"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " / " + c.check);
        // A new copy for each case keeps the edits from adding up. It is destroyed at the end of
        // the pass, which also puts the asset root back before the next copy is made.
        TableFolder tables;
        c.edit(tables);
        const ContentReport r = tables.Validate();
        EXPECT_FALSE(r.ok());
        // The lambda runs only when the expectation fails, and then lists the issues that were
        // reported instead.
        EXPECT_TRUE(Reported(r, c.check, c.table, c.fragment)) << [&] {
            std::string all;
            for (const ContentIssue& i : r.issues()) all += r.Format(i) + "\n";
            return all;
        }();
    }
}

} // namespace
} // namespace chiefdom
