// The quick reader of asset text must build exactly the tree nlohmann builds, or leave the text to nlohmann.
#include "engine/assets/JsonText.h"
#include "engine/assets/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using chiefdom::ParseJsonText;
using chiefdom::ReadJsonQuickly;
using nlohmann::json;

// Equal values of equal types all the way down (json's own == takes 1, 1u and 1.0 as equal).
::testing::AssertionResult SameTree(const json& a, const json& b, const std::string& where = "/") {
    // Comes first because the library has separate types for signed, unsigned and floating-point
    // numbers. A quick reader that stored 7 as signed where nlohmann stores it unsigned would pass
    // a plain comparison.
    if (a.type() != b.type())
        return ::testing::AssertionFailure() << where << ": " << a.type_name() << " " << a.dump() << " against "
                                             << b.type_name() << " " << b.dump();
    if (a.is_object()) {
        // Equal sizes are what allow the loop below to test only one of its two iterators against
        // the end.
        if (a.size() != b.size()) return ::testing::AssertionFailure() << where << ": member counts differ";
        // Both objects keep their members in key order, so walking them side by side pairs equal
        // keys, whatever order the text had them in.
        for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
            if (ia.key() != ib.key()) return ::testing::AssertionFailure() << where << ": key " << ia.key() << " against " << ib.key();
            // The innermost failure is handed up unchanged, so the message carries the full path
            // to the value that differs.
            if (auto r = SameTree(ia.value(), ib.value(), where + ia.key() + "/"); !r) return r;
        }
        return ::testing::AssertionSuccess();
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return ::testing::AssertionFailure() << where << ": lengths differ";
        for (size_t i = 0; i < a.size(); ++i)
            if (auto r = SameTree(a[i], b[i], where + std::to_string(i) + "/"); !r) return r;
        return ::testing::AssertionSuccess();
    }
    if (a.is_number_float()) {
        // Bit for bit: -0.0 is not 0.0.
        const double x = a.get<double>(), y = b.get<double>();
        // Comparing with == would take the two zeros as equal and miss a lost minus sign.
        if (std::memcmp(&x, &y, sizeof x) != 0) return ::testing::AssertionFailure() << where << ": " << x << " against " << y;
        return ::testing::AssertionSuccess();
    }
    // Strings, booleans, nulls and integers are left here. Their types already match, so the
    // library's own comparison is exact enough.
    if (a != b) return ::testing::AssertionFailure() << where << ": " << a.dump() << " against " << b.dump();
    return ::testing::AssertionSuccess();
}

TEST(JsonText, ReadsWhatItTakesExactlyAsNlohmannDoes) {
    // Several entries sit right on a limit: 18446744073709551615 is the largest unsigned 64-bit
    // integer and -9223372036854775808 the smallest signed one. One step further out, the quick
    // reader must decline, as the next test checks.
    const char* const texts[] = {
        "{}", "[]", " \t\r\n{ } ", "null", "true", "false", "\"\"", "0", "-0", "7", "-7", "0.0", "-0.0", "1e3", "1E+3",
        "2.5e-3", "-1.25E2", "18446744073709551615", "-9223372036854775808", "9223372036854775807",
        "0.1", "3.4028234663852886e38", "1e-300", "123456789.123456789",
        "{\"b\": 1, \"a\": [1, -2, 3.5, \"x\", null, true, false, {}, []], \"c\": {\"d\": {\"e\": \"f\"}}}",
        "[\"tab\\tquote\\\"slash\\/back\\\\\\b\\f\\n\\r\"]",
        "{\"name\": \"caf\xc3\xa9 \xe2\x80\xa6 \xf0\x9f\x90\x96 \xed\x9f\xbf \xee\x80\x80\"}",
        "[[[[[[[[[[1]]]]]]]]]]",
        "{\"position\": [1.5, 0, -2], \"rotation\": [0, 90, 0], \"active\": false, \"components\": [{\"type\": \"Stage\"}]}",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        json quick;
        // Has to be true for every text here: declining would be correct but slow, and there would
        // be no tree to compare.
        ASSERT_TRUE(ReadJsonQuickly(text, quick));
        EXPECT_TRUE(SameTree(quick, json::parse(text)));
    }
}

