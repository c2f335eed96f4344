// The timeline's CSV: what the bot writes, the report reads back, whatever the column order, and bad lines are
// named and skipped rather than misread.
#include "game/bot/Timeline.h"

#include <gtest/gtest.h>

#include <sstream>

namespace chiefdom::bot {
namespace {

// Fills each field the round trip compares with a value chosen to strain the format, such as a
// negative position or text that needs quoting.
TimelineRow SampleRow() {
    TimelineRow r;
    // A quarter second is exact in binary, so the time can be compared as a double as long as the
    // writer keeps both decimals.
    r.time = 754.25;
    r.event = "site";
    r.detail = "2:1:House";
    r.gold = 147;
    r.teeth = 12;
    r.meat = 4;
    r.exp = 310;
    r.level = 6;
    r.hp = 185;
    r.maxHp = 190;
    r.axe = 2;
    r.spear = 4;
    r.ride = 0;
    r.crewLevels = 7;
    r.forgeLevels = 11;
    r.areas = 2;
    r.sites = 4;
    r.camps = 2;
    // Far above 2147483647, the largest 32-bit value, so a narrower type anywhere on the way out
    // or back would show.
    r.earned = 1234567890123LL;
    r.x = -4.5f;
    r.z = 61.2f;
    r.task = "pay gold";
    // The comma forces the field to be quoted, and the quotes inside it have to be doubled.
    r.goal = "pay gold into 2:1:House, then \"rest\"";
    return r;
}

// The second row is left at its defaults, to show that a line with empty text fields still has the
// right number of columns and is read without an error.
TEST(Timeline, RowsReadBackAsWritten) {
    std::stringstream csv;
    csv << TimelineHeader() << "\n" << FormatTimelineRow(SampleRow()) << "\n" << FormatTimelineRow(TimelineRow{}) << "\n";
    TimelineFile file = ReadTimeline(csv);
    // The message after the assertion is evaluated only when it fails, so front() is not called on
    // an empty list.
    ASSERT_TRUE(file.errors.empty()) << file.errors.front();
    ASSERT_EQ(file.rows.size(), 2u);
    const TimelineRow& r = file.rows[0];
    const TimelineRow want = SampleRow();
    EXPECT_DOUBLE_EQ(r.time, want.time);
    EXPECT_EQ(r.event, want.event);
    EXPECT_EQ(r.detail, want.detail);
    EXPECT_EQ(r.gold, want.gold);
    EXPECT_EQ(r.teeth, want.teeth);
    EXPECT_EQ(r.meat, want.meat);
    EXPECT_EQ(r.exp, want.exp);
    EXPECT_EQ(r.level, want.level);
    EXPECT_FLOAT_EQ(r.hp, want.hp);
    EXPECT_FLOAT_EQ(r.maxHp, want.maxHp);
    EXPECT_EQ(r.axe, want.axe);
    EXPECT_EQ(r.spear, want.spear);
    EXPECT_EQ(r.ride, want.ride);
    EXPECT_EQ(r.crewLevels, want.crewLevels);
    EXPECT_EQ(r.forgeLevels, want.forgeLevels);
    EXPECT_EQ(r.areas, want.areas);
    EXPECT_EQ(r.sites, want.sites);
    EXPECT_EQ(r.camps, want.camps);
    EXPECT_EQ(r.earned, want.earned);
    // Half a step of one decimal place: positions may be rounded to tenths in the file, unlike the
    // time.
    EXPECT_NEAR(r.x, want.x, 0.05);
    EXPECT_NEAR(r.z, want.z, 0.05);
    EXPECT_EQ(r.task, want.task);
    EXPECT_EQ(r.goal, want.goal) << "commas and quotes survive the quoting";
}

TEST(Timeline, ColumnsAreFoundByNameAndUnknownOnesIgnored) {
    std::stringstream csv;
    // The columns are out of the usual order and one is unknown. The last line quotes its numbers
    // too, so quotes must be removed before a number is parsed.
    csv << "gold,weather,time,event\n"
        << "12,rain,3.5,tick\n"
        << "\"40\",sun,\"7\",\"site\"\n";
    TimelineFile file = ReadTimeline(csv);
    ASSERT_TRUE(file.errors.empty()) << file.errors.front();
    ASSERT_EQ(file.rows.size(), 2u);
    EXPECT_EQ(file.rows[0].gold, 12);
    EXPECT_DOUBLE_EQ(file.rows[0].time, 3.5);
    EXPECT_EQ(file.rows[1].event, "site");
    EXPECT_EQ(file.rows[1].gold, 40);
    EXPECT_EQ(file.rows[1].meat, 0) << "a column the file lacks keeps its default";
}

// A bad data line costs only itself and reading goes on after it, while a header without a time
// column leaves nothing to read.
TEST(Timeline, BadLinesAreNamedAndSkipped) {
    struct Case {
        const char* name;
        const char* body;
        const char* error; // part of the message
        size_t rows;       // rows still read
    };
    const Case cases[] = {
        {"a number that is not one", "time,gold\n1,12\n2,lots\n3,14\n", "line 3: column 'gold': 'lots'", 2},
        {"too few fields", "time,gold,event\n1,2\n4,5,tick\n", "line 2: 2 fields, the header has 3", 1},
        {"an open quote", "time,event\n1,\"tick\n2,tick\n", "line 2: a quoted field is not closed", 1},
        {"no time column", "gold,event\n1,tick\n", "line 1: the header has no 'time' column", 0},
        {"an empty file", "", "no header line", 0},
    };
    for (const Case& c : cases) {
        std::stringstream csv(c.body);
        TimelineFile file = ReadTimeline(csv);
        ASSERT_FALSE(file.errors.empty()) << c.name;
        EXPECT_NE(file.errors.front().find(c.error), std::string::npos) << c.name << ": " << file.errors.front();
        EXPECT_EQ(file.rows.size(), c.rows) << c.name;
    }
}

TEST(Timeline, SplitsQuotedFields) {
    struct Case {
        const char* line;
        std::vector<std::string> fields;
    };
    // A doubled quote inside a quoted field stands for one quote, and a comma at the end of the
    // line adds an empty last field. A trailing carriage return is dropped, so files with Windows
    // line ends do not carry it into their last column.
    const Case cases[] = {
        {"a,b,,c", {"a", "b", "", "c"}},
        {"\"x, y\",z", {"x, y", "z"}},
        {"\"say \"\"hi\"\"\",", {"say \"hi\"", ""}},
        {"tail\r", {"tail"}},
    };
    for (const Case& c : cases) {
        // A new list for each case, so the test does not depend on the splitter clearing what it
        // is given.
        std::vector<std::string> fields;
        EXPECT_TRUE(SplitCsvLine(c.line, fields)) << c.line;
        EXPECT_EQ(fields, c.fields) << c.line;
    }
}

} // namespace
} // namespace chiefdom::bot
