// The JSON field readers on numbers that do not fit their field: nothing wraps, nothing is cast out of range,
// and the error names the field.
#include "engine/assets/Serialize.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace chiefdom {
namespace {

// The gap between 0 and 3 leaves numbers that belong to no member, which the reader has to tell
// from those that do.
enum class Shade : std::int32_t { Dark = 0, Light = 3 };
} // namespace
// A specialization has to stand in a namespace that encloses its primary template, so the unnamed
// namespace is closed around it. It also comes before the Reflect methods that need the names of
// Shade.
template <>
struct EnumTraits<Shade> {
    static constexpr EnumEntry<Shade> entries[] = {{Shade::Dark, "Dark"}, {Shade::Light, "Light"}};
};
namespace {

// The default count of 7 is a value no test puts in its text, so finding it afterwards means the
// field was not written.
struct Entry {
    int count = 7;
    Shade shade = Shade::Dark;
    template <class V>
    void Reflect(V& v) {
        // Both ends are included. The one Reflect method serves reading and writing alike, so the
        // order of these calls is also the order of the members in the written text.
        v("count", count, Range{1, 100});
        v("shade", shade);
    }
};

struct Record {
    int amount = 0;
    int level = 1;
    float size = 1.5f;
    std::vector<Entry> entries;
    template <class V>
    void Reflect(V& v) {
        v("amount", amount);
        // With one argument only the lower end is bounded; the upper end remains the largest int,
        // as the error text "1 to 2147483647" shows.
        v("level", level, Range{1});
        v("size", size);
        v("entries", entries);
    }
};

struct Read {
    bool object = false;
    Record record;
    std::vector<std::string> problems;
};

// A field in error does not make the read fail: object stays true, the field keeps its old value
// and the message goes into problems. The separate error string is not passed on to the tests.
Read ReadText(const std::string& text) {
    Read r;
    std::string error;
    r.object = FromJsonText(text, r.record, &error, &r.problems);
    return r;
}

TEST(FieldReaders, WholeNumbersOutsideTheirFieldAreErrorsThatNameTheField) {
    struct Case {
        const char* json;    // the value of "amount"
        int expected;        // what the field holds afterwards (its old value 0 when in error)
        const char* problem; // a fragment of the one problem, or "" for none
    };
    // What counts is the value and not the spelling: 12.0 is whole and is taken, 2.5 is not.
    // 2147483647 and -2147483648 are the last values that fit, while 3000000000 would wrap to a
    // negative number if it were simply cast. The text 1e12 is parsed as a floating-point number,
    // which is why its message shows 1000000000000.0.
    const Case cases[] = {
        {"2147483647", INT_MAX, ""},
        {"-2147483648", INT_MIN, ""},
        {"12.0", 12, ""},
        {"3000000000", 0, "amount: 3000000000 is out of range (-2147483648 to 2147483647)"},
        {"-3000000000", 0, "amount: -3000000000 is out of range"},
        {"1e12", 0, "amount: 1000000000000.0 is out of range"},
        {"1e300", 0, "out of range"},
        {"-1e300", 0, "out of range"},
        {"18446744073709551615", 0, "out of range"},
        {"2.5", 0, "amount: expected a whole number, found 2.5"},
        {"\"50\"", 0, "amount: expected a whole number, found \"50\""},
        {"true", 0, "expected a whole number"},
        {"null", 0, "expected a whole number"},
        {"[1]", 0, "expected a whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const Read r = ReadText(std::string(R"({"amount":)") + c.json + "}");
        ASSERT_TRUE(r.object);
        EXPECT_EQ(r.record.amount, c.expected);
        // Exactly one problem is asked for, so a field reported twice fails as well.
        if (*c.problem) {
            ASSERT_EQ(r.problems.size(), 1u);
            EXPECT_NE(r.problems[0].find(c.problem), std::string::npos) << r.problems[0];
        } else {
            EXPECT_TRUE(r.problems.empty()) << r.problems[0];
        }
    }
}

TEST(FieldReaders, ARangeOnTheFieldBoundsItFurther) {
    EXPECT_EQ(ReadText(R"({"level":1})").record.level, 1);
    EXPECT_EQ(ReadText(R"({"level":2147483647})").record.level, INT_MAX);
    // All three fit an int, so it is the field's own range that turns them down, and level stays
    // at its default of 1.
    for (const char* bad : {"0", "-1", "-2147483648"}) {
        const Read r = ReadText(std::string(R"({"level":)") + bad + "}");
        EXPECT_EQ(r.record.level, 1) << bad;
        ASSERT_EQ(r.problems.size(), 1u) << bad;
        EXPECT_NE(r.problems[0].find("level: " + std::string(bad) + " is out of range (1 to 2147483647)"),
                  std::string::npos)
            << r.problems[0];
    }
}

TEST(FieldReaders, FloatsBeyondAFloatAreErrors) {
    // The largest float is about 3.4028e38, so 3.4e38 still fits and 3.5e38 does not, although
    // both fit the double the text is parsed into.
    EXPECT_FLOAT_EQ(ReadText(R"({"size":3.4e38})").record.size, 3.4e38f);
    for (const char* bad : {"3.5e38", "-1e300", "\"2\""}) {
        const Read r = ReadText(std::string(R"({"size":)") + bad + "}");
        EXPECT_FLOAT_EQ(r.record.size, 1.5f) << bad;
        EXPECT_EQ(r.problems.size(), 1u) << bad;
    }
}

TEST(FieldReadersInLists, AnEntryWithAFieldInErrorIsLeftOutAndTheOthersKeepTheirPlaces) {
    // Seven entries, of which 0, 3 and 5 are kept and become 0, 1 and 2 of the list. Entries 1, 2,
    // 4 and 6 are in error: a string for a number, a count below 1, a shade of 7 and something
    // that is no object. The paths in the problems use the place in the text, not the place in the
    // shortened list.
    const Read r = ReadText(R"({"entries":[{"count":5},{"count":"6"},{"count":0},{"count":9,"shade":"Light"},)"
                            R"({"count":4,"shade":7},{"count":8,"shade":3},"x"]})");
    ASSERT_EQ(r.record.entries.size(), 3u);
    EXPECT_EQ(r.record.entries[0].count, 5);
    EXPECT_EQ(r.record.entries[1].count, 9);
    EXPECT_EQ(r.record.entries[1].shade, Shade::Light);
    EXPECT_EQ(r.record.entries[2].count, 8) << "a member's number reads as the member";
    EXPECT_EQ(r.record.entries[2].shade, Shade::Light);
    ASSERT_EQ(r.problems.size(), 4u);
    EXPECT_NE(r.problems[0].find("entries/1/count"), std::string::npos) << r.problems[0];
    EXPECT_NE(r.problems[1].find("entries/2/count: 0 is out of range (1 to 100)"), std::string::npos);
    EXPECT_NE(r.problems[2].find("entries/4/shade: 7 is not a member of the enumeration"), std::string::npos);
    EXPECT_NE(r.problems[3].find("entries/6: expected an object"), std::string::npos);
}

TEST(FieldReadersInTemplates, ListEntriesInErrorStayWhereTheyAre) {
    // Templates report every error and keep their shape; only save records leave damaged entries out.
    nlohmann::json j = nlohmann::json::parse(R"({"entries":[{"count":"6"},{"count":9}]})");
    Record record;
    LoadContext ctx;
    // The error is expected here, and the test reads it from the counter.
    ctx.quiet = true;
    Decode(j, record, ctx);
    EXPECT_EQ(ctx.errors, 1);
    ASSERT_EQ(record.entries.size(), 2u);
    // The entry in error is still there with its default count, so the entry after it stays at
    // index 1.
    EXPECT_EQ(record.entries[0].count, 7);
    EXPECT_EQ(record.entries[1].count, 9);
}

TEST(FieldReaders, RecordsStillWriteAsBefore) {
    Record r;
    r.amount = -4;
    r.entries.push_back({});
    // An enumeration is written as its number, Dark as 0, though it may be read by name or by
    // number.
    EXPECT_EQ(ToJsonText(r), R"({"amount":-4,"level":1,"size":1.5,"entries":[{"count":7,"shade":0}]})");
}

} // namespace
} // namespace chiefdom