TEST(JsonText, LeavesTheRestToNlohmannWithItsErrorWording) {
    struct Case {
        const char* text;
        bool valid; // nlohmann reads it (the quick reader leaves it to nlohmann all the same)
    };
    // The valid group holds texts that are legal but awkward. The two integers lie one past the
    // 64-bit limits and become floating-point numbers, 1e-400 is too small for a double, and with
    // a repeated key nlohmann keeps the last value.
    const Case cases[] = {
        // Faults: each one must still be an error, worded by nlohmann.
        {"", false}, {"   ", false}, {"{", false}, {"[1,]", false}, {"{\"a\":1,}", false}, {"{\"a\" 1}", false},
        {"{a: 1}", false}, {"[1 2]", false}, {"01", false}, {"1.", false}, {".5", false}, {"1e", false},
        {"-", false}, {"+1", false}, {"tru", false}, {"truex", false}, {"nul", false}, {"\"open", false},
        {"\"tab\there\"", false}, {"\"\\x\"", false}, {"{} {}", false}, {"[1] x", false}, {"1e999", false},
        {"\"\xc3\"", false}, {"\"\xc0\xaf\"", false}, {"\"\xed\xa0\x80\"", false}, {"\"\xf4\x90\x80\x80\"", false},
        {"\"\xe0\x80\xaf\"", false}, {"\"\xff\"", false}, {"// a comment\n{}", false}, {"[NaN]", false},
        // Read by nlohmann, left to it here: the result is still the same.
        {"\"\\u00e9\\ud83d\\udc16\"", true}, {"18446744073709551616", true}, {"-9223372036854775809", true},
        {"{\"a\": 1, \"a\": 2}", true}, {"\xef\xbb\xbf{\"bom\": 1}", true},
        {"1e-400", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        json quick;
        // Declining is the answer for faulty and for merely awkward text alike. The quick reader
        // does not say which it was; ParseJsonText finds out by giving the text to nlohmann.
        EXPECT_FALSE(ReadJsonQuickly(c.text, quick));
        if (c.valid) {
            EXPECT_TRUE(SameTree(ParseJsonText(c.text), json::parse(c.text)));
            continue;
        }
        // Both parsers are run on the same faulty text and their messages are kept, so the
        // comparison covers the wording and the position given in it.
        std::string expected, got;
        try {
            const json parsed = json::parse(c.text);
            ADD_FAILURE() << "nlohmann read " << parsed.dump();
        } catch (const json::exception& e) {
            expected = e.what();
        }
        try {
            const json parsed = ParseJsonText(c.text);
            ADD_FAILURE() << "read as " << parsed.dump();
        } catch (const json::exception& e) {
            got = e.what();
        }
        // If neither parser threw, two empty strings would compare equal; this keeps that from
        // counting as a match.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(got, expected);
    }

    // Nesting deeper than the quick reader goes is nlohmann's to read.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    json quick;
    // 5000 nested arrays are valid JSON, so the refusal comes from the depth alone and
    // ParseJsonText must still return the whole tree.
    EXPECT_FALSE(ReadJsonQuickly(deep, quick));
    EXPECT_TRUE(SameTree(ParseJsonText(deep), json::parse(deep)));
}

TEST(JsonText, EveryShippedJsonFileReadsTheSameQuickly) {
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(chiefdom::Assets::Root())) {
        if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
        SCOPED_TRACE(entry.path().string());
        // Binary mode hands over the bytes as they are stored, with no line-end translation on
        // Windows.
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        json quick;
        // Stricter than correctness asks: a file that falls back to nlohmann would still load
        // properly, but without the quick path.
        ASSERT_TRUE(ReadJsonQuickly(text.str(), quick)) << "a shipped file the quick reader leaves to nlohmann";
        EXPECT_TRUE(SameTree(quick, json::parse(text.str())));
        ++files;
    }
    // Without this, a wrong or empty asset root would let the test pass having read nothing.
    EXPECT_GT(files, 0);
}

// Searches the parsed tree at any depth, by key only: "$object" as the text of a value does not
// count. As it works after parsing, a key written with escapes is found too, which makes it the
// exact answer to hold the quick text check against.
bool HasHandleKey(const json& j) {
    if (j.is_object()) {
        if (j.contains("$object")) return true;
        for (const json& v : j)
            if (HasHandleKey(v)) return true;
    } else if (j.is_array()) {
        for (const json& v : j)
            if (HasHandleKey(v)) return true;
    }
    return false;
}

// A text said to hold no object handle must hold none, however the key is written; saying "maybe" of a text
// that holds none only costs a look.
TEST(JsonText, ATextSaidToHoldNoObjectHandleHoldsNone) {
    struct Case {
        const char* text;
        bool mayHold;
    };
    const Case cases[] = {
        {R"({"type": "TestHolder", "speed": 2})", false},
        {R"({"self": {"$object": 3, "$generation": 1}})", true},
        {R"([{"a": [1, {"b": {"$object": 3}}]}])", true},
        {R"({"self": {"\u0024object": 3}})", true},
        {R"({"self": {"\u0024o\u0062ject": 3}})", true},
        {R"({"note": "an escape \u00e9 anywhere"})", true},
        {R"({"note": "$object is only a word here"})", true},
        {R"({"$obj": 1, "object": 2, "$Object": 3})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(chiefdom::JsonTextMayHoldHandles(c.text), c.mayHold);
        // Only "no" is a promise to be proved. A "maybe" may turn out either way, so the tree is
        // not searched for it.
        if (!c.mayHold) {
            EXPECT_FALSE(HasHandleKey(ParseJsonText(c.text)));
        }
    }
    // The same promise is then checked on the shipped files, with the path in the message to tell
    // which one broke it.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(chiefdom::Assets::Root())) {
        if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (!chiefdom::JsonTextMayHoldHandles(text.str())) {
            EXPECT_FALSE(HasHandleKey(ParseJsonText(text.str()))) << entry.path();
        }
    }
}

} // namespace
